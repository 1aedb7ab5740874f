#include "surfaces/kernel/segment_chain_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_segment_chain_fit_test {

namespace {

using SegmentFit = KernelTest;

// A chain traced from a 3D curve c(s): a source is a parameter (kept in a
// deque so that pointers stay), an insertion takes the mid parameter.
struct Chain {
  std::function<void(double s, double* p, double* t)> curve;
  double tolerance = 1e-6;
  std::deque<double> params;
  int insertions = 0;

  static Chain& of(void* user) { return *static_cast<Chain*>(user); }

  FitPoint* build(const std::vector<double>& s) {
    FitHooks h;
    h.tolerance = [](void* u) { return of(u).tolerance; };
    h.dim = [](void*) { return 3; };
    h.fill = [](FitPoint* p, void* u) {
      of(u).curve(*static_cast<double*>(p->source), p->point, p->tangent);
      const double len = std::sqrt(p->tangent[0] * p->tangent[0] + p->tangent[1] * p->tangent[1] +
                                   p->tangent[2] * p->tangent[2]);
      for (int c = 0; c < 3; ++c) p->tangent[c] /= len;
    };
    h.insert = [](FitPoint* p, void* u) {
      Chain& ch = of(u);
      ++ch.insertions;
      const double a = *static_cast<double*>(p->source), b = *static_cast<double*>(p->next->source);
      ch.params.push_back((a + b) / 2);
    };
    h.source = [](void*, void* u) -> void* { return &of(u).params.back(); };
    h.user = this;
    set_fit_hooks(h);
    FitPoint* first = nullptr;
    FitPoint* last = nullptr;
    for (double v : s) {
      params.push_back(v);
      last = new_fit_point(last, 3, &params.back());
      if (!first) first = last;
    }
    return first;
  }
};

std::vector<double> even(int n, double lo, double hi) {
  std::vector<double> s;
  for (int i = 0; i < n; ++i) s.push_back(lo + (hi - lo) * i / (n - 1));
  return s;
}

int cell_count(const SegCell* c) {
  int n = 0;
  for (; c; c = c->next) ++n;
  return n;
}

TEST_F(SegmentFit, StraightChainIsOneCellWithInnerPointsAtThirds) {
  for (int n : {3, 4, 9, 40}) {
    KernelOperation op;
    Chain ch;
    ch.curve = [](double s, double* p, double* t) {
      const double d[3] = {1, 2, -2};
      for (int c = 0; c < 3; ++c) {
        p[c] = 1 + s * d[c];
        t[c] = d[c];
      }
    };
    SegCell* cells = fit_segment_chain(ch.build(even(n, 0, 1)));
    ASSERT_EQ(cell_count(cells), 1) << n;
    const double* q = cells->ctrl;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(q[3 + c], q[c] + (q[9 + c] - q[c]) / 3, 1e-12);
      EXPECT_NEAR(q[6 + c], q[c] + 2 * (q[9 + c] - q[c]) / 3, 1e-12);
    }
    EXPECT_EQ(ch.insertions > 0, n < 4) << n;
  }
}

TEST_F(SegmentFit, CircleFitsWithinTheTolerance) {
  KernelOperation op;
  Chain ch;
  ch.tolerance = 1e-4;
  ch.curve = [](double s, double* p, double* t) {
    p[0] = std::cos(s), p[1] = std::sin(s), p[2] = 0.2 * s;
    t[0] = -std::sin(s), t[1] = std::cos(s), t[2] = 0.2;
  };
  FitPoint* first = ch.build(even(60, 0, 5));
  SegCell* cells = fit_segment_chain(first);
  const int n = cell_count(cells);
  EXPECT_GT(n, 1);
  EXPECT_LT(n, 30);
  GeneralCurve* g = segcell2scurve(cells);
  EXPECT_EQ(g->closed, 0);
  gcurve_parametrise(g);
  // Every chain point lies near the fitted chain (a fine polyline of it).
  std::vector<std::array<double, 3>> line(4001);
  for (int i = 0; i <= 4000; ++i) INQUIRE_GCURVE(g, i / 4000.0, 0, line[i].data());
  double worst = 0;
  for (FitPoint* p = first; p; p = p->next) {
    double best = 1e9;
    for (int i = 0; i < 4000; ++i) {
      double d[3], e[3];
      for (int c = 0; c < 3; ++c) d[c] = line[i + 1][c] - line[i][c], e[c] = p->point[c] - line[i][c];
      const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double f = std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) e[c] -= f * d[c];
      best = std::min(best, e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    }
    worst = std::max(worst, best);
  }
  EXPECT_LT(std::sqrt(worst), 2e-4);
}

TEST_F(SegmentFit, JumpEndsWithKernelErrorAfterBoundedInsertions) {
  KernelOperation op;
  Chain ch;
  ch.curve = [](double s, double* p, double* t) {
    // Between 0.35 and 0.55 the trace jumps off the line
    // in a direction that turns wildly with s.
    const double off = s > 0.35 && s < 0.55 ? 1 : 0;
    p[0] = s, p[1] = off * std::cos(1e5 * s), p[2] = off * std::sin(1e5 * s);
    t[0] = 1, t[1] = 0, t[2] = 0;
  };
  FitPoint* first = ch.build(even(11, 0, 1));
  const std::string text = kernel_error_text([&] { fit_segment_chain(first); });
  EXPECT_EQ(text, "fit_segment_chain error: too many insertions\n");
  EXPECT_GT(ch.insertions, 0);
  EXPECT_LE(ch.insertions, 3 * kFitMaxInserts + 3);
}

TEST_F(SegmentFit, ShortChainIsKernelError) {
  KernelOperation op;
  Chain ch;
  ch.curve = [](double s, double* p, double* t) {
    p[0] = s, p[1] = p[2] = 0;
    t[0] = 1, t[1] = t[2] = 0;
  };
  FitPoint* first = ch.build({0, 1});
  EXPECT_EQ(kernel_error_text([&] { fit_segment_chain(first); }), "fit_segment_chain error: short curve\n");
}

TEST_F(SegmentFit, ClosedFlagNeedsAParallelEndTangent) {
  for (bool corner : {false, true}) {
    KernelOperation op;
    Chain ch;
    ch.tolerance = 1e-4;
    ch.curve = [corner](double s, double* p, double* t) {
      // A full circle; with a corner the second half is a circle of another radius.
      const double r = corner && s > M_PI ? 1 + 0.3 * std::sin(s - M_PI) : 1;
      p[0] = r * std::cos(s), p[1] = r * std::sin(s), p[2] = 0;
      const double dr = corner && s > M_PI ? 0.3 * std::cos(s - M_PI) : 0;
      t[0] = dr * std::cos(s) - r * std::sin(s), t[1] = dr * std::sin(s) + r * std::cos(s), t[2] = 0;
    };
    SegCell* cells = fit_segment_chain(ch.build(even(80, 0, 2 * M_PI)));
    GeneralCurve* g = segcell2scurve(cells);
    EXPECT_EQ(g->closed, corner ? 0 : 1);
  }
}

}  // namespace

}  // namespace surfaces_kernel_segment_chain_fit_test
