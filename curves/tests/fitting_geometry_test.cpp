#include "curves/fitting_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/point_chain.h"
#include "curves/tests/curve_test_util.h"

namespace curves_fitting_geometry_test {

namespace {

using P3 = std::array<float, 3>;

TEST(FittingGeometry, PlanarChains) {
  const float c = 0.70710678f;
  struct Case {
    const char* what;
    std::vector<float> xs;
    int planar;
  } cases[] = {
      {"three points", {0, 0, 0, 1, 2, 3, 5, 1, 0}, 1},
      {"straight", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, 1},
      {"zigzag in a plane", {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0}, 1},
      {"helix", {1, 0, 0, c, c, 0.5f, 0, 1, 1, -c, c, 1.5f}, 0},
      {"repeated point", {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0}, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(is_point_chain_planar(curve_record(POLYL3, k.xs).data()), k.planar) << k.what;
}

TEST(FittingGeometry, SplitKeepsTheShape) {
  Words w = curve_record(BEZ_CURV3, {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 0}, 12);
  const Words before = w;
  split_bezier_segment_at(w.data(), 5, 0.5f);
  ASSERT_EQ(chain_point_count(w.data(), 3), 8);
  EXPECT_EQ(point_of(w, 4, 3), point_of(w, 5, 3));
  EXPECT_EQ(point_of(w, 1, 3), point_of(before, 1, 3));
  EXPECT_EQ(point_of(w, 8, 3), point_of(before, 4, 3));
  for (float t : {0.1f, 0.3f, 0.5f}) {
    float a[3], b[3], c[3], d[3];
    bezier_segment_point(before.data(), 1, t * 0.5f, a);
    bezier_segment_point(w.data(), 1, t, b);
    bezier_segment_point(before.data(), 1, 0.5f + t * 0.5f, c);
    bezier_segment_point(w.data(), 5, t, d);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a[k], b[k], 1e-5);
      EXPECT_NEAR(c[k], d[k], 1e-5);
    }
  }
  float m[3];
  bezier_chord_point_3d(before.data(), 1, 0.5f, m);
  EXPECT_EQ((P3{m[0], m[1], m[2]}), (P3{2, 0, 0}));
}

TEST(FittingGeometry, ParameterAtCoordinate) {
  // x runs 0..3 straight; the second curve turns back inside its segment.
  const Words line = curve_record(BEZ_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  const Words wavy = curve_record(BEZ_CURV3, {5, 0, 0, 9, 9, 0, 9, 0, 0, 9, 0, 0, 0, 0, 0,
                                              1.5f, 1, 0, -0.5f, 2, 0, 1, 3, 0});
  struct Case {
    const Words* c;
    float value;
    int axis;
    int result, segment;
  } cases[] = {
      {&line, 1.5f, 1, 1, 1}, {&line, 0.0f, 1, 0, 0}, {&line, 2.9995f, 1, 0, 0},
      {&line, 4.0f, 1, 0, 0}, {&wavy, 0.4f, 1, 1, 5}, {&wavy, 0.55f, 1, 1, 5},
      {&wavy, 0.9f, 1, 1, 5},  {&wavy, 2.0f, 2, 1, 5}, {&line, 0.0f, 4, 0, 0},
  };
  for (const Case& k : cases) {
    int seg = -1;
    float t = -1;
    EXPECT_EQ(find_bezier_param_at_coordinate(k.c->data(), &seg, &t, k.value, k.axis, 0.001f),
              k.result)
        << k.value;
    EXPECT_EQ(seg, k.segment) << k.value;
    if (k.result) {
      float q[3];
      bezier_segment_point(k.c->data(), seg, t, q);
      EXPECT_NEAR(q[k.axis - 1], k.value, 0.001) << k.value;
    } else {
      EXPECT_EQ(t, 0.5f);
    }
  }
}

TEST(FittingGeometry, LinesSegmentsAndPlanes) {
  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y1[3] = {0.5f, -1, 1}, y2[3] = {0.5f, 1, 1};
  double s = 0, t = 0;
  closest_line_params3d(o, x, y1, y2, &s, &t);
  EXPECT_NEAR(s, 0.5, 1e-9);
  EXPECT_NEAR(t, 0.5, 1e-9);
  EXPECT_NEAR(segment_distance3d(o, x, y1, y2, &s, &t), 1.0, 1e-6);

  // Parallel segments are measured between their first points.
  const float p1[3] = {3, 2, 0}, p2[3] = {4, 2, 0};
  EXPECT_NEAR(segment_distance3d(o, x, p1, p2, &s, &t), std::sqrt(13.0), 1e-5);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(t, 0);

  float foot[3];
  const float beyond[3] = {3, 1, 0};
  EXPECT_NEAR(point_segment_distance3d(beyond, o, x, foot), std::sqrt(5.0), 1e-5);
  EXPECT_EQ((P3{foot[0], foot[1], foot[2]}), (P3{1, 0, 0}));
  const float above[3] = {0.25f, 2, 0};
  EXPECT_NEAR(point_segment_distance3d(above, o, x, foot), 2.0, 1e-6);
  EXPECT_EQ((P3{foot[0], foot[1], foot[2]}), (P3{0.25f, 0, 0}));

  const float z[3] = {0, 1, 0}, top[3] = {0.3f, 0.2f, 1}, bottom[3] = {0.3f, 0.2f, -3};
  double lambda = -1;
  EXPECT_EQ(line_plane_param3d(o, x, z, top, bottom, &lambda), 1);
  EXPECT_NEAR(lambda, 0.25, 1e-9);
  const float flat[3] = {2, 2, 1};
  EXPECT_EQ(line_plane_param3d(o, x, z, top, flat, &lambda), 0);
  EXPECT_EQ(lambda, 0);
  EXPECT_EQ(line_plane_param3d(o, x, x, top, bottom, &lambda), 0);

  float pt[2] = {1, 1};
  const float a[2] = {0, 0}, b[2] = {2, 0};
  foot_on_line_2d(pt, a, b);
  EXPECT_NEAR(pt[0], 1, 1e-6);
  EXPECT_NEAR(pt[1], 0, 1e-6);
  EXPECT_EQ(points3d_near(x, p2), 0);
  const float xx[3] = {1.0005f, 0, 0};
  EXPECT_EQ(points3d_near(x, xx), 1);
}

}  // namespace

}  // namespace curves_fitting_geometry_test
