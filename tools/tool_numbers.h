// Number values of the tool programs' options, read in the C locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

// The whole text as a finite number of at least 0; false (out untouched)
// otherwise.
inline bool parse_nonnegative(std::string_view text, double* out) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v) || v < 0.0) return false;
  *out = v;
  return true;
}
