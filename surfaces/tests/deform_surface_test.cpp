#include "surfaces/deform_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "curves/bezier_basis.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_deform_surface_test {

// What the deformation dialogs answer.
struct DeformScript {
  bool ok = true;
  int axis = 0;  // 0 keeps the preset
  int offered_axis = 0;
  std::string axis_title;
  float f1 = 1, f2 = 1, degrees = 90;
  int fix = 3;
};
DeformScript& ds() {
  static DeformScript s;
  return s;
}

int fake_axis(int* axis, const char* title) {
  ds().offered_axis = *axis;
  ds().axis_title = title;
  if (ds().axis) *axis = ds().axis;
  return ds().ok;
}
int fake_taper(int, float* f1, float* f2, int* fix, int* refine) {
  *f1 = ds().f1, *f2 = ds().f2, *fix = ds().fix, *refine = 0;
  return 1;
}
int fake_twist(int, float* degrees, int* fix, int* refine) {
  *degrees = ds().degrees, *fix = ds().fix, *refine = 0;
  return 1;
}
int fake_bend(int*, int*, float* degrees, int* refine) {
  *degrees = ds().degrees, *refine = 0;
  return 1;
}

class DeformTest : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    init_bezier_basis_tables();
    ds() = DeformScript{};
    deform_settings_reset();
    SurfaceDialogs& d = shell_services().surface_dialogs;
    d.ask_axis = fake_axis;
    d.taper_dialog = fake_taper;
    d.twist_dialog = fake_twist;
    d.bend_dialog = fake_bend;
  }
  void TearDown() override {
    deform_settings_reset();
    SurfaceCommandFixture::TearDown();
  }
  // A Bezier surface (one patch across, `patches` along the rows) appended
  // to a new group; its offset.
  static std::ptrdiff_t add_surface(const PointFn& fn, int rows = 4, int cols = 4) {
    const auto s = add(add_group(), grid_surface(BEZ_CTRL3, rows, cols, fn));
    invalidate_record_bbox(at(s));  // no box cached yet
    return s;
  }
  // A plate 100 long in x, 20 wide in y and 1 thick: polylines along x at
  // its four long edges, in a curve set of the group.
  static std::ptrdiff_t add_plate(std::ptrdiff_t group) {
    const auto s = add(group, curve_set(CURVESET, "plate"));
    for (const float y : {0.0f, 20.0f})
      for (const float z : {0.0f, 1.0f}) {
        std::vector<float> xs;
        for (int i = 0; i <= 100; ++i) xs.insert(xs.end(), {float(i) - 50, y, z});
        add(s, point_list(POLYL3, PDATA, 12, xs));
      }
    return s;
  }
  static const float* point(std::ptrdiff_t surface, int r, int c) {
    return reinterpret_cast<const float*>(grid_row(at(surface), r) + 12) + 3 * (c - 1);
  }
};

// A box wall: rows rise in z from 0 to 30, columns run in x from -15 to 15
// at y = 2.
void wall(int r, int c, float p[3]) {
  p[0] = -15 + 10.0f * float(c - 1), p[1] = 2, p[2] = 10.0f * float(r - 1);
}

TEST_F(DeformTest, TaperAlongZFromItsMinimumDoublesTheTopOnly) {
  const auto s = add_surface(wall);
  ds().axis = 3, ds().fix = 1, ds().f1 = 2, ds().f2 = 1;
  ASSERT_NE(taper_record(at(s), 1), nullptr);
  for (int c = 1; c <= 4; ++c) {
    float expect[3];
    wall(1, c, expect);
    EXPECT_FLOAT_EQ(point(s, 1, c)[0], expect[0]);  // zmin unchanged
    wall(4, c, expect);
    EXPECT_NEAR(point(s, 4, c)[0], 2 * expect[0], 1e-4);  // x distance doubled at zmax
    EXPECT_NEAR(point(s, 4, c)[1], 2, 1e-5);             // y factor 1
    EXPECT_NEAR(point(s, 4, c)[2], 30, 1e-5);
  }
  EXPECT_EQ(ds().axis_title, "Taper along");
}

TEST_F(DeformTest, TwistAboutTheCentreTurnsTopAndBottomOppositeWays) {
  const auto s = add_surface(wall);
  set_record_vector23(at(s), 0, 2, 15);  // the box centre
  ds().axis = 3, ds().fix = 3, ds().degrees = 90;
  ASSERT_NE(twist_record(at(s), 1), nullptr);
  for (int c = 1; c <= 4; ++c) {
    float p0[3];
    wall(1, c, p0);
    const double a0 = std::atan2(0.0, double{p0[0]});
    for (const auto& [row, turn] : {std::pair{1, -M_PI / 4}, std::pair{4, M_PI / 4}}) {
      const float* p = point(s, row, c);
      const double r = std::hypot(double{p[0]}, double{p[1]} - 2);
      EXPECT_NEAR(r, std::fabs(p0[0]), 1e-3);
      double d = std::atan2(double{p[1]} - 2, double{p[0]}) - a0 - turn;
      d = std::remainder(d, 2 * M_PI);
      EXPECT_NEAR(d, 0, 1e-4) << "row " << row << " column " << c;
    }
  }
  float fix[3];
  get_record_vector23(at(s), fix, 3);
  EXPECT_FLOAT_EQ(fix[2], 15);  // the fix point stays
}

TEST(DeformAxis, LongestExtentGivesTheDefaultAxis) {
  struct Case {
    float box[6];
    int axis;
  };
  const Case cases[] = {
      {{0, 0, 0, 10, 5, 5}, 1},
      {{0, 0, 0, 10, 10, 5}, 2},  // equal x and y, smaller z
      {{0, 0, 0, 5, 5, 5}, 3},
      {{0, 0, 0, 1, 2, 3}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(longest_box_axis(c.box), c.axis);
}

TEST_F(DeformTest, AxisChooserIsPresetToTheLongestExtent) {
  const auto s = add_surface([](int r, int c, float p[3]) {
    p[0] = 10.0f * float(c - 1), p[1] = 10.0f * float(r - 1), p[2] = 0;
  });
  (void)taper_record(at(s), 1);
  EXPECT_EQ(ds().offered_axis, 2);
}

TEST_F(DeformTest, NoExtentAlongTheAxisChangesNothing) {
  const auto s = add_surface([](int r, int c, float p[3]) {
    p[0] = 10.0f * float(c - 1), p[1] = 10.0f * float(r - 1), p[2] = 0;
  });
  const Words before(rec_data(at(s)), rec_end(at(s)));  // the cached box may be filled
  ds().axis = 3;
  EXPECT_EQ(twist_record(at(s), 1), nullptr);
  EXPECT_EQ(taper_record(at(s), 1), nullptr);
  EXPECT_TRUE(shown(9020));
  EXPECT_EQ(Words(rec_data(at(s)), rec_end(at(s))), before);
}

TEST_F(DeformTest, CancelAndTwoDimensionalRecordsChangeNothing) {
  const auto s = add_surface(wall);
  const Words before(rec_data(at(s)), rec_end(at(s)));  // the cached box may be filled
  ds().ok = false;
  EXPECT_EQ(twist_record(at(s), 1), nullptr);
  EXPECT_EQ(Words(rec_data(at(s)), rec_end(at(s))), before);
  const auto g = add_group();
  const auto flat = add(g, point_list(POLYL2, PDATA, 12, {0, 0, 1, 1}));
  EXPECT_EQ(bend_record(at(flat), 1), nullptr);
  EXPECT_TRUE(shown(166));
}

// A surface of 8 patches of 0.75 along x, its rows all one line: the box
// diagonal is 6, so T = 0.375 and the longest net edge 0.75 is exactly 2T.
TEST_F(DeformTest, NetEdgeOfExactlyTwiceTheStepRefinesOnce) {
  const auto s = add_surface([](int, int c, float p[3]) { p[0] = 0.25f * float((c - 1) - (c - 1) / 4), p[1] = p[2] = 0; }, 4, 32);
  ASSERT_FLOAT_EQ(point(s, 1, 32)[0], 6.0f);
  // A texture-space loop behind it, in patch units.
  const std::ptrdiff_t group = find_parent_record(at(s), model_buffer) - model_buffer;
  add(group, node_list(TEXTURE_SPACE, 20, {point_list(POLYG2, INTER, 12, {1, 0.25f, 3, 0.25f, 2, 0.75f})}));
  ASSERT_EQ(refine_surfaces_for_deform(at(s)), 1);
  EXPECT_EQ(grid_row_length(at(s)), 64);
  EXPECT_EQ(grid_row_count(at(s)), 4);
  EXPECT_FLOAT_EQ(point(s, 1, 64)[0], 6.0f);
  // Twice the patches along u: the loop's u doubles, its v stays.
  const int32_t* trims = rec_end(at(s));
  ASSERT_EQ(rec_subtype(trims), TEXTURE_SPACE);
  const float* t = reinterpret_cast<const float*>(trims + rec_headlen(trims) + 12);
  EXPECT_FLOAT_EQ(t[0], 2);
  EXPECT_FLOAT_EQ(t[1], 0.25f);
  EXPECT_FLOAT_EQ(t[2], 6);
}

TEST_F(DeformTest, RefineRefusesOtherRecords) {
  const auto g = add_group();
  const auto c = add(g, point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(refine_surfaces_for_deform(at(c)), 0);
  EXPECT_EQ(refine_surfaces_for_deform(at(g)), 1);
}

TEST_F(DeformTest, BendTurnsAPlateAboutAnAxisAlongY) {
  struct Case {
    float degrees;
    double radius;
    bool closes;
  };
  for (const Case& c : {Case{360, 100 / (2 * M_PI), true}, Case{90, 200 / M_PI, false}}) {
    core_memory_reset();
    model_block_init();
    const auto set = add_plate(add_group());
    ds().degrees = c.degrees;
    Words shown(at(set), rec_end(at(set)));
    ASSERT_NE(bend_record(at(set), 1), nullptr) << c.degrees;
    // What the view shows while dragging is the command's bend.
    bend_points(shown.data(), 1, 2, c.degrees);
    std::vector<float> bent, drawn;
    for (auto [tree, out] : {std::pair{at(set), &bent}, std::pair{shown.data(), &drawn}})
      rec_for_each_child(tree, [&](int32_t* curve) {
        const float* p = reinterpret_cast<const float*>(rec_data(curve));
        out->insert(out->end(), p, p + rec_datalen(curve));
        return true;
      });
    EXPECT_EQ(drawn, bent);
    // The axis: parallel to y through the plate's middle, R below its bottom.
    const double ax = 0, az = -c.radius;
    int k = 0;
    rec_for_each_child(at(set), [&](int32_t* curve) {
      const float* p = reinterpret_cast<const float*>(rec_data(curve));
      const int n = rec_datalen(curve) / 3;
      const double want = c.radius + (k % 2);  // the top edges lie one further out
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::hypot(p[3 * i] - ax, p[3 * i + 2] - az), want, want * 1e-4);
        EXPECT_FLOAT_EQ(p[3 * i + 1], k < 2 ? 0.0f : 20.0f);  // y stays
      }
      if (c.closes) {
        EXPECT_NEAR(p[0], p[3 * (n - 1)], 1e-3);
        EXPECT_NEAR(p[2], p[3 * (n - 1) + 2], 1e-3);
      }
      ++k;
      return true;
    });
    EXPECT_EQ(k, 4);
  }
}

TEST_F(DeformTest, TinyBendAngleChangesNothing) {
  const auto set = add_plate(add_group());
  const Words before(at(set), rec_end(at(set)));
  ds().degrees = 0.0005f;
  EXPECT_EQ(bend_record(at(set), 1), nullptr);
  EXPECT_EQ(Words(at(set), rec_end(at(set))), before);
}

TEST(StretchPoints, PointsMoveAwayFromThePositionAndTwoDimensionalListsStay) {
  Words l = point_list(POLYL3, PDATA, 12, {1, 0, 0, 2, 0, 0, 3, 0, 0});
  Words flat = point_list(POLYL2, PDATA, 12, {1, 1, 2, 2});
  Words set = node_list(CURVESET, 20, {l, flat});
  stretch_points(set.data(), 2, 0.5f, 1);
  const float* p = reinterpret_cast<const float*>(set.data() + 20 + 12);
  static_assert(sizeof(float) == sizeof(int32_t));
  EXPECT_FLOAT_EQ(p[0], 0.5f);  // below the position: -d
  EXPECT_FLOAT_EQ(p[3], 2.5f);  // exactly at the position: +d
  EXPECT_FLOAT_EQ(p[6], 3.5f);
  const float* q = reinterpret_cast<const float*>(set.data() + 20 + rec_totlen(l.data()) + 12);
  EXPECT_FLOAT_EQ(q[0], 1.0f);
  EXPECT_FLOAT_EQ(q[2], 2.0f);
  // A negative distance draws both sides toward the plane.
  stretch_points(set.data(), 2, -0.5f, 1);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[3], 2.0f);
}

}  // namespace surfaces_deform_surface_test
