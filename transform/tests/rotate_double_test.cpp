#include "transform/rotate_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "transform/operations.h"
#include "transform/tests/pane_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "transform/user_plane.h"

namespace transform_rotate_double_test {

namespace {

using Vec = std::vector<double>;

int g_fits = 0;

Vec mapped(const DoubleMatrix3x4& m, Vec p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

void expect_near(const Vec& a, const Vec& b, double tol = 1e-9) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "at " << i;
}

// Rodrigues' rotation of p about the unit axis k by angle degrees.
Vec rodrigues(Vec p, Vec k, double angle) {
  const double len = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  for (double& v : k) v /= len;
  const double a = deg_to_rad_d(angle), c = std::cos(a), s = std::sin(a);
  const double kp = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
  const Vec x = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
  Vec out(3);
  for (int i = 0; i < 3; ++i) out[i] = p[i] * c + x[i] * s + k[i] * kp * (1 - c);
  return out;
}

TEST(RotateMatrixD, ArbitraryAxesTurnAsTheRightHandRuleSays) {
  struct Case {
    Vec axis;
    double angle;
  } cases[] = {{{1, 0, 0}, 90},  {{0, 1, 0}, 30},    {{0, 0, 1}, 45},       {{0, 0, -1}, 90},
               {{1, 1, 1}, 120}, {{-2, 0.5, -1}, 73}, {{1e-12, 0, 1}, -40}, {{0, -3, 0}, 200}};
  for (const Case& c : cases) {
    DoubleMatrix3x4 m;
    set_identity_3x4d(m);
    translate_matrix_3x4d(m, 1, 2, 3);  // composed after a move
    rotate_matrix_about_axis_d(m, c.angle, c.axis.data());
    for (const Vec& p : {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0.3, -2, 5}}) {
      const Vec moved = {p[0] + 1, p[1] + 2, p[2] + 3};
      SCOPED_TRACE(testing::Message() << "axis " << c.axis[0] << "," << c.axis[1] << "," << c.axis[2]);
      expect_near(mapped(m, p), rodrigues(moved, c.axis, c.angle), 1e-6);
    }
  }
}

TEST(RotateMatrixD, ElementaryRotationsAndTheIdentityForOtherAxes) {
  DoubleMatrix3x4 m;
  set_identity_3x4d(m);
  rotate_matrix_3x4d(m, deg_to_rad_d(90), 1);
  expect_near(mapped(m, {0, 1, 0}), {0, 0, 1});
  rotate_matrix_3x4d(m, 1.0, 4);
  rotate_matrix_3x4d(m, 1.0, 0);
  expect_near(mapped(m, {0, 1, 0}), {0, 0, 1});
  float f[12];
  matrix_3x4d_to_float(m, f);
  EXPECT_NEAR(f[6], -1.0f, 1e-7f);
}

TEST(PlaneRotation, TheArcCosineOfARoundedCosineIsClamped) {
  struct Case {
    double c, angle;
  } cases[] = {{1.0000001, 0}, {-1.0000001, 180}, {0.5, 60}, {0, 90}};
  for (const Case& c : cases) {
    const double a = angle_of_cosine_d(c.c);
    EXPECT_FALSE(std::isnan(a)) << c.c;
    EXPECT_NEAR(a, c.angle, 1e-6) << c.c;
  }
}

class PlaneRotationTest : public ::testing::Test {
 protected:
  void SetUp() override { user_plane_reset(); }
  void TearDown() override {
    user_plane_reset();
    transform_view_services_reset();
  }
};

// The picked plane's normal, turned by the answer, lies along the work
// plane's normal; collinear points turn nothing.
TEST_F(PlaneRotationTest, ThePickedNormalTurnsOntoTheWorkPlaneNormal) {
  pane_fixture::use_panes(pane_fixture::side_pane(3));  // eye on +X
  user_plane().n[0] = 0, user_plane().n[1] = 0.6, user_plane().n[2] = 0.8;
  struct Case {
    int work_plane;
    double pts[3][3];
    Vec target;
    int result;
  } cases[] = {
      {1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1},
      {2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 0}, 1},
      {3, {{0, 0, 0}, {1, 0, 2}, {0, 1, 3}}, {1, 0, 0}, 1},
      {4, {{5, 5, 5}, {6, 5, 7}, {4, 7, 5}}, {1, 0, 0}, 1},
      {5, {{0, 0, 0}, {1, 2, 0}, {0, 1, 1}}, {0, 0.6, 0.8}, 1},
      // Opposite normals: a half turn that still ends parallel.
      {5, {{0, 0, 0}, {0, 0.8, -0.6}, {1, 0, 0}}, {0, 0.6, 0.8}, 1},
      {1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, 1}, 1},
      {9, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1},
      {2, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 1}, 0},
      {1, {{1, 2, 3}, {1, 2, 3}, {4, 4, 4}}, {0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "work plane " << c.work_plane);
    set_work_plane(c.work_plane);
    double axis[3], angle = -1;
    EXPECT_EQ(plane_rotation_to_work_axis(c.pts, axis, &angle), c.result);
    EXPECT_FALSE(std::isnan(angle));
    double a[3], b[3], n[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = c.pts[1][k] - c.pts[0][k];
      b[k] = c.pts[2][k] - c.pts[0][k];
    }
    cross3d(a, b, n);
    if (!c.result) {
      EXPECT_EQ(angle, 0);
      continue;
    }
    normalize3d_or_z(n);
    DoubleMatrix3x4 m;
    set_identity_3x4d(m);
    rotate_matrix_about_axis_d(m, angle, axis);
    const Vec turned = mapped(m, {n[0], n[1], n[2]});
    // Parallel: the cross product with the target vanishes.
    const Vec& t = c.target;
    expect_near({turned[1] * t[2] - turned[2] * t[1], turned[2] * t[0] - turned[0] * t[2],
                 turned[0] * t[1] - turned[1] * t[0]},
                {0, 0, 0}, 1e-8);
  }
}

// Unit cubes of a part rotated about the object's fix point.
class RotateSelectionTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    transform_services_reset();
  }
  void TearDown() override {
    transform_services_reset();
    TransformModelTest::TearDown();
  }
  // Every point of the faces under rec.
  static std::vector<Vec> points(const int32_t* rec) {
    std::vector<Vec> out;
    rec_for_each_child(rec, [&](const int32_t* f) {
      const int32_t* d = f + rec_headlen(f);
      for (int i = 0; i + 2 < rec_datalen(f); i += 3)
        out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
      return true;
    });
    return out;
  }
};

TEST_F(RotateSelectionTest, NinetyDegreesAboutXTurnsYOntoZAboutTheFixPoint) {
  const std::vector<Off> cubes = part_of_cubes({5});
  select_only(cubes[0]);
  write_record_fixpoint(at(cubes[0]), 5, 5, 5);
  const std::vector<Vec> before = points(at(cubes[0]));
  g_fits = 0;
  transform_services().fit_to_objects = [] { ++g_fits; };

  const double x[3] = {1, 0, 0};
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(rotate_selection_about_axis(90, kind, x), 1);
    const std::vector<Vec> after = points(at(cubes[0]));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      const Vec& p = before[i];
      // (0, 1, 0) from the fix point goes to (0, 0, 1): y' = -z, z' = y.
      expect_near(after[i], {p[0], 5 - (p[2] - 5), 5 + (p[1] - 5)}, 1e-5);
    }
    ASSERT_EQ(rotate_selection_about_axis(-90, kind, x), 1);
    for (std::size_t i = 0; i < before.size(); ++i) expect_near(points(at(cubes[0]))[i], before[i], 1e-5);
  }
  EXPECT_EQ(g_fits, 4);
}

TEST_F(RotateSelectionTest, NothingChangesWithoutAnAngleOrSomethingToDraw) {
  const std::vector<Off> cubes = part_of_cubes({0});
  const double z[3] = {0, 0, 1};
  select_only(cubes[0]);
  const std::vector<Vec> before = points(at(cubes[0]));
  EXPECT_EQ(rotate_selection_about_axis(0, 3, z), 0);
  EXPECT_EQ(rotate_selection_about_axis(NAN, 0, z), 0);
  // Collinear picks give angle 0: nothing turns.
  const double line[3][3] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}};
  double axis[3], angle = 1;
  plane_rotation_to_work_axis(line, axis, &angle);
  EXPECT_EQ(rotate_selection_about_axis(angle, 0, axis), 0);
  EXPECT_EQ(points(at(cubes[0])), before);
  current_node = nullptr;
  selection_clear();
  EXPECT_EQ(rotate_selection_about_axis(90, 3, z), 0);
}

TEST(TransformRecordD, OnlyThreeDimensionalPointListsMove) {
  // A POLYL2 list keeps its points; a POLYL3 list turns.
  for (int32_t listtype : {POLYL2, POLYL3}) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 6);
    init_record(r.data(), listtype, FACE);
    const int32_t hl = rec_headlen(r.data());
    r.resize(static_cast<std::size_t>(hl) + 6);
    const float v[6] = {0, 1, 0, 2, 0, 0};
    for (int i = 0; i < 6; ++i) r[static_cast<std::size_t>(hl + i)] = float_word(v[i]);
    r[W_DATALEN] = 6;
    DoubleMatrix3x4 m;
    set_identity_3x4d(m);
    rotate_matrix_3x4d(m, deg_to_rad_d(90), 3);
    transform_record_d(r.data(), m);
    std::vector<float> got;
    for (int i = 0; i < 6; ++i) got.push_back(word_float(r[static_cast<std::size_t>(hl + i)]));
    if (listtype == POLYL2)
      EXPECT_EQ(got, std::vector<float>(v, v + 6));
    else
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], (std::vector<float>{-1, 0, 0, 0, 2, 0})[i], 1e-6f);
  }
}

}  // namespace

}  // namespace transform_rotate_double_test
