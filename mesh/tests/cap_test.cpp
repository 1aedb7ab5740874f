#include "mesh/cap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_cap_test {

namespace {

class CapTest : public PolygonListTest {
 protected:
  IntersectionPolygon* ring(const std::vector<Pt>& pts, bool close = true) {
    return polygon(pts, close);
  }

  static std::vector<Pt> square(float x0, float y0, float s, bool ccw = true) {
    std::vector<Pt> v = {{x0, y0, 0}, {x0 + s, y0, 0}, {x0 + s, y0 + s, 0}, {x0, y0 + s, 0}};
    if (!ccw) std::swap(v[1], v[3]);
    return v;
  }

  // Triangles made, their summed (u, v) area; every one clockwise.
  void expect_triangles(int count, double area, int axis = 2) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    int n = 0;
    double sum = 0.0;
    for (const TriCell* c = out; c; c = c->next) {
      const TopoTriangle* t = c->tri->topo;
      const float* a = vertex_point(t->v[0]);
      const float* b = vertex_point(t->v[1]);
      const float* d = vertex_point(t->v[2]);
      const double turn = (double(b[u]) - a[u]) * (double(d[v]) - a[v]) -
                          (double(d[u]) - a[u]) * (double(b[v]) - a[v]);
      EXPECT_LT(turn, 0.0) << "triangle " << n << " not clockwise";
      sum += -turn / 2;
      ++n;
    }
    EXPECT_EQ(n, count);
    EXPECT_NEAR(sum, area, 1e-4);
  }

  int run(std::vector<IntersectionPolygon*> set, double max_edge, int* refusal, int axis = 2) {
    int n = -1;
    const int r =
        cap_triangulate(set.data(), int32_t(set.size()), axis, max_edge, &n, &out, &ctx, refusal);
    return r;
  }
};

TEST_F(CapTest, RegionsOfOddNesting) {
  struct Case {
    std::vector<std::vector<Pt>> rings;
    int triangles;
    double area;
  } cases[] = {
      {{{{0, 0, 0}, {3, 0, 0}, {4, 2, 0}, {0, 3, 0}}}, 2, 9.0},          // convex quadrilateral
      {{square(0, 0, 4), square(1, 1, 2, false)}, 8, 12.0},                // square with a hole
      {{square(1, 1, 2), square(0, 0, 4)}, 8, 12.0},                       // same turn, hole first
      {{square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}, 10, 68.0},   // island in the hole
      {{square(0, 0, 2), square(5, 0, 2, false)}, 4, 8.0},                 // two outlines
  };
  for (const Case& c : cases) {
    std::vector<IntersectionPolygon*> set;
    for (const auto& r : c.rings) set.push_back(ring(r));
    int refusal = -1;
    EXPECT_EQ(run(set, 0.0, &refusal), 1);
    EXPECT_EQ(refusal, 0);
    expect_triangles(c.triangles, c.area);
    trilist_free(&out, &ctx);
    plg_list_free(&polys);
  }
}

TEST_F(CapTest, CloseUValuesAreSnapped) {
  IntersectionPolygon* p = ring({{0, 0, 0}, {2, 0, 0}, {2.000005f, 1, 0}, {0, 1, 0}});
  int refusal = 0;
  ASSERT_EQ(run({p}, 0.0, &refusal), 1);
  EXPECT_EQ(p->points[2].pos[0], 2.0f);
  expect_triangles(2, 2.0);
}

TEST_F(CapTest, TwoPointsMakeNothing) {
  IntersectionPolygon* p = ring({{0, 0, 0}, {1, 0, 0}}, false);
  int refusal = -1;
  EXPECT_EQ(run({p}, 0.0, &refusal), 1);
  EXPECT_EQ(refusal, 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(CapTest, EdgeLimitHoldsForOneCallOnly) {
  IntersectionPolygon* p = ring(square(0, 0, 4));
  int refusal = 0;
  EXPECT_EQ(run({p}, 1.0, &refusal), 0);
  EXPECT_EQ(refusal, CAP_REFUSED_EDGE_TOO_LONG);
  trilist_free(&out, &ctx);
  EXPECT_EQ(run({p}, 0.0, &refusal), 1);
  EXPECT_EQ(refusal, 0);
  expect_triangles(2, 16.0);
}

TEST_F(CapTest, ListDropsClosingPoints) {
  ring(square(0, 0, 4));
  ring(square(1, 1, 2));
  int refused = 0, err = 0;
  ASSERT_EQ(triangulate_plg_list(2, polys, &out, &refused, &err, &ctx), 1);
  EXPECT_EQ(polys->polygon->count, 4);
  expect_triangles(8, 12.0);
  // Another axis: the same square standing in the x = 0 plane.
  trilist_free(&out, &ctx);
  plg_list_free(&polys);
  IntersectionPolygon* q = ring({{0, 0, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}});
  int refusal = 0;
  ASSERT_EQ(run({q}, 0.0, &refusal, 0), 1);
  expect_triangles(2, 4.0, 0);
}

}  // namespace

}  // namespace mesh_cap_test
