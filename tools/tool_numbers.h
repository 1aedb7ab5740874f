// Number values of the tool programs' options, read in the C locale, and the
// messages that refuse a value out of its range.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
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

// The largest value an option kept as a float may take.
inline constexpr double kToolFloatMax = std::numeric_limits<float>::max();

// A number as the messages write it, six digits in the C locale ("0.01",
// "1e-06").
inline std::string tool_number_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// "<name> <value> is below the bound of <bound><why>" (above with above set).
inline std::string out_of_bound_text(std::string_view name, double value, bool above, double bound,
                                     std::string_view why = {}) {
  return std::string(name) + " " + tool_number_text(value) + (above ? " is above" : " is below") +
         " the bound of " + tool_number_text(bound) + std::string(why);
}
