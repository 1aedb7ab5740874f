#include "core/xyz_line.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One number from p on (blanks first); advances p past it. False when there
// is none or it is out of range.
bool read_number(const char*& p, const char* end, float& value) {
  while (p < end && is_blank(*p)) ++p;
  const char* s = p;
  if (s < end && *s == '+') {
    ++s;
    if (s < end && (*s == '+' || *s == '-')) return false;
  }
  float v = 0;
  auto [next, ec] = std::from_chars(s, end, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Below the smallest float: it reads as zero (or the nearest tiny one).
    double d = 0;
    const auto r = std::from_chars(s, end, d, std::chars_format::general);
    if (r.ec != std::errc() || !(std::fabs(d) < std::numeric_limits<float>::min())) return false;
    v = static_cast<float>(d);
    next = r.ptr;
  } else if (ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  value = v;
  p = next;
  return true;
}

}  // namespace

int parse_xyz_line(std::string& line, float& x, float& y, float& z) {
  if (line.empty() || line[0] == '\n') return 0;
  for (char& c : line)
    if (c == 'X' || c == 'Y' || c == 'Z' || c == 'x' || c == 'y' || c == 'z') c = ' ';
  const char* p = line.data();
  const char* end = p + line.size();
  float v[3];
  for (float& f : v)
    if (!read_number(p, end, f)) return 0;
  x = v[0];
  y = v[1];
  z = v[2];
  return 1;
}
