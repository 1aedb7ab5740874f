#include "core/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"

namespace core_transform_test {

namespace {

std::vector<float> points(const int32_t* rec) {
  std::vector<float> out;
  for (int i = 0; i < rec_datalen(rec); ++i) out.push_back(word_float(rec[rec_headlen(rec) + i]));
  return out;
}

void expect_near(const float* got, std::vector<float> want, float tol = 1e-5f) {
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << "k=" << k;
}

constexpr float kHalfPi = 1.5707964f;

TEST(TransformMatrix, NewOperationsApplyAfterTheMatrix) {
  float m[12];
  set_identity_3x4(m);
  translate_matrix_3x4(m, 1, 2, 3);
  scale_matrix_3x4(m, 2, 2, 2);
  float p[3] = {0, 0, 0};
  transform_point3d(p, m);
  expect_near(p, {2, 4, 6});

  set_identity_3x4(m);
  rotate_matrix_3x4(m, kHalfPi, 3);
  float x[3] = {1, 0, 0};
  transform_point3d(x, m);
  expect_near(x, {0, 1, 0});

  // Rotation about X then about Y: (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0).
  set_identity_3x4(m);
  rotate_matrix_3x4(m, kHalfPi, 1);
  rotate_matrix_3x4(m, kHalfPi, 2);
  float y[3] = {0, 1, 0};
  transform_point3d(y, m);
  expect_near(y, {1, 0, 0});

  // An unknown axis changes nothing.
  float before[12];
  copy_matrix_3x4(before, m);
  rotate_matrix_3x4(m, 1.0f, 4);
  expect_near(m, std::vector<float>(before, before + 12), 0);

  // multiply: M = A x M.
  float t[12], a[12];
  set_identity_3x4(t);
  translate_matrix_3x4(t, 1, 0, 0);
  set_identity_3x4(a);
  scale_matrix_3x4(a, 3, 1, 1);
  multiply_matrix_3x4(t, a);
  float o[3] = {0, 0, 0};
  transform_point3d(o, t);
  expect_near(o, {3, 0, 0});
}

TEST(TransformMatrix, TwoDimensional) {
  float m[6];
  set_identity_2x3(m);
  translate_matrix_2x3(m, 1, 0);
  rotate_matrix_2x3(m, kHalfPi);
  float p[2] = {0, 0};
  transform_point2d(p, m);
  expect_near(p, {0, 1});
  set_identity_2x3(m);
  rotate_matrix_2x3_cs(m, 0, -1);
  scale_matrix_2x3(m, 2, 3);
  float q[2] = {1, 0};
  transform_point2d(q, m);
  expect_near(q, {0, -3});
  float a[6] = {1, 0, 5, 0, 1, 6};
  multiply_matrix_2x3(m, a);
  float r[2] = {1, 0};
  transform_point2d(r, m);
  expect_near(r, {5, 3});
}

TEST(TransformMatrix, FromColumnMajor) {
  float g[16];
  for (int i = 0; i < 16; ++i) g[i] = static_cast<float>(i);
  float m[12];
  matrix_3x4_from_gl(m, g);
  expect_near(m, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14}, 0);
}

TEST(TransformRecords, TransformAndTranslateTrees) {
  Words s = node_list(POLYHD, 99, {point_list(POLYG3, FACE, 7, {0, 0, 0, 1, 0, 0, 0, 1, 0})});
  const float box[6] = {0, 0, 0, 1, 1, 0};
  set_record_cached_bbox(s.data(), box);
  translate_record_3d(s.data(), 1, 2, 3);
  float cached[6];
  EXPECT_TRUE(get_record_cached_bbox(s.data(), cached));  // left alone
  int32_t* f = get_record_data(s.data());
  expect_near(points(f).data(), {1, 2, 3, 2, 2, 3, 1, 3, 3});
  float m[12];
  set_identity_3x4(m);
  scale_matrix_3x4(m, 2, 2, 2);
  transform_record_3d(s.data(), m);
  EXPECT_FALSE(get_record_cached_bbox(s.data(), cached));
  expect_near(points(f).data(), {2, 4, 6, 4, 4, 6, 2, 6, 6});

  Words t = node_list(CURVESET, 99, {point_list(POLYL2, PDATA, 12, {1, 1}), point_list(POLYL3, PDATA, 12, {1, 1, 1})});
  translate_record_2d(t.data(), 1, -1);
  int32_t* l2 = get_record_data(t.data());
  expect_near(points(l2).data(), {2, 0});
  expect_near(points(rec_end(l2)).data(), {1, 1, 1});  // 3D lists untouched
  float m2[6];
  set_identity_2x3(m2);
  scale_matrix_2x3(m2, 3, 3);
  transform_record_2d(t.data(), m2);
  expect_near(points(l2).data(), {6, 0});
}

TEST(TransformRecords, PermuteAxes) {
  struct Case {
    int ax, ay, az;
    std::vector<float> want;
  } cases[] = {
      {2, 1, 3, {2, 1, 3}},
      {1, 2, 3, {1, 2, 3}},
      {3, 3, 1, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    Words l = point_list(POLYL3, PDATA, 12, {1, 2, 3});
    permute_record_axes(l.data(), c.ax, c.ay, c.az);
    expect_near(points(l.data()).data(), c.want, 0);
  }
}

TEST(TransformRecords, ConvertBetweenTwoAndThreeDimensions) {
  Words l2 = point_list(POLYL2, PDATA, 12, {1, 2, 3, 4, 5, 6});
  Words out(64, 0);
  convert_record_2d_to_3d(l2.data(), out.data());
  EXPECT_EQ(rec_listtype(out.data()), POLYL3);
  EXPECT_EQ(rec_datalen(out.data()), 9);
  expect_near(points(out.data()).data(), {1, 2, 0, 3, 4, 0, 5, 6, 0}, 0);

  Words tree = node_list(CURVESET, 99, {l2, point_list(POLYG2, PDATA, 12, {7, 8}), point_list(LONGTEXT, TEXT, 26, {})});
  Words t3(400, 0);
  convert_record_2d_to_3d(tree.data(), t3.data());
  EXPECT_EQ(rec_listtype(t3.data()), NODE);
  EXPECT_EQ(rec_subtype(t3.data()), CURVESET);
  EXPECT_EQ(get_record_dimension(t3.data()), 0);  // the text record has no points
  int32_t* c1 = get_record_data(t3.data());
  int32_t* c2 = rec_end(c1);
  int32_t* c3 = rec_end(c2);
  EXPECT_EQ(rec_listtype(c2), POLYG3);
  EXPECT_EQ(rec_listtype(c3), LONGTEXT);
  EXPECT_EQ(rec_datalen(t3.data()), rec_totlen(c1) + rec_totlen(c2) + rec_totlen(c3));

  Words back(400, 0);
  convert_record_3d_to_2d(t3.data(), back.data());
  EXPECT_EQ(rec_datalen(back.data()), rec_datalen(tree.data()));
  EXPECT_TRUE(points2d_lists_equal(get_record_data(back.data()), l2.data()));
}

TEST(TransformBuilders, PlacementMatrix) {
  struct Case {
    float p0[3], p1[3], s;
  } cases[] = {
      {{5, 1, 2}, {1, 1, 2}, 1},
      {{-3, 4, 1}, {2, -1, 5}, 2},
      {{0, 0, 7}, {0, 0, 1}, 0.5f},
  };
  for (const Case& c : cases) {
    float m[12];
    make_placement_matrix(c.p0, c.p1, c.s, m);
    const float b = distance3d(c.p0, c.p1);
    float o[3] = {0, 0, 0};
    transform_point3d(o, m);
    expect_near(o, {c.p0[0], c.p0[1], c.p0[2]}, 1e-4f);
    float q[3] = {-b / c.s, 0, 0};
    transform_point3d(q, m);
    expect_near(q, {c.p1[0], c.p1[1], c.p1[2]}, 1e-4f);
  }
}

TEST(TransformBuilders, AxisAlignmentTurnsTheDirectionOntoZ) {
  const std::vector<std::vector<float>> dirs = {
      {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3}, {0, 1, -1}, {-1, -2, -3}, {2, 0, -1}, {0, 0, -1}};
  const float p[3] = {1, -2, 3};
  for (const auto& dv : dirs) {
    float d[3] = {dv[0], dv[1], dv[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float m[12], minv[12];
    make_axis_alignment_matrices(p, d, m, minv);
    float q[3] = {p[0] + dv[0], p[1] + dv[1], p[2] + dv[2]};
    transform_point3d(q, m);
    if (dv[0] == 0 && dv[1] == 0) {
      expect_near(q, {0, 0, dv[2]}, 1e-4f);  // already along Z: only moved
    } else {
      expect_near(q, {0, 0, len}, 1e-4f);
    }
    float r[3] = {4, 5, -6};
    transform_point3d(r, m);
    transform_point3d(r, minv);
    expect_near(r, {4, 5, -6}, 1e-4f);
  }
}

TEST(TransformReshape, WrapOnCylinder) {
  const float a = 20;
  const float radius = a / 6.283185308f;
  Words l = point_list(POLYL3, PDATA, 12, {0, 3, 0, a / 4, 3, 0});
  bend_record_around_cylinder(l.data(), a, 135);
  expect_near(points(l.data()).data(), {0, 3, 0, -radius, 3, -radius}, 1e-4f);
  Words z = point_list(POLYL3, PDATA, 12, {1, 1, 1});
  bend_record_around_cylinder(z.data(), 0, 135);  // no cylinder: nothing changes
  expect_near(points(z.data()).data(), {1, 1, 1}, 0);
  Words flat = point_list(POLYL2, PDATA, 12, {5, 5});
  bend_record_around_cylinder(flat.data(), a, 135);
  expect_near(points(flat.data()).data(), {5, 5}, 0);
}

TEST(TransformReshape, WrapBezierSurfaceColumnByColumn) {
  // The corner smoothing lives above the core; here it leaves the joints alone.
  core_hooks().smooth_sharp_corners_3d = [](int32_t*, double) {};
  const float a = 40;
  const float radius = a / 6.283185308f;
  std::vector<Words> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 4; ++c) xs.insert(xs.end(), {c * a / 4, float(r), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  Words s = node_list(SURFACE, 99, rows);
  const int32_t len = rec_totlen(s.data());
  Words g = node_list(GROUP, 99, {s});
  bend_record_around_cylinder(g.data(), a, 135);
  int32_t* w = get_record_data(g.data());
  ASSERT_EQ(rec_totlen(w), len);
  ASSERT_EQ(get_surface_row_count(w), 4);
  const float want[4][2] = {{0, 0}, {-radius, -radius}, {0, -2 * radius}, {radius, -radius}};
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) {
      float p[3];
      copy_point3d(p, get_surface_control_point(w, r, c));
      expect_near(p, {want[c - 1][0], float(r - 1), want[c - 1][1]}, 1e-4f);
    }
  core_hooks_reset();
}

TEST(TransformReshape, Bend2d) {
  // Mode 2: a point with |y - cy| >= |x - cx| goes to x = cx; others onto the circle.
  Words l = point_list(POLYL2, PDATA, 12, {2, 3, 5, 3, -5, 3});
  bend_record_2d(l.data(), 1, 0, 0, 2);
  expect_near(points(l.data()).data(), {0, 3, 4, 3, -4, 3});
  // Mode 1 keeps the angle and takes |x - cx| as the radius.
  Words m = point_list(POLYL2, PDATA, 12, {3, 4});
  bend_record_2d(m.data(), 1, 0, 0, 1);
  expect_near(points(m.data()).data(), {1.8f, 2.4f});
  // Turn 2 bends across y: rotated by -pi/2 first and back after.
  Words t = point_list(POLYL2, PDATA, 12, {3, 5});
  bend_record_2d(t.data(), 2, 0, 0, 2);
  expect_near(points(t.data()).data(), {3, 4}, 1e-4f);
}

TEST(TransformReshape, Bend3d) {
  Words tree = node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {5, 7, 3})});
  bend_record_3d(tree.data(), 1, 1, 0, 0, 0, 2);
  expect_near(points(get_record_data(tree.data())).data(), {4, 7, 3});
  Words k3 = point_list(POLYL3, PDATA, 12, {5, 3, 7});
  bend_record_3d(k3.data(), 1, 3, 0, 0, 0, 2);  // kind 3 bends in y
  expect_near(points(k3.data()).data(), {4, 3, 7});
  Words flat = node_list(CURVESET, 99, {point_list(POLYL2, PDATA, 12, {5, 3})});
  bend_record_3d(flat.data(), 1, 1, 0, 0, 0, 2);
  expect_near(points(get_record_data(flat.data())).data(), {5, 3}, 0);
}

// The bends and the wrap hand their Bezier-form lists to the corner smoothing
// (recorded here: the limit of each call); a B-spline surface is wrapped
// through its iso-curves, here a fake's: row a itself, and a fit that makes
// the curves the rows of the surface (after the wrap's own transpose).
std::vector<double> g_smooth_limits;

void fake_isocurve(const int32_t* surface, int a, int, int, int last, int32_t* out) {
  copy_record(out, grid_row(surface, a));
  out[W_LISTTYPE] = BSP_CURV3;
  out[W_DATALEN] = 3 * last;
}

int fake_fit(const int32_t* set, std::vector<int32_t>* out) {
  const std::size_t words = static_cast<std::size_t>(rec_totlen(set)) + 64;
  out->assign(words, 0);
  if (!transpose_grid_surface(set, out->data())) return 0;
  (*out)[W_SUBTYPE] = SURFACE;
  rec_for_each_child(out->data(), [](int32_t* row) {
    row[W_LISTTYPE] = BSP_CTRL3;
    row[W_SUBTYPE] = CONTROL;
    return true;
  });
  return 1;
}

class ReshapeShortfall : public FileTest {
 protected:
  ReshapeShortfall() : FileTest("reshape_test", {}) {}
  void SetUp() override {
    FileTest::SetUp();
    g_smooth_limits.clear();
    core_hooks().smooth_sharp_corners_2d = [](int32_t*, double limit) { g_smooth_limits.push_back(limit); };
    core_hooks().smooth_sharp_corners_3d = [](int32_t*, double limit) { g_smooth_limits.push_back(limit); };
    core_hooks().bspline_surface_isocurve = fake_isocurve;
    core_hooks().bspline_surface_from_rows = fake_fit;
  }
  void TearDown() override {
    core_hooks_reset();
    FileTest::TearDown();
  }
};

Words bezier_grid(int32_t ctrl, int32_t form_rows) {
  std::vector<Words> rows;
  for (int r = 0; r < form_rows; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 4; ++c) xs.insert(xs.end(), {c * 5.0f, float(r), 0});
    rows.push_back(point_list(ctrl, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rows);
}

TEST_F(ReshapeShortfall, BendsAndWrapTellWhatTheyLeftUndone) {
  struct Case {
    const char* what;
    std::function<int()> run;
    int answer;
    std::vector<std::string> boxes;
    double limit;  // of the smoothing calls; 0: none
  };
  Words poly2 = point_list(POLYL2, PDATA, 12, {2, 3, 5, 3});
  Words bez2 = point_list(BEZ_CTRL2, CONTROL, 12, {0, 1, 1, 2, 2, 2, 3, 1});
  Words poly3 = node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {5, 7, 3})});
  Words bez3 = node_list(CURVESET, 99, {point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 1, 1, 1, 1, 2, 1, 1, 3, 0, 1})});
  Words bez_surface = node_list(GROUP, 99, {bezier_grid(BEZ_CTRL3, 4)});
  Words bsp_surface = node_list(GROUP, 99, {bezier_grid(BSP_CTRL3, 4)});
  Words bend_bez3 = bez3;
  const Case cases[] = {
      {"2D polyline", [&] { return bend_record_2d(poly2.data(), 1, 0, 0, 2); }, 1, {}, 0},
      {"2D Bezier", [&] { return bend_record_2d(bez2.data(), 1, 0, 0, 2); }, 1, {}, deg_to_rad(135)},
      {"3D polyline", [&] { return bend_record_3d(poly3.data(), 1, 1, 0, 0, 0, 2); }, 1, {}, 0},
      {"3D Bezier", [&] { return bend_record_3d(bend_bez3.data(), 1, 1, 0, 0, 0, 1); }, 1, {}, deg_to_rad(135)},
      {"wrap polyline", [&] { return bend_record_around_cylinder(poly3.data(), 20, 0.5f); }, 1, {}, 0},
      {"wrap Bezier curve", [&] { return bend_record_around_cylinder(bez3.data(), 20, 0.5f); }, 1, {}, 0.5},
      {"wrap Bezier surface", [&] { return bend_record_around_cylinder(bez_surface.data(), 20, 0.5f); }, 1, {}, 0.5},
      {"wrap B-spline surface", [&] { return bend_record_around_cylinder(bsp_surface.data(), 20, 0.5f); }, 1, {}, 0},
  };
  for (const Case& c : cases) {
    g_boxes.clear();
    g_smooth_limits.clear();
    EXPECT_EQ(c.run(), c.answer) << c.what;
    EXPECT_EQ(g_boxes, c.boxes) << c.what;
    if (c.limit == 0) {
      EXPECT_TRUE(g_smooth_limits.empty()) << c.what;
    } else {
      ASSERT_FALSE(g_smooth_limits.empty()) << c.what;
      for (double l : g_smooth_limits) EXPECT_FLOAT_EQ(static_cast<float>(l), static_cast<float>(c.limit)) << c.what;
    }
  }
  // The B-spline surface is its two wrapped iso-curves (rows 4, then 4 at
  // the span's end): x = 5 lies a quarter round the cylinder of 20.
  const int32_t* surf = get_record_data(bsp_surface.data());
  ASSERT_EQ(grid_row_count(surf), 2);
  EXPECT_EQ(rec_listtype(grid_row(surf, 1)), BSP_CTRL3);
  const float r = 20 / 6.283185308f;
  EXPECT_NEAR(word_float(get_record_data(grid_row(surf, 1))[3]), -r, 1e-4);
  EXPECT_NEAR(word_float(get_record_data(grid_row(surf, 1))[5]), -r, 1e-4);
  // The points moved all the same.
  EXPECT_NE(points(get_record_data(bez3.data())), points(get_record_data(node_list(CURVESET, 99, {point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 1, 1, 1, 1, 2, 1, 1, 3, 0, 1})}).data())));
}

}  // namespace

}  // namespace core_transform_test
