// The scene background's colours and image crop, without a GL context.
#include "view/background_drawing.h"

#include <gtest/gtest.h>

namespace view_background_drawing_test {

TEST(BackgroundDrawing, TheSlidingColourTopIsLighterAndHeld) {
  const struct {
    double in[3], top[3];
  } cases[] = {
      {{0.1, 0.5, 0.9}, {0.4, 0.7, 1.0}},
      {{0.0, 0.0, 0.0}, {0.4, 0.4, 0.4}},
      {{1.0, 0.3, -0.5}, {1.0, 0.42, 0.4}},
  };
  for (const auto& c : cases) {
    double top[3];
    sliding_second_colour(c.in, top);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(top[k], c.top[k], 1e-12) << k;
  }
}

TEST(BackgroundDrawing, TheImageIsCroppedToTheRectanglesProportions) {
  double s[2], t[2];
  // A wide window over a square image: its middle rows.
  ASSERT_TRUE(image_background_range(200, 100, 64, 64, s, t));
  EXPECT_DOUBLE_EQ(s[0], 0.0);
  EXPECT_DOUBLE_EQ(s[1], 1.0);
  EXPECT_DOUBLE_EQ(t[0], 0.25);
  EXPECT_DOUBLE_EQ(t[1], 0.75);
  // A tall window: its middle columns.
  ASSERT_TRUE(image_background_range(100, 200, 64, 64, s, t));
  EXPECT_DOUBLE_EQ(s[0], 0.25);
  EXPECT_DOUBLE_EQ(s[1], 0.75);
  EXPECT_DOUBLE_EQ(t[0], 0.0);
  EXPECT_DOUBLE_EQ(t[1], 1.0);
  EXPECT_FALSE(image_background_range(0, 100, 64, 64, s, t));
  EXPECT_FALSE(image_background_range(100, 100, 0, 64, s, t));
}

}  // namespace view_background_drawing_test
