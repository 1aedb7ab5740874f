#include "surfaces/kernel/vrb_end_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/planar_vector.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_vrb_end_point_test {

namespace {

// A: the plane z = 0 as (u, v, 0); B: the plane x = shift as (shift, u, v);
// both 2 x 2 patches over [0, 2]^2. Their normals face the quadrant x, z > 0;
// they meet on the y axis (shift 0), which runs along v on A and u on B.
class VrbEndPoint : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
  TestNet net_a, net_b;
  PatchNet pa, pb;
  KernelSurface* a = nullptr;
  KernelSurface* b = nullptr;
  double on_a[16] = {0, 0, 0, 1.0 / 3, 0, 2.0 / 3, 0, 1, 0, 1, 0, 4.0 / 3, 0, 5.0 / 3, 0, 2};
  double on_b[16] = {0, 0, 1.0 / 3, 0, 2.0 / 3, 0, 1, 0, 1, 0, 4.0 / 3, 0, 5.0 / 3, 0, 2, 0};
  UvBezierChain chains[2] = {{2, on_a}, {2, on_b}};

  void make(double shift) {
    net_a = make_net(2, 2, [](int r, int k, double* out) {
      out[0] = k / 3.0;
      out[1] = r / 3.0;
      out[2] = 0;
    });
    net_b = make_net(2, 2, [shift](int r, int k, double* out) {
      out[0] = shift;
      out[1] = k / 3.0;
      out[2] = r / 3.0;
    });
    pa = net_a.patch_net();
    pb = net_b.patch_net();
    new_kernel_surface(&pa, &a);
    new_kernel_surface(&pb, &b);
  }
};

void expect_end(const VrbEndRecord& e, double r, double y) {
  const double expected[8] = {r, y, y, r, r, y, r, r * r};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(e.v[i], expected[i], 1e-6) << i;
}

TEST_F(VrbEndPoint, CentresAtTheRadiusFromBothPlanesInTheEndPlane) {
  make(0.0);
  march_engine().march_max_step = 0.25;
  VrbEndRecord e1{}, e2{};
  double direction[3];
  testing::internal::CaptureStdout();
  VRB_END_POINT(a, b, chains, 1e-3, 1.0, 0.25, 0.5, &e1, &e2, direction);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(march_engine().march_max_step, 0.25);
  expect_end(e1, 0.25, 1.0);
  expect_end(e2, 0.5, 1.0);
  EXPECT_NEAR(direction[0], 0.0, 1e-12);
  EXPECT_NEAR(direction[1], 1.0, 1e-12);
  EXPECT_NEAR(direction[2], 0.0, 1e-12);
  EXPECT_FALSE(march_engine().initialised);

  // Down again in the same end plane.
  VrbEndRecord down{};
  testing::internal::CaptureStdout();
  vrb_end_point_to_radius(a, b, 1e-3, 0.125, &e2, &down);
  testing::internal::GetCapturedStdout();
  expect_end(down, 0.125, 1.0);
}

TEST_F(VrbEndPoint, ChainEndsAndNearStartDirection) {
  make(0.0);
  VrbEndRecord e1{}, e2{};
  double direction[3];
  for (double bpar : {0.0, 0.05, 2.0}) {
    testing::internal::CaptureStdout();
    VRB_END_POINT(a, b, chains, 1e-3, bpar, 0.3, 0.4, &e1, &e2, direction);
    testing::internal::GetCapturedStdout();
    expect_end(e1, 0.3, bpar);
    expect_end(e2, 0.4, bpar);
    EXPECT_NEAR(direction[1], 1.0, 1e-12) << bpar;
  }
}

TEST_F(VrbEndPoint, EqualRadiiRunOneMarch) {
  make(0.0);
  march_engine().march_trace = 0x80;
  VrbEndRecord e1{}, e2{};
  double direction[3];
  testing::internal::CaptureStdout();
  VRB_END_POINT(a, b, chains, 1e-3, 1.5, 0.4, 0.4, &e1, &e2, direction);
  const std::string out = testing::internal::GetCapturedStdout();
  int marches = 0;
  for (std::size_t at = out.find("Starting March"); at != std::string::npos;
       at = out.find("Starting March", at + 1))
    ++marches;
  EXPECT_EQ(marches, 1);
  expect_end(e1, 0.4, 1.5);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e1.v[i], e2.v[i]);
}

TEST_F(VrbEndPoint, FailedProjectionIsReported) {
  make(0.5);  // B misses the intersection point
  double uv[2];
  const double p[3] = {0, 1, 0};
  EXPECT_NE(inv_pos_failed(inv_pos_surf(p, b, &chains[1], uv)), 0);
  VrbEndRecord e1{}, e2{};
  double direction[3];
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    VRB_END_POINT(a, b, chains, 1e-3, 1.0, 0.25, 0.5, &e1, &e2, direction);
  } catch (const KernelError& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("VRB_END_POINT error. inv_pos_surf failed\n"), std::string::npos);
}

TEST_F(VrbEndPoint, ProjectionOntoThePlane) {
  make(0.0);
  double uv[2];
  const double p[3] = {0, 1.25, 0.75};
  EXPECT_EQ(inv_pos_failed(inv_pos_surf(p, b, &chains[1], uv)), 0);
  EXPECT_NEAR(uv[0], 1.25, 1e-9);
  EXPECT_NEAR(uv[1], 0.75, 1e-9);
}

// 1-based 4 x 5 matrix and 4 x 5 x 5 tensor on the stack.
struct Derivatives {
  double jv[5][6] = {}, hv[5][6][6] = {};
  double* j[5];
  double* hrows[5][6];
  double** h[5];
  Derivatives() {
    for (int i = 0; i < 5; ++i) {
      j[i] = jv[i];
      for (int p = 0; p < 6; ++p) hrows[i][p] = hv[i][p];
      h[i] = hrows[i];
    }
  }
};

TEST_F(VrbEndPoint, DerivativesMatchDifferences) {
  TestNet ra = random_net(2, 2, 7), rb = random_net(2, 2, 11);
  PatchNet qa = ra.patch_net(), qb = rb.patch_net();
  new_kernel_surface(&qa, &a);
  new_kernel_surface(&qb, &b);
  b->side = -1;
  VrbEndState& st = kernel_context().vrb_end;
  st.a = a;
  st.b = b;
  const double t = 1 / std::sqrt(3.0);
  st.plane_normal[0] = st.plane_normal[1] = st.plane_normal[2] = t;
  st.plane_offset = 0.3;
  const double x[6] = {0, 0.7, 1.2, 1.4, 0.6, 0.35};
  Derivatives d;
  double f[5], fj[5];
  vrb_end_hessian(x, f, d.j, d.h, nullptr);
  vrb_end_residuals(x, fj, nullptr);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(f[i], fj[i], 1e-12);
  const double step = 1e-6;
  for (int q = 1; q <= 5; ++q) {
    double xp[6], xm[6];
    for (int k = 0; k < 6; ++k) xp[k] = xm[k] = x[k];
    xp[q] += step;
    xm[q] -= step;
    Derivatives dp, dm;
    double fp[5], fm[5];
    vrb_end_jacobian(xp, fp, dp.j, nullptr);
    vrb_end_jacobian(xm, fm, dm.j, nullptr);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(d.j[i][q], (fp[i] - fm[i]) / (2 * step), 1e-6) << i << " " << q;
      for (int p = 1; p <= 5; ++p)
        EXPECT_NEAR(d.h[i][p][q], (dp.j[i][p] - dm.j[i][p]) / (2 * step), 1e-5) << i << " " << p << " " << q;
    }
  }
}

TEST(VrbEndError, ReportsAndRaises24) {
  kernel_context_reset();
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    KernelOperation op;
    vrb_end_error(13, nullptr);
  } catch (const KernelError& e) {
    code = e.code;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VRB_END_MARCH_ERROR. CODE: 13\n");
  EXPECT_EQ(code, 24);
  kernel_context_reset();
}

TEST(WrapPeriodicUv, AddsWholePeriods) {
  KernelSurface s;
  s.n = 4;
  s.m = 2;
  s.closed = 1;
  double uv[2] = {-9.0, -1.0};
  wrap_periodic_uv(&s, uv);
  EXPECT_DOUBLE_EQ(uv[0], 3.0);
  EXPECT_DOUBLE_EQ(uv[1], -1.0);
  double high[2] = {13.5, 2.0};
  s.closed = 3;
  wrap_periodic_uv(&s, high);
  EXPECT_DOUBLE_EQ(high[0], 1.5);
  EXPECT_DOUBLE_EQ(high[1], 2.0);
  double whole[2] = {8.0, 5.0};
  wrap_periodic_uv(&s, whole);
  EXPECT_DOUBLE_EQ(whole[0], 4.0);
  EXPECT_DOUBLE_EQ(whole[1], 1.0);
}

}  // namespace

}  // namespace surfaces_kernel_vrb_end_point_test
