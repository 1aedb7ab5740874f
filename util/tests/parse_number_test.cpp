#include "util/parse_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace util_parse_number_test {

namespace {

// What scan_real must give: from_chars after the blanks and the sign (out of
// range: only the end, in *v NaN).
const char* reference(const std::string& s, double* v) {
  const char* p = s.data();
  const char* last = p + s.size();
  while (p < last && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p < last && (*p == '+' || *p == '-')) return nullptr;
  const auto r = std::from_chars(p, last, *v);
  if (r.ptr == p || r.ec == std::errc::invalid_argument) return nullptr;
  if (r.ec == std::errc::result_out_of_range) *v = std::nan("");
  if (negative) *v = -*v;
  return r.ptr;
}

void expect_same_as_from_chars(const std::string& s) {
  double want = 0, got = 0;
  const char* want_end = reference(s, &want);
  const char* got_end = scan_real(s.data(), s.data() + s.size(), &got);
  ASSERT_EQ(got_end == nullptr, want_end == nullptr) << s;
  if (!want_end) return;
  EXPECT_EQ(got_end - s.data(), want_end - s.data()) << s;
  if (!std::isnan(want)) {
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << s;
  }
}

TEST(ScanReal, ReadsAsFromCharsWithItsEnd) {
  for (const char* s : {"0", "-0", "+0", "0.", ".5", "-.5", "5.", "1e5", "1E+05", "1e-5", "1e", "1e+", "2.5e",
                        "1.5x", "49.9998016", "0.000986951985", "-0.00296070008 12", "\t 7", "123456789012345678",
                        "9007199254740993", "1234567890123456789012", "0.1", "0.3", "1e22", "1e23", "1e-22",
                        "1e-23", "4.9406564584124654e-324", "1.7976931348623157e308", "00000000000000000000001.5",
                        "1.00000000000000000000000", "0.0000000000000000000000001", "123e-20", "5e-30", "inf",
                        "-nan", ".", "-", "+-1", "--1", "", "   ", "e5", "1..2", "1.2.3", "12,5"})
    expect_same_as_from_chars(s);
}

TEST(ScanReal, RoundTripsPrintedFloatsAndDoubles) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-30, 30);
  char text[64];
  for (int i = 0; i < 20000; ++i) {
    const double d = mantissa(rng) * std::pow(10.0, scale(rng));
    for (const char* format : {"%.9g", "%.17g", "%g", "%.3f", "%.12e"}) {
      const double value = format[2] == '9' ? static_cast<double>(static_cast<float>(d)) : d;
      std::snprintf(text, sizeof text, format, value);
      expect_same_as_from_chars(text);
    }
  }
}

TEST(ScanReal, OutOfRangeAsTheCLibrary) {
  double v = 1;
  const std::string huge = "1e999", tiny = "-1e-999";
  EXPECT_EQ(scan_real(huge.data(), huge.data() + huge.size(), &v), huge.data() + huge.size());
  EXPECT_EQ(v, HUGE_VAL);
  EXPECT_EQ(scan_real(tiny.data(), tiny.data() + tiny.size(), &v), tiny.data() + tiny.size());
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(std::signbit(v));
}

TEST(ParseReal, TrueWhenCharactersWereUsed) {
  double v = 0;
  EXPECT_TRUE(parse_real(" +2.5", &v));
  EXPECT_EQ(v, 2.5);
  EXPECT_TRUE(parse_real("3abc", &v));
  EXPECT_EQ(v, 3.0);
  EXPECT_FALSE(parse_real("+-3", &v));
  EXPECT_FALSE(parse_real("abc", &v));
  EXPECT_FALSE(parse_real("", nullptr));
}

}  // namespace

}  // namespace util_parse_number_test
