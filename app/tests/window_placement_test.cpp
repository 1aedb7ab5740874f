#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace app_window_placement_test {

namespace {

ShellValues values(int x, int y, int w, int h) {
  ShellValues v;
  v.window_x = x;
  v.window_y = y;
  v.window_width = w;
  v.window_height = h;
  return v;
}

}  // namespace

TEST(WindowPlacement, FromTheWindowValues) {
  struct Case {
    ShellValues v;
    bool apply;
    int x, y, w, h;
    bool maximised;
  } cases[] = {
      {values(0, 0, 1280, 1024), true, 0, 0, 1280, 1024, false},
      {values(10, 20, -1200, 700), true, 10, 20, 1200, 700, true},
      {values(5, 5, -1, -1), true, 5, 5, 1, 1, true},  // a stored -1: one-pixel normal width
      {values(-19, 0, 800, 600), true, -19, 0, 800, 600, false},
      {values(-20, 0, 800, 600), false, 0, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    const WindowPlacement p = placement_from_window_values(c.v);
    EXPECT_EQ(p.apply, c.apply) << c.v.window_x;
    if (!p.apply) continue;
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.maximised, c.maximised);
  }
}

TEST(WindowPlacement, RemoteScreenSizesTheView) {
  // Frame 1000 x 800 around a 900 x 600 view; remote 320 x 240: the view
  // becomes 644 x 484.
  const WindowPlacement p =
      fit_window_to_remote_screen(values(7, 9, 1, 1), 1000, 800, 900, 600, 320, 240);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  EXPECT_EQ(p.width, 1000 + 640 - 900 + 4);
  EXPECT_EQ(p.height, 800 + 480 - 600 + 4);
  EXPECT_FALSE(p.maximised);
}

}  // namespace app_window_placement_test
