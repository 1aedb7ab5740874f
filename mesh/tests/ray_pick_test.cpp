// Pick segments through the mesh tree: every crossed triangle once, ordered
// along the segment, the same set as a test of every triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "mesh/ray_parity.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace {

class RayPickTest : public TopologyTest {
 protected:
  std::vector<SegmentCrossing> cross(const std::array<double, 3>& from, const std::array<double, 3>& to) {
    std::vector<SegmentCrossing> out;
    EXPECT_EQ(mesh_segment_crossings(ctx.tree, from.data(), to.data(), &out), 1);
    return out;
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
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_GT(add_stl(std::filesystem::path(data) / "openscad" / "LetterBlock.stl"), 0);
  build_tree();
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

}  // namespace
