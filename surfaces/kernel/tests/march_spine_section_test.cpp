#include "surfaces/kernel/spine_section_march.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/spine_curve.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_spine_section_test {

namespace {

// The floor z = 0 (u = (x + 2) / 6, v = y) and the wall x = 0 (u = y,
// v = (z + 2) / 5), each with a straight curve along y: x = 1 on the floor,
// z = 1 on the wall, one segment a patch and t = y. The spine runs straight
// from (1, 0.5, 1) to (1, 3.5, 1) in two quintic segments: y = 0.5 + 1.5 s.
class SpineSection : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
  KernelSurface* a = new_kernel_surface(&floor_net_, nullptr);
  KernelSurface* b = new_kernel_surface(&wall_net_, nullptr);
  std::vector<std::vector<double>> points;
  double spine_ctrl[33] = {};
  double spine_breaks[3] = {0, 1, 2};
  SpineCurve spine{};

  // A curve of straight segments through (u, v) corners, one a segment.
  KernelUVCurve* polyline(KernelSurface* s, const std::vector<std::array<double, 4>>& legs) {
    std::vector<double>& p = points.emplace_back();
    for (const auto& l : legs)
      for (int i = 0; i < 4; ++i) {
        p.push_back(l[0] + (l[2] - l[0]) * i / 3.0);
        p.push_back(l[1] + (l[3] - l[1]) * i / 3.0);
      }
    UVCurveDesc d;
    d.n = static_cast<int>(legs.size());
    d.points = p.data();
    KernelUVCurve* c = new_kernel_uvcurve(&d, nullptr);
    c->surface = s;
    return c;
  }
  // Along y from 0 to 4 at a fixed other parameter.
  KernelUVCurve* along_y(KernelSurface* s, bool y_is_u, double other) {
    std::vector<std::array<double, 4>> legs;
    for (int k = 0; k < 4; ++k)
      legs.push_back(y_is_u ? std::array<double, 4>{double(k), other, k + 1.0, other}
                            : std::array<double, 4>{other, double(k), other, k + 1.0});
    return polyline(s, legs);
  }
  void straight_spine() {
    for (int i = 0; i <= 10; ++i) {
      spine_ctrl[3 * i] = 1;
      spine_ctrl[3 * i + 1] = 0.5 + 0.3 * i;
      spine_ctrl[3 * i + 2] = 1;
    }
    spine.degree = 5;
    spine.nseg = 2;
    spine.cur_seg = -1;
    spine.cached_seg = -1;
    spine.breaks = spine_breaks;
    spine.ctrl = spine_ctrl;
  }
  // The march record of a cross-section at spine parameter s.
  static void record(const SccbEndPoint& e, double s, double* r) {
    const double v[10] = {e.u1, e.v1, e.u2, e.v2, e.X[0], e.X[1], e.X[2], s, e.t1, e.t2};
    std::copy(v, v + 10, r);
  }
};

TEST_F(SpineSection, EndPointsAndMarchFollowTheSpinesPlanes) {
  KernelUVCurve* c1 = along_y(a, false, 0.5);  // x = 1
  KernelUVCurve* c2 = along_y(b, true, 0.6);   // z = 1
  KernelUVCurve* base = along_y(a, false, 0.4);  // x = 0.4 on the floor
  straight_spine();
  SccbEndPoint e[2];
  const double ys[2] = {0.5, 3.5};
  for (int k = 0; k < 2; ++k) {
    bool ok = false;
    kernel_quiet_run([&] { sccb_end_point(c1, c2, base, ys[k], &e[k], 1e-4); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(e[k].t1, ys[k], 1e-7);
    EXPECT_NEAR(e[k].t2, ys[k], 1e-7);
    EXPECT_NEAR(e[k].u1, 0.5, 1e-9);
    EXPECT_NEAR(e[k].v1, ys[k], 1e-7);
    EXPECT_NEAR(e[k].u2, ys[k], 1e-7);
    EXPECT_NEAR(e[k].v2, 0.6, 1e-9);
    EXPECT_NEAR(e[k].spine_u, 0.4, 1e-12);
    EXPECT_NEAR(e[k].spine_v, ys[k], 1e-12);
    // The corner of the floor's and the wall's tangent planes in the section.
    EXPECT_NEAR(e[k].X[0], 0.0, 1e-12);
    EXPECT_NEAR(e[k].X[1], ys[k], 1e-12);
    EXPECT_NEAR(e[k].X[2], 0.0, 1e-12);
    EXPECT_EQ(e[k].a, ys[k]);
  }
  double start[10], end[10];
  record(e[0], 0.0, start);
  record(e[1], 2.0, end);
  const double factor = march_engine().march_peps_factor;
  march_set_auto_peps(1);
  MarchCurve* curve = nullptr;
  march_engine().march_max_step = 0.1;
  int code = -1;
  bool ok = false;
  kernel_quiet_run([&] { code = SCCB_MARCH(c1, c2, &spine, start, end, 1e-4, &curve); }, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(code, 0);
  ASSERT_NE(curve, nullptr);
  ASSERT_GE(curve->count, 2);
  EXPECT_NEAR(curve->last->x[1], 2.0, 1e-6);
  for (const MarchPosition* p = curve->first; p; p = p->next) {
    const double y = 0.5 + 1.5 * p->x[1];
    EXPECT_NEAR(p->x[2], y, 1e-6);
    EXPECT_NEAR(p->x[3], y, 1e-6);
    EXPECT_EQ(p->flags, 0);
  }
  EXPECT_EQ(curve->solver_pointer[0], a);
  EXPECT_EQ(curve->solver_pointer[1], b);
  EXPECT_EQ(curve->m_eps, 1e-4);
  EXPECT_EQ(march_engine().march_peps_factor, factor);
  EXPECT_EQ(march_get_auto_peps(), 1);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_EQ(spine.cache, nullptr);
  // Open spine and curves: bounded by their breakpoints, not periodic.
  const MarchEngine& eng = march_engine();
  const double high[3] = {2, 4, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(eng.march_bounds[i].low, 0.0) << i;
    EXPECT_EQ(eng.march_bounds[i].high, high[i]) << i;
    EXPECT_EQ(eng.march_var_flags[i] & kVarPeriodic, 0) << i;
    EXPECT_NE(eng.march_var_flags[i] & kVarPatchBorders, 0) << i;
  }
  march_free_workspace();
}

// Three legs on the floor cross the plane y = 0.9 at x = -0.2, 1 and 2.2
// (t = 0.45, 1.55, 2.45): the crossing nearest P is returned.
TEST_F(SpineSection, ComputeParsTakesTheCrossingNearestP) {
  KernelUVCurve* c = polyline(a, {{0.3, 0, 0.3, 2}, {0.5, 2, 0.5, 0}, {0.7, 0, 0.7, 2}});
  kernel_context().sccb.tol = 1e-4;
  const double T[3] = {0, 1, 0};
  struct Case {
    double px, t, u;
  };
  for (const Case& k : {Case{-0.1, 0.45, 0.3}, Case{1.1, 1.55, 0.5}, Case{2.0, 2.45, 0.7}, Case{0.3, 0.45, 0.3}}) {
    const double P[3] = {k.px, 0.9, 0};
    double t = -1, u = -1, v = -1;
    int code = -1;
    const std::string out = kernel_quiet_run([&] { code = compute_pars(a, c, P, T, &t, &u, &v); });
    ASSERT_EQ(code, 0) << out;
    EXPECT_NEAR(t, k.t, 1e-7) << k.px;
    EXPECT_NEAR(u, k.u, 1e-9) << k.px;
    EXPECT_NEAR(v, 0.9, 1e-7) << k.px;
  }
}

TEST_F(SpineSection, CornerOfThreePlanes) {
  const double r1[3] = {0, 0, 1}, r2[3] = {1, 0, 0}, r3[3] = {0, 1, 0};
  double x[3];
  solve3_lu(r1, r2, r3, 2, -1, 5, x);
  EXPECT_NEAR(x[0], -1, 1e-15);
  EXPECT_NEAR(x[1], 5, 1e-15);
  EXPECT_NEAR(x[2], 2, 1e-15);
}

// Two parallel planes have no corner: kernel error 1, not a far point.
TEST_F(SpineSection, ParallelPlanesAreKernelErrorOne) {
  const double s = std::sqrt(0.5);
  const double r1[3] = {0, 0, 1}, r2[3] = {s, 0, s}, r3[3] = {0, 1, 0};
  const double minus[3] = {0, 0, -1};
  for (const double* second : {r1, minus}) {
    double x[3] = {7, 7, 7};
    try {
      solve3_lu(r1, second, r3, 0, 1, 0, x);
      FAIL() << "no error";
    } catch (const KernelError& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(x[0], 7);
  }
  double x[3];
  solve3_lu(r1, r2, r3, 0, s, 0, x);
  EXPECT_NEAR(x[0], 1, 1e-12);
}

// A second floor at z = 1 in place of the wall: both curves reach the
// section plane, but the two tangent planes never meet.
TEST_F(SpineSection, EndPointBetweenParallelSurfacesIsKernelErrorOne) {
  TestNet upper = make_net(1, 4, [](int r, int k, double* out) {
    out[0] = -2 + 6 * k / 3.0;
    out[1] = r / 3.0;
    out[2] = 1;
  });
  PatchNet upper_net = upper.patch_net();
  KernelSurface* c = new_kernel_surface(&upper_net, nullptr);
  KernelUVCurve* c1 = along_y(a, false, 0.5);
  KernelUVCurve* c2 = along_y(c, false, 0.5);
  KernelUVCurve* base = along_y(a, false, 0.4);
  SccbEndPoint e{};
  e.X[0] = 7;  // no far corner is written
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    sccb_end_point(c1, c2, base, 1.5, &e, 1e-4);
  } catch (const KernelError& error) {
    code = error.code;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(e.X[0], 7.0);
  EXPECT_NEAR(e.t2, 1.5, 1e-7);
}

}  // namespace

}  // namespace surfaces_kernel_march_spine_section_test
