#include "util/field_text.h"

#include <charconv>
#include <cstddef>

#include "util/parse_number.h"

namespace {

constexpr double kMaxPrintScale = 10000000;

std::string fixed3(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string filter_number_text(std::string_view text) {
  std::string out;
  bool point = false, minus = false, digit_or_point = false, dropping_zeros = false;
  for (char c : text) {
    if (c == ',' || c == '.') {
      if (point) continue;
      point = true;
      digit_or_point = true;
      dropping_zeros = false;
      out += '.';
    } else if (c == '-') {
      if (!minus && out.empty()) {
        minus = true;
        out += '-';
      }
    } else if (c >= '0' && c <= '9') {
      if (c == '0') {
        if (dropping_zeros) continue;
        if (!digit_or_point) dropping_zeros = true;
      } else {
        dropping_zeros = false;
      }
      digit_or_point = true;
      out += c;
    }
  }
  return out;
}

int file_stem_after_separator(std::string_view path, std::string* name) {
  std::string_view s = path;
  if (const std::size_t dot = s.rfind('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  if (const std::size_t sep = s.find_last_of("_\\/"); sep != std::string_view::npos) s = s.substr(sep + 1);
  *name = std::string(s);
  return 1;
}

bool curve_print_scale_factor(const CurvePrintScale& s, double* factor) {
  auto listed = [](int index) { return index >= 0 && index <= 8; };
  switch (s.mode) {
    case kPrintBigger:
      *factor = listed(s.bigger_index) ? 10 - s.bigger_index : 1;
      return true;
    case kPrintSmaller:
      *factor = listed(s.smaller_index) ? 1.0 / (s.smaller_index + 2) : 1;
      return true;
    case kPrintNumericBigger:
      *factor = s.numeric_bigger;
      return true;
    case kPrintNumericSmaller:
      if (!(s.numeric_smaller > 0)) return false;
      *factor = 1 / s.numeric_smaller;
      return true;
    default:
      *factor = 1;
      return true;
  }
}

bool clamp_print_scale_text(std::string_view text, double* value, std::string* replacement) {
  double v = 0;
  if (!parse_real(text, &v)) v = 0;
  if (v < 0 || v > kMaxPrintScale) {
    *value = v < 0 ? 0 : kMaxPrintScale;
    *replacement = fixed3(*value);
    return true;
  }
  *value = v;
  return false;
}

char32_t windows1252_char(int code) {
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code < 1 || code > 255) return 0;
  if (code >= 128 && code < 160) return kHigh[code - 128];
  return static_cast<char32_t>(code);
}
