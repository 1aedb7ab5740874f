// The view's clip state services: the slice plane's conversions between
// coordinate and percent, the axis ranges, and the clip tail of view records.
#include "view/clip_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view/scene.h"
#include "view/view_record.h"

namespace view_clip_state_test {

namespace {

class ClipState : public testing::Test {
 protected:
  void SetUp() override {
    view_panes_reset();
    view_clip_state_reset();
  }
  void TearDown() override {
    view_clip_state_reset();
    view_panes_reset();
  }
  // A box from (lo) to (hi) as the scene would keep it.
  static void set_box(const float lo[3], const float hi[3]) {
    ViewClipState& s = view_clip_state();
    for (int i = 0; i < 3; ++i) {
      s.box[i] = lo[i];
      s.box[i + 3] = hi[i];
    }
    s.box_valid = 1;
  }
};

TEST_F(ClipState, SlicePositionAndPercentConvertOnTheSliceAxis) {
  const float lo[3] = {-10, 0, 5}, hi[3] = {30, 20, 5};
  set_box(lo, hi);
  struct Case {
    int axis;
    float percent;
    double position;
  } cases[] = {
      {0, 50, 10.0}, {0, 0, -10.0}, {0, 100, 30.0}, {1, 25, 5.0},
      {1, -50, -10.0},  // outside the box: used unchanged
      {1, 150, 30.0},
  };
  for (const Case& c : cases) {
    set_slice_plane(c.axis, c.percent);
    EXPECT_EQ(get_clip_axis(), c.axis);
    EXPECT_TRUE(clip_plane_position_valid());
    EXPECT_DOUBLE_EQ(clip_plane_position(), c.position) << c.axis << " " << c.percent;
    set_slice_plane(c.axis, 7);
    EXPECT_EQ(set_clip_plane_position(c.position), 1);
    EXPECT_NEAR(view_clip_state().slice_percent, c.percent, 1e-4) << c.axis << " " << c.position;
  }
}

TEST_F(ClipState, WithoutAxisOrExtentNothingConvertsAndThePercentIsKept) {
  const float lo[3] = {0, 0, 5}, hi[3] = {10, 10, 5};  // flat in Z
  // No box at all.
  set_slice_plane(0, 40);
  EXPECT_FALSE(clip_plane_position_valid());
  EXPECT_EQ(clip_plane_position(), 0.0);
  EXPECT_EQ(set_clip_plane_position(3.0), 0);
  EXPECT_EQ(view_clip_state().slice_percent, 40.0f);
  set_box(lo, hi);
  struct Case {
    int axis;
    double coordinate;
  } cases[] = {{-1, 3.0}, {2, 5.0}, {2, 7.0}, {0, std::nan("")}, {0, INFINITY}};
  for (const Case& c : cases) {
    set_slice_plane(c.axis, 40);
    EXPECT_EQ(set_clip_plane_position(c.coordinate), 0) << c.axis << " " << c.coordinate;
    EXPECT_EQ(view_clip_state().slice_percent, 40.0f);
    EXPECT_TRUE(std::isfinite(clip_plane_position()));
  }
  // A flat box still has a slice position: its one level.
  set_slice_plane(2, 40);
  EXPECT_EQ(clip_plane_position(), 5.0);
  set_slice_plane(-1, 40);
  EXPECT_EQ(clip_plane_position(), 0.0);
}

TEST_F(ClipState, SliceAxisOutsideTheChoicesKeepsTheCurrentOne) {
  set_slice_plane(1, 10);
  set_slice_plane(-2, 20);
  EXPECT_EQ(get_clip_axis(), 1);
  EXPECT_EQ(view_clip_state().slice_percent, 20.0f);
  set_slice_plane(3, 30);
  EXPECT_EQ(get_clip_axis(), 1);
  set_slice_plane(-1, 30);
  EXPECT_EQ(get_clip_axis(), -1);
}

TEST_F(ClipState, AxisRangesSetTheirTwoEndsOnly) {
  EXPECT_EQ(set_axis_clip_range(1, 20, 70), 1);
  EXPECT_EQ(set_axis_clip_range(3, 5, 6), 0);
  EXPECT_EQ(set_axis_clip_range(-1, 5, 6), 0);
  const float want[6] = {0, 20, 0, 100, 70, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(view_clip_state().axis[i], want[i]) << i;
}

TEST_F(ClipState, ViewRecordsKeepAndBringBackTheClipTailButNotTheSlice) {
  EXPECT_EQ(view_state_save_extra(nullptr), 0);
  EXPECT_EQ(view_state_restore_extra(nullptr), 0);
  set_clipping_enabled(1);
  set_view_plane_clip(30);
  set_axis_clip_range(0, 12.5f, 80);
  set_axis_clip_range(2, 0, 40);
  set_slice_plane(1, 60);
  ViewRecord r;
  EXPECT_EQ(view_state_save_extra(&r), 1);
  EXPECT_EQ(r.clip_percentage, 30.0f);
  EXPECT_EQ(r.clipping, 1);
  const int32_t whole[6] = {13, 0, 0, 80, 100, 40};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.clip_plane_flags[i], whole[i]) << i;
  EXPECT_EQ(r.clip_levels[0], 12.5f);

  view_clip_state_reset();
  set_slice_plane(2, 10);
  EXPECT_EQ(view_state_restore_extra(&r), 1);
  const ViewClipState& s = view_clip_state();
  EXPECT_EQ(s.enabled, 1);
  EXPECT_EQ(s.view_plane, 30.0f);
  EXPECT_EQ(s.axis[0], 12.5f);
  EXPECT_EQ(s.axis[5], 40.0f);
  EXPECT_EQ(s.slice_axis, 2);  // the slice stays
  EXPECT_EQ(s.slice_percent, 10.0f);
}

TEST_F(ClipState, TheViewingPlaneCutLiesBetweenTheBoxsNearestAndFarthestDepth) {
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  set_box(lo, hi);
  PaneCamera& c = view_panes().camera[0];
  c.eye = {0, 0, 100};
  c.target = {0, 0, 0};
  c.up = {0, 1, 0};
  set_clipping_enabled(1);
  set_view_plane_clip(0);
  EXPECT_EQ(view_clip_state().depth_limit, 1e30);
  // Eye z of the box: -99 (nearest) to -101.
  set_view_plane_clip(50);
  EXPECT_NEAR(view_clip_state().depth_limit, -100.0, 1e-9);
  // At 100 the cut lies just past the farthest corner, so a face there goes too.
  set_view_plane_clip(100);
  EXPECT_LT(view_clip_state().depth_limit, -101.0);
  EXPECT_GT(view_clip_state().depth_limit, -101.01);
  set_clipping_enabled(0);
  EXPECT_EQ(view_clip_state().depth_limit, 1e30);
}

}  // namespace

}  // namespace view_clip_state_test
