// Pick segments through the mesh tree: every crossed triangle once, ordered
// along the segment, the same set as a test of every triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "mesh/ray_parity.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace mesh_ray_pick_test {

namespace {

class RayPickTest : public TopologyTest {
 protected:
  std::vector<SegmentCrossing> cross(const std::array<double, 3>& from, const std::array<double, 3>& to) {
    std::vector<SegmentCrossing> out;
    EXPECT_EQ(mesh_segment_crossings(ctx.tree, from.data(), to.data(), &out), 1);
    return out;
  }
  // LetterBlock.stl with its tree; false without the test data.
  bool load_letter_block() {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return false;
    EXPECT_GT(add_stl(std::filesystem::path(data) / "openscad" / "LetterBlock.stl"), 0);
    build_tree();
    return true;
  }
};

TEST_F(RayPickTest, TwoBoxesInLineAreCrossedInOrder) {
  add_box({0, 0, 0, 10, 10, 10});
  add_box({0, 0, 20, 10, 10, 30});
  build_tree();
  struct Case {
    std::array<double, 3> from, to;
    std::vector<double> t;
  } cases[] = {
      {{3, 4, -10}, {3, 4, 40}, {0.2, 0.4, 0.6, 0.8}},
      {{3, 4, 40}, {3, 4, -10}, {0.2, 0.4, 0.6, 0.8}},  // from the other side
      {{3, 4, -10}, {3, 4, 5}, {10.0 / 15.0}},           // ends inside the first box
      {{3, 4, -10}, {3, 4, -1}, {}},                     // ends before it
      {{15, 15, -10}, {15, 15, 40}, {}},                 // beside both
      {{5, 5, -10}, {5, 5, 5}, {10.0 / 15.0, 10.0 / 15.0}},  // the bottom's diagonal: both halves
  };
  for (const Case& c : cases) {
    const auto hits = cross(c.from, c.to);
    ASSERT_EQ(hits.size(), c.t.size()) << c.from[0] << " " << c.from[2];
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(hits[i].t, c.t[i], 1e-12);
    std::set<const TopoTriangle*> once;
    for (const auto& h : hits) EXPECT_TRUE(once.insert(h.tri).second);
  }
}

TEST_F(RayPickTest, TreeWalkFindsWhatEveryTriangleTestFinds) {
  if (!load_letter_block()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::vector<TopoTriangle*> all = tris();
  const float* b = ctx.tree->box;
  for (int i = 0; i < 60; ++i) {
    // Segments across the box from below to above, on a skew grid.
    const double u = (i % 10 + 0.37) / 10.0, v = (i / 10 + 0.61) / 6.0;
    const std::array<double, 3> from{b[0] + u * (b[3] - b[0]), b[1] + v * (b[4] - b[1]), b[2] - 1.0};
    const std::array<double, 3> to{b[0] + v * (b[3] - b[0]), b[1] + u * (b[4] - b[1]), b[5] + 1.0};
    std::set<const TopoTriangle*> walked;
    for (const auto& h : cross(from, to)) walked.insert(h.tri);
    std::set<const TopoTriangle*> brute;
    for (const TopoTriangle* t : all) {
      const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
      const double a[3] = {t->v[0]->x, t->v[0]->y, t->v[0]->z};
      const double e1[3] = {t->v[1]->x - a[0], t->v[1]->y - a[1], t->v[1]->z - a[2]};
      const double e2[3] = {t->v[2]->x - a[0], t->v[2]->y - a[1], t->v[2]->z - a[2]};
      const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
      if (det == 0.0) continue;
      const double s[3] = {from[0] - a[0], from[1] - a[1], from[2] - a[2]};
      const double uu = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double vv = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
      const double tt = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
      if (uu >= 0 && uu <= 1 && vv >= 0 && uu + vv <= 1 && tt >= 0 && tt <= 1) brute.insert(t);
    }
    EXPECT_EQ(walked, brute) << i;
    EXPECT_EQ(walked.size() % 2, 0u) << i;  // a closed model: in and out
  }
}

// Pick windows: the map takes x and y as they are and z from [-10, 40] to
// [0, 1] (the second box's far side beyond 1 for the squeezed map).
constexpr double kPlain[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0 / 50, 10.0 / 50};
constexpr double kSqueezed[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0 / 35, 10.0 / 35};

TEST_F(RayPickTest, PickWindowsFindTheTrianglesTheyClipWithTheDepthsOfTheClippedParts) {
  add_box({0, 0, 0, 10, 10, 10});
  add_box({0, 0, 20, 10, 10, 30});
  build_tree();
  constexpr double kNone = -1;
  struct Case {
    const double* map;
    std::array<double, 4> window;  // x0, y0, x1, y1
    // The depth range of each box's hits (kNone: no hit).
    std::array<double, 2> near_box, far_box;
    bool edge_on;  // some hit is a side seen edge on (zmin < zmax)
  } cases[] = {
      // Inside the faces: the bottoms and tops only.
      {kPlain, {3, 4, 5, 6}, {0.2, 0.4}, {0.6, 0.8}, false},
      // Over the side x = 10 as well.
      {kPlain, {9, 3, 11, 5}, {0.2, 0.4}, {0.6, 0.8}, true},
      // The second box's top beyond depth 1: its side clipped at 1.
      {kSqueezed, {9, 3, 11, 5}, {10.0 / 35, 20.0 / 35}, {30.0 / 35, 1.0}, true},
      // Beside both boxes.
      {kPlain, {11, 3, 12, 5}, {kNone, kNone}, {kNone, kNone}, false},
      // A corner of the window on the boxes' vertical edge.
      {kPlain, {10, 10, 12, 12}, {0.2, 0.4}, {0.6, 0.8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window[0]);
    std::vector<WindowCrossing> hits;
    ASSERT_EQ(mesh_window_crossings(ctx.tree, c.map, c.window.data(), &hits), 1);
    std::array<double, 2> range[2] = {{kNone, kNone}, {kNone, kNone}};
    std::set<const TopoTriangle*> once;
    bool edge_on = false;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const WindowCrossing& h = hits[i];
      EXPECT_TRUE(once.insert(h.tri).second);
      if (i > 0) {
        EXPECT_LE(hits[i - 1].zmin, h.zmin);
      }
      edge_on |= h.zmax - h.zmin > 1e-12;
      auto& r = range[h.tri->v[0]->z > 15 ? 1 : 0];
      r[0] = r[0] == kNone ? h.zmin : std::min(r[0], h.zmin);
      r[1] = std::max(r[1], h.zmax);
    }
    for (int b = 0; b < 2; ++b) {
      for (int k = 0; k < 2; ++k) EXPECT_NEAR(range[b][k], (b ? c.far_box : c.near_box)[k], 1e-12) << b << k;
    }
    EXPECT_EQ(edge_on, c.edge_on);
  }
}

// Whether the triangle's shadow on the xy plane meets the rectangle: no
// separating axis among x, y and the triangle's edge normals.
bool shadow_meets(const TopoTriangle* t, const std::array<double, 4>& r) {
  const double p[3][2] = {{t->v[0]->x, t->v[0]->y}, {t->v[1]->x, t->v[1]->y}, {t->v[2]->x, t->v[2]->y}};
  for (int a = 0; a < 2; ++a) {
    const double lo = std::min({p[0][a], p[1][a], p[2][a]}), hi = std::max({p[0][a], p[1][a], p[2][a]});
    if (hi < r[a] || lo > r[a + 2]) return false;
  }
  for (int e = 0; e < 3; ++e) {
    const double n[2] = {p[(e + 1) % 3][1] - p[e][1], p[e][0] - p[(e + 1) % 3][0]};
    auto along = [&](double x, double y) { return n[0] * x + n[1] * y; };
    const double t0 = along(p[0][0], p[0][1]), t1 = along(p[1][0], p[1][1]), t2 = along(p[2][0], p[2][1]);
    const double tlo = std::min({t0, t1, t2}), thi = std::max({t0, t1, t2});
    const double c[4] = {along(r[0], r[1]), along(r[2], r[1]), along(r[0], r[3]), along(r[2], r[3])};
    if (std::max({c[0], c[1], c[2], c[3]}) < tlo || std::min({c[0], c[1], c[2], c[3]}) > thi) return false;
  }
  return true;
}

TEST_F(RayPickTest, PickWindowWalkFindsWhatEveryTriangleTestFinds) {
  if (!load_letter_block()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::vector<TopoTriangle*> all = tris();
  const float* b = ctx.tree->box;
  // Depth 0 to 1 over the model's z range and more: every triangle within.
  const double zscale = 1.0 / (b[5] - b[2] + 2.0);
  const double map[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, zscale, (1.0 - b[2]) * zscale};
  int hit = 0;
  for (int i = 0; i < 60; ++i) {
    // 8 x 8 windows on a skew grid over the box.
    const double u = (i % 10 + 0.37) / 10.0, v = (i / 10 + 0.61) / 6.0;
    const double x = b[0] + u * (b[3] - b[0]), y = b[1] + v * (b[4] - b[1]);
    const std::array<double, 4> window{x - 4, y - 4, x + 4, y + 4};
    std::vector<WindowCrossing> hits;
    ASSERT_EQ(mesh_window_crossings(ctx.tree, map, window.data(), &hits), 1);
    std::set<const TopoTriangle*> walked;
    for (const auto& h : hits) {
      walked.insert(h.tri);
      EXPECT_LE(h.zmin, h.zmax);
      EXPECT_GE(h.zmin, 0.0);
      EXPECT_LE(h.zmax, 1.0);
    }
    std::set<const TopoTriangle*> brute;
    for (const TopoTriangle* t : all)
      if (shadow_meets(t, window)) brute.insert(t);
    EXPECT_EQ(walked, brute) << i;
    hit += walked.empty() ? 0 : 1;
  }
  EXPECT_GT(hit, 20);
}

}  // namespace

}  // namespace mesh_ray_pick_test
