#include "view/display_values.h"

#include <gtest/gtest.h>

namespace view_display_values_test {

namespace {

TEST(DisplayValues, HighlightPercent) {
  display_values_reset();
  EXPECT_FLOAT_EQ(get_highlight_factor(), 0.3f);
  for (const auto& [percent, factor] :
       {std::pair{-1.0f, 0.3f}, std::pair{50.0f, 0.5f}, std::pair{0.0f, 0.0f},
        std::pair{-2.0f, -0.02f}, std::pair{150.0f, 1.5f}}) {
    set_highlight_percent(percent);
    EXPECT_FLOAT_EQ(get_highlight_factor(), factor) << percent;
  }
}

TEST(DisplayValues, LightingModeTakesOneToThree) {
  display_values_reset();
  struct Case {
    int mode, kept;
  };
  for (const Case c : {Case{2, 2}, Case{0, 2}, Case{4, 2}, Case{-1, 2}, Case{3, 3}, Case{1, 1}}) {
    EXPECT_EQ(set_lighting_mode(c.mode), c.mode);
    EXPECT_EQ(get_lighting_mode(), c.kept) << c.mode;
  }
}

TEST(DisplayValues, ViewSwitchSettersAnswerTheOldValue) {
  display_values_reset();
  EXPECT_EQ(set_view_setting12(1), 0);
  EXPECT_EQ(set_view_setting12(0), 1);
  EXPECT_EQ(get_view_setting12(), 0);
  EXPECT_EQ(set_view_setting13(0), 1);
  EXPECT_EQ(get_view_setting13(), 0);
}

}  // namespace

}  // namespace view_display_values_test
