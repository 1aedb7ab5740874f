#include "util/field_text.h"

#include <gtest/gtest.h>

#include <string>

namespace util_field_text_test {

TEST(FieldText, NumberFilterTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"00012", "012"}, {"-1,5", "-1.5"}, {"1.2.3", "1.23"}, {"a-1", "-1"},
               {"1-", "1"},      {"0-5", "05"},    {"-00.5", "-0.5"}, {"1000", "1000"},
               {"0.001", "0.001"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(filter_number_text(c.in), c.out) << c.in;
}

TEST(FieldText, FileStemTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/home/u/ring_gold.sce", "gold"}, {"ring", "ring"}, {"a.b/c", "a"},
               {"C:\\parts\\band.sce", "band"}, {"x_", ""}};
  for (const auto& c : cases) {
    std::string name = "old";
    EXPECT_EQ(file_stem_after_separator(c.in, &name), 1);
    EXPECT_EQ(name, c.out) << c.in;
  }
}

TEST(FieldText, PrintScaleFactors) {
  double f = -1;
  CurvePrintScale s;
  s.mode = kPrintSmaller;
  s.smaller_index = 2;  // "1 : 4"
  ASSERT_TRUE(curve_print_scale_factor(s, &f));
  EXPECT_DOUBLE_EQ(f, 0.25);
  s.mode = kPrintBigger;
  s.bigger_index = 0;
  ASSERT_TRUE(curve_print_scale_factor(s, &f));
  EXPECT_DOUBLE_EQ(f, 10);
  s.bigger_index = 9;
  ASSERT_TRUE(curve_print_scale_factor(s, &f));
  EXPECT_DOUBLE_EQ(f, 1);
  s.mode = kPrintNumericSmaller;
  s.numeric_smaller = 2.5;
  ASSERT_TRUE(curve_print_scale_factor(s, &f));
  EXPECT_DOUBLE_EQ(f, 0.4);
  s.numeric_smaller = 0;
  f = 7;
  EXPECT_FALSE(curve_print_scale_factor(s, &f));
  EXPECT_EQ(f, 7);
  s.mode = kPrintRealSize;
  ASSERT_TRUE(curve_print_scale_factor(s, &f));
  EXPECT_DOUBLE_EQ(f, 1);
}

TEST(FieldText, PrintScaleEditClamps) {
  double v = -1;
  std::string text;
  EXPECT_TRUE(clamp_print_scale_text("-5", &v, &text));
  EXPECT_EQ(text, "0.000");
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(clamp_print_scale_text("20000000", &v, &text));
  EXPECT_EQ(text, "10000000.000");
  EXPECT_EQ(v, 10000000);
  text.clear();
  EXPECT_FALSE(clamp_print_scale_text("2.5", &v, &text));
  EXPECT_EQ(v, 2.5);
  EXPECT_TRUE(text.empty());
  // The whole text counts, not its first 19 characters.
  EXPECT_TRUE(clamp_print_scale_text("00000000000000000000020000000", &v, &text));
  EXPECT_EQ(v, 10000000);
}

TEST(Windows1252, HighCodesGoThroughTheTableAndTheRestAreLatin1) {
  const struct {
    int code;
    char32_t c;
  } cases[] = {{1, 1},          {65, U'A'},      {127, 127},      {128, 0x20AC}, {129, 0},
               {138, 0x0160},   {141, 0},        {150, 0x2013},   {159, 0x0178}, {160, 0xA0},
               {233, U'\u00E9'}, {255, 0xFF},     {0, 0},          {256, 0},      {-20, 0}};
  for (const auto& c : cases) EXPECT_EQ(windows1252_char(c.code), c.c) << c.code;
}

}  // namespace util_field_text_test
