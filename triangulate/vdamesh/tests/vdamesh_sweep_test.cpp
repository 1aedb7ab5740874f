#include "triangulate/vdamesh/vdamesh_sweep.h"

#include <gtest/gtest.h>

#include <CGAL/Constrained_triangulation_2.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Simple_cartesian.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/cell_polygons.h"
#include "triangulate/vdamesh/tests/grid_cells.h"
#include "triangulate/vdamesh/tests/grid_test_util.h"
#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/tests/loops_in_code.h"
#include "triangulate/vdamesh/vdamesh_seam.h"
#include "util/tests/surface_shapes.h"
#include "util/utilmem.h"

namespace triangulate_vdamesh_vdamesh_sweep_test {

using namespace vdm;
using vdm_grid_test::make_node;

using Kernel = CGAL::Simple_cartesian<double>;
using CgalPoint = Kernel::Point_2;
using CgalPolygon = CGAL::Polygon_2<Kernel>;
using Cdt = CGAL::Constrained_triangulation_2<Kernel>;

struct UV {
  double u, v;
};
using Triangle = std::array<UV, 3>;

double signed_area(const UV& a, const UV& b, const UV& c) {
  return 0.5 * ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
}

double polygon_area(const std::vector<UV>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const UV& s = p[i];
    const UV& t = p[(i + 1) % p.size()];
    a += s.u * t.v - t.u * s.v;
  }
  return 0.5 * a;
}

// Interiors of two triangles overlap: no separating axis among their edges.
bool overlap(const Triangle& a, const Triangle& b) {
  for (const Triangle* t : {&a, &b}) {
    for (int e = 0; e < 3; ++e) {
      const UV& p = (*t)[e];
      const UV& q = (*t)[(e + 1) % 3];
      const double nu = q.v - p.v, nv = p.u - q.u;
      auto span = [&](const Triangle& x, double* lo, double* hi) {
        *lo = 1e300;
        *hi = -1e300;
        for (const UV& c : x) {
          const double d = nu * c.u + nv * c.v;
          *lo = std::min(*lo, d);
          *hi = std::max(*hi, d);
        }
      };
      double alo, ahi, blo, bhi;
      span(a, &alo, &ahi);
      span(b, &blo, &bhi);
      const double tol = 1e-12 * (std::fabs(nu) + std::fabs(nv) + 1);
      if (ahi <= blo + tol || bhi <= alo + tol) return false;
    }
  }
  return true;
}

// The run's plane: the surface's first parameter (the run's v) is x, the
// second (u) is y.
class Sweep : public vdm_grid_test::GridRun {
 protected:
  void SetUp() override {
    GridRun::SetUp();
    run.parameter_tol = 1e-12;
    surface_shapes::plane(shape, 8, 8, 1.0, 1.0);
  }
  void TearDown() override {
    for (trimk::TrimLoop* l : loops.array)
      if (l)
        for (int32_t i = 0; i + 1 < l->list.count; ++i) {
          seam_mark_release(l->list.entries[i].point->seam, nullptr);
          l->list.entries[i].point->seam = 0;
        }
    mm_free(out.items);
    GridRun::TearDown();
  }

  // Sweeps the polygon (numbered in the order given); its triangles in (u, v).
  std::vector<Triangle> sweep(const std::vector<UV>& polygon, const std::vector<GridNode*>& given = {}) {
    PolygonSet set;
    set.polygons.resize(1);
    set.count = 1;
    for (size_t i = 0; i < polygon.size(); ++i)
      set.polygons[0].push_back({static_cast<int32_t>(i + 1),
                                 i < given.size() ? given[i] : make_node(polygon[i].u, polygon[i].v), 0});
    const size_t before = out.count;
    EXPECT_EQ(triangulate_cell_polygons(shape.surface, 8, 8, loops.array.data(), loops.boxes.data(), set, nullptr,
                                        nullptr, nullptr, nullptr, out, nullptr),
              1);
    std::vector<Triangle> t;
    for (size_t i = before; i < out.count; ++i) {
      const double* p = out.items[i].p;
      t.push_back({UV{p[1], p[0]}, UV{p[4], p[3]}, UV{p[7], p[6]}});
      EXPECT_EQ(p[2], 0.0);
    }
    return t;
  }

  // Clockwise, no degenerate triangle, inside the polygon, no two
  // overlapping, areas summing to the polygon's and to CGAL's constrained
  // triangulation of it.
  void expect_covers(const std::vector<UV>& polygon, const std::vector<Triangle>& tris) {
    CgalPolygon cp;
    for (const UV& p : polygon) cp.push_back(CgalPoint(p.u, p.v));
    ASSERT_TRUE(cp.is_simple());
    Cdt cdt;
    for (size_t i = 0; i < polygon.size(); ++i) {
      const UV& a = polygon[i];
      const UV& b = polygon[(i + 1) % polygon.size()];
      cdt.insert_constraint(CgalPoint(a.u, a.v), CgalPoint(b.u, b.v));
    }
    double oracle = 0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      const CgalPoint c = CGAL::centroid(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
      if (cp.bounded_side(c) == CGAL::ON_BOUNDED_SIDE) oracle += std::fabs(cdt.triangle(f).area());
    }
    const double want = std::fabs(polygon_area(polygon));
    ASSERT_NEAR(oracle, want, 1e-12);
    double sum = 0;
    for (size_t i = 0; i < tris.size(); ++i) {
      const Triangle& t = tris[i];
      const double a = signed_area(t[0], t[1], t[2]);
      EXPECT_LT(a, -1e-12) << "clockwise and not degenerate: triangle " << i;
      sum += std::fabs(a);
      const CgalPoint c((t[0].u + t[1].u + t[2].u) / 3, (t[0].v + t[1].v + t[2].v) / 3);
      EXPECT_EQ(cp.bounded_side(c), CGAL::ON_BOUNDED_SIDE) << "triangle " << i;
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(overlap(tris[i], tris[j])) << i << " and " << j;
    }
    EXPECT_NEAR(sum, oracle, 1e-12);
    EXPECT_EQ(run.error, 0);
  }

  surface_shapes::Shape shape;
  TriangleArray out;
  vdm_test::Loops loops;
};

TEST_F(Sweep, TriangleGivesOneClockwiseTriangle) {
  for (const std::vector<UV>& p : {std::vector<UV>{{1, 1}, {2, 1}, {1.5, 2}}, std::vector<UV>{{1, 1}, {1.5, 2}, {2, 1}}}) {
    const auto t = sweep(p);
    ASSERT_EQ(t.size(), 1u);
    expect_covers(p, t);
  }
}

TEST_F(Sweep, ConvexPolygonGivesNMinusTwo) {
  for (int n : {4, 5, 7, 12}) {
    std::vector<UV> p;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n + 0.1;
      p.push_back({4 + 3 * std::cos(a), 4 + 3 * std::sin(a)});
    }
    const auto t = sweep(p);
    EXPECT_EQ(t.size(), static_cast<size_t>(n - 2)) << n;
    expect_covers(p, t);
  }
}

// A comb with notches from the right (split vertices) and from the left
// (merge vertices); shape 0 cuts them with vertical edges, 1 as a vee, 2
// slanted.
std::vector<UV> comb(int teeth, int shape) {
  const double w = 4, h = 2.0 * teeth + 1;
  std::vector<UV> p{{0.5, 0.5}, {0.5 + w, 0.5}};
  for (int j = 0; j < teeth; ++j) {
    const double y0 = 0.5 + 2 * j + 0.5, y1 = y0 + 1;
    p.push_back({0.5 + w, y0});
    if (shape == 0) {
      p.push_back({2.5, y0});
      p.push_back({2.5, y1});
    } else if (shape == 1) {
      p.push_back({2.5, (y0 + y1) / 2});
    } else {
      p.push_back({2.5, y0 + 0.2});
      p.push_back({2.8, y1 - 0.2});
    }
    p.push_back({0.5 + w, y1});
  }
  p.push_back({0.5 + w, 0.5 + h});
  p.push_back({0.5, 0.5 + h});
  for (int j = teeth - 1; j >= 0; --j) {
    const double z1 = 0.5 + 2 * j + 2.4, z0 = 0.5 + 2 * j + 1.6;
    p.push_back({0.5, z1});
    if (shape == 0) {
      p.push_back({3, z1});
      p.push_back({3, z0});
    } else if (shape == 1) {
      p.push_back({3, (z0 + z1) / 2});
    } else {
      p.push_back({2.7, z1 - 0.1});
      p.push_back({3.1, z0 + 0.2});
    }
    p.push_back({0.5, z0});
  }
  return p;
}

TEST_F(Sweep, CombsWithSplitAndMergeVerticesAndVerticalEdges) {
  for (int shape : {0, 1, 2}) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "shape " << shape << (reversed ? " clockwise" : ""));
      std::vector<UV> p = comb(3, shape);
      if (reversed) std::reverse(p.begin(), p.end());
      expect_covers(p, sweep(p));
    }
  }
}

TEST_F(Sweep, RectilinearPolygonsWithVerticalRuns) {
  const std::vector<std::vector<UV>> cases = {
      {{1, 1}, {3, 1}, {3, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 3}, {1, 3}},                          // staircase
      {{1, 1}, {3, 1}, {3, 2}, {3, 3}, {1, 3}, {1, 2.5}, {1, 2}},                                // runs of three
      {{3, 1}, {4, 1}, {4, 3}, {6, 3}, {6, 4}, {4, 4}, {4, 6}, {3, 6}, {3, 4}, {1, 4}, {1, 3}, {3, 3}},  // plus
      {{1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 1}, {4, 1}, {4, 4}, {1, 4}},                          // notch from below
      {{1, 1}, {4, 1}, {4, 4}, {3, 4}, {3, 2}, {2, 2}, {2, 4}, {1, 4}},                          // notch from above
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "case " << c << (reversed ? " clockwise" : ""));
      std::vector<UV> p = cases[c];
      if (reversed) std::reverse(p.begin(), p.end());
      for (size_t r = 0; r < p.size(); ++r) {
        std::rotate(p.begin(), p.begin() + 1, p.end());  // every start number
        expect_covers(p, sweep(p));
      }
    }
  }
}

TEST_F(Sweep, StarPolygonsMatchTheOracle) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> radius(0.5, 3.5);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int n = 5 + round;
    std::vector<UV> p;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      const double r = radius(rng);
      p.push_back({4 + r * std::cos(a), 4 + r * std::sin(a)});
    }
    expect_covers(p, sweep(p));
  }
}

TEST_F(Sweep, CollinearTriplesGiveNoZeroAreaTriangle) {
  const std::vector<UV> p{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {2.5, 2}, {1, 2}};
  const auto t = sweep(p);
  expect_covers(p, t);
  const std::vector<UV> q{{1, 1}, {2, 2}, {3, 3}, {1, 3}};
  expect_covers(q, sweep(q));
}

TEST_F(Sweep, TriangleAlongALoopSegmentBecomesASeamMark) {
  trimk::TrimLoop* loop = loops.rect(1, 3, 1, 3);
  auto on_loop = [&](int32_t point) {
    const trimk::TrimUV uv = loop->list.entries[point - 1].point->uv;
    GridNode* n = make_node(uv.u, uv.v, kNodeTrimOnLine);
    n->loop = 1;
    n->point = point;
    return n;
  };
  // Loop points 1 and 2 with a grid node: kept on point 1 as an apex mark;
  // the second triangle has one loop point and is emitted.
  GridNode* g = make_node(2.5, 2);
  GridNode* h = make_node(1.5, 2);
  const auto t = sweep({{1, 1}, {3, 1}, {2.5, 2}, {1.5, 2}}, {on_loop(1), on_loop(2), g, h});
  EXPECT_EQ(t.size(), 1u);
  const auto* mark = std::get_if<SeamMark*>(&loop->list.entries[0].point->seam);
  ASSERT_TRUE(mark && *mark);
  EXPECT_EQ((*mark)->kind, kSeamApex);
  EXPECT_EQ(run.error, 0);
}

TEST_F(Sweep, FewerThanThreeVerticesGiveNothing) {
  EXPECT_TRUE(sweep({{1, 1}, {2, 2}}).empty());
  EXPECT_TRUE(sweep({{1, 1}}).empty());
  EXPECT_EQ(run.error, 0);
}

TEST_F(Sweep, PoolIsReusedAndFreedAtTheRunsEnd) {
  const std::vector<UV> p = comb(2, 0);
  sweep(p);
  const size_t pooled = run.pooled_sweep_items;
  EXPECT_GT(pooled, 0u);
  sweep(p);
  EXPECT_EQ(run.pooled_sweep_items, pooled) << "a second sweep takes nothing new";
  vdamesh_run_end(run);
  EXPECT_EQ(run.sweep_pool, nullptr);
  EXPECT_EQ(run.pooled_sweep_items, 0u);
  ASSERT_EQ(vdamesh_run_begin(run), 1);
}

// Gathering and sweep over every cell of a grid with a loop inserted: the
// triangles cover the kept region once.
class Cells : public Sweep {
 protected:
  void SetUp() override {
    Sweep::SetUp();
    // The engine's own tolerance, a tenth of the offset step: a companion
    // put beside a grid node the loop touches lies off it by more than that.
    run.parameter_tol = vdm_grid_test::kSpacing / 10;
    // Loops without 3D points: every triangle is emitted, none kept as a mark.
    run.kernel = trimk::trim_context_new();
    run.kernel->options.flags |= trimk::kTrimNoXYZ;
  }
  void TearDown() override {
    trimk::trim_context_free(run.kernel);
    run.kernel = nullptr;
    Sweep::TearDown();
  }
  // Area of the triangles made over the cells of an n x n grid of [1, 7]^2.
  double triangulate_grid(int n) {
    std::vector<double> breaks;
    for (int i = 0; i <= n; ++i) breaks.push_back(1 + 6.0 * i / n);
    std::vector<vdm_grid_test::Band> bands;
    for (int i = 0; i < n; ++i) bands.push_back({breaks[i], breaks[i + 1], breaks});
    const vdm_grid_test::Grid grid = vdm_grid_test::make_grid(bands);
    EXPECT_EQ(insert_trim_loops(grid.u_lines, grid.v_lines, loops.array.data(), loops.boxes.data()), 1);
    EXPECT_EQ(run.error, 0);
    PolygonSet set;
    size_t cells = 0;
    vdm_test::for_each_cell(grid.u_lines, [&](const vdm_test::GridCell& c) {
      GridNode* bl = const_cast<GridNode*>(c.corner);
      GridNode* br = bl->u_next;
      while (br->u < c.uhi) br = br->u_next;
      GridNode* tl = bl->v_next;
      while (tl->v < c.vhi) tl = tl->v_next;
      GridNode* tr = br->v_next;
      while (tr->v < c.vhi) tr = tr->v_next;
      gather_cell_polygons(bl, tl, tr, br, set);
      EXPECT_EQ(triangulate_cell_polygons(shape.surface, 8, 8, loops.array.data(), loops.boxes.data(), set, bl,
                                          tl, tr, br, out, nullptr),
                1);
      ++cells;
      return true;
    });
    EXPECT_EQ(cells, static_cast<size_t>(n * n));
    EXPECT_EQ(run.error, 0);
    double area = 0;
    for (size_t i = 0; i < out.count; ++i) {
      const double* p = out.items[i].p;
      const double a = signed_area({p[1], p[0]}, {p[4], p[3]}, {p[7], p[6]});
      EXPECT_LT(a, -1e-14) << "triangle " << i;
      area += std::fabs(a);
    }
    return area;
  }
};

TEST_F(Cells, SquareHoleAcrossCells) {
  loops.rect(1, 7, 1, 7);
  loops.add({{2.2, 2.3}, {2.2, 5.1}, {5.4, 5.1}, {5.4, 2.3}});  // a hole, clockwise
  EXPECT_NEAR(triangulate_grid(4), 36 - 3.2 * 2.8, 1e-12);
}

TEST_F(Cells, HoleAlongGridLines) {
  loops.rect(1, 7, 1, 7);
  loops.add({{2.5, 2.5}, {2.5, 5.5}, {5.5, 5.5}, {5.5, 2.5}});
  EXPECT_NEAR(triangulate_grid(4), 36 - 9, 1e-12);
}

// Each corner of the diamond touches a grid line at a grid node and turns
// back: its companion moves two offset steps into the hole. The slivers
// between a corner and its companion have no area in single precision and
// are left out, so the area is within a few offset steps of the diamond's.
TEST_F(Cells, DiamondHoleThroughGridNodes) {
  loops.rect(1, 7, 1, 7);
  loops.add({{4, 2.5}, {2.5, 4}, {4, 5.5}, {5.5, 4}});
  EXPECT_NEAR(triangulate_grid(4), 36 - 2 * 1.5 * 1.5, 100 * vdm_grid_test::kSpacing);
}

TEST_F(Cells, OctagonHoleAcrossCells) {
  loops.rect(1, 7, 1, 7);
  std::vector<trimk::TrimUV> hole;
  for (int k = 0; k < 8; ++k) {
    const double a = -2 * M_PI * (k + 0.3) / 8;
    hole.push_back({4 + 2 * std::cos(a), 4 + 2 * std::sin(a)});
  }
  loops.add(hole);
  std::vector<UV> ring;
  for (const trimk::TrimUV& p : hole) ring.push_back({p.u, p.v});
  EXPECT_NEAR(triangulate_grid(5), 36 - std::fabs(polygon_area(ring)), 1e-12);
}

TEST_F(Cells, ManyRoundHolesOnFinerGrids) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    loops = vdm_test::Loops{};
    out.count = 0;
    loops.rect(1, 7, 1, 7);
    double holes = 0;
    // Holes in a 3 x 3 pattern of 2 x 2 squares, each inside its square.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double r = 0.3 + 0.6 * unit(rng);
        const double cu = 2 + 2 * i + (0.95 - r) * (2 * unit(rng) - 1);
        const double cv = 2 + 2 * j + (0.95 - r) * (2 * unit(rng) - 1);
        const int n = 12 + static_cast<int>(20 * unit(rng));
        std::vector<trimk::TrimUV> hole;
        std::vector<UV> ring;
        for (int k = 0; k < n; ++k) {
          const double a = -2 * M_PI * k / n;
          hole.push_back({cu + r * std::cos(a), cv + r * std::sin(a)});
          ring.push_back({hole.back().u, hole.back().v});
        }
        loops.add(hole);
        holes += std::fabs(polygon_area(ring));
      }
    EXPECT_NEAR(triangulate_grid(5 + round), 36 - holes, 1e-11);
  }
}

}  // namespace triangulate_vdamesh_vdamesh_sweep_test
