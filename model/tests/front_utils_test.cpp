#include <gtest/gtest.h>

#include "core/shell.h"
#include "model/front_utils.h"

namespace model_front_utils_test {

TEST(FrontUtils, TrimNumberZeros) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"2.50", "2.5"},          {"1.000", "1."},     {"1.50e+03", "1.5e+03"},
      {"1.0e+00", "1."},        {"10", "10"},        {"0.000", "0."},
      {"1.05", "1.05"},         {"-3.1400", "-3.14"}, {"2.5e-10", "2.5e-10"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    trim_number_zeros(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(FrontUtils, FixedNumberText) {
  EXPECT_EQ(fixed_number_text(2.5), "2.5");
  EXPECT_EQ(fixed_number_text(3.0), "3.");
  EXPECT_EQ(fixed_number_text(-0.0001234567), "-0.000123");
  EXPECT_EQ(fixed_number_text(1e300).size(), 302u);  // 301 digits and the point
  // With fewer decimals, as dialogs show reals.
  EXPECT_EQ(fixed_number_text(12.6, 2), "12.6");
  EXPECT_EQ(fixed_number_text(17.3205, 2), "17.32");
  EXPECT_EQ(fixed_number_text(20.0, 2), "20.");
}

TEST(FrontUtils, SplitWords) {
  EXPECT_EQ(split_words(",, alpha ,,beta;; ", " ,;"), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(split_words("a b c d e f g h i j k", " ").size(), 10u);
  EXPECT_TRUE(split_words("   ", " ").empty());
  const std::string long_word(5000, 'x');
  ASSERT_EQ(split_words(long_word + " y", " ").size(), 2u);
  EXPECT_EQ(split_words(long_word + " y", " ")[0].size(), 5000u);  // never cut
}

TEST(FrontUtils, DialogSizeKey) {
  shell_services_reset();
  EXPECT_EQ(dialog_size_key(nullptr), "software/Tarvolund Oy/Tarvolund prodinfo/7.0/rvgeneric");
  ShellServices s = shell_services_headless();
  s.edition_number = [] { return 3; };
  shell_services_install(s);
  EXPECT_EQ(dialog_size_key("Cut"), "software/Tarvolund Oy/Tarvolund Glimra Veltra/7.0/Cut");
  shell_services_reset();
}

TEST(FrontUtils, InvertTransform) {
  // Rotation about z by 90 degrees, scale 2, translation (1, 2, 3).
  const float m[12] = {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3};
  float inv[16];
  ASSERT_EQ(invert_matrix_3x4(m, inv), 1);
  // inv * m = identity
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double mk = k < 3 ? m[k * 4 + j] : (j == 3 ? 1.0 : 0.0);
        sum += inv[i * 4 + k] * mk;
      }
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6) << i << " " << j;
    }
  const float singular[12] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0};
  float out[16] = {7};
  EXPECT_EQ(invert_matrix_3x4(singular, out), 0);
  EXPECT_EQ(out[0], 7.0f);
}

}  // namespace model_front_utils_test
