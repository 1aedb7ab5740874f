#include "curves/bezier_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curves/tests/curve_test_util.h"

namespace curves_bezier_segment_test {

namespace {

using SegmentEval = BasisTables;

// Exact values of a cubic in double: point, first and second derivative.
struct Cubic {
  double p[4][3];
  void at(double t, double b[3], double d1[3], double d2[3]) const {
    const double u = 1 - t;
    for (int k = 0; k < 3; ++k) {
      b[k] = u * u * u * p[0][k] + 3 * t * u * u * p[1][k] + 3 * t * t * u * p[2][k] +
             t * t * t * p[3][k];
      d1[k] = 3 * (u * u * (p[1][k] - p[0][k]) + 2 * t * u * (p[2][k] - p[1][k]) +
                   t * t * (p[3][k] - p[2][k]));
      d2[k] = 6 * (u * (p[2][k] - 2 * p[1][k] + p[0][k]) + t * (p[3][k] - 2 * p[2][k] + p[1][k]));
    }
  }
};

double norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Two straight segments meeting at a right angle at point 4: along +X, then +Y.
Words corner_curve() {
  return curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,  //
                                  3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0});
}

}  // namespace

TEST_F(SegmentEval, PointsAndDerivativesMatchTheExactCubic) {
  const Cubic c{{{0, 0, 0}, {1, 2, 0.5}, {3, -1, 2}, {4, 1, -1}}};
  std::vector<float> xyz, xy;
  for (const auto& p : c.p) {
    xyz.insert(xyz.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]),
                           static_cast<float>(p[2])});
    xy.insert(xy.end(), {static_cast<float>(p[0]), static_cast<float>(p[1])});
  }
  const Words c3 = curve_record(BEZ_CURV3, xyz), c2 = curve_record(BEZ_CURV2, xy);
  for (int j : {0, 1, 300, 512, 1000, 1024}) {
    const double t = j / 1024.0;
    double b[3], d1[3], d2[3];
    c.at(t, b, d1, d2);
    float p3[3], p2[2], q2[2], t3[3], s3[3], t2[2], u2[2], s2[2], r2[2], w3[3];
    bezier_point_3d_at_step(c3.data(), 1, j, p3);
    bezier_point_2d_at_step(c2.data(), 1, j, p2);
    bezier_point_2d(c2.data(), 1, static_cast<float>(t), q2);
    bezier_derivative_3d_at_step(c3.data(), 1, j, t3);
    bezier_segment_tangent(c3.data(), 1, static_cast<float>(t), w3);
    bezier_derivative_2d_at_step(c2.data(), 1, j, t2);
    bezier_derivative_2d(c2.data(), 1, static_cast<float>(t), u2);
    bezier_second_derivative_3d_at_step(c3.data(), 1, j, s3);
    bezier_second_derivative_2d_at_step(c2.data(), 1, j, s2);
    bezier_second_derivative_2d(c2.data(), 1, static_cast<float>(t), r2);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(p3[k], b[k], 2e-6) << "step " << j;
      EXPECT_NEAR(t3[k], d1[k], 1e-5) << "step " << j;
      EXPECT_NEAR(w3[k], d1[k], 1e-5) << "step " << j;
      EXPECT_NEAR(s3[k], d2[k], 1e-5) << "step " << j;
    }
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(p2[k], b[k], 2e-6) << "step " << j;
      EXPECT_NEAR(q2[k], b[k], 2e-6) << "step " << j;
      EXPECT_NEAR(t2[k], d1[k], 1e-5) << "step " << j;
      EXPECT_NEAR(u2[k], d1[k], 1e-5) << "step " << j;
      EXPECT_NEAR(s2[k], d2[k], 1e-5) << "step " << j;
      EXPECT_NEAR(r2[k], d2[k], 1e-5) << "step " << j;
    }
    // Curvature |B' x B''| / |B'|^3, the ends through their own formula.
    const double cr[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                          d1[0] * d2[1] - d1[1] * d2[0]};
    const double want = norm(cr) / std::pow(norm(d1), 3);
    EXPECT_NEAR(bezier_curvature_3d_at_step(c3.data(), 1, j), want, 1e-5 * want) << "step " << j;
  }
  // The stepped point is the sampler's point, bit for bit.
  std::vector<int32_t> out(polyline_record_size(1, 4, 3));
  tessellate_bezier_curve_3d(c3.data(), 4, 4, 4, out.data());
  float p[3];
  bezier_point_3d_at_step(c3.data(), 1, 768, p);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(word_float(out[12 + 9 + k]), p[k]);
}

TEST_F(SegmentEval, StraightSegmentsHaveOneTangentAndNoNormal) {
  const Words c = curve_record(BEZ_CURV3, {0, 0, 0, 1, 2, 3, 2, 4, 6, 3, 6, 9});
  for (int j : {0, 100, 512, 1024}) {
    float t[3], n[3];
    bezier_derivative_3d_at_step(c.data(), 1, j, t);
    EXPECT_FLOAT_EQ(t[0], 3);
    EXPECT_FLOAT_EQ(t[1], 6);
    EXPECT_FLOAT_EQ(t[2], 9);
    EXPECT_EQ(bezier_segment_normal_3d_at_step(c.data(), 1, j, n), 0) << j;
    EXPECT_EQ(bezier_normal_3d_at_step(c.data(), 1, j, n), 0) << j;
  }
  // A planar curve keeps z exactly 0 through a residue below 1e-6.
  const Words flat = curve_record(BEZ_CURV3, {0, 0, 0, 1, 1, 1e-7f, 2, 1, 0, 3, 0, 1e-7f});
  for (int j : {0, 512, 1024}) {
    float t[3];
    bezier_derivative_3d_at_step(flat.data(), 1, j, t);
    EXPECT_EQ(t[2], 0.0f) << j;
  }
}

TEST_F(SegmentEval, CornersUseTheTangentsOnBothSides) {
  const Words c = corner_curve();
  const float h = std::sqrt(0.5f);
  float n[3], b[3];
  ASSERT_EQ(bezier_normal_3d_at_step(c.data(), 1, 1024, n), 1);
  EXPECT_NEAR(n[0], -h, 1e-6);
  EXPECT_NEAR(n[1], h, 1e-6);
  EXPECT_EQ(n[2], 0.0f);
  bezier_bend_vector_3d_at_step(c.data(), 1, 1024, b);
  EXPECT_FLOAT_EQ(b[0], -1);
  EXPECT_FLOAT_EQ(b[1], 1);
  ASSERT_EQ(bezier_normal_3d_at_step(c.data(), 5, 0, n), 1);
  EXPECT_NEAR(n[0], -h, 1e-6);
  EXPECT_NEAR(n[1], h, 1e-6);
  // The open ends are no corners: straight there, so no normal.
  EXPECT_EQ(bezier_normal_3d_at_step(c.data(), 5, 1024, n), 0);
  EXPECT_EQ(bezier_normal_3d_at_step(c.data(), 1, 0, n), 0);
  // The 2D normal at the corner is the bisector's normal.
  const Words c2 = curve_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 1, 3, 2, 3, 3});
  float n2[2];
  ASSERT_EQ(bezier_normal_2d_at_step(c2.data(), 1, 1024, n2), 1);
  EXPECT_NEAR(n2[0], h, 1e-6);
  EXPECT_NEAR(n2[1], -h, 1e-6);
  ASSERT_EQ(bezier_normal_2d_at_step(c2.data(), 1, 512, n2), 1);  // right of +X
  EXPECT_FLOAT_EQ(n2[0], 0);
  EXPECT_FLOAT_EQ(n2[1], -1);
}

TEST_F(SegmentEval, JointsOfClosedAndOpenCurves) {
  // A closed square of four straight sides: corners everywhere.
  const Words square = curve_record(
      BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 0, 0, 3, 1, 0, 3, 2, 0, 3, 3, 0,
                  3, 3, 0, 2, 3, 0, 1, 3, 0, 0, 3, 0, 0, 3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0});
  ASSERT_EQ(curve3d_is_closed(square.data()), 2);
  EXPECT_FALSE(bezier_joint_is_smooth_3d(1, square.data(), 2));
  // The closing corner: from -Y into +X.
  float n[3];
  ASSERT_EQ(bezier_normal_3d_at_step(square.data(), 1, 0, n), 1);
  EXPECT_NEAR(n[0], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(n[1], std::sqrt(0.5f), 1e-6);
  // A straight closed run through the first point is smooth there; an open
  // curve has no joint at its ends, whatever the shape.
  const Words line = curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0,  //
                                              3, 0, 0, 4, 0, 0, 5, 0, 0, 0, 0, 0});
  EXPECT_FALSE(bezier_joint_is_smooth_3d(1, line.data(), 1));
  EXPECT_TRUE(bezier_joint_is_smooth_3d(4, line.data(), 1));
  EXPECT_TRUE(bezier_joint_is_smooth_3d(1, line.data(), 2));  // 5 -> 0 -> 1 reverses: a cusp
  EXPECT_FALSE(bezier_joint_is_smooth_3d(4, corner_curve().data(), 1));
}

TEST_F(SegmentEval, SegmentsOutsideTheCurveGiveNothing) {
  const Words c = corner_curve();
  float v[3] = {7, 7, 7};
  for (int a : {0, -3, 6, 9}) {
    bezier_point_3d_at_step(c.data(), a, 512, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(bezier_normal_3d_at_step(c.data(), a, 512, v), 0);
    EXPECT_EQ(bezier_curvature_3d_at_step(c.data(), a, 512), 0.0);
  }
}

TEST(SegmentLines, PointOnLineAndProjections) {
  struct Case {
    float p0[2], p1[2], p2[2];
    bool want;
  } cases[] = {
      {{1, 0}, {1, 5}, {1, 9}, true},     // vertical
      {{1, 0}, {1, 5}, {1.1f, 2}, false},
      {{0, 2}, {5, 2}, {9, 2}, true},     // horizontal
      {{2, 2}, {2, 2}, {2, 7}, true},     // one point: the x alone
      {{0, 0}, {1, 1}, {3, 3.001f}, true},
      {{0, 0}, {1, 1}, {3, 3.1f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(point_on_line_2d(c.p0, c.p1, c.p2, 0.01f), c.want);
  const float a[3] = {0, 0, 0}, b[3] = {3, 0, 0};
  float p[3] = {9, 9, 9};
  EXPECT_FLOAT_EQ(project_point_on_line_3d(p, a, b, -2)[0], 2.0000001f);
  project_point_on_line_3d(p, a, b, -1);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  float q[3] = {2, 5, -1};
  project_point_on_line_3d(q, a, b, 0);
  EXPECT_FLOAT_EQ(q[0], 2);
  EXPECT_EQ(q[1], 0.0f);
  float r[3] = {2, 5, -1};
  foot_on_line_3d(b, b, r);  // a line of no length: its point
  EXPECT_EQ(r[0], 3.0f);
  EXPECT_EQ(r[1], 0.0f);
}

}  // namespace curves_bezier_segment_test
