#include "surfaces/kernel/fan_termination.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_fan_test {

namespace {

// First: the plane z = 0 as (u, v, 0); second: the plane x = 0 as (0, u, v)
// (normal +x); both 2 x 2 patches over [0, 2]^2. P = (1, 1, 0), N = +z: the
// centre (1, 1, r) lies on the second's normal line at (0, 1, r).
class FanPoint : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
    ~Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
  TestNet net_first = make_net(2, 2, [](int r, int k, double* out) {
    out[0] = k / 3.0;
    out[1] = r / 3.0;
    out[2] = 0;
  });
  TestNet net_second = make_net(2, 2, [](int r, int k, double* out) {
    out[0] = 0;
    out[1] = k / 3.0;
    out[2] = r / 3.0;
  });
  PatchNet pf = net_first.patch_net(), ps = net_second.patch_net();
  KernelSurface* first = nullptr;
  KernelSurface* second = nullptr;
  std::vector<double> points;
  KernelUVCurve* curve = nullptr;
  const double p[3] = {1, 1, 0};
  const double n[3] = {0, 0, 1};

  void SetUp() override {
    new_kernel_surface(&pf, &first);
    new_kernel_surface(&ps, &second);
  }
  // Two straight segments from (u0, v0) to (u1, v1) in the second's parameters.
  void line(double u0, double v0, double u1, double v1) {
    points.clear();
    for (int segment = 0; segment < 2; ++segment)
      for (int i = 0; i < 4; ++i) {
        const double f = (3 * segment + i) / 6.0;
        points.push_back(u0 + f * (u1 - u0));
        points.push_back(v0 + f * (v1 - v0));
      }
    UVCurveDesc d;
    d.n = 2;
    d.points = points.data();
    new_kernel_uvcurve(&d, &curve);
  }
  int run(const double* normal, double* result) {
    testing::internal::CaptureStdout();
    const int code = fan_termination_point(second, first, curve, p, normal, result);
    last_output = testing::internal::GetCapturedStdout();
    return code;
  }
  std::string last_output;
};

TEST_F(FanPoint, FindsTheCentreOnBothNormalLines) {
  line(0, 0.5, 2, 0.5);
  double result[9] = {};
  ASSERT_EQ(run(n, result), 0);
  const double expected[9] = {0, 0, 1, 0.5, 1, 1, 0.5, 0, 1};
  for (int i : {2, 3, 4, 5, 6, 8}) EXPECT_NEAR(result[i], expected[i], 1e-7) << i;
  EXPECT_EQ(first->side, 1);
  EXPECT_EQ(second->side, 1);
}

// Each row: the start normal's z and the second's side; the answer and the
// sides after it.
struct SignCase {
  double nz;
  int second_side;
  int code;
  int first_side_after;
  int second_side_after;
};

TEST_F(FanPoint, CentreBehindBothFlipsBothSides) {
  line(0, 0.5, 2, 0.5);
  const SignCase cases[] = {{1, 1, 0, 1, 1}, {-1, -1, 0, -1, 1}, {-1, 1, 1, 1, 1}, {1, -1, 1, 1, -1}};
  for (const SignCase& c : cases) {
    first->side = 1;
    second->side = c.second_side;
    const double normal[3] = {0, 0, c.nz};
    double result[9] = {};
    ASSERT_EQ(run(normal, result), c.code) << c.nz << " " << c.second_side;
    EXPECT_EQ(first->side, c.first_side_after) << c.nz << " " << c.second_side;
    EXPECT_EQ(second->side, c.second_side_after) << c.nz << " " << c.second_side;
    if (c.code != 0) continue;
    EXPECT_NEAR(result[4], 1.0, 1e-7);  // the centre stays (1, 1, 0.5)
    EXPECT_NEAR(result[6], 0.5, 1e-7);
  }
}

TEST_F(FanPoint, NoCandidateLeavesTheResultAlone) {
  line(0, -0.5, 2, -0.5);  // the lines meet on opposite sides
  double result[9];
  for (double& r : result) r = 7;
  EXPECT_EQ(run(n, result), 1);
  for (double r : result) EXPECT_EQ(r, 7);
}

TEST_F(FanPoint, ParallelNormalsAreSkippedWithTheirMessage) {
  line(0, 0.5, 2, 0.5);
  const double along_x[3] = {1, 0, 0};
  double result[9];
  for (double& r : result) r = 7;
  EXPECT_EQ(run(along_x, result), 1);
  EXPECT_NE(last_output.find("Paralel normals at FAN termination point!\n"), std::string::npos);
  EXPECT_EQ(result[2], 7);
}

TEST_F(FanPoint, ZeroLengthCurveEndsTheSearch) {
  line(1, 0.5, 1, 0.5);
  double result[9] = {};
  ASSERT_EQ(run(n, result), 0);
  EXPECT_NEAR(result[2], 1.0, 1e-9);
  EXPECT_NEAR(result[3], 0.5, 1e-9);
  EXPECT_NEAR(result[6], 0.5, 1e-7);
}

TEST(NormalLinesMeet, SignsDecide) {
  const double p1[3] = {0, 0, 0}, n1[3] = {0, 0, 1};
  const double p2[3] = {-1, 0, 2}, n2[3] = {1, 0, 0};
  double s = 0;
  ASSERT_EQ(normal_lines_meet(p1, n1, p2, n2, &s), 1);
  EXPECT_NEAR(s, 2.0, 1e-12);
  const double p3[3] = {1, 0, -2}, n3[3] = {1, 0, 0};
  ASSERT_EQ(normal_lines_meet(p1, n1, p3, n3, &s), 1);
  EXPECT_NEAR(s, 2.0, 1e-12);  // both behind: -s
  const double p4[3] = {-1, 0, -2};
  EXPECT_EQ(normal_lines_meet(p1, n1, p4, n2, &s), 0);
}

TEST_F(FanPoint, PlaneCrossesTheCurve) {
  line(0, 0.5, 2, 0.5);
  // The curve on the first surface: its (u, v) are x and y.
  const double plane_p[3] = {1.25, 0, 0}, plane_n[3] = {1, 0, 0};
  double t = 0, u = 0, v = 0;
  testing::internal::CaptureStdout();
  const int code = solve_plane_curve(first, curve, 1e-12, 1e-9, plane_p, plane_n, 0.3, 0.3, 0.5, &t, &u, &v);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(t, 1.25, 1e-8);
  EXPECT_NEAR(u, 1.25, 1e-8);
  EXPECT_NEAR(v, 0.5, 1e-8);
}

// One arch from (0, 0) to (2, 0), highest at y = 0.75: the tangent plane
// is met at its top; a plane above it fails with the solver's code.
TEST_F(FanPoint, PlaneAboveTheArchIsReportedAndReturned) {
  points = {0, 0, 0.5, 1, 1.5, 1, 2, 0};
  UVCurveDesc d;
  d.n = 1;
  d.points = points.data();
  new_kernel_uvcurve(&d, &curve);
  const double plane_n[3] = {0, 1, 0};
  const double touching[3] = {0, 0.75, 0}, above[3] = {0, 0.9, 0};
  double t = -1, u = -1, v = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(solve_plane_curve(first, curve, 1e-20, 1e-12, touching, plane_n, 0.4, 0.9, 0.7, &t, &u, &v), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(t, 0.5, 1e-4);
  EXPECT_NEAR(v, 0.75, 1e-8);
  t = u = v = -1;
  testing::internal::CaptureStdout();
  const int code = solve_plane_curve(first, curve, 1e-20, 1e-12, above, plane_n, 0.4, 0.9, 0.7, &t, &u, &v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(code, 3);
  EXPECT_NE(out.find("solve_plane_curve failed, refine_sol code: " + std::to_string(code) + "\n"),
            std::string::npos);
  EXPECT_EQ(t, -1);
}

}  // namespace

}  // namespace surfaces_kernel_march_fan_test
