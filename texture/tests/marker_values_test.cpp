#include "texture/marker_values.h"

#include <gtest/gtest.h>

namespace texture_marker_values_test {

namespace {

TEST(MarkerValues, SettersAnswerTheOldValue) {
  marker_values_reset();
  EXPECT_EQ(set_marker_circle_width(3), 6);
  EXPECT_EQ(set_marker_circle_width(4), 3);
  EXPECT_EQ(set_marker_arrow_width(2), 6);
  EXPECT_EQ(set_marker_arrowhead_length(15), 20);
  EXPECT_EQ(marker_values().circle_width, 4);
  EXPECT_EQ(marker_values().arrow_width, 2);
  EXPECT_EQ(marker_values().arrowhead_length, 15);
}

}  // namespace

}  // namespace texture_marker_values_test
