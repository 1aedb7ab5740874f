// Subdivision of Bezier patches into grid cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "triangulate/vdamesh/grid_companions.h"
#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/tests/grid_cells.h"
#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/tests/loops_in_code.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_subdivide.h"
#include "util/tests/surface_shapes.h"

namespace triangulate_vdamesh_vdamesh_subdivide_test {

using namespace vdm;
using surface_shapes::Point;
using vdm_test::GridCell;
using vdm_test::Loops;

// A one-patch surface from its net in the run's frame: point (r, c), r along
// the run's u (the surface's second parameter), c along v.
struct Patch {
  UtilHandle* surface = nullptr;
  explicit Patch(const std::function<Point(int r, int c)>& at) {
    surface = surface_shapes::bezier_surface(1, 1, [&](int, int, int i, int j) { return at(j, i); });
  }
  ~Patch() { free_util_handle(surface); }
};

// One subdivision run over the unit square with its cells.
struct Split {
  VdameshEngine engine;
  VdameshRun& run = engine.run;
  UtilHandle* patch = nullptr;
  VertexList* u_lines = nullptr;
  VertexList* v_lines = nullptr;
  GridNode* first = nullptr;
  int result = 0;
  std::vector<GridCell> cells;

  Split(double chord, double edge = -1) {
    vdamesh_run_begin(run);
    run.parameter_tol = 2.220446049250313e-14;
    run.chord_tol = chord;
    run.chord_in_use = chord > 0;
    run.edge_length_tol = edge;
    run.edge_length_in_use = edge > 0;
  }
  int subdivide(const Patch& p, const Loops* loops = nullptr) {
    const int counts[2] = {1, 1};
    if (!get_patch_definition(p.surface, 0, 0, &patch)) return -1;
    result = subdivide_patch(run, p.surface, counts, patch, 0, 1, 0, 1, loops ? loops->array.data() : nullptr,
                             loops ? loops->boxes.data() : nullptr, &u_lines, &v_lines, &first, 0,
                             &run.collapsed_done);
    if (!result) return 0;
    vdm_grid_test::expect_valid({first, u_lines, v_lines});
    vdm_test::for_each_cell(u_lines, [&](const GridCell& c) {
      cells.push_back(c);
      return true;
    });
    return result;
  }
  bool has_cell(double ulo, double uhi, double vlo, double vhi) const {
    return std::any_of(cells.begin(), cells.end(), [&](const GridCell& c) {
      return c.ulo == ulo && c.uhi == uhi && c.vlo == vlo && c.vhi == vhi;
    });
  }
  double smallest_height() const {
    double h = 1;
    for (const GridCell& c : cells) h = std::min(h, c.vhi - c.vlo);
    return h;
  }
  ~Split() {
    if (result) {
      free_u_lines(u_lines);
      free_v_lines(v_lines);
    }
    if (patch) free_util_handle(patch);
    drain_node_pool();
    drain_list_pool();
    vdamesh_run_end(run);
  }
};

// z = k x^2 along the run's v over a width w (a parabolic cylinder of radius
// about 1 / 2k), straight along u over the length l; every coordinate times
// scale. along_u: curved along u instead.
Patch parabolic(double w, double l, double k, double scale, bool along_u = false) {
  const double z[4] = {0, 0, 1.0 / 3, 1};
  return Patch([=](int r, int c) {
    if (along_u) return Point{scale * l * c / 3, scale * w * r / 3, scale * k * w * w * z[r]};
    return Point{scale * w * c / 3, scale * l * r / 3, scale * k * w * w * z[c]};
  });
}

TEST(Subdivide, NetsAndHalvesFollowTheRunFrame) {
  // A patch with distinct corners: the net's corners and those of the halves
  // are the surface points at the corners of their rectangles.
  const Patch p([](int r, int c) { return Point{c + 0.1 * r * r, r + 0.2 * c * r, 0.3 * r * c}; });
  Split split(1);
  UtilHandle* patch = nullptr;
  ASSERT_EQ(get_patch_definition(p.surface, 0, 0, &patch), 1);
  auto expect_corners = [&](UtilHandle* h, double ulo, double uhi, double vlo, double vhi) {
    int rows = 0, cols = 0;
    ASSERT_EQ(copy_patch_net(split.run, h, &rows, &cols), 1);
    ASSERT_EQ(rows, 4);
    ASSERT_EQ(cols, 4);
    const double uv[4][2] = {{ulo, vlo}, {ulo, vhi}, {uhi, vlo}, {uhi, vhi}};
    const int at[4] = {0, 3, 12, 15};
    for (int k = 0; k < 4; ++k) {
      double q[4] = {};
      ASSERT_EQ(evaluate_patch_point(p.surface, uv[k][0], uv[k][1], q), 1);
      const trimk::TrimVec& n = split.run.points[at[k]];
      EXPECT_NEAR(n.x, q[0], 1e-12);
      EXPECT_NEAR(n.y, q[1], 1e-12);
      EXPECT_NEAR(n.z, q[2], 1e-12);
    }
  };
  expect_corners(patch, 0, 1, 0, 1);
  UtilHandle* halves[2] = {};
  ASSERT_EQ(split_definition_first(patch, halves), 1);
  expect_corners(halves[0], 0, 0.5, 0, 1);
  expect_corners(halves[1], 0.5, 1, 0, 1);
  for (UtilHandle* h : halves) free_util_handle(h);
  ASSERT_EQ(split_definition_second(patch, halves), 1);
  expect_corners(halves[0], 0, 1, 0, 0.5);
  expect_corners(halves[1], 0, 1, 0.5, 1);
  for (UtilHandle* h : halves) free_util_handle(h);
  free_util_handle(patch);
}

TEST(Subdivide, PlanarBilinearPatchIsOneCell) {
  // A planar quadrilateral that is no parallelogram.
  const Point p00{0, 0, 0}, p01{2, 0, 0}, p10{0, 1, 0}, p11{3, 2, 0};
  Patch quad([&](int r, int c) {
    const double s = r / 3.0, t = c / 3.0;
    Point p;
    for (int k = 0; k < 3; ++k)
      p[k] = (1 - s) * ((1 - t) * p00[k] + t * p01[k]) + s * ((1 - t) * p10[k] + t * p11[k]);
    return p;
  });
  Split run(1e-6);
  ASSERT_EQ(run.subdivide(quad), 1);
  ASSERT_EQ(run.cells.size(), 1u);
  EXPECT_TRUE(run.has_cell(0, 1, 0, 1));
  EXPECT_EQ(run.first->type, kNodeInside);
  EXPECT_EQ(run.first->stamp, kStampNew);
}

TEST(Subdivide, ClosedBoundaryRowsHalveUOnce) {
  // Rows 0 and 3 collapsed to poles: halved in u, then the halves are flat.
  Patch spindle([](int r, int c) {
    const double y = r == 0 || r == 3 ? 0 : c - 1.5;
    return Point{static_cast<double>(r), y, 0};
  });
  {
  Split poles(10);
  ASSERT_EQ(poles.subdivide(spindle), 1);
  EXPECT_EQ(poles.cells.size(), 2u);
  EXPECT_TRUE(poles.has_cell(0, 0.5, 0, 1));
  EXPECT_TRUE(poles.has_cell(0.5, 1, 0, 1));
  }
  // Every row closed: the halves have the property too but are not halved
  // again while the flag is set.
  Patch ring([](int r, int c) {
    const double y[4] = {0, 1, 1, 0}, z[4] = {0, 0, 1, 0};
    return Point{static_cast<double>(r), y[c], z[c]};
  });
  Split closed(10);
  ASSERT_EQ(closed.subdivide(ring), 1);
  EXPECT_EQ(closed.cells.size(), 2u);
  EXPECT_TRUE(closed.run.collapsed_done);
}

TEST(Subdivide, OutsideBelowTheTopIsOneLeafOfType12) {
  // Curved along u only; the kept region ends at u = 0.4.
  const Patch p = parabolic(1, 1, 1, 1, true);
  Loops loops;
  loops.rect(-0.5, 0.4, -0.5, 1.5);
  Split run(1e-3);
  ASSERT_EQ(run.subdivide(p, &loops), 1);
  // The first split halves u; the right half lies outside: one leaf,
  // although the surface there is curved, while the left half goes on.
  EXPECT_TRUE(run.has_cell(0.5, 1, 0, 1));
  EXPECT_EQ(std::count_if(run.cells.begin(), run.cells.end(), [](const GridCell& c) { return c.ulo >= 0.5; }), 1);
  EXPECT_GT(run.cells.size(), 4u);
  const GridNode* corner = run.first->u_prev;  // (1, 0)
  EXPECT_EQ(corner->u, 1);
  EXPECT_EQ(corner->type, kNodeOutside);
  EXPECT_EQ(corner->v_next->type, kNodeOutside);
  EXPECT_EQ(run.first->type, kNodeInside);
}

TEST(Subdivide, LoopInsideFlatPatchForcesAlternatingSplits) {
  const Patch flat([](int r, int c) { return Point{c / 3.0, r / 3.0, 0}; });
  Loops loops;
  loops.square(0.275, 0.325);
  Split run(1e-3);
  ASSERT_EQ(run.subdivide(flat, &loops), 1);
  // v at 0.5, u at 0.5, v at 0.25, u at 0.25, v at 0.375, u at 0.375, v at
  // 0.3125: one outside leaf per split and the two halves of the last.
  const double expected[][4] = {{0, 1, 0.5, 1},         {0.5, 1, 0, 0.5},           {0, 0.5, 0, 0.25},
                                {0, 0.25, 0.25, 0.5},   {0.25, 0.5, 0.375, 0.5},    {0.375, 0.5, 0.25, 0.375},
                                {0.25, 0.375, 0.25, 0.3125}, {0.25, 0.375, 0.3125, 0.375}};
  EXPECT_EQ(run.cells.size(), std::size(expected));
  for (const auto& c : expected) EXPECT_TRUE(run.has_cell(c[0], c[1], c[2], c[3])) << c[0] << " " << c[2];
}

TEST(Subdivide, TinyLoopEndsWithError13) {
  const Patch flat([](int r, int c) { return Point{c / 3.0, r / 3.0, 0}; });
  Loops loops;
  loops.square(0.3, 0.300001);
  Split run(1e-3);
  EXPECT_EQ(run.subdivide(flat, &loops), 0);
  EXPECT_EQ(run.run.error, kErrTinyTrim);
  EXPECT_STREQ(vdamesh_error_text(run.run.error), "%1d, too small trimm curve.\n");
}

TEST(Subdivide, ToleranceSplitsStopAtDepth20) {
  // Curved along v; only a thin strip is kept, so each split leaves one
  // outside leaf and the strip's cell goes on until the depth limit. The
  // patch is 1e5 wide so that its deepest cells stay above 0.005.
  const Patch p = parabolic(1e5, 1e5, 1e-5, 1);
  Loops loops;
  loops.rect(-1, 2, 0.3, 0.3000001);
  Split run(1e-12);
  ASSERT_EQ(run.subdivide(p, &loops), 1);
  EXPECT_EQ(run.cells.size(), 21u);
  EXPECT_EQ(run.smallest_height(), std::ldexp(1.0, -20));
}

TEST(Subdivide, TrimPointLimitSplitsByDepthParity) {
  const Patch flat([](int r, int c) { return Point{c / 3.0, r / 3.0, 0}; });
  Loops loops;
  loops.add({{0.1, -1}, {0.2, -1}, {0.2, 0.3}, {0.3, 0.35}, {0.4, 0.3}, {0.5, 0.35}, {0.6, 0.3}, {0.6, 2}, {0.1, 2}});
  EXPECT_EQ(count_trim_points(loops.array.data(), loops.boxes.data(), 0, 1, 0, 1), 5);
  EXPECT_EQ(count_trim_points(loops.array.data(), loops.boxes.data(), 0, 0.3, 0, 1), 2);
  {
    Split unlimited(1e-3);
    ASSERT_EQ(unlimited.subdivide(flat, &loops), 1);
    EXPECT_EQ(unlimited.cells.size(), 1u);
  }
  Split limited(1e-3);
  limited.run.subdivision_limit = 2;
  ASSERT_EQ(limited.subdivide(flat, &loops), 1);
  EXPECT_GT(limited.cells.size(), 2u);
  EXPECT_TRUE(limited.has_cell(0, 1, 0.5, 1));  // the first split halves v
  for (const GridCell& c : limited.cells)
    EXPECT_LE(count_trim_points(loops.array.data(), loops.boxes.data(), c.ulo, c.uhi, c.vlo, c.vhi), 2);
}

TEST(Subdivide, LengthTieHalvesU) {
  VdameshRun run;
  run.edge_length_tol = 0.5;
  trimk::TrimVec net[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) net[r * 4 + c] = {c / 3.0, r / 3.0, 0};
  EXPECT_EQ(length_split(run, net, 4, 4), kSplitU);
  for (trimk::TrimVec& p : net) p.x *= 2;  // rows longer
  EXPECT_EQ(length_split(run, net, 4, 4), kSplitV);
  run.edge_length_tol = 3;
  EXPECT_EQ(length_split(run, net, 4, 4), kSplitNone);
  // Through the subdivision: the tie halves u first, then each half v.
  const Patch square([](int r, int c) { return Point{c / 3.0, r / 3.0, 0}; });
  Split cells(-1, 0.9);
  ASSERT_EQ(cells.subdivide(square), 1);
  EXPECT_EQ(cells.cells.size(), 4u);
}

// One patch 10 wide, radius about 20, at the chord 0.01, in millimetres,
// metres and inches. Two points count as one when every coordinate differs
// by at most 0.005 model units: 5 mm in a model in metres. There the cells
// reach 5 mm after one split, their boundary rows count as collapsed, and the
// subdivision stops far above the chord (3 cells). In inches 0.005 is
// 0.127 mm, below the cells this chord needs, so the grid is the same as in
// millimetres. The plane test's 1.19e-7 (a squared length) likewise ignores
// cells smaller than about 0.35 mm in metres.
TEST(Subdivide, FixedConstantsAcrossModelUnits) {
  auto cells_at = [](double scale) {
    const Patch p = parabolic(10, 10, 0.025, scale);
    Split run(0.01 * scale);
    EXPECT_EQ(run.subdivide(p), 1);
    return run.cells.size();
  };
  const size_t mm = cells_at(1), m = cells_at(0.001), in = cells_at(1 / 25.4);
  std::printf("cells in millimetres %zu, metres %zu, inches %zu\n", mm, m, in);
  EXPECT_GE(mm, 8u);
  EXPECT_EQ(in, mm);
  EXPECT_EQ(m, 3u);
}

}  // namespace triangulate_vdamesh_vdamesh_subdivide_test
