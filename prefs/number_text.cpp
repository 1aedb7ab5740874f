#include "prefs/number_text.h"

#include <cctype>

#include "model/front_utils.h"
#include "util/parse_number.h"

std::string pref_number_text(double value) { return fixed_number_text(value); }

bool pref_number_read(const std::string& text, float* value) {
  double v = 0.0;
  if (!parse_real(text, &v)) return false;
  *value = static_cast<float>(v);
  return true;
}

std::vector<std::string> pref_recent_texts(const RecentValues& list, float skip) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count && i < kRecentValuesMax; ++i)
    if (list.values[i] != skip) out.push_back(pref_number_text(list.values[i]));
  return out;
}

namespace {

std::string replace_first(std::string text, const std::string& with) {
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, with);
  return text;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

}  // namespace

bool pref_unit_value(const std::string& text, int name_id, const char* name, int mode,
                     float* value, std::string* message) {
  float v = 0.0f;
  const bool number = pref_number_read(text, &v);
  const bool ok = number && (mode == 0 || (mode == 1 && v >= 0.0f) || (mode == 2 && v > 0.0f));
  if (ok) {
    *value = v;
    return true;
  }
  if (message) {
    const char* kind_en = !number ? "a valid number"
                          : mode == 1 ? "a positive number or zero"
                                      : "a strictly positive number";
    const int kind_id = !number ? 40038 : mode == 1 ? 40039 : 40040;
    *message = interface_text(40036, "There is a mistake in the settings you supplied.\r\n") +
               replace_first(interface_text(40037, "The %s should be "),
                             interface_text(name_id, name)) +
               interface_text(kind_id, kind_en) +
               replace_first(interface_text(40041, "\r\ninstead of '%s'\r\n"), text);
  }
  return false;
}

bool pref_is_special_word(const std::string& text) {
  return same_ignoring_case(text, interface_text(40062, "default")) ||
         same_ignoring_case(text, interface_text(40118, "not restricted")) ||
         same_ignoring_case(text, pref_all_text());
}

std::string pref_all_text() { return interface_text(40247, "All"); }
