#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_input.h"
#include "curveedit/painter.h"
#include "curveedit/snap_aids.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_snap_aids_test {

uint32_t g_keys = 0;
uint32_t held_keys() { return g_keys; }

class SnapAidsTest : public CurveEditorTest {
 protected:
  RecordingPainter painter_;

  void SetUp() override {
    CurveEditorTest::SetUp();
    g_keys = 0;
    editor_input_host().key_state = held_keys;
    set_ce_painter(&painter_);
    open_top_view();
  }
  void TearDown() override {
    hide_guides();
    set_ce_painter(nullptr);
    snap_buckets_end_drag();
    editor_input_host_reset();
    CurveEditorTest::TearDown();
  }
  static void only_point_locks() {
    EditorBlock& b = ce_block();
    b.LockZero = b.LockFixed = b.LockEnds = b.LockNeighbours = 0;
    b.LockPoints = 1;
  }
  // A polygon of points given as pixels of the top view.
  static int add_pixels(int key, const std::vector<BandPixel>& pixels, int type = 0, int closed = 0) {
    std::vector<float> xyz;
    for (BandPixel p : pixels) xyz.insert(xyz.end(), {static_cast<float>(p.x), 100.0f - static_cast<float>(p.y), 0.0f});
    return add(key, type, closed, xyz);
  }
};

TEST_F(SnapAidsTest, GridSnapNeedsAStepOfAtLeastAThousandth) {
  EditorBlock& b = ce_block();
  b.SnapOn = 1;
  b.grid_step = 0.0005f;
  EXPECT_EQ(grid_snap_active(0), 0);
  b.grid_step = 10.0f;
  EXPECT_EQ(grid_snap_active(0), 1);
  b.SnapOn = 0;
  EXPECT_EQ(grid_snap_active(0), 0);
}

TEST_F(SnapAidsTest, GridSnapRoundsWithinTheToleranceAndKeepsDepth) {
  EditorBlock& b = ce_block();
  b.SnapOn = 1;
  b.grid_step = 10.0f;
  BandPixel p{23, 38};  // model (23, 62)
  ModelPoint m{23.0f, 62.0f, 7.0f};
  snap_pixel_to_grid(p, kSnapFree, &m);
  EXPECT_EQ(p, (BandPixel{20, 40}));
  EXPECT_FLOAT_EQ(m[0], 20.0f);
  EXPECT_FLOAT_EQ(m[1], 60.0f);
  EXPECT_FLOAT_EQ(m[2], 7.0f);
  BandPixel q{23, 38};
  snap_pixel_to_grid(q, kSnapAlongX);
  EXPECT_EQ(q, (BandPixel{20, 38}));
  BandPixel r{23, 38};
  snap_pixel_to_grid(r, kSnapAlongY);
  EXPECT_EQ(r, (BandPixel{23, 40}));
}

TEST_F(SnapAidsTest, DegenerateViewSnapsNothing) {
  const float zero[12] = {};
  ASSERT_EQ(curveedit_set_view(0, zero, zero, 0, 0, 200, 100), 1);
  EditorBlock& b = ce_block();
  b.SnapOn = 1;
  b.GridOblique = 1;
  ASSERT_EQ(ce_block().views[0].pixel_size, 0.0f);
  ASSERT_EQ(grid_snap_active(0), 1);
  BandPixel p{23, 38};
  snap_pixel_to_grid(p, kSnapFree);
  EXPECT_EQ(p, (BandPixel{23, 38}));
}

TEST_F(SnapAidsTest, AngleSnapTakesThreePixelsOffTheRayNotSix) {
  ce_block().fixed_point = {50.0f, 50.0f, 0.0f};  // pixel (50, 50)
  const BandPixel start{100, 50};
  // 40 pixels out along 30 degrees (y down): (84.6, 70); the normal (-0.5, 0.87).
  BandPixel near{83, 73};
  EXPECT_EQ(snap_to_angle(start, near), 1);
  EXPECT_EQ(near, (BandPixel{50 + 35, 50 + 20}));
  BandPixel far{82, 75};
  EXPECT_EQ(snap_to_angle(start, far), 0);
  EXPECT_EQ(far, (BandPixel{82, 75}));
}

TEST_F(SnapAidsTest, AlignmentPrefersTheNearerCandidateThenTheEarlier) {
  only_point_locks();
  ASSERT_EQ(add_pixels(1, {{20, 53}, {40, 48}, {60, 90}}), 1);
  BandPixel p{100, 50};
  EXPECT_EQ(align_pixel_y(p, 0, -1, -1), 1);
  EXPECT_EQ(p.y, 48);
  ASSERT_EQ(add_pixels(2, {{20, 52}, {40, 48}}), 1);
  only_point_locks();
  ce_block().curves.erase(ce_block().curves.begin());
  BandPixel q{100, 50};
  EXPECT_EQ(align_pixel_y(q, 0, -1, -1), 1);
  EXPECT_EQ(q.y, 52);
  BandPixel far{100, 20};
  EXPECT_EQ(align_pixel_y(far, 0, -1, -1), 0);
  EXPECT_EQ(far.y, 20);
}

TEST_F(SnapAidsTest, AltSwitchesTheLocksOffButCtrlKeepsTheYAlignment) {
  EditorBlock& b = ce_block();
  only_point_locks();
  b.LockAngular = b.LockCurve = b.LockNeighbours = 1;
  b.SnapOn = 0;
  ASSERT_EQ(add_pixels(1, {{20, 52}, {102, 90}}), 1);
  b.fixed_point = {50.0f, 50.0f, 0.0f};
  struct Case {
    uint32_t keys;
    int y, x, angle, extension;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 1},
      {kEditorAlt, 0, 0, 0, 0},
      {kEditorSuper, 0, 0, 0, 0},
      {kEditorAlt | kEditorCtrl, 1, 0, 1, 1},
      {kEditorAlt | kEditorShift, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    g_keys = c.keys;
    BandPixel p{100, 50};
    EXPECT_EQ(align_pixel_y(p, 0, -1, -1), c.y) << c.keys;
    EXPECT_EQ(painter_.showing({PictureKind::horizontal_guide, 0, -1}), c.y == 1) << c.keys;
    BandPixel q{100, 50};
    EXPECT_EQ(align_pixel_x(q, 0, -1, -1), c.x) << c.keys;
    EXPECT_EQ(painter_.showing({PictureKind::vertical_guide, 0, -1}), c.x == 1) << c.keys;
    BandPixel r{83, 73};
    EXPECT_EQ(snap_to_angle({100, 50}, r), c.angle) << c.keys;
    EXPECT_EQ(painter_.showing({PictureKind::angle_guide, 0, -1}), c.angle == 1) << c.keys;
    BandPixel s{150, 52};
    EXPECT_EQ(snap_to_extension({10, 50}, {60, 50}, s, kSnapFree), c.extension) << c.keys;
  }
  b.LockOn = 0;
  g_keys = 0;
  BandPixel p{100, 50};
  EXPECT_EQ(align_pixel_y(p, 0, -1, -1), 0);
  g_keys = kEditorAlt;
  EXPECT_EQ(align_pixel_y(p, 0, -1, -1), 1);
}

TEST_F(SnapAidsTest, ExtensionSnapsOntoTheLineAndMovesTheVectorAlongTheAxis) {
  EditorBlock& b = ce_block();
  b.LockNeighbours = 1;
  b.SnapOn = 0;
  BandPixel c{150, 52};
  EXPECT_EQ(snap_to_extension({10, 50}, {60, 50}, c, kSnapFree), 1);
  EXPECT_EQ(c, (BandPixel{150, 50}));
  // A 45 degree line; the cursor keeps its y (constraint 3) and moves in x.
  BandPixel d{52, 50};
  ModelPoint v{0.0f, 0.0f, 0.0f};
  EXPECT_EQ(snap_to_extension({0, 0}, {10, 10}, d, kSnapAlongX, &v), 1);
  EXPECT_EQ(d, (BandPixel{50, 50}));
  EXPECT_FLOAT_EQ(v[0], -2.0f);
  // Nearly horizontal lines give no x-only snap.
  BandPixel e{100, 51};
  EXPECT_EQ(snap_to_extension({0, 50}, {200, 52}, e, kSnapAlongX), 0);
  b.SnapOn = 1;
  BandPixel f{150, 52};
  EXPECT_EQ(snap_to_extension({10, 50}, {60, 50}, f, kSnapFree), 0);
}

// The buckets give the answers of the scans: random curves, random cursors.
TEST_F(SnapAidsTest, BucketsAnswerAsTheScans) {
  EditorBlock& b = ce_block();
  b.LockZero = b.LockFixed = 0;
  b.LockPoints = b.LockCurve = 1;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-30.0f, 230.0f);
  for (int k = 0; k < 6; ++k) {
    std::vector<float> xyz;
    for (int i = 0; i < 40; ++i) xyz.insert(xyz.end(), {coord(rng), coord(rng) * 0.5f, 0.0f});
    ASSERT_EQ(add(k + 1, k % 3 == 0 ? 0 : 1, k == 3 ? 1 : 0, xyz), 1);
  }
  for (int c = 0; c < curve_count(); ++c) fill_span_cache(c);
  // Dragging the first point of curve 1.
  ce_state().point_selection = {{0, 1}};
  ce_state().drag_selection_index = 0;
  b.edit_state = 1;
  std::uniform_int_distribution<int> px(-20, 220);
  int snaps = 0, alignments = 0;
  for (int i = 0; i < 400; ++i) {
    const BandPixel start{px(rng), px(rng) / 2};
    const int constraint = i % 3 == 0 ? kSnapFree : i % 3 == 1 ? kSnapAlongX : kSnapAlongY;
    BandPixel scan_y = start, scan_x = start, scan_c = start;
    const int ry = align_pixel_y(scan_y, 0, 1, 0), rx = align_pixel_x(scan_x, 0, 1, 0);
    const int rc = snap_to_curves(scan_c, constraint);
    snaps += rc;
    alignments += ry + rx;
    snap_buckets_start_drag();
    BandPixel by = start, bx = start, bc = start;
    EXPECT_EQ(align_pixel_y(by, 0, 1, 0), ry);
    EXPECT_EQ(align_pixel_x(bx, 0, 1, 0), rx);
    EXPECT_EQ(snap_to_curves(bc, constraint), rc);
    EXPECT_EQ(snap_buckets_active(), 1);
    EXPECT_EQ(by, scan_y);
    EXPECT_EQ(bx, scan_x);
    EXPECT_EQ(bc, scan_c) << i;
    snap_buckets_end_drag();
  }
  EXPECT_GT(snaps, 20);
  EXPECT_GT(alignments, 100);
}

// Points that move during a drag are found where they are now.
TEST_F(SnapAidsTest, BucketsFollowMovedPoints) {
  EditorBlock& b = ce_block();
  b.LockZero = b.LockFixed = 0;
  b.LockPoints = b.LockCurve = 1;
  ASSERT_EQ(add_pixels(1, {{10, 10}, {30, 10}, {50, 10}}), 1);
  ASSERT_EQ(add_pixels(2, {{10, 80}, {100, 80}}), 1);
  ASSERT_EQ(add_pixels(3, {{150, 20}, {190, 20}}), 1);
  b.edit_state = 1;
  // Curve 1's first point is dragged, curve 2's second point moves with it.
  ce_state().point_selection = {{0, 0}, {1, 1}};
  ce_state().drag_selection_index = 0;
  snap_buckets_start_drag();
  BandPixel probe{60, 58};
  EXPECT_EQ(snap_to_curves(probe, kSnapFree), 0);
  move_point(1, 1, 100.0f, 100.0f - 40.0f, 0.0f);
  snap_buckets_points_moved();
  BandPixel moved{60, 58};
  EXPECT_EQ(snap_to_curves(moved, kSnapFree), 1);
  EXPECT_NE(moved, (BandPixel{60, 58}));
}

// A drag that left its state without a release leaves no buckets behind.
TEST_F(SnapAidsTest, BucketsEndWithTheDragState) {
  EditorBlock& b = ce_block();
  ASSERT_EQ(add_pixels(1, {{10, 10}, {30, 10}, {50, 10}}), 1);
  ce_state().point_selection = {{0, 0}};
  ce_state().drag_selection_index = 0;
  b.edit_state = kStateDragPoints;
  snap_buckets_start_drag();
  BandPixel p{31, 40};
  align_pixel_x(p, 0, 0, 0);
  EXPECT_EQ(snap_buckets_active(), 1);
  b.edit_state = kStateSelect;
  BandPixel q{31, 40};
  align_pixel_x(q, 0, 0, 0);
  EXPECT_EQ(snap_buckets_active(), 0);
  b.edit_state = kStateDragPoints;
  BandPixel r{31, 40};
  align_pixel_x(r, 0, 0, 0);
  EXPECT_EQ(snap_buckets_active(), 0);
}

}  // namespace curveedit_snap_aids_test
