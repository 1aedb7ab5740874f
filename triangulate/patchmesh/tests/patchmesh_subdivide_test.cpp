#include "triangulate/patchmesh/patchmesh_subdivide.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_joins.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/patchmesh/patchmesh_run.h"
#include "triangulate/patchmesh/tests/patch_grid_fixture.h"

namespace triangulate_patchmesh_patchmesh_subdivide_test {

using namespace pmesh;

using Net = std::vector<double>;  // 48 doubles

// A net from f(r, c) -> point, r along u, c along v.
Net make_net(const std::function<std::array<double, 3>(int, int)>& f) {
  Net net(48);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const auto p = f(r, c);
      for (int k = 0; k < 3; ++k) net[(r * 4 + c) * 3 + k] = p[k];
    }
  return net;
}

Net flat() {
  return make_net([](int r, int c) { return std::array<double, 3>{r / 3.0, c / 3.0, 0}; });
}

TEST(PatchSubdivide, SplitInUHalvesTheColumns) {
  const Net net = flat();
  double out[96];
  split_net_u2(net.data(), out);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 4; ++c) {
      const double* p = out + (r * 4 + c) * 3;
      // A linear net: the low half's rows at u = r/6, the high half's at 1/2 + (r-4)/6.
      const double u = r < 4 ? r / 6.0 : 0.5 + (r - 4) / 6.0;
      EXPECT_NEAR(p[0], u, 1e-15) << r << " " << c;
      EXPECT_NEAR(p[1], c / 3.0, 1e-15);
    }
}

TEST(PatchSubdivide, ChordVerdicts) {
  const double tol = 0.01;
  struct Case {
    const char* what;
    Net net;
    int one_shot_before;
    int verdict;
    int one_shot_after;
  } cases[] = {
      {"flat", flat(), 1, kSplitNone2, 0},
      {"row 0 bulges", make_net([](int r, int c) {
         return std::array<double, 3>{r / 3.0, c / 3.0, r == 0 && (c == 1 || c == 2) ? 0.1 : 0};
       }), 0, kSplitV2, 0},
      {"column 3 bulges", make_net([](int r, int c) {
         return std::array<double, 3>{r / 3.0, c / 3.0, c == 3 && (r == 1 || r == 2) ? 0.1 : 0};
       }), 0, kSplitU2, 0},
      // Straight borders, an inner point off every corner plane: rows and
      // columns equally high, a tie gives 2.
      {"inner bump", make_net([](int r, int c) {
         return std::array<double, 3>{r / 3.0, c / 3.0, r == 1 && c == 1 ? 0.1 : 0};
       }), 0, kSplitU2, 0},
      {"inner bump within tolerance", make_net([](int r, int c) {
         return std::array<double, 3>{r / 3.0, c / 3.0, r == 1 && c == 1 ? 0.005 : 0};
       }), 0, kSplitNone2, 0},
      // Both rows collapsed (a pole patch): split in v once.
      {"rows collapsed", make_net([](int r, int c) {
         const double a = 3.14159265358979 * c / 3;
         return std::array<double, 3>{r == 0 || r == 3 ? 0 : std::cos(a), r == 0 || r == 3 ? 0 : std::sin(a),
                                      r / 3.0};
       }), 0, kSplitV2, 1},
      {"rows collapsed, flag set", make_net([](int r, int c) {
         const double a = 3.14159265358979 * c / 3;
         return std::array<double, 3>{r == 0 || r == 3 ? 0 : std::cos(a), r == 0 || r == 3 ? 0 : std::sin(a),
                                      r / 3.0};
       }), 1, kSplitNone2, 1},
      {"columns collapsed", make_net([](int r, int c) {
         return std::array<double, 3>{c == 0 || c == 3 ? 0 : r / 3.0, c / 3.0, 0};
       }), 0, kSplitU2, 1},
      // Three corners on one line: the plane's normal is too short, so every
      // point counts as on it.
      {"corners on a line", make_net([](int r, int c) {
         return std::array<double, 3>{(r + c) / 3.0, 0, r == 1 && c == 1 ? 0.1 : 0};
       }), 0, kSplitNone2, 0},
  };
  for (const Case& k : cases) {
    int one_shot = k.one_shot_before;
    EXPECT_EQ(chord_test2(k.net.data(), tol, &one_shot), k.verdict) << k.what;
    EXPECT_EQ(one_shot, k.one_shot_after) << k.what;
  }
}

TEST(PatchSubdivide, EdgeVerdictsCompareCoordinateDifferences) {
  struct Case {
    double du, dv;  // extent of the net in x (along u) and y (along v)
    int verdict;
  } cases[] = {
      {0.5, 0.5, kSplitNone2},
      {2, 2, kSplitV2},  // rows first
      {2, 0.5, kSplitU2},
      {0.5, 2, kSplitV2},
      {0.9, 0.9, kSplitNone2},  // diagonal 1.27 but no difference above 1
  };
  for (const Case& k : cases) {
    const Net net = make_net([&](int r, int c) { return std::array<double, 3>{k.du * r / 3, k.dv * c / 3, 0}; });
    EXPECT_EQ(edge_length_test2(net.data(), 1.0), k.verdict) << k.du << " " << k.dv;
  }
}

using patch_grid_test::coordinates;
using patch_grid_test::plane;
using patch_grid_test::start_run;
using patch_grid_test::Surface;
using patch_grid_test::u_values;

TEST(PatchSubdivide, PlanarPatchIsOneCell) {
  const Surface s(1, 1, plane);
  PatchRun2 run;
  start_run(run, s, 0.01, 10);
  SubGrid2 g;
  ASSERT_EQ(build_surface_grid2(run, &g), 1);
  EXPECT_EQ(coordinates(g.u_lines), (std::vector<double>{0, 1}));
  EXPECT_EQ(coordinates(g.v_lines), (std::vector<double>{0, 1}));
  // Corners carry the net's corner points.
  EXPECT_EQ(g.corner->v_next->y, 1);
  EXPECT_EQ(g.corner->u_next->x, 1);
  EXPECT_EQ(g.corner->type, kNodeInside2);
}

TEST(PatchSubdivide, EdgeTestAloneSplitsUntilBordersAreShort) {
  const Surface s(1, 1, [](int, int, int r, int c) { return std::array<double, 3>{r / 3.0, 3 * c / 3.0, 0}; });
  PatchRun2 run;
  start_run(run, s, 0, 1.0);  // chord testing off
  SubGrid2 g;
  ASSERT_EQ(build_surface_grid2(run, &g), 1);
  // 3 long in v: split in v until each cell is 0.75 long.
  EXPECT_EQ(coordinates(g.v_lines), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(coordinates(g.u_lines), (std::vector<double>{0, 1}));
}

// Two pole patches in one row (both rows of each net collapsed): each is split
// once in v, the second as well as the first.
TEST(PatchSubdivide, EveryPolePatchOfARowIsSplitOnce) {
  const Surface s(1, 2, [](int, int j, int r, int c) {
    const double a = 3.14159265358979 * (j + c / 3.0) / 2;
    const bool pole = r == 0 || r == 3;
    return std::array<double, 3>{pole ? 0 : std::cos(a), pole ? 0 : std::sin(a), r / 3.0};
  });
  PatchRun2 run;
  start_run(run, s, 0.01, 0);
  SubGrid2 g;
  ASSERT_EQ(build_surface_grid2(run, &g), 1);
  EXPECT_EQ(coordinates(g.v_lines), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
}

TEST(PatchSubdivide, SameGridForAnyThreadCount) {
  const Surface s(4, 5, [](int i, int j, int r, int c) {
    const double u = i + r / 3.0, v = j + c / 3.0;
    return std::array<double, 3>{u, v, 0.3 * std::sin(1.7 * u) * std::cos(1.3 * v)};
  });
  // Untrimmed, and trimmed by a slanted outer loop with a hole ((v, u) pairs).
  TrimLoopSet2 trims;
  trims.loops.push_back({{0.3, 0.2}, {4.6, 0.7}, {4.2, 3.8}, {0.5, 3.1}, {0.3, 0.2}});
  trims.loops.push_back({{2.1, 1.4}, {2.2, 2.6}, {3.3, 2.3}, {2.1, 1.4}});
  const TrimLoopSet2* const cases[] = {nullptr, &trims};
  for (const TrimLoopSet2* loops : cases) {
    std::vector<std::array<double, 3>> walks[2];
    for (int threads : {1, 4}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
      PatchRun2 run;
      start_run(run, s, 0.002, 0);
      ASSERT_EQ(patch_run_set_loops2(run, loops), 1);
      SubGrid2 g;
      ASSERT_EQ(build_surface_grid2(run, &g), 1);
      walks[threads == 1 ? 0 : 1] = patch_grid_test::walk(g);
    }
    EXPECT_GT(walks[0].size(), 200u);
    EXPECT_EQ(walks[0], walks[1]) << (loops ? "trimmed" : "untrimmed");
  }
}

// A surface closed in v whose first patch is split in u and whose last is
// not: after the stitch both seam lines hold the union of the places.
TEST(PatchSubdivide, SeamLinesGetTheUnion) {
  const Surface s(1, 2, [](int, int j, int r, int c) {
    // Patch 0's first column bulges (split in u); the rows close on the seam.
    const double bump = j == 0 && c == 0 && (r == 1 || r == 2) ? 0.1 : 0;
    const double a = 3.14159265358979 * (j + c / 3.0);
    return std::array<double, 3>{std::cos(a) * (1 + bump), std::sin(a) * (1 + bump), r / 3.0};
  });
  {
    // Unstitched, the seam lines differ.
    PatchRun2 run;
    start_run(run, s, 0.05, 0);
    SubGrid2 g;
    ASSERT_EQ(build_surface_grid2(run, &g), 1);
    ASSERT_NE(u_values(g.v_lines), u_values(g.v_lines->prev));
  }
  PatchRun2 run;
  start_run(run, s, 0.05, 0);
  run.closed_v = true;
  SubGrid2 g;
  ASSERT_EQ(build_surface_grid2(run, &g), 1);
  const std::vector<double> low = u_values(g.v_lines);
  const std::vector<double> high = u_values(g.v_lines->prev);
  EXPECT_GE(low.size(), 3u);
  EXPECT_EQ(low, high);
  // The copies carry the surface points of the nodes they copy.
  for (GridNode2 *a = g.v_lines->first, *b = g.v_lines->prev->first;; a = a->u_next, b = b->u_next) {
    EXPECT_NEAR(a->x, b->x, 1e-12);
    EXPECT_NEAR(a->y, b->y, 1e-12);
    if (a == g.v_lines->last) break;
  }
}

// The same across u: a surface closed in u whose first row is split in v.
TEST(PatchSubdivide, SeamInUGetsTheUnion) {
  const Surface s(2, 1, [](int i, int, int r, int c) {
    const double bump = i == 0 && r == 0 && (c == 1 || c == 2) ? 0.1 : 0;
    const double a = 3.14159265358979 * (i + r / 3.0);
    return std::array<double, 3>{std::cos(a) * (1 + bump), std::sin(a) * (1 + bump), c / 3.0};
  });
  for (bool closed : {false, true}) {
    PatchRun2 run;
    start_run(run, s, 0.05, 0);
    run.closed_u = closed;
    SubGrid2 g;
    ASSERT_EQ(build_surface_grid2(run, &g), 1);
    const std::vector<double> low = patch_grid_test::v_values(g.u_lines);
    const std::vector<double> high = patch_grid_test::v_values(g.u_lines->prev);
    EXPECT_GE(low.size(), 3u);
    EXPECT_EQ(low == high, closed);
  }
}

// A hole much smaller than the patch: split alternately in v and u until no
// cell holds the whole loop; cells away from the loops are typed outside.
TEST(PatchSubdivide, SmallHoleForcesSplits) {
  const Surface s(1, 1, plane);
  PatchRun2 run;
  start_run(run, s, 0.01, 0,
            {{{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}},
             {{0.40, 0.40}, {0.45, 0.40}, {0.45, 0.45}, {0.40, 0.45}, {0.40, 0.40}}});
  SubGrid2 g;
  ASSERT_EQ(build_surface_grid2(run, &g), 1);
  const std::vector<double> us = coordinates(g.u_lines), vs = coordinates(g.v_lines);
  auto line_through = [](const std::vector<double>& at) {
    for (double x : at)
      if (x > 0.40 && x < 0.45) return true;
    return false;
  };
  EXPECT_TRUE(line_through(us) || line_through(vs));
  EXPECT_GT(us.size(), 2u);
  EXPECT_GT(vs.size(), 2u);
}

TEST(PatchSubdivide, MemoryFlagAlreadySetFailsWithError5) {
  const Surface s(1, 1, plane);
  PatchRun2 run;
  start_run(run, s, 0.01, 0);
  GridPool2 pool;
  pool.memory_exhausted = true;
  PatchWork2 work;
  work.run = &run;
  work.pool = &pool;
  const Net net = flat();
  SubGrid2 g;
  EXPECT_EQ(subdivide_patch2(work, net.data(), 0, 1, 0, 1, 0, &g), 0);
  EXPECT_EQ(work.error, kErrSubdivision2);
  EXPECT_EQ(g.corner, nullptr);
}

TEST(PatchSubdivide, RunWithoutSurfaceBuildsNothing) {
  PatchRun2 run;
  SubGrid2 g;
  EXPECT_EQ(build_surface_grid2(run, &g), 0);
  EXPECT_EQ(run.error, kErrSubdivision2);
  EXPECT_EQ(g.corner, nullptr);
}

TEST(PatchSubdivide, NonFiniteNetIsOneCell) {
  Net net = flat();
  net[5 * 3 + 2] = std::numeric_limits<double>::quiet_NaN();
  int one_shot = 0;
  EXPECT_EQ(chord_test2(net.data(), 0.01, &one_shot), kSplitNone2);
  EXPECT_EQ(edge_length_test2(net.data(), 0.01), kSplitV2);
  net[0] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(chord_test2(net.data(), 0.01, &one_shot), kSplitNone2);
}

}  // namespace triangulate_patchmesh_patchmesh_subdivide_test
