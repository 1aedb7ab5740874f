#include "util/parse_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Plain decimals ("-" and blanks already passed) whose digits fit in 53 bits
// and whose power of ten is exact: one multiplication or division, rounded
// once, as from_chars rounds. Null for any other text, which from_chars reads.
const char* scan_plain_decimal(const char* p, const char* last, double* value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t m = 0;
  int digits = 0;  // after the leading zeros
  int scale = 0;   // digits after the point
  bool any = false;
  for (; p < last && is_digit(*p); ++p, any = true) {
    if (digits == 0 && *p == '0') continue;
    if (++digits > 19) return nullptr;
    m = m * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p < last && *p == '.') {
    for (++p; p < last && is_digit(*p); ++p, any = true) {
      ++scale;
      if (digits == 0 && *p == '0') continue;
      if (++digits > 19) return nullptr;
      m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (!any) return nullptr;
  int exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool minus = false;
    if (q < last && (*q == '+' || *q == '-')) minus = *q++ == '-';
    if (q == last || !is_digit(*q)) return nullptr;
    for (; q < last && is_digit(*q); ++q) {
      if (exponent > 1000) return nullptr;
      exponent = exponent * 10 + (*q - '0');
    }
    if (minus) exponent = -exponent;
    p = q;
  }
  exponent -= scale;
  if (m > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return nullptr;
  const double v = static_cast<double>(m);
  *value = exponent < 0 ? v / kPowers[-exponent] : v * kPowers[exponent];
  return p;
}

}  // namespace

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
  if (const char* end = scan_plain_decimal(p, last, &v)) {
    if (value) *value = negative ? -v : v;
    return end;
  }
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
