#include "surfaces/kernel/spine_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/segment_chain_fit.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_march_spine_test {

namespace {

using Cubic = std::vector<double>;  // 12 doubles

// A chain of cubic cells on the current kernel chain, as the segment chain
// fit makes them.
SegCell* cells_of(const std::vector<Cubic>& cubics) {
  SegCell* head = nullptr;
  SegCell** link = &head;
  for (const Cubic& c : cubics) {
    auto* cell = static_cast<SegCell*>(kernel_calloc(1, sizeof(SegCell)));
    cell->ctrl = static_cast<double*>(kernel_calloc(12, sizeof(double)));
    for (int i = 0; i < 12; ++i) cell->ctrl[i] = c[i];
    *link = cell;
    link = &cell->next;
  }
  return head;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Point, unit tangent and curvature vector of segment k at its local t.
struct Local {
  double p[3], t[3], kappa[3];
};
Local at_segment(SpineCurve* spine, int k, double t) {
  const int window = set_patch_window(1);
  spine->cur_seg = k;
  double d[9];
  inquire_spine(spine, k + t, 2, d);
  set_patch_window(window);
  Local l;
  const double speed2 = dot(d + 3, d + 3), speed = std::sqrt(speed2);
  const double along = dot(d + 6, d + 3) / speed2;
  for (int c = 0; c < 3; ++c) {
    l.p[c] = d[c];
    l.t[c] = d[3 + c] / speed;
    l.kappa[c] = (d[6 + c] - along * d[3 + c]) / speed2;
  }
  return l;
}

void expect_joint_g2(SpineCurve* spine, int a, int b, double tol, const std::string& what) {
  const Local end = at_segment(spine, a, 1), start = at_segment(spine, b, 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(end.p[c], start.p[c], 1e-12) << what;
    EXPECT_NEAR(end.t[c], start.t[c], 1e-12) << what;
    EXPECT_NEAR(end.kappa[c], start.kappa[c], tol) << what;
  }
}

// The cubic's point and derivatives 1, 2 at t.
void cubic_at(const Cubic& p, double t, double* out) {
  const double s = 1 - t;
  const double b[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  for (int c = 0; c < 3; ++c) {
    out[c] = 0;
    for (int i = 0; i < 4; ++i) out[c] += b[i] * p[3 * i + c];
    const double d0 = p[3 + c] - p[c], d1 = p[6 + c] - p[3 + c], d2 = p[9 + c] - p[6 + c];
    out[3 + c] = 3 * (s * s * d0 + 2 * s * t * d1 + t * t * d2);
    out[6 + c] = 6 * (s * (d1 - d0) + t * (d2 - d1));
  }
}

// The two halves of a cubic at t = 1/2.
std::vector<Cubic> split(const Cubic& p) {
  double a[4][3], m[3][3], n[2][3], q[3];
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) a[i][c] = p[3 * i + c];
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 3; ++i) m[i][c] = (a[i][c] + a[i + 1][c]) / 2;
    for (int i = 0; i < 2; ++i) n[i][c] = (m[i][c] + m[i + 1][c]) / 2;
    q[c] = (n[0][c] + n[1][c]) / 2;
  }
  Cubic l, r;
  for (const double* v : {a[0], m[0], n[0], q}) l.insert(l.end(), v, v + 3);
  for (const double* v : {q, n[1], m[2], a[3]}) r.insert(r.end(), v, v + 3);
  return {l, r};
}

const Cubic kArc = {0, 0, 0, 1, 0, 0, 2, 0.5, 0, 3, 1, 0.2};

using Spine = KernelTest;

TEST_F(Spine, OneCellIsOneSegmentOfTheSameCurve) {
  SpineCurve* spine = build_spine_curve(cells_of({kArc}));
  EXPECT_EQ(spine->nseg, 1);
  EXPECT_EQ(spine->degree, 5);
  EXPECT_EQ(spine->closed, 0);
  EXPECT_EQ(spine->cur_seg, -1);
  EXPECT_EQ(spine->cached_seg, -1);
  EXPECT_EQ(spine->breaks[0], 0);
  EXPECT_EQ(spine->breaks[1], 1);
  for (double s : {0.0, 0.25, 0.7, 1.0}) {
    double got[9], want[9];
    inquire_spine(spine, s, 2, got);
    cubic_at(kArc, s, want);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "s " << s << " entry " << i;
  }
  free_spine_arrays(spine);
  EXPECT_EQ(spine->ctrl, nullptr);
  EXPECT_EQ(spine->cache, nullptr);
}

TEST_F(Spine, CollinearCellsKeepTheirStraightJoint) {
  SpineCurve* spine = build_spine_curve(
      cells_of({{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, {3, 0, 0, 3.5, 0, 0, 5, 0, 0, 6, 0, 0}}));
  ASSERT_EQ(spine->nseg, 2);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(spine->ctrl[3 * i + 1], 0) << i;
    EXPECT_EQ(spine->ctrl[3 * i + 2], 0) << i;
    if (i > 0) {
      EXPECT_GE(spine->ctrl[3 * i], spine->ctrl[3 * (i - 1)]) << i;
    }
  }
}

TEST_F(Spine, SmoothedJointsAgreeInCurvature) {
  // Both joints bend the same way with different curvatures on their sides.
  const Cubic a = kArc;
  const Cubic b = {3, 1, 0.2, 3.8, 1.4, 0.36, 4.2, 2.4, 0.5, 4, 3.5, 0.5};
  const Cubic c = {4, 3.5, 0.5, 3.8, 4.6, 0.5, 3, 5, 0.2, 2, 5.5, 0};
  SpineCurve* spine = build_spine_curve(cells_of({a, b, c}));
  ASSERT_EQ(spine->nseg, 3);
  expect_joint_g2(spine, 0, 1, 1e-9, "joint 1");
  expect_joint_g2(spine, 1, 2, 1e-9, "joint 2");
  // The chain's ends stay where they were.
  const Local first = at_segment(spine, 0, 0), last = at_segment(spine, 2, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(first.p[k], a[k]);
    EXPECT_EQ(last.p[k], c[9 + k]);
  }
}

TEST_F(Spine, AClosedChainIsSmoothedAcrossItsSeamToo) {
  // Four quarter arcs of the unit circle with alternating handle lengths.
  std::vector<Cubic> arcs;
  const double corners[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  for (int q = 0; q < 4; ++q) {
    const double h = q % 2 ? 0.62 : 0.5;
    const double* p = corners[q];
    const double* r = corners[q + 1];
    const double tp[2] = {-p[1], p[0]}, tr[2] = {-r[1], r[0]};
    arcs.push_back({p[0], p[1], 0, p[0] + h * tp[0], p[1] + h * tp[1], 0, r[0] - h * tr[0], r[1] - h * tr[1], 0,
                    r[0], r[1], 0});
  }
  SpineCurve* spine = build_spine_curve(cells_of(arcs));
  EXPECT_EQ(spine->closed, 1);
  for (int j = 0; j < 4; ++j) expect_joint_g2(spine, j, (j + 1) % 4, 1e-9, "joint " + std::to_string(j));
}

TEST_F(Spine, EqualCurvatureOnBothSidesMovesNothing) {
  const std::vector<Cubic> halves = split(kArc);
  SpineCurve* spine = build_spine_curve(cells_of(halves));
  for (int k = 0; k < 2; ++k)
    for (double t : {0.0, 0.3, 1.0}) {
      double got[9], want[9];
      const int window = set_patch_window(1);
      spine->cur_seg = k;
      inquire_spine(spine, k + t, 2, got);
      set_patch_window(window);
      cubic_at(halves[k], t, want);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "segment " << k << " t " << t;
    }
}

TEST_F(Spine, ParametersPastTheEndsUseTheEndSegments) {
  const std::vector<Cubic> halves = split(kArc);
  SpineCurve* spine = build_spine_curve(cells_of(halves));
  double end[3], before[3];
  inquire_spine(spine, 2, 0, end);
  EXPECT_EQ(spine->cached_seg, 1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(end[c], kArc[9 + c], 1e-12);
  inquire_spine(spine, -0.5, 0, before);
  EXPECT_EQ(spine->cached_seg, 0);
}

TEST_F(Spine, ATableBuiltForOrderOneIsRebuiltForOrderTwo) {
  SpineCurve* spine = build_spine_curve(cells_of({kArc}));
  double first[6], second[9], want[9];
  inquire_spine(spine, 0.4, 1, first);
  ASSERT_NE(spine->cache, nullptr);
  EXPECT_EQ(spine->cache->levels, 1);
  inquire_spine(spine, 0.4, 2, second);
  EXPECT_EQ(spine->cache->levels, 2);
  cubic_at(kArc, 0.4, want);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(second[i], want[i], 1e-12) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(first[i], second[i]) << i;
}

TEST_F(Spine, ACurvatureAgainstTheSecondLegIsKernelErrorOne) {
  double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {2, -1, 0}, p3[3] = {3, -1, 0};
  const double k[3] = {0, 1, 0};
  KernelOperation inner;
  EXPECT_THROW(set_end_curvature(k, p0, p1, p2, p3), KernelError);
}

TEST_F(Spine, EndCurvatureIsSetByTheSecondLegOrAShorterFirstLeg) {
  struct Case {
    double kappa;
    bool shortened;
  };
  for (const Case& c : {Case{0.1, false}, Case{4.0, true}}) {
    double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {2, 0.5, 0}, p3[3] = {3, 1, 0};
    const double k[3] = {0, c.kappa, 0};
    set_end_curvature(k, p0, p1, p2, p3);
    const double leg2 = p1[0] * p1[0];
    EXPECT_NEAR(p2[1] / leg2, c.kappa, 1e-12) << c.kappa;
    EXPECT_EQ(p1[0] < 1, c.shortened) << c.kappa;
    EXPECT_EQ(p3[0], 3);
  }
}

}  // namespace

}  // namespace surfaces_kernel_march_spine_test
