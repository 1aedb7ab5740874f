// The view ray through a window point meets a plane where the active pane's
// window-to-world transform puts it.
#include <gtest/gtest.h>

#include "view/scene.h"
#include "view/texture_apply_overlay.h"

namespace view_screen_point_on_plane_test {

TEST(ScreenPointOnPlane, TheRayMeetsThePlaneThroughThePaneTransform) {
  view_panes_reset();
  // Window x, y scaled by a half and shifted; window depth along -z.
  view_panes().window_to_world[0] = {0.5, 0, 0, 1, 0, 0.5, 0, 2, 0, 0, -1, 0};
  float p[3];
  ASSERT_TRUE(screen_point_on_plane(10, 20, 0, 0, 1, 3, p));  // z = -3
  EXPECT_FLOAT_EQ(p[0], 6);
  EXPECT_FLOAT_EQ(p[1], 12);
  EXPECT_FLOAT_EQ(p[2], -3);
  // A plane along the ray is never met.
  EXPECT_FALSE(screen_point_on_plane(10, 20, 1, 0, 0, 0, p));
  view_panes_reset();
}

}  // namespace view_screen_point_on_plane_test
