// The surface-surface intersection system: its equations and derivatives,
// variable set-up, patch switching, point comparison, start tangents,
// position data and debug drawing, and whole marches on two planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "surfaces/kernel/corner_check.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_sxs_test {

namespace {

// z = 0 over [0, 2]^2, and x = 0.5 with (u, v) -> (0.5, u, v - 0.5): they
// meet along u_B = y, v_B = 0.5, u_A = 0.5, v_A = y.
TestNet plane_z() {
  return make_net(2, 2, [](int r, int k, double* p) { p[0] = k / 3.0, p[1] = r / 3.0, p[2] = 0; });
}
TestNet plane_x() {
  return make_net(2, 2, [](int r, int k, double* p) { p[0] = 0.5, p[1] = k / 3.0, p[2] = r / 3.0 - 0.5; });
}

// z = 0 for x <= 1, then turned up by `degrees` about the line x = 1, z = 0:
// two patches in u meeting at a crease.
TestNet crease(double degrees) {
  const double t = degrees * std::numbers::pi / 180;
  return make_net(2, 1, [t](int r, int k, double* p) {
    const double s = k / 3.0;
    p[1] = r / 3.0;
    p[0] = s <= 1 ? s : 1 + std::cos(t) * (s - 1);
    p[2] = s <= 1 ? 0 : std::sin(t) * (s - 1);
  });
}

// A wall standing on z = 0 over the S-shaped cubic x = 0.5 + S(y / 2), S with
// the Bezier ordinates 0, 0.3, -0.3, 0: one patch in u, y = 2 u_B, z = 3 v_B - 0.5.
constexpr double kWallS[4] = {0, 0.3, -0.3, 0};
TestNet s_wall() {
  return make_net(1, 1, [](int r, int k, double* p) { p[0] = 0.5 + kWallS[k], p[1] = 2 * k / 3.0, p[2] = r - 0.5; });
}

// y = 0.5 over x, z in [-0.5, 2.5] x [-1.5, 1.5].
TestNet plane_y() {
  return make_net(1, 1, [](int r, int k, double* p) { p[0] = -0.5 + k, p[1] = 0.5, p[2] = -1.5 + r; });
}

class Sxs : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    na_ = plane_z();
    nb_ = plane_x();
  }
  // The two surfaces installed, with the engine's per-variable arrays ours.
  void use(TestNet& na, TestNet& nb, unsigned char closed_a = 0, unsigned char closed_b = 0) {
    PatchNet pa = na.patch_net(closed_a), pb = nb.patch_net(closed_b);
    new_kernel_surface(&pa, &a_);
    new_kernel_surface(&pb, &b_);
    a_->closed = closed_a;
    b_->closed = closed_b;
    MarchEngine& e = march_engine();
    e.sxs_surface_a = a_;
    e.sxs_surface_b = b_;
    e.march_bounds = bounds_;
    e.march_var_flags = flags_;
    e.m_peps = 1e-4;
  }
  void TearDown() override {
    MarchEngine& e = march_engine();
    e.march_bounds = nullptr;
    e.march_var_flags = nullptr;
    KernelTest::TearDown();
  }
  TestNet na_, nb_;
  KernelSurface* a_ = nullptr;
  KernelSurface* b_ = nullptr;
  RefineBound bounds_[4] = {};
  int flags_[4] = {};
};

TEST_F(Sxs, EquationsAndDerivativesOfPlainAndOffsetSurfaces) {
  TestNet ra = random_net(2, 2, 5), rb = random_net(2, 2, 6);
  use(ra, rb);
  const double x[5] = {0, 0.3, 1.4, 1.7, 0.6};
  for (const double offset : {0.0, 0.25}) {
    a_->offset = offset;
    b_->offset = -offset;
    double f[4], fj[4], fh[4], jrow[4][5], hrow[4][5][5];
    double* j[4] = {nullptr, jrow[1], jrow[2], jrow[3]};
    double* hp[4][5];
    double** h[4];
    for (int k = 1; k <= 3; ++k) {
      for (int r = 1; r <= 4; ++r) hp[k][r] = hrow[k][r];
      h[k] = hp[k];
    }
    sxs_eval_values(x, f, nullptr);
    sxs_eval_jacobian(x, fj, j, nullptr);
    double pa[3], pb[3];
    sxs_offset_point(a_, x[1], x[2], pa);
    sxs_offset_point(b_, x[3], x[4], pb);
    if (offset == 0.0) {
      INQ_SURF(a_, x[1], x[2], 0, pa);
      INQ_SURF(b_, x[3], x[4], 0, pb);
    }
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(f[k], pa[k - 1] - pb[k - 1]);
      EXPECT_EQ(fj[k], f[k]);
    }
    // Central differences of F and of J.
    const double step = 1e-6;
    double jd[4][5];
    for (int c = 1; c <= 4; ++c) {
      double xp[5], xm[5], fp[4], fm[4], jp[4][5], jm[4][5];
      double* jpp[4] = {nullptr, jp[1], jp[2], jp[3]};
      double* jmp[4] = {nullptr, jm[1], jm[2], jm[3]};
      for (int i = 0; i < 5; ++i) xp[i] = xm[i] = x[i];
      xp[c] += step;
      xm[c] -= step;
      sxs_eval_jacobian(xp, fp, jpp, nullptr);
      sxs_eval_jacobian(xm, fm, jmp, nullptr);
      sxs_eval_hessian(x, fh, j, h, nullptr);
      for (int k = 1; k <= 3; ++k) {
        jd[k][c] = (fp[k] - fm[k]) / (2 * step);
        EXPECT_NEAR(j[k][c], jd[k][c], 1e-6) << offset;
        for (int r = 1; r <= 4; ++r)
          EXPECT_NEAR(h[k][r][c], (jp[k][r] - jm[k][r]) / (2 * step), 1e-5) << offset << " " << r << c;
        EXPECT_EQ(fh[k], f[k]);
      }
    }
  }
}

TEST_F(Sxs, PrepareFillsBoundsFlagsAndSwitchesTheWindowOn) {
  use(na_, nb_, 1, 0);
  march_engine().sxs_released_surface = b_;
  set_patch_window(0);
  sxs_prepare(nullptr);
  EXPECT_EQ(get_patch_window(), 1);
  EXPECT_EQ(march_engine().sxs_saved_window, 0);
  EXPECT_EQ(flags_[0], 0x34000000);  // periodic u of A
  EXPECT_EQ(flags_[1], 0x24000000);
  EXPECT_EQ(flags_[2], 0x24000000);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(bounds_[i].tol, 1e-5);
  // B is released: its bounds widened by 1000; A's stay.
  EXPECT_EQ(bounds_[0].low, 0);
  EXPECT_EQ(bounds_[1].high, 2);
  EXPECT_EQ(bounds_[2].low, -1000);
  EXPECT_EQ(bounds_[3].high, 1002);
  sxs_finish(nullptr, nullptr);
  EXPECT_EQ(get_patch_window(), 0);
}

TEST_F(Sxs, SwitchBorderChoosesStepsAndWraps) {
  use(na_, nb_, 1, 0);
  march_engine().sxs_released_surface = b_;
  sxs_prepare(nullptr);
  const MarchEngine& e = march_engine();
  struct Case {
    int var;
    double value;
    int direction;
    int start;
    int patch;
    double low, high;
  };
  const Case cases[] = {
      {1, -0.5, 0, 0, 0, 0, 1},      {1, 0.999, 0, 0, 0, 0, 1},  {1, 1.0, 0, 0, 1, 1, 2},
      {1, 7.0, 0, 0, 1, 1, 2},       {1, 1.0, +1, 1, 1, 1, 2},    // open: stays on the last
      {1, 0.0, -1, 0, 0, 0, 1},      {0, 2.0, +1, 1, 0, 0, 1},    // periodic: wraps
      {0, 0.0, -1, 0, 1, 1, 2},      {2, 1.0, -1, 1, 0, -1000, 1},  // released: widened ends
      {3, 1.0, +1, 0, 1, 1, 1002},
  };
  for (const Case& c : cases) {
    KernelSurface* s = c.var < 2 ? a_ : b_;
    int& w = c.var % 2 == 0 ? s->window_u : s->window_v;
    w = c.start;
    sxs_switch_border(c.var, c.value, c.direction, nullptr);
    EXPECT_EQ(w, c.patch) << c.var << " " << c.value << " " << c.direction;
    EXPECT_EQ(e.march_border_low, c.low) << c.var << " " << c.value;
    EXPECT_EQ(e.march_border_high, c.high) << c.var << " " << c.value;
  }
  sxs_finish(nullptr, nullptr);
}

TEST_F(Sxs, ZeroAndThePatchCountAreOnePointOfAPeriodicVariable) {
  for (const unsigned char closed : {0, 1}) {
    use(na_, nb_, closed, 0);
    sxs_prepare(nullptr);
    const double x[5] = {0, 0.0, 0.5, 0.5, 0.5}, y[5] = {0, 2.0, 0.5, 0.5, 0.5};
    EXPECT_EQ(sxs_same_point(x, y, nullptr) != 0, closed == 1);
    // The squared distance against 0.005 m_peps, the start points' ten times that.
    const double near[5] = {0, 0.0, 0.5 + 0.0006, 0.5, 0.5}, far[5] = {0, 0.0, 0.5 + 0.001, 0.5, 0.5};
    EXPECT_TRUE(sxs_same_point(x, near, nullptr));
    EXPECT_FALSE(sxs_same_point(x, far, nullptr));
    EXPECT_TRUE(sxs_same_start_point(x, far));
    sxs_finish(nullptr, nullptr);
  }
}

TEST_F(Sxs, RepeatedStartsAreThoseSameAsAnyEarlierOne) {
  // Clusters of starts around random points, spread about the start points'
  // distance; marked as the pairwise rule does
  // whichever variables wrap.
  const unsigned char closed_codes[][2] = {{0, 0}, {1, 0}, {3, 1}, {3, 3}};
  for (const auto& closed : closed_codes) {
    use(na_, nb_, closed[0], closed[1]);
    sxs_prepare(nullptr);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(0, 2), spread(-2e-3, 2e-3);
    std::vector<std::array<double, 5>> xs;
    for (int cluster = 0; cluster < 60; ++cluster) {
      std::array<double, 5> centre = {0, where(random), where(random), where(random), where(random)};
      // Every fifth cluster straddles the end of one variable's range.
      const int seam = cluster % 5 == 0 ? 1 + cluster % 4 : 0;
      if (seam) centre[seam] = 0;
      for (int k = 0; k < 8; ++k) {
        std::array<double, 5> x = centre;
        for (int i = 1; i <= 4; ++i) x[i] = std::clamp(x[i] + spread(random), 0.0, 2.0);
        if (seam && k % 2) x[seam] = 2 - x[seam];
        xs.push_back(x);
      }
    }
    std::shuffle(xs.begin(), xs.end(), random);
    std::vector<TerminationPoint> starts(xs.size());
    for (std::size_t k = 0; k < xs.size(); ++k) {
      starts[k].x = xs[k].data();
      starts[k].used = k % 7 == 0;
      starts[k].next = k + 1 < xs.size() ? &starts[k + 1] : nullptr;
    }
    std::vector<unsigned char> want(xs.size());
    int repeated = 0;
    for (std::size_t q = 0; q < xs.size(); ++q) {
      want[q] = starts[q].used;
      for (std::size_t p = 0; p < q; ++p)
        if (sxs_same_start_point(xs[p].data(), xs[q].data())) want[q] = 1;
      repeated += want[q] && !starts[q].used;
    }
    sxs_mark_repeated_starts(&starts[0]);
    for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(starts[k].used, want[k]) << int{closed[0]} << int{closed[1]} << " " << k;
    EXPECT_GT(repeated, 100);
    EXPECT_LT(repeated, 400);
    sxs_finish(nullptr, nullptr);
  }
}

TEST_F(Sxs, TangentCoefficients) {
  const double a[3] = {1, 0, 0}, b[3] = {1, 1, 0}, t[3] = {5, 3, 0};
  double p = 0, q = 0;
  EXPECT_EQ(solve_tangent_coefficients(t, a, b, &p, &q), 0);
  EXPECT_NEAR(p, 2, 1e-12);
  EXPECT_NEAR(q, 3, 1e-12);
  const double c[3] = {2, 0, 0};
  p = q = 7;
  EXPECT_EQ(solve_tangent_coefficients(t, a, c, &p, &q), 1);
  EXPECT_EQ(p, 7);
}

TEST_F(Sxs, StartTangentOfRegularStartsOnly) {
  use(na_, nb_);
  double x[5] = {0, 0.5, 0.5, 0.5, 0.5}, t[5] = {0, 9, 9, 9, 9};
  TerminationPoint start;
  start.x = x;
  start.tangent = t;
  start.sing_class = 3;
  sxs_start_tangent(&start, nullptr);
  EXPECT_EQ(t[1], 9);
  start.sing_class = 0;
  sxs_start_tangent(&start, nullptr);
  // nA x nB = (0, 0, 1) x (1, 0, 0) = (0, 1, 0): dv on A, du on B.
  EXPECT_NEAR(t[1], 0, 1e-12);
  EXPECT_NEAR(t[2], 1, 1e-12);
  EXPECT_NEAR(t[3], 1, 1e-12);
  EXPECT_NEAR(t[4], 0, 1e-12);
}

void count_lines(const DebugPolyline*, void* user) { ++*static_cast<int*>(user); }

TEST_F(Sxs, StoredPositionsAndTheirDebugLines) {
  use(na_, nb_);
  int lines = 0;
  set_debug_draw_output(count_lines, &lines);
  a_->offset = 0.2;  // not used by a plain intersection
  march_engine().m_peps = 3e-4;
  double x1[5] = {0, 0.5, 0.25, 0.25, 0.5}, x2[5] = {0, 0.5, 0.75, 0.75, 0.5}, t[5] = {0, 0, 2, 2, 0};
  MarchPosition p1, p2;
  p1.x = x1;
  p2.x = x2;
  p1.tangent_out = p2.tangent_out = t;
  set_patch_window(1);
  sxs_store_position(&p1, nullptr, nullptr);
  sxs_store_position(&p2, &p1, nullptr);
  EXPECT_EQ(get_patch_window(), 1);
  EXPECT_EQ(a_->offset, 0.2);
  const double want[18] = {0.5, 0.75, 0, 0.5, 0.75, 0, 0.5, 0.75, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0};
  for (int k = 0; k < 18; ++k) EXPECT_NEAR(p2.solver[k], want[k], 1e-12) << k;
  EXPECT_EQ(p2.m_peps, 3e-4);
  EXPECT_EQ(p2.offset, 0);
  EXPECT_EQ(lines, 1);
  // Inserted positions and disabled drawing draw no line.
  p2.flags = kPosInserted;
  sxs_draw_step(&p1, &p2);
  p2.flags = 0;
  disable_debug_draw();
  sxs_draw_step(&p1, &p2);
  EXPECT_EQ(lines, 1);
  // Blend mode: the curve point moves along A's normal, the offset is the radius.
  march_engine().sxs_blend_mode = 1;
  march_engine().sxs_blend_radius = 0.2;
  sxs_store_position(&p2, &p1, nullptr);
  EXPECT_NEAR(p2.solver[8], 0.2, 1e-12);
  EXPECT_EQ(p2.offset, 0.2);
}

TEST_F(Sxs, CornerCheckComparesBothSidesOfTheSwitchedBorder) {
  struct Case {
    double degrees;
    std::uint64_t record;
    int code;
  };
  // Variable 0 (u of A) switched up at u = 1, or down; 5 degrees pass.
  for (const Case c : {Case{6, 1, 16}, Case{5, 1, 0}, Case{6, 2, 16}, Case{6, 4, 0}}) {
    KernelOperation op;
    TestNet na = crease(c.degrees), nb = plane_y();
    use(na, nb);
    sxs_prepare(nullptr);
    MarchEngine& e = march_engine();
    e.march_switch_border = sxs_switch_border;
    double x[5] = {0, 1.0, 0.5, 0.5, 0.5};
    MarchPosition current;
    current.x = x;
    e.current = &current;
    a_->window_u = c.record == 2 ? 0 : 1;
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      march_corner_check_step(c.record, nullptr);
    } catch (const KernelError& k) {
      code = k.code;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    e.current = nullptr;
    EXPECT_EQ(code, c.code) << c.degrees << " " << c.record;
    EXPECT_EQ(out, code ? "\n Error : sharp corner on the first surface" : "");
    if (!code) {
      EXPECT_EQ(a_->window_u, 1);  // back on the patch after the border
    }
    set_patch_window(0);
  }
}

// Positions of a march: the 3D curve points.
std::vector<const MarchPosition*> positions(const MarchCurve* c) {
  std::vector<const MarchPosition*> out;
  for (const MarchPosition* p = c->first; p; p = p->next) out.push_back(p);
  return out;
}

class SxsMarch : public KernelTest {
 protected:
  // Marches from x (uA, vA, uB, vB) in mode 0 as the intersection core does.
  // With after_init, the engine is set up by hand and after_init runs after
  // march_init.
  int march(const TestNet& na, const TestNet& nb, const double x[4], MarchCurve** out,
            const std::function<void(MarchEngine&)>& after_init = {}) {
    TestNet ca = na, cb = nb;
    PatchNet pa = ca.patch_net(), pb = cb.patch_net();
    nets_.push_back(std::move(ca));
    nets_.push_back(std::move(cb));
    pa.net = nets_[nets_.size() - 2].p.data();
    pb.net = nets_.back().p.data();
    KernelSurface *a = nullptr, *b = nullptr;
    new_kernel_surface(&pa, &a);
    new_kernel_surface(&pb, &b);
    sxs_intersection_tolerances(0.01, 1e-4);
    start_x_[0] = 0;
    for (int i = 0; i < 4; ++i) start_x_[i + 1] = x[i];
    start_.x = start_x_;
    start_.tangent = start_t_;
    if (!after_init) return sxs_march(a, b, 0, &start_, nullptr, out);
    MarchEngine& e = march_engine();
    e.sxs_surface_a = a;
    e.sxs_surface_b = b;
    sxs_install();
    march_init(4);
    after_init(e);
    const int r = march_curve(0, &start_, nullptr, out);
    march_free_workspace();
    return r;
  }
  std::vector<TestNet> nets_;
  TerminationPoint start_;
  double start_x_[5] = {}, start_t_[5] = {};
};

TEST_F(SxsMarch, ReinstallAndTheRefinementSetUp) {
  KernelOperation op;
  TestNet na = plane_z(), nb = plane_x();
  PatchNet pa = na.patch_net(1), pb = nb.patch_net();
  KernelSurface *a = nullptr, *b = nullptr;
  new_kernel_surface(&pa, &a);
  new_kernel_surface(&pb, &b);
  a->closed = 1;
  MarchEngine& e = march_engine();
  e.sxs_surface_a = a;
  e.sxs_surface_b = b;
  e.m_peps = 1e-4;
  e.sxs_released_surface = b;
  set_patch_window(1);
  sxs_reinstall();
  EXPECT_EQ(e.sxs_released_surface, b);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_EQ(e.march_eval_hessian, sxs_eval_hessian);
  EXPECT_EQ(e.march_switch_border, sxs_switch_border);
  EXPECT_EQ(e.march_bounds[2].low, -1000);
  EXPECT_EQ(e.march_var_flags[0], kVarPatchBorders | kVarMarkCrossing | kVarPeriodic);
  march_free_workspace();

  sxs_setup_refinement(a, b);
  EXPECT_EQ(e.sxs_released_surface, nullptr);
  EXPECT_EQ(e.march_var_flags[0], kVarPeriodic);
  EXPECT_EQ(e.march_var_flags[3], 0);
  EXPECT_EQ(e.march_bounds[2].low, 0);
  EXPECT_EQ(e.march_bounds[2].high, 2);
  EXPECT_EQ(e.march_bounds[2].tol, 1e-4);
  ASSERT_NE(e.sxs_refine_jacobian, nullptr);
  free_dmatrix(e.sxs_refine_jacobian, 1, 3, 1, 4);
  e.sxs_refine_jacobian = nullptr;
  march_free_workspace();
}

TEST_F(SxsMarch, TwoPlanesGiveOneCurveAcrossThePatchBorder) {
  MarchCurve* c = nullptr;
  const double x[4] = {0.5, 0.5, 0.5, 0.5};
  const int r = march(plane_z(), plane_x(), x, &c);
  ASSERT_NE(c, nullptr);
  ASSERT_GE(r, 0);
  const auto ps = positions(c);
  ASSERT_GE(ps.size(), 3u);
  EXPECT_EQ(c->count, static_cast<int>(ps.size()));
  EXPECT_NEAR(ps.front()->solver[7], 0, 1e-9);
  EXPECT_NEAR(ps.back()->solver[7], 2, 1e-9);
  int borders = 0;
  double y = -1;
  for (const MarchPosition* p : ps) {
    EXPECT_LT(std::fabs(p->solver[6] - 0.5), 1e-6);
    EXPECT_LT(std::fabs(p->solver[8]), 1e-6);
    EXPECT_GT(p->solver[7], y);
    y = p->solver[7];
    if (p->flags & kPosBorderCrossed) {
      ++borders;
      EXPECT_NEAR(p->solver[7], 1, 1e-9);
    }
  }
  EXPECT_GE(borders, 1);
  // The curve carries the march's tolerance for InPos and the fits.
  EXPECT_EQ(c->m_eps, march_engine().m_eps);
  EXPECT_GT(c->m_eps, 0);
  free_march_curve(c);
}

TEST_F(SxsMarch, AReleasedSurfacesBordersNeverStopAMarch) {
  // B covers y in [0, 1] only.
  const TestNet short_b =
      make_net(1, 1, [](int r, int k, double* p) { p[0] = 0.5, p[1] = k / 3.0, p[2] = r / 3.0 - 0.5; });
  const double x[4] = {0.5, 0.5, 0.5, 0.5};
  for (const bool release : {false, true}) {
    MarchCurve* c = nullptr;
    if (release)
      march(plane_z(), short_b, x, &c, [](MarchEngine& e) { e.sxs_released_surface = e.sxs_surface_b; });
    else
      march(plane_z(), short_b, x, &c);
    ASSERT_NE(c, nullptr);
    const auto ps = positions(c);
    ASSERT_GE(ps.size(), 2u);
    EXPECT_NEAR(ps.back()->solver[7], release ? 2 : 1, 1e-9) << release;
    free_march_curve(c);
  }
}

TEST_F(SxsMarch, ASharpCreaseEndsTheMarchWhileTheCheckIsOn) {
  struct Case {
    double degrees;
    bool check;
    bool error;
  };
  const double x[4] = {0.5, 0.5, 1.0 / 3, 0.5};
  for (const Case c : {Case{6, true, true}, Case{5, true, false}, Case{6, false, false}}) {
    KernelOperation op;
    MarchCurve* curve = nullptr;
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      march(crease(c.degrees), plane_y(), x, &curve, [&](MarchEngine&) {
        if (c.check) march_enable_corner_check();
      });
    } catch (const KernelError& e) {
      code = e.code;
      march_abandon();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.error ? 16 : 0) << c.degrees << " " << c.check;
    EXPECT_EQ(out.find("\n Error : sharp corner on the first surface") != std::string::npos, c.error)
        << out;
    if (!c.error) {
      ASSERT_NE(curve, nullptr);
      EXPECT_NEAR(curve->last->solver[0], 1 + std::cos(c.degrees * std::numbers::pi / 180), 1e-6);
      free_march_curve(curve);
    }
  }
}

TEST_F(SxsMarch, AReleasedMarchIsFittedWithTracedInsertions) {
  KernelOperation op;
  TestNet na = plane_z(), nb = s_wall();
  PatchNet pa = na.patch_net(), pb = nb.patch_net();
  KernelSurface *a = nullptr, *b = nullptr;
  new_kernel_surface(&pa, &a);
  new_kernel_surface(&pb, &b);
  sxs_intersection_tolerances(1e-3, 1e-4);
  MarchCurve* c = nullptr;
  const double x[4] = {0.5, 0.1, 0.05, 1.0 / 6};
  ASSERT_GE(sxs_march_from(a, b, 0, x, &c), 0);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(march_engine().initialised, 0);
  // Three positions kept (the first, one a third on, the last): the fit must insert.
  ASSERT_GE(c->count, 6);
  MarchPosition* kept = c->first;
  for (int i = 0; i < c->count / 3; ++i) kept = kept->next;
  for (MarchPosition* from : {c->first, kept})
    while (from->next != kept && from->next != c->last) {
      MarchPosition* gone = from->next;
      from->next = gone->next;
      free_position_record(gone);
    }
  c->count = 3;
  set_patch_window(1);
  GeneralCurve* g = sxs_gcurve_from_march(c);
  EXPECT_EQ(march_engine().initialised, 0);
  EXPECT_EQ(get_patch_window(), 1);
  set_patch_window(0);
  int inserted = 0, count = 0;
  for (const MarchPosition* p = c->first; p; p = p->next, ++count) {
    if (!(p->flags & kPosInserted)) continue;
    ++inserted;
    double on_b[3];
    INQ_SURF(b, p->x[3], p->x[4], 0, on_b);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p->solver[6 + k], on_b[k], 1e-6);
    EXPECT_NEAR(p->solver[8], 0, 1e-9);
  }
  EXPECT_GT(inserted, 0);
  EXPECT_EQ(count, c->count);
  EXPECT_EQ(count, 3 + inserted);
  // The fitted curve follows the wall's foot.
  for (int i = 0; i <= 20; ++i) {
    double p[3];
    INQUIRE_GCURVE(g, i / 20.0, 0, p);
    const double t = p[1] / 2, s = 1 - t;
    const double foot = 0.5 + 3 * t * s * (s * kWallS[1] + t * kWallS[2]);
    EXPECT_NEAR(p[0], foot, 1e-3) << i;  // the fit tolerance, m_eps
    EXPECT_NEAR(p[2], 0, 1e-9) << i;
  }
  free_march_curve(c);
}

}  // namespace

}  // namespace surfaces_kernel_march_sxs_test
