#include "util/parse_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

bool parse_int(std::string_view text, int32_t* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first = i;
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) return false;
    ++i;
  }
  if (i == first) return false;
  if (i < text.size() && text[i] != ' ' && text[i] != '\t') return false;
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  if (value) *value = static_cast<int32_t>(v);
  return true;
}

bool parse_real(std::string_view text, double* value) {
  return scan_real(text.data(), text.data() + text.size(), value) != nullptr;
}

const char* scan_real(const char* first, const char* last, double* value) {
  const char* p = first;
  while (p < last && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < last && *p == '+') {
    ++p;
  } else if (p < last && *p == '-') {
    negative = true;
    ++p;
  }
  if (p < last && (*p == '+' || *p == '-')) return nullptr;
  double v = 0;
  const auto r = std::from_chars(p, last, v);
  if (r.ptr == p) return nullptr;
  if (r.ec == std::errc::invalid_argument) return nullptr;
  // Out of range: from_chars leaves v alone; the C library gives +-HUGE_VAL or 0.
  if (r.ec == std::errc::result_out_of_range) {
    bool tiny = false;
    for (const char* q = p; q < r.ptr; ++q)
      if (*q == 'e' || *q == 'E') tiny = q + 1 < r.ptr && q[1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  }
  if (value) *value = negative ? -v : v;
  return r.ptr;
}
