#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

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

// Values a settings file may hold that do not fit the screen take their
// defaults, each named once.
TEST(WindowPlacement, ValuesOffTheScreenTakeTheirDefaults) {
  const ScreenArea screen{0, 0, 1280, 1024};
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* what;
    ShellValues v;
    int x, y, w, h;
    bool maximised;
    std::size_t refused;
  } cases[] = {
      {"fits", values(10, 20, 1000, 700), 10, 20, 1000, 700, false, 0},
      {"the whole screen", values(-19, -19, 1280, 1024), -19, -19, 1280, 1024, false, 0},
      {"largest sides", values(0, 0, kMax, kMax), 0, 0, 800, 600, false, 2},
      {"zero sides", values(0, 0, 0, 0), 0, 0, 800, 600, false, 2},
      {"smallest width, maximised", values(0, 0, kMin, 700), 0, 0, 800, 700, true, 1},
      {"too wide, maximised", values(0, 0, -5000, 700), 0, 0, 800, 700, true, 1},
      {"corner past the end", values(1181, 925, 800, 600), 0, 0, 800, 600, false, 2},
      {"corner far before", values(0, kMin, 800, 600), 0, 0, 800, 600, false, 1},
      {"stored -1 sides", values(5, 5, -1, -1), 5, 5, 1, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> refused;
    const WindowPlacement p = placement_from_window_values(c.v, &screen, &refused);
    EXPECT_TRUE(p.apply);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.maximised, c.maximised);
    EXPECT_EQ(refused.size(), c.refused);
  }
  // A screen smaller than the default: the default shrinks to it.
  const ScreenArea small{0, 0, 640, 480};
  const WindowPlacement p = placement_from_window_values(values(0, 0, 0, 0), &small);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 480);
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
