#include "surfaces/kernel/vrb_spine_march.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/dcurve.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_march_vrb_spine_test {

namespace {

// The floor z = 0 (normal +z, u = (x + 2) / 6, v = y) and the wall x = 0
// (normal +x, u = y, v = (z + 2) / 5). The guide runs straight from
// (r1, 0.5, r1) to (r2, 3.5, r2): the ball's centre is D(t) itself and its
// radius r1 + (r2 - r1) t.
class SpineMarch : public ::testing::Test, protected FloorAndWall {
 protected:
  FreshKernelContext fresh_;
  KernelOperation op;
  KernelSurface* a = new_kernel_surface(&floor_net_, nullptr);
  KernelSurface* b = new_kernel_surface(&wall_net_, nullptr);
  double guide[12] = {};
  DCurve dcurve;
  // The blend driver's step limit.
  int step_set = (march_engine().march_max_step = 0.05, 0);

  void straight_guide(double r1, double r2) {
    for (int i = 0; i < 4; ++i) {
      const double s = i / 3.0, r = r1 + (r2 - r1) * s;
      guide[3 * i] = r;
      guide[3 * i + 1] = 0.5 + 3 * s;
      guide[3 * i + 2] = r;
    }
    dcurve.kind = 2;
    dcurve.s1.type = kSCurveBezier;
    dcurve.s1.curve = new_bezier_deriv_table(3, 3, guide);
  }

  // The ball of radius r at y: x[1..7].
  static void ball(double r, double y, double* x) {
    const double v[8] = {0, (r + 2) / 6, y, y, (r + 2) / 5, r, y, r};
    for (int i = 1; i <= 7; ++i) x[i] = v[i];
  }

  // Ball at each end, t 0 and 1, lambda 0, tangent along t.
  struct Ends {
    double xs[10] = {}, xe[10] = {}, ts[10] = {}, te[10] = {};
    TerminationPoint start, end;
    Ends(double r1, double r2) {
      ball(r1, 0.5, xs);
      ball(r2, 3.5, xe);
      xe[8] = 1.0;
      ts[8] = te[8] = 1000;
      start.x = xs;
      start.tangent = ts;
      end.x = xe;
      end.tangent = te;
    }
  };

  // The march that must fail: its kernel error code and standard output.
  int failing_march(Ends& ends, MarchCurve** curve, std::string* out) {
    testing::internal::CaptureStdout();
    int code = 0;
    try {
      VRB_SPINE_MARCH(a, b, &dcurve, &ends.start, &ends.end, 1e-4, 2e-6, curve);
    } catch (const KernelError& e) {
      code = e.code;
    }
    *out = testing::internal::GetCapturedStdout();
    return code;
  }

  // Centre on the guide and the ball's radius linear in t.
  void expect_balls(const MarchCurve* curve, double r1, double r2, double tol) {
    for (const MarchPosition* p = curve->first; p; p = p->next) {
      const double* x = p->x;
      const double t = x[8], r = r1 + (r2 - r1) * t;
      double d[3];
      D_CURVE(&dcurve, t, 0, d);
      for (int m = 0; m < 3; ++m) EXPECT_NEAR(x[5 + m], d[m], tol) << t;
      EXPECT_NEAR(x[9], 0.0, tol);
      // Contacts (r, y, 0) on the floor and (0, y, r) on the wall.
      const double y = x[6];
      const double contact[6] = {r, y, 0, 0, y, r};
      for (int m = 0; m < 6; ++m) EXPECT_NEAR(p->solver[m], contact[m], tol) << t << " " << m;
    }
  }
};

TEST_F(SpineMarch, EqualRadiiGiveTheRollingBallsCentres) {
  straight_guide(1.0, 1.0);
  Ends ends(1.0, 1.0);
  set_spine_range(0.0, 1.0);
  march_set_auto_peps(1);
  MarchCurve* curve = nullptr;
  const std::string out =
      kernel_quiet_run([&] { VRB_SPINE_MARCH(a, b, &dcurve, &ends.start, &ends.end, 1e-4, 2e-6, &curve); });
  ASSERT_NE(curve, nullptr) << out;
  ASSERT_GE(curve->count, 2);
  EXPECT_NEAR(curve->first->x[8], 0.0, 1e-12);
  EXPECT_NEAR(curve->last->x[8], 1.0, 1e-6);
  expect_balls(curve, 1.0, 1.0, 1e-4);
  EXPECT_EQ(curve->solver_pointer[0], a);
  EXPECT_EQ(curve->solver_pointer[1], b);
  EXPECT_EQ(curve->solver_int[0], 1);
  EXPECT_EQ(curve->m_eps, 1e-4);
  EXPECT_EQ(get_patch_window(), 0);
  EXPECT_EQ(march_get_auto_peps(), 1);
  march_free_workspace();
}

TEST_F(SpineMarch, UnequalRadiiGiveALinearlyVaryingDistance) {
  straight_guide(0.5, 1.5);
  Ends ends(0.5, 1.5);
  set_spine_range(0.0, 1.0);
  MarchCurve* curve = nullptr;
  kernel_quiet_run([&] { VRB_SPINE_MARCH(a, b, &dcurve, &ends.start, &ends.end, 1e-4, 2e-6, &curve); });
  ASSERT_NE(curve, nullptr);
  ASSERT_GE(curve->count, 3);
  EXPECT_NEAR(curve->last->x[8], 1.0, 1e-6);
  expect_balls(curve, 0.5, 1.5, 1e-4);
  // The range bounds t.
  EXPECT_EQ(march_engine().march_bounds[7].low, 0.0);
  EXPECT_EQ(march_engine().march_bounds[7].high, 1.0);
  march_free_workspace();
}

int stop_at_once(const MarchPosition*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

// An aborted march hands out nothing: its positions go with the chain.
TEST_F(SpineMarch, AbortIsKernelErrorOneWithNoResultHandedOut) {
  straight_guide(1.0, 1.0);
  Ends ends(1.0, 1.0);
  set_spine_range(0.0, 1.0);
  int stops = 0;
  kernel_context().vrb_spine.stop_test = stop_at_once;
  kernel_context().vrb_spine.stop_user = &stops;
  MarchCurve stale;
  MarchCurve* curve = &stale;
  std::string out;
  const int code = failing_march(ends, &curve, &out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("VRB_SPINE_MARCH aborted\n"), std::string::npos) << out;
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(get_patch_window(), 0);
}

// A guide of unknown kind stops the march at its first evaluation.
TEST_F(SpineMarch, UnknownGuideKindIsKernelErrorOne) {
  straight_guide(1.0, 1.0);
  dcurve.kind = 9;
  Ends ends(1.0, 1.0);
  set_spine_range(0.0, 1.0);
  MarchCurve stale;
  MarchCurve* curve = &stale;
  std::string out;
  const int code = failing_march(ends, &curve, &out);
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("D_CURVE type 9 is not implemented\n"), std::string::npos) << out;
  EXPECT_EQ(curve, nullptr);
  EXPECT_EQ(get_patch_window(), 0);
}

// The segment's whole trace is fitted into a strip hugging the ball axis.
TEST_F(SpineMarch, SectionSpineFitsTheTraceIntoCells) {
  straight_guide(1.0, 1.0);
  Ends ends(1.0, 1.0);
  MarchPosition first, last;
  first.x = ends.xs;
  last.x = ends.xe;
  VrbSegment segment{};
  segment.spine = dcurve;
  int code = 0;
  kernel_quiet_run([&] { code = vrb_march_section_spine(a, b, &first, &last, 1e-4, 2e-6, &segment); });
  EXPECT_EQ(code, 1);
  ASSERT_NE(segment.final_trace, nullptr);
  ASSERT_GE(segment.count, 1);
  ASSERT_NE(segment.first_patch, nullptr);
  ASSERT_NE(segment.sections, nullptr);
  PatchNet strip;
  patch_cells_to_net(segment.count, segment.first_patch, &strip);
  strip.m = 1;
  KernelSurface* s = new_kernel_surface(&strip, nullptr);
  for (int i = 0; i <= 10 * segment.count; ++i)
    for (int j = 0; j <= 10; ++j) {
      double q[3];
      INQ_SURF(s, i / 10.0, j / 10.0, 0, q);
      EXPECT_NEAR(std::hypot(q[0] - 1, q[2] - 1), 1.0, 3e-4) << i << " " << j;
    }
  EXPECT_FALSE(march_engine().initialised);
}

// A ring of one element of kind 6: one piece from its block A to its own
// block B, no bridge; the piece's results move to the segment.
TEST_F(SpineMarch, PieceSpinesChainTheirPiecesIntoTheSegment) {
  straight_guide(0.5, 1.5);
  Ends ends(0.5, 1.5);
  BlendSpecialPoint element{};
  element.kind = kSpecialSegmentEnd;
  element.next = element.previous = &element;
  for (int i = 0; i < 7; ++i) {
    element.block_a[i] = ends.xs[i + 1];
    element.block_b[i] = ends.xe[i + 1];
  }
  element.block_a[7] = 0.0;
  element.block_b[7] = 1.0;
  VrbSegment segment{};
  segment.spine = dcurve;
  segment.special_points = &element;
  march_engine().march_max_step = 0.7;
  int code = 0;
  kernel_quiet_run([&] { code = vrb_march_piece_spines(a, b, nullptr, nullptr, 1e-4, 2e-6, &segment, 1, 1); });
  EXPECT_EQ(code, 1);
  ASSERT_NE(segment.final_trace, nullptr);
  EXPECT_NEAR(segment.final_trace->m_eps, 20 * 0.2e-4, 1e-15);
  expect_balls(segment.final_trace, 0.5, 1.5, 1e-4);
  EXPECT_GE(segment.count, 1);
  EXPECT_NE(segment.first_patch, nullptr);
  EXPECT_NE(segment.last_section, nullptr);
  EXPECT_EQ(element.piece_trace, nullptr);
  EXPECT_EQ(element.first_patch, nullptr);
  EXPECT_EQ(element.count, 0);
  EXPECT_EQ(march_engine().march_max_step, 0.7);
  EXPECT_EQ(get_patch_window(), 0);
}

// The Jacobian and second derivatives against central differences, on a
// curved floor and a curved guide at a point off the solution.
TEST_F(SpineMarch, DerivativesMatchDifferences) {
  TestNet wavy = smooth_net(4, 0.5);
  PatchNet wavy_net = wavy.patch_net();
  KernelSurface* s = new_kernel_surface(&wavy_net, nullptr);
  const double pts[12] = {1, 0.5, 1, 1.3, 1.5, 0.8, 0.9, 2.5, 1.4, 1.2, 3.5, 1};
  std::copy(pts, pts + 12, guide);
  dcurve.kind = 2;
  dcurve.s1.type = kSCurveBezier;
  dcurve.s1.curve = new_bezier_deriv_table(3, 3, guide);
  VrbSpineState& st = kernel_context().vrb_spine;
  st.a = s;
  st.b = b;
  st.dcurve = &dcurve;
  set_section_frame(s, b, &dcurve, 0.4);
  const double x0[10] = {0, 1.3, 1.7, 1.6, 0.55, 1.1, 1.5, 0.9, 0.4, 0.2};
  double fj[9], jr[9][10], hr[9][10][10];
  double* jrow[9];
  double** hrow[9];
  double* hcol[9][10];
  for (int r = 0; r < 9; ++r) {
    jrow[r] = jr[r];
    for (int p = 0; p < 10; ++p) hcol[r][p] = hr[r][p];
    hrow[r] = hcol[r];
  }
  spine_hessian(x0, fj, jrow, hrow, nullptr);
  const double h = 1e-5;
  for (int q = 1; q <= 9; ++q) {
    double xp[10], xm[10], fp[9], fm[9], jp[9][10], jm[9][10];
    double* jpr[9];
    double* jmr[9];
    for (int r = 0; r < 9; ++r) {
      jpr[r] = jp[r];
      jmr[r] = jm[r];
    }
    std::copy(x0, x0 + 10, xp);
    std::copy(x0, x0 + 10, xm);
    xp[q] += h;
    xm[q] -= h;
    spine_jacobian(xp, fp, jpr, nullptr);
    spine_jacobian(xm, fm, jmr, nullptr);
    for (int r = 1; r <= 8; ++r) {
      EXPECT_NEAR(jr[r][q], (fp[r] - fm[r]) / (2 * h), 1e-6) << r << " " << q;
      for (int p = 1; p <= 9; ++p)
        EXPECT_NEAR(hr[r][p][q], (jp[r][p] - jm[r][p]) / (2 * h), 1e-5) << r << " " << p << " " << q;
    }
  }
  // The point solve at t = 0.4: the march's system without the t column.
  double x8[9] = {0, x0[1], x0[2], x0[3], x0[4], x0[5], x0[6], x0[7], x0[9]};
  double f8[9], j8[9][9];
  double* j8r[9];
  for (int r = 0; r < 9; ++r) j8r[r] = j8[r];
  section_jacobian(x8, f8, j8r, nullptr);
  for (int r = 1; r <= 8; ++r) {
    EXPECT_DOUBLE_EQ(f8[r], fj[r]) << r;
    for (int q = 1; q <= 7; ++q) EXPECT_DOUBLE_EQ(j8[r][q], jr[r][q]) << r << " " << q;
    EXPECT_DOUBLE_EQ(j8[r][8], jr[r][9]) << r;
  }
}

}  // namespace

}  // namespace surfaces_kernel_march_vrb_spine_test
