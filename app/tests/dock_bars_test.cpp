#include <gtest/gtest.h>

#include "app/dock_bars.h"

namespace app_dock_bars_test {

TEST(DockBars, ABarTakesItsWindowsSizeWithTheEdgeAndBorder) {
  const CoolBarSizes s = cool_bar_sizes(wxSize(180, 300));
  EXPECT_EQ(s.floating, wxSize(180, 300));
  EXPECT_EQ(s.vertical.x, 189);
  EXPECT_EQ(s.horizontal.y, 309);
  EXPECT_EQ(s.minimum, wxSize(32, 32));
}

TEST(DockBars, TrackingTheEdgeStopsAtTheFrameAndAt32) {
  struct Case {
    int size, delta, frame, result;
  } cases[] = {
      {189, 50, 800, 239}, {189, 5000, 800, 989}, {189, -500, 800, 32}, {40, -8, 800, 32}, {40, -7, 800, 33},
  };
  for (const Case& c : cases) EXPECT_EQ(tracked_bar_size(c.size, c.delta, c.frame), c.result) << c.delta;
}

}  // namespace app_dock_bars_test
