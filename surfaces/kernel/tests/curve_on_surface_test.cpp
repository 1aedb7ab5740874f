#include "surfaces/kernel/curve_on_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_curve_on_surface_test {

namespace {

class CurveTest : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;

  // A curve through the given (u, v) joints, each segment a straight line
  // with its handles at the thirds (uniform speed along each segment).
  KernelUVCurve* polyline(const std::vector<std::array<double, 2>>& joints) {
    points_.clear();
    for (size_t k = 0; k + 1 < joints.size(); ++k)
      for (int i = 0; i < 4; ++i)
        for (int x = 0; x < 2; ++x)
          points_.push_back(joints[k][x] + (joints[k + 1][x] - joints[k][x]) * i / 3.0);
    desc_.n = static_cast<int>(joints.size()) - 1;
    desc_.points = points_.data();
    desc_.pieces = 1;
    return new_kernel_uvcurve(&desc_, nullptr);
  }

  std::vector<double> points_;
  UVCurveDesc desc_;
};

TEST_F(CurveTest, UVCurveEndsAndExtrapolation) {
  KernelUVCurve* c = polyline({{0, 0}, {1, 0}, {1, 2}});
  EXPECT_EQ(c->closed, 0);
  double o[12];
  INQ_UVCURVE(c, 2, 0, o);
  EXPECT_DOUBLE_EQ(o[0], 1);
  EXPECT_DOUBLE_EQ(o[1], 2);
  INQ_UVCURVE(c, 1, 0, o);
  EXPECT_DOUBLE_EQ(o[0], 1);
  EXPECT_DOUBLE_EQ(o[1], 0);
  INQ_UVCURVE(c, -0.5, 1, o);
  EXPECT_DOUBLE_EQ(o[0], -0.5);
  EXPECT_DOUBLE_EQ(o[3], 1);
  EXPECT_EQ(o[2], 0);
  EXPECT_EQ(o[5], 0);
}

TEST_F(CurveTest, UVCurveDerivativesMatchFiniteDifferences) {
  double pts[16] = {0, 0, 0.3, 1, 1.2, -0.5, 2, 0.4, 2, 0.4, 2.5, 1.1, 3.3, 0.2, 4, 1};
  UVCurveDesc d;
  d.n = 2;
  d.points = pts;
  KernelUVCurve* c = new_kernel_uvcurve(&d, nullptr);
  const double h = 1e-5;
  for (double t : {0.3, 0.9, 1.4}) {
    double o[12], p[12], m[12];
    INQ_UVCURVE(c, t, 3, o);
    INQ_UVCURVE(c, t + h, 3, p);
    INQ_UVCURVE(c, t - h, 3, m);
    for (int d2 = 0; d2 < 3; ++d2)
      for (int x = 0; x < 2; ++x)
        EXPECT_NEAR(o[3 * (d2 + 1) + x], (p[3 * d2 + x] - m[3 * d2 + x]) / (2 * h), 1e-5);
  }
}

TEST_F(CurveTest, ClosedUVCurveWraps) {
  KernelUVCurve* c = polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_EQ(c->closed, 1);  // the last control point closes it
  double a[12], b[12];
  INQ_UVCURVE(c, -0.5, 3, a);
  INQ_UVCURVE(c, 3.5, 3, b);
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
  INQ_UVCURVE(c, 1e20, 0, a);  // returns
  EXPECT_TRUE(std::isfinite(a[0]));
  testing::internal::CaptureStdout();
  INQ_UVCURVE(c, 0.5, 4, a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "INQ_UVCURVE WARNING: order is too high (4)\n");
  EXPECT_EQ(free_kernel_uvcurve(c), 0);
  EXPECT_EQ(free_kernel_uvcurve(nullptr), 0);
}

// A flat unit-scaled surface: (u, v) -> (u, v, 0) over 3 x 3 patches.
TestNet flat_net() {
  return make_net(3, 3, [](int r, int k, double* p) {
    p[0] = k / 3.0;
    p[1] = r / 3.0;
    p[2] = 0;
  });
}

// A curved surface to differentiate on.
TestNet wavy_net() {
  return make_net(3, 3, [](int r, int k, double* p) {
    p[0] = k / 3.0;
    p[1] = r / 3.0 + 0.05 * std::sin(k);
    p[2] = 0.3 * std::sin(0.7 * k) * std::cos(0.5 * r);
  });
}

TEST_F(CurveTest, OpenCurveRunsFromAToBAndBack) {
  TestNet net = flat_net();
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  KernelUVCurve* c = polyline({{0.5, 0.5}, {1.2, 0.5}, {1.9, 0.5}, {2.6, 0.5}});
  CurveOnSurface r;
  make_curve_on_surface(s, c, &r, 0.25, 0.75, 0, 0);
  // Equal speeds at the joints: breakpoints follow the curve's own spacing.
  for (int i = 0; i <= 3; ++i) EXPECT_NEAR(r.breakpoints[i], i / 3.0, 1e-12);
  double P[12], N[12], u, v;
  INQ_CCRV(&r, 0, 1, P, N, &u, &v);
  EXPECT_NEAR(u, 0.5 + 0.75 * 0.7, 1e-12);  // curve parameter 0.75
  EXPECT_NEAR(v, 0.5, 1e-12);
  EXPECT_NEAR(N[2], 1, 1e-12);
  EXPECT_NEAR(P[3], 0.5 * 3 * 0.7, 1e-12);  // dC/dx = (b - a) n 0.7
  INQ_CCRV(&r, 1, 0, P, N, &u, &v);
  EXPECT_NEAR(u, 0.5 + 2.25 * 0.7, 1e-12);  // curve parameter 2.25
  free_curve_on_surface(&r);
  make_curve_on_surface(s, c, &r, 0.25, 0.75, 1, 0);
  INQ_CCRV(&r, 0, 0, P, N, &u, &v);
  EXPECT_NEAR(u, 0.5 + 2.25 * 0.7, 1e-12);
  free_curve_on_surface(&r);
  testing::internal::CaptureStdout();
  make_curve_on_surface(s, c, &r, 0.25, 0.75, 0, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: direction flag is ignored\n");
  // At and past the last breakpoint the last segment is used.
  r.end = 1;
  INQ_CCRV(&r, 1, 0, P, N, &u, &v);
  EXPECT_NEAR(u, 2.6, 1e-12);
  r.end = 1.5;
  INQ_CCRV(&r, 1, 0, P, N, &u, &v);
  EXPECT_NEAR(u, 2.6 + 1.5 * 0.7, 1e-9);
}

// A corner of 90 degrees or more leaves no speed ratio: kernel error 1.
TEST_F(CurveTest, ACornerIsKernelErrorOne) {
  TestNet net = flat_net();
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  KernelUVCurve* c = polyline({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}});
  CurveOnSurface r;
  try {
    make_curve_on_surface(s, c, &r, 0, 1, 0, 0);
    FAIL() << "no error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST_F(CurveTest, ClosedCurveTurnsAndTakesTheOtherArc) {
  TestNet net = flat_net();
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  // A circle of radius 1 around (1.5, 1.5) in four arcs, counterclockwise.
  const double k = 0.5522847498;
  std::vector<double> pts = {2.5, 1.5, 2.5, 1.5 + k, 1.5 + k, 2.5, 1.5, 2.5,
                             1.5, 2.5, 1.5 - k, 2.5, 0.5, 1.5 + k, 0.5, 1.5,
                             0.5, 1.5, 0.5, 1.5 - k, 1.5 - k, 0.5, 1.5, 0.5,
                             1.5, 0.5, 1.5 + k, 0.5, 2.5, 1.5 - k, 2.5, 1.5};
  UVCurveDesc d;
  d.n = 4;
  d.points = pts.data();
  KernelUVCurve* c = new_kernel_uvcurve(&d, nullptr);
  c->closed = 0;
  set_curve_closed_flag(s, c, 0.001);
  EXPECT_EQ(c->closed, 1);
  CurveOnSurface r;
  make_curve_on_surface(s, c, &r, 0.25, 0.25, 0, 0);
  EXPECT_NEAR(r.f, 1, 1e-12);
  EXPECT_NEAR(r.g, 0, 1e-12);
  double a[12], b[12], N[12], u0, v0, u1, v1;
  INQ_CCRV(&r, 0, 0, a, N, &u0, &v0);
  INQ_CCRV(&r, 1, 0, b, N, &u1, &v1);
  EXPECT_NEAR(u0, 1.5, 1e-12);  // curve parameter 1
  EXPECT_NEAR(v0, 2.5, 1e-12);
  EXPECT_NEAR(u1, u0, 1e-12);
  EXPECT_NEAR(v1, v0, 1e-12);
  INQ_CCRV(&r, 0.5, 0, a, N, &u0, &v0);
  EXPECT_NEAR(u0, 1.5, 1e-12);  // half a turn on: parameter 3
  EXPECT_NEAR(v0, 0.5, 1e-12);
  free_curve_on_surface(&r);
  // From a = 0.25 backwards through the seam to b = 0.5: over parameter 0.
  make_curve_on_surface(s, c, &r, 0.25, 0.5, 0, 1);
  double P[12];
  INQ_CCRV(&r, 1.0 / 3.0, 1, P, N, &u0, &v0);
  EXPECT_NEAR(u0, 2.5, 1e-9);
  EXPECT_NEAR(v0, 1.5, 1e-9);
  EXPECT_LT(P[4], 0);  // running clockwise there
  INQ_CCRV(&r, 1e20, 0, P, N, &u0, &v0);  // a far x still lands on the loop
  EXPECT_TRUE(std::isfinite(u0));
  free_curve_on_surface(&r);
  // Reversed, no other arc: from b forwards through the seam to a.
  make_curve_on_surface(s, c, &r, 0.25, 0.5, 1, 0);
  INQ_CCRV(&r, 0, 1, P, N, &u0, &v0);
  EXPECT_NEAR(u0, 0.5, 1e-9);
  EXPECT_NEAR(v0, 1.5, 1e-9);
  EXPECT_LT(P[4], 0);  // counterclockwise at parameter 2
  free_curve_on_surface(&r);
  // Ends 0.0099 apart are closed at d = 0.001, 0.02 apart are not.
  KernelUVCurve* open = polyline({{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 0.5 + 0.0099}});
  set_curve_closed_flag(s, open, 0.001);
  EXPECT_EQ(open->closed, 1);
  KernelUVCurve* open2 = polyline({{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 0.52}});
  set_curve_closed_flag(s, open2, 0.001);
  EXPECT_EQ(open2->closed, 0);
}

// C', C'', C''' and N', N'' are the derivatives by x of C and N, on a curved
// surface with unequal segment speeds, also across the joints.
TEST_F(CurveTest, CcrvDerivativesMatchFiniteDifferences) {
  TestNet net = random_net(1, 1, 31);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  // Tangent-continuous joints in (u, v), inside the one patch.
  double pts[24] = {0.2, 0.3, 0.6, 0.9, 1.1, 0.7, 1.5, 1.2,    //
                    1.5, 1.2, 2.1, 1.95, 2.2, 2.0, 2.4, 2.2,   //
                    2.4, 2.2, 2.5, 2.3, 2.7, 2.6, 2.8, 2.9};
  for (double& p : pts) p /= 3;
  UVCurveDesc d;
  d.n = 3;
  d.points = pts;
  KernelUVCurve* c = new_kernel_uvcurve(&d, nullptr);
  CurveOnSurface r;
  make_curve_on_surface(s, c, &r, 0.1, 0.9, 0, 0);
  const double h = 1e-5;
  for (double x = 0.05; x < 1; x += 0.1) {
    double C[12], N[12], Cp[12], Np[12], Cm[12], Nm[12], u, v;
    INQ_CCRV(&r, x, 3, C, N, &u, &v);
    INQ_CCRV(&r, x + h, 3, Cp, Np, &u, &v);
    INQ_CCRV(&r, x - h, 3, Cm, Nm, &u, &v);
    for (int o = 0; o < 3; ++o)
      for (int k = 0; k < 3; ++k) {
        const double scale = 1 + std::fabs(C[3 * (o + 1) + k]);
        EXPECT_NEAR(C[3 * (o + 1) + k], (Cp[3 * o + k] - Cm[3 * o + k]) / (2 * h), 1e-4 * scale)
            << "C order " << o + 1 << " at " << x;
        if (o < 2) {
          EXPECT_NEAR(N[3 * (o + 1) + k], (Np[3 * o + k] - Nm[3 * o + k]) / (2 * h),
                      1e-4 * (1 + std::fabs(N[3 * (o + 1) + k])))
              << "N order " << o + 1 << " at " << x;
        }
      }
    EXPECT_NEAR(std::hypot(std::hypot(N[0], N[1]), N[2]), 1, 1e-12);
  }
  // The speed is continuous across the joints.
  for (int i = 1; i < 3; ++i) {
    double C1[12], C2[12], N[12], u, v;
    const double xj = (r.breakpoints[i] - 0.1) / 0.8;
    INQ_CCRV(&r, xj - 1e-9, 1, C1, N, &u, &v);
    INQ_CCRV(&r, xj + 1e-9, 1, C2, N, &u, &v);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(C1[3 + k], C2[3 + k], 1e-6 * (1 + std::fabs(C1[3 + k])));
  }
  testing::internal::CaptureStdout();
  double C[15], N[15], u, v;
  INQ_CCRV(&r, 0.5, 4, C, N, &u, &v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INQ_CCRV WARNING: order is too high (4)\n");
}

// Joints on patch borders take each side's derivative from the patch the
// curve comes from, across the seam of a periodic surface too.
TEST_F(CurveTest, JointsOnPatchBordersUseTheirOwnPatches) {
  // x = (k / 3)^2: Su jumps at every patch border.
  TestNet net = make_net(3, 1, [](int r, int k, double* p) {
    p[0] = (k / 3.0) * (k / 3.0);
    p[1] = r / 3.0;
    p[2] = 0;
  });
  auto su_in = [&](KernelSurface* s, int patch, double u) {
    const int old = set_patch_window(1);
    s->window_u = patch;
    s->window_v = 0;
    double e[12];
    INQ_SURF(s, u, 0.5, 1, e);
    s->window_u = 0;
    set_patch_window(old);
    return e[6];
  };
  PatchNet open = net.patch_net(0);
  KernelSurface* s = new_kernel_surface(&open, nullptr);
  KernelUVCurve* c = polyline({{0.4, 0.5}, {1, 0.5}, {1.6, 0.5}});
  const double left = su_in(s, 0, 1), right = su_in(s, 1, 1);
  ASSERT_GT(std::fabs(left - right), 0.1);
  EXPECT_NEAR(joint_speed_ratio(s, c, 1), right / left, 1e-12);
  EXPECT_EQ(c->window_segment, 0);
  EXPECT_EQ(get_patch_window(), 0);
  // Periodic in u: the curve leaves patch 2 at u = 3 and comes back at u = 0.
  PatchNet periodic = net.patch_net(1);
  KernelSurface* p = new_kernel_surface(&periodic, nullptr);
  std::vector<double> pts = {2.4, 0.5, 2.6, 0.5, 2.8, 0.5, 3.0, 0.5,
                             0.0, 0.5, 0.2, 0.5, 0.4, 0.5, 0.6, 0.5};
  UVCurveDesc d;
  d.n = 2;
  d.points = pts.data();
  KernelUVCurve* seam = new_kernel_uvcurve(&d, nullptr);
  const double end = su_in(p, 2, 3), start = su_in(p, 0, 0);
  ASSERT_GT(std::fabs(end - start), 0.1);
  EXPECT_NEAR(joint_speed_ratio(p, seam, 1), start / end, 1e-12);
}

TEST_F(CurveTest, NormalDerivativesReverseAndRefuseAZeroNormal) {
  TestNet net = wavy_net();
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double d[48], a[27], b[27];
  INQ_SURF(s, 1.3, 1.7, 3, d);
  surface_normal_derivatives(1, 2, d, a);
  surface_normal_derivatives(-1, 2, d, b);
  for (int k = 0; k < 27; ++k)
    if ((k / 3) / 3 + (k / 3) % 3 <= 2) {
      EXPECT_EQ(a[k], -b[k]);
    }
  double zero[48] = {};
  try {
    surface_normal_derivatives(1, 1, zero, a);
    FAIL() << "no error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST_F(CurveTest, OutOfRangePartsAreKernelErrorOne) {
  TestNet net = flat_net();
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  KernelUVCurve* c = polyline({{0.5, 0.5}, {1.5, 0.5}});
  CurveOnSurface r;
  testing::internal::CaptureStdout();
  try {
    make_curve_on_surface(s, c, &r, 0.6, 0.5, 0, 0);
    FAIL() << "no error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Curve parameters 0.600000,0.500000 are out of range\n");
  EXPECT_EQ(kernel_chain_length(op.chain()), 0u);
}

}  // namespace

}  // namespace surfaces_kernel_curve_on_surface_test
