// The debug pen: segments reach the output hook as two-point float records
// of colour 11 only while drawing is on; marks draw nothing.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_debug_draw_test {

namespace {

using DebugDraw = KernelTest;

void collect(const DebugPolyline* r, void* user) {
  static_cast<std::vector<DebugPolyline>*>(user)->push_back(*r);
}

TEST_F(DebugDraw, LinesReachTheHookOnlyWhileEnabled) {
  std::vector<DebugPolyline> lines;
  set_debug_draw_output(collect, &lines);
  EXPECT_EQ(set_debug_draw_colour(3), 22);
  const double a[3] = {1, 2, 3}, b[3] = {4.5, 5, 6}, c[3] = {7, 8, 9};
  EXPECT_EQ(debug_move_to(a), a);
  debug_line_to(b);
  debug_line_to(c);
  debug_mark_point(c);
  EXPECT_EQ(debug_mark_point_colour(c), 3);
  ASSERT_EQ(lines.size(), 2u);
  const DebugPolyline& r = lines[1];
  EXPECT_EQ(r.listtype, 31);
  EXPECT_EQ(r.subtype, 100);
  EXPECT_EQ(r.colour, 11);
  EXPECT_EQ(r.data_words, 6);
  const float want[6] = {4.5f, 5, 6, 7, 8, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::bit_cast<float>(r.data[i]), want[i]);

  disable_debug_draw();
  EXPECT_EQ(debug_move_to(a), nullptr);
  debug_line_to(b);
  EXPECT_EQ(debug_mark_point_colour(c), 0);
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace

}  // namespace surfaces_kernel_debug_draw_test
