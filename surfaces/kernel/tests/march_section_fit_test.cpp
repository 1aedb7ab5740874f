#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/tests/kernel_test_util.h"

namespace surfaces_kernel_march_section_fit_test {

namespace {

using SectionFit = KernelTest;

using Rows = std::array<std::array<double, 3>, 4>;
// Rows and their derivatives along the trace at s; outgoing says which side
// of a kink is wanted.
using Shape = std::function<void(double s, bool outgoing, Rows& rows, Rows& tangents)>;

// A trace of positions with one parameter s each (x[1]) and the section hooks
// over a shape; counts what the fit asks of it.
struct Trace {
  Shape shape;
  double gap2 = 1.0;  // threshold the gap hook answers
  MarchPosition* first = nullptr;
  MarchPosition* last = nullptr;
  std::map<double, int> fills, refills;
  int insertions = 0;
  std::vector<double> jump_params;  // set: insertions never get past this jump

  static Trace& of(void* user) { return *static_cast<Trace*>(user); }

  MarchPosition* add(double s, int flags = 0, double in = 1.0) {
    MarchPosition* p = march_new_position(2);
    p->x[1] = s;
    p->tangent_out[1] = 1;
    p->tangent_in[1] = in;
    p->tangent_in[2] = 1 - in;
    p->flags = flags;
    if (last)
      last->next = p;
    else
      first = p;
    last = p;
    return p;
  }

  static void put(Trace& t, BlendSection* s, bool outgoing) {
    Rows rows, tangents;
    t.shape(s->position->x[1], outgoing, rows, tangents);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) {
        s->row[r][k] = rows[r][k];
        s->row_tangent[r][k] = tangents[r][k];
      }
    s->side_normal[0][2] = s->side_normal[1][2] = 1;
  }

  void install() {
    SectionHooks h;
    h.count = [](void*) { return 2; };
    h.gap = [](void* u) { return of(u).gap2; };
    h.fill = [](MarchPosition* p, BlendSection* s, void* u) {
      ++of(u).fills[p->x[1]];
      s->position = p;
      put(of(u), s, true);
    };
    h.refill = [](BlendSection*, BlendSection* s, void* u) {
      ++of(u).refills[s->position->x[1]];
      put(of(u), s, false);
    };
    h.insert = [](BlendSection* s, void* u) {
      Trace& t = of(u);
      ++t.insertions;
      MarchPosition* p = s->position;
      MarchPosition* q = march_new_position(2);
      q->x[1] = (p->x[1] + p->next->x[1]) / 2;
      q->tangent_out[1] = q->tangent_in[1] = 1;
      q->next = p->next;
      p->next = q;
    };
    h.user = this;
    set_section_hooks(h);
  }

  struct Fit {
    int count = 0;
    BlendSection* sections = nullptr;
    PatchCell* cells = nullptr;
    BlendSection* last_section = nullptr;
    PatchCell* last_cell = nullptr;
    std::vector<const PatchCell*> list() const {
      std::vector<const PatchCell*> v;
      for (const PatchCell* c = cells; c; c = c->next) v.push_back(c);
      return v;
    }
  };

  Fit fit() {
    install();
    Fit f;
    fit_section_chain(0, first, last, &f.count, &f.sections, &f.last_section, &f.cells, &f.last_cell);
    return f;
  }
};

// Rows that are cubics in s: row r runs along x with a bend in z.
void cubic_rows(double s, bool, Rows& rows, Rows& tangents) {
  for (int r = 0; r < 4; ++r) {
    const double a = 0.05 * (r + 1);
    rows[r] = {2 * s, 0.3 * r, a * s * (1 - s) + 0.05 * s * s * s};
    tangents[r] = {2, 0, a * (1 - 2 * s) + 0.15 * s * s};
  }
}

// Straight parallel rows of equal length along y.
void straight_rows(double s, bool, Rows& rows, Rows& tangents) {
  for (int r = 0; r < 4; ++r) {
    rows[r] = {0.5 * r, 3 * s, 0.2 * r * r};
    tangents[r] = {0, 3, 0};
  }
}

double dist(const double* a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

TEST_F(SectionFit, HermiteCellOfStraightParallelRowsPutsTheInnerPointsAtThirds) {
  BlendSection a{}, b{};
  Rows rows, tangents;
  straight_rows(0, true, rows, tangents);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) {
      a.row[r][k] = rows[r][k];
      a.row_tangent[r][k] = tangents[r][k];
    }
  straight_rows(1, true, rows, tangents);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 3; ++k) {
      b.row[r][k] = rows[r][k];
      b.row_tangent[r][k] = 0.25 * tangents[r][k];  // lengths do not matter
    }
  a.next = &b;
  double cell[kPatchCellDoubles];
  hermite_patch_cell(&a, cell);
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 4; ++i) {
      const double* p = cell + 12 * r + 3 * i;
      EXPECT_NEAR(p[0], a.row[r][0], 1e-12);
      EXPECT_NEAR(p[1], i, 1e-12) << "row " << r << " point " << i;
      EXPECT_NEAR(p[2], a.row[r][2], 1e-12);
    }
}

TEST_F(SectionFit, FourOrMorePositionsOnOneCubicPerRowGiveOneCell) {
  set_patch_fit_tolerances(1e-4, 1.0);
  for (int n : {4, 5, 7, 9, 13, 25}) {
    kernel_context_reset();
    set_patch_fit_tolerances(1e-4, 1.0);
    Trace t;
    t.shape = cubic_rows;
    for (int i = 0; i < n; ++i) t.add(static_cast<double>(i) / (n - 1));
    Trace::Fit f = t.fit();
    ASSERT_EQ(f.count, 1) << n << " positions";
    EXPECT_EQ(t.insertions, 0);
    // The cell's rows are the rows' own cubics.
    for (int r = 0; r < 4; ++r)
      for (double s : {0.2, 0.5, 0.9}) {
        Rows rows, tangents;
        cubic_rows(s, true, rows, tangents);
        const double w[4] = {(1 - s) * (1 - s) * (1 - s), 3 * s * (1 - s) * (1 - s), 3 * s * s * (1 - s), s * s * s};
        double p[3] = {0, 0, 0};
        for (int i = 0; i < 4; ++i)
          for (int k = 0; k < 3; ++k) p[k] += w[i] * f.cells->point[r][i][k];
        EXPECT_LT(dist(p, rows[r]), 1e-3) << n << " positions, row " << r << ", s " << s;
      }
    EXPECT_EQ(f.last_section->position, t.last);
    EXPECT_EQ(f.last_cell, f.cells);
  }
}

TEST_F(SectionFit, StraightStripIsOneCell) {
  set_patch_fit_tolerances(1e-6, 1.0);
  Trace t;
  t.shape = straight_rows;
  for (int i = 0; i <= 8; ++i) t.add(i / 8.0);
  Trace::Fit f = t.fit();
  ASSERT_EQ(f.count, 1);
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.cells->point[r][i][1], i, 1e-9);
}

TEST_F(SectionFit, CollapsedEndRowsLeaveTheParameterToTheOthers) {
  // Row r's inner point lies at fraction q[r] of its chord; rows listed in
  // `degenerate` collapse to a point.
  // A collapsed row's points are spaced evenly (1/2) in the mean.
  const double q[4] = {0.1, 0.3, 0.6, 0.8};
  struct Case {
    std::vector<int> degenerate;
    std::vector<int> used;
  };
  const Case cases[] = {
      {{0, 1}, {2, 3}}, {{0}, {1, 2, 3}}, {{3, 2}, {0, 1}}, {{3}, {0, 1, 2}}, {{}, {0, 1, 2, 3}}, {{1, 2}, {0, 1, 2, 3}},
  };
  set_patch_fit_tolerances(1e-3, 1.0);
  for (const Case& c : cases) {
    BlendSection s[3] = {};
    for (int r = 0; r < 4; ++r) {
      const bool flat = std::find(c.degenerate.begin(), c.degenerate.end(), r) != c.degenerate.end();
      const double len = flat ? 0 : 1 + r;
      s[0].row[r][0] = 0;
      s[1].row[r][0] = q[r] * len;
      s[2].row[r][0] = len;
    }
    s[0].next = &s[1];
    s[1].next = &s[2];
    for (int i = 0; i < 2; ++i)
      for (int r = 0; r < 4; ++r) s[i].chord[r] = std::fabs(s[i + 1].row[r][0] - s[i].row[r][0]);
    parameterise_run(&s[0], &s[2]);
    double expect = 0;
    for (int r : c.used)
      expect += std::find(c.degenerate.begin(), c.degenerate.end(), r) != c.degenerate.end() ? 0.5 : q[r];
    expect /= static_cast<double>(c.used.size());
    EXPECT_NEAR(s[1].param[0], expect, 1e-14) << "case of " << c.used.size() << " rows";
    EXPECT_EQ(s[2].param[0], 1.0);
  }
}

TEST_F(SectionFit, CornerSplitsTheStripAndIsFilledOnceAsEndAndOnceAsStart) {
  set_patch_fit_tolerances(1e-3, 1.0);
  // Along x up to s = 1, then along z.
  Trace t;
  t.shape = [](double s, bool outgoing, Rows& rows, Rows& tangents) {
    const bool after = s > 1 || (s == 1 && outgoing);
    for (int r = 0; r < 4; ++r) {
      if (!after) {
        rows[r] = {s, 0.3 * r, 0.1 * s * s};
        tangents[r] = {1, 0, 0.2 * s};
      } else {
        const double d = s - 1;
        rows[r] = {1 + 0.1 * d * d, 0.3 * r, 0.1 + d};
        tangents[r] = {0.2 * d, 0, 1};
      }
    }
  };
  for (int i = 0; i <= 8; ++i) t.add(i / 4.0, i == 4 ? kPosMarkedCrossing : 0, i == 4 ? 0.0 : 1.0);
  Trace::Fit f = t.fit();
  EXPECT_EQ(t.fills[1.0], 2);    // built, then refilled as the start of the second run
  EXPECT_EQ(t.refills[1.0], 1);  // as the end of the first run
  ASSERT_EQ(f.count, 2);
  // The first cell ends on the corner and the second starts there; neither
  // crosses it.
  Rows rows, tangents;
  t.shape(1.0, false, rows, tangents);
  for (int r = 0; r < 4; ++r) {
    EXPECT_LT(dist(f.cells->point[r][3], rows[r]), 1e-12);
    EXPECT_LT(dist(f.cells->next->point[r][0], rows[r]), 1e-12);
    EXPECT_LT(f.cells->point[r][2][2], 0.11);   // arriving along x
    EXPECT_GT(f.cells->next->point[r][1][2], 0.11);  // leaving along z
  }
}

TEST_F(SectionFit, GapOfExactlyTheThresholdInsertsInOneStepButNotInTwo) {
  set_patch_fit_tolerances(1e-3, 1.0);
  {
    Trace one;
    one.shape = cubic_rows;
    one.add(0);
    one.add(0.5);
    Rows a, b, ta;
    cubic_rows(0, true, a, ta);
    cubic_rows(0.5, true, b, ta);
    double g = 0;
    for (int r = 0; r < 4; ++r) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += (a[r][k] - b[r][k]) * (a[r][k] - b[r][k]);
      g = std::max(g, d);
    }
    one.gap2 = g;
    Trace::Fit f = one.fit();
    EXPECT_EQ(one.insertions, 2);
    EXPECT_EQ(f.count, 1);  // the three-step run is one cell
  }
  {
    // Two equal gaps of the threshold: straight rows, s 0, 0.5, 1.
    Trace two;
    two.shape = straight_rows;
    two.add(0);
    two.add(0.5);
    two.add(1);
    two.gap2 = 1.5 * 1.5;
    Trace::Fit f = two.fit();
    EXPECT_EQ(two.insertions, 0);
    EXPECT_EQ(f.count, 2);
  }
}

TEST_F(SectionFit, GallopingSearchKeepsTheLongestRunThatFits) {
  // Cubic rows with one position pushed off them: every run that holds it
  // fails, so the first cell ends just before it and single spans go to it
  // and away from it.
  for (int bump : {4, 6, 7, 8, 10, 13, 14, 20}) {
    kernel_context_reset();
    set_patch_fit_tolerances(2e-4, 1.0);
    Trace t;
    t.shape = [bump](double s, bool o, Rows& rows, Rows& tangents) {
      cubic_rows(s, o, rows, tangents);
      if (std::fabs(s - bump / 24.0) < 1e-12)
        for (auto& r : rows) r[1] += 5e-3;
    };
    for (int i = 0; i <= 24; ++i) t.add(i / 24.0);
    Trace::Fit f = t.fit();
    ASSERT_GE(f.count, 3) << "bump " << bump;
    const std::vector<const PatchCell*> cells = f.list();
    for (int i = 0; i < 3; ++i) {
      Rows rows, tangents;
      t.shape((bump - 1 + i) / 24.0, true, rows, tangents);
      EXPECT_LT(dist(cells[i]->point[0][3], rows[0]), 1e-12) << "bump " << bump << ", cell " << i;
    }
    EXPECT_EQ(t.insertions, 0);
  }
}

TEST_F(SectionFit, GallopingSearchProbesThreeSixAndTwelveSteps) {
  // A section with a wrong tangent spoils only the runs that end on it (an
  // inner section's tangent is not used), so the probes show in the cells:
  // section k a bad end, the first cell ends where the search stopped.
  struct Case {
    int bad;
    int first_end;
  };
  const Case cases[] = {
      {6, 5},    // 3 fits, 6 fails: bisection 5
      {12, 11},  // 3, 6 fit, 12 fails: bisection 9, 11
      {7, 24},   // 3, 6, 12, then the run end: 7 is never an end
      {9, 24},
      {24, 23},  // 3, 6, 12 fit, 24 fails: bisection 18, 21, 23
  };
  for (const Case& c : cases) {
    kernel_context_reset();
    set_patch_fit_tolerances(1e-4, 1.0);
    Trace t;
    t.shape = [&c](double s, bool o, Rows& rows, Rows& tangents) {
      cubic_rows(s, o, rows, tangents);
      if (std::fabs(s - c.bad / 24.0) < 1e-12)
        for (auto& v : tangents) v[1] += 1;
    };
    for (int i = 0; i <= 24; ++i) t.add(i / 24.0);
    Trace::Fit f = t.fit();
    Rows rows, tangents;
    t.shape(c.first_end / 24.0, true, rows, tangents);
    ASSERT_NE(f.cells, nullptr);
    EXPECT_LT(dist(f.cells->point[0][3], rows[0]), 1e-12) << "bad end " << c.bad;
    EXPECT_EQ(t.insertions, 0);
  }
}

TEST_F(SectionFit, RunThatStillFailsAfterThreeReparameterisationsIsRefused) {
  // Rows of uneven speed: the chord parameters are off the true ones and
  // each reparameterisation shrinks the error a little.
  auto shape = [](double s, Rows& rows, Rows& tangents) {
    for (int r = 0; r < 4; ++r) {
      const double a = 0.1 * (r + 1);
      rows[r] = {2 * s + 0.3 * s * s - 0.2 * s * s * s, 0.3 * r, a * s * (1 - s) + 0.05 * s * s * s};
      tangents[r] = {2 + 0.6 * s - 0.6 * s * s, 0, a * (1 - 2 * s) + 0.15 * s * s};
    }
  };
  constexpr int n = 4;
  std::vector<BlendSection> s(n);
  for (int i = 0; i < n; ++i) {
    Rows rows, tangents;
    shape(i / 3.0, rows, tangents);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) {
        s[i].row[r][k] = rows[r][k];
        s[i].row_tangent[r][k] = tangents[r][k];
      }
    if (i) s[i - 1].next = &s[i];
  }
  for (int i = 0; i + 1 < n; ++i)
    for (int r = 0; r < 4; ++r) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += (s[i + 1].row[r][k] - s[i].row[r][k]) * (s[i + 1].row[r][k] - s[i].row[r][k]);
      s[i].chord[r] = std::sqrt(d);
    }
  // The largest squared error after each solve, k reparameterisations made
  // (a first fit with a wide tolerance makes the run's sums).
  double cell[kPatchCellDoubles];
  set_patch_fit_tolerances(1e3, 1.0);
  parameterise_run(&s[0], &s[n - 1]);
  ASSERT_EQ(fit_patch_cell(&s[0], &s[n - 1], cell), 0);
  set_patch_fit_tolerances(1e-9, 1.0);
  parameterise_run(&s[0], &s[n - 1]);
  double errors[5];
  for (double& e : errors) {
    double a, b;
    solve_tangent_lengths(&s[0], &s[n - 1], &a, &b);
    double lo = 0, hi = 1;
    for (int it = 0; it < 200; ++it) {
      const double mid = (lo + hi) / 2;
      (patch_fit_error_exceeds(&s[0], &s[n - 1], a, b, mid) ? lo : hi) = mid;
    }
    e = hi;
    reparameterise_run(&s[0], &s[n - 1], a, b);
  }
  ASSERT_GT(errors[3], errors[4] * 1.05);
  ASSERT_GT(errors[2], errors[3] * 1.05);
  // Passes with four solves; refused when the fourth solve still misses.
  set_patch_fit_tolerances(std::sqrt(errors[3] * 1.0001), 1.0);
  parameterise_run(&s[0], &s[n - 1]);
  EXPECT_EQ(fit_patch_cell(&s[0], &s[n - 1], cell), 0);
  set_patch_fit_tolerances(std::sqrt(0.5 * (errors[3] + errors[4])), 1.0);
  parameterise_run(&s[0], &s[n - 1]);
  EXPECT_EQ(fit_patch_cell(&s[0], &s[n - 1], cell), 1);
}

TEST_F(SectionFit, JumpInTheTraceEndsAfterTwentyInsertionsWithKernelErrorOne) {
  // Every traced position after the first lies beyond a jump of 5 in y: the
  // first gap never closes (and a tolerance this tight never lets a cell
  // absorb it).
  set_patch_fit_tolerances(1e-14, 1.0);
  Trace t;
  t.shape = [](double s, bool, Rows& rows, Rows& tangents) {
    for (int r = 0; r < 4; ++r) {
      rows[r] = {s, 0.3 * r + (s > 0 ? 5 : 0), 0.2 * r * r};
      tangents[r] = {1, 0, 0};
    }
  };
  t.gap2 = 1e-2;
  t.add(0);
  t.add(1);
  testing::internal::CaptureStdout();
  try {
    Trace::Fit f = t.fit();
    ADD_FAILURE() << "no kernel error: " << f.count << " cells, " << t.insertions << " insertions";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("gap not closed"), std::string::npos) << out;
  EXPECT_LE(t.insertions, 2 * kSectionMaxInserts + 2);
}

TEST_F(SectionFit, CellsMakeOneNetRowByRow) {
  PatchCell* first = nullptr;
  PatchCell* tail = nullptr;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    double pts[kPatchCellDoubles];
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        pts[12 * r + 3 * k] = 3 * i + k;
        pts[12 * r + 3 * k + 1] = r;
        pts[12 * r + 3 * k + 2] = i;
      }
    append_patch_cell(&tail, &count, pts);
    if (!first) first = tail;
  }
  ASSERT_EQ(count, 3);
  PatchNet net;
  patch_cells_to_net(count, first, &net);
  EXPECT_EQ(net.n, 3);
  EXPECT_EQ(net.m, 1);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k <= 9; ++k) {
      const double* p = net.net + 3 * (10 * r + k);
      EXPECT_EQ(p[0], k);
      EXPECT_EQ(p[1], r);
      EXPECT_EQ(p[2], k == 0 ? 0 : (k - 1) / 3);
    }
  KernelSurface* s = new_kernel_surface(&net, nullptr);
  double pt[3];
  INQ_SURF(s, 2.5, 1.0, 0, pt);
  EXPECT_NEAR(pt[0], 7.5, 1e-12);
  EXPECT_NEAR(pt[1], 3.0, 1e-12);
  free_kernel_surface(s);
  free_patch_cells(first);
  // Fewer cells than asked for.
  tail = nullptr;
  double pts[kPatchCellDoubles] = {};
  append_patch_cell(&tail, &count, pts);
  EXPECT_THROW(patch_cells_to_net(2, tail, &net), KernelError);
}

}  // namespace surfaces_kernel_march_section_fit_test
