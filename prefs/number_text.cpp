#include "prefs/number_text.h"

#include <charconv>

#include "model/front_utils.h"
#include "util/parse_number.h"

std::string pref_number_text(double value) { return fixed_number_text(value); }

bool pref_number_read(const std::string& text, float* value) {
  double v = 0.0;
  if (!parse_real(text, &v)) return false;
  *value = static_cast<float>(v);
  return true;
}

void pref_number_read_pushed(const std::string& text, float* value, RecentValues& list) {
  pref_number_read(text, value);
  push_recent_value(*value, list);
}

bool pref_int_read(const std::string& text, int* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first != last && (*first == ' ' || *first == '\t')) ++first;
  if (first != last && *first == '+') ++first;
  int v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end == first) return false;
  *value = v;
  return true;
}

std::vector<std::string> pref_recent_texts(const RecentInts& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count && i < kRecentValuesMax; ++i) out.push_back(std::to_string(list.values[i]));
  return out;
}

std::vector<std::string> pref_recent_texts(const RecentValues& list, float skip) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count && i < kRecentValuesMax; ++i)
    if (list.values[i] != skip) out.push_back(pref_number_text(list.values[i]));
  return out;
}

bool pref_unit_value(const std::string& text, int name_id, const char* name, int mode,
                     float* value, std::string* message) {
  const std::string field = interface_text(name_id, name);
  double v = 0.0;
  if (!check_number_text(text, field, mode, &v, message)) return false;
  // A positive number too small for a float would be stored as 0.
  const float f = static_cast<float>(v);
  if (mode == kRulePositive && !(f > 0.0f)) {
    if (message) *message = number_check_message(text, field, true, mode);
    return false;
  }
  *value = f;
  return true;
}

bool pref_is_special_word(const std::string& text) { return is_special_word(text); }

std::string pref_all_text() { return special_word_all(); }
