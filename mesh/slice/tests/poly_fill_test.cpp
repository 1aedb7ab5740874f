#include "mesh/slice/poly_fill.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_slice_poly_fill_test {

namespace {

class PolyFillTest : public MeshTest {
 protected:
  std::vector<IntersectionPolygon*> polys;
  TriCell* out = nullptr;

  void TearDown() override {
    trilist_free(&out, &ctx);
    for (IntersectionPolygon* p : polys) plg_destroy(p);
    MeshTest::TearDown();
  }

  IntersectionPolygon* polygon(const std::vector<Pt>& pts) {
    IntersectionPolygon* p = nullptr;
    EXPECT_EQ(plg_new(&p, 0), 1);
    for (const Pt& q : pts) EXPECT_NE(plg_add_point(p, q.data(), nullptr, 0), nullptr);
    polys.push_back(p);
    return p;
  }
};

using Key = std::array<float, 3>;
using DirEdge = std::pair<Key, Key>;
Key key_of(const MeshVertex* v) { return {v->x, v->y, v->z}; }

// Directed edges of the listed triangles with their use counts.
std::map<DirEdge, int> directed_edges(const TriCell* list) {
  std::map<DirEdge, int> e;
  for (const TriCell* c = list; c; c = c->next)
    for (int k = 0; k < 3; ++k)
      ++e[{key_of(c->tri->topo->v[k]), key_of(c->tri->topo->v[(k + 1) % 3])}];
  return e;
}

// The fill covers the polygon the polygon's way round: each outline segment
// is used once in its own direction, every inner edge once each way.
void expect_fills_outline(const std::vector<Pt>& ring, const TriCell* list) {
  auto e = directed_edges(list);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Pt& a = ring[i];
    const Pt& b = ring[(i + 1) % ring.size()];
    const DirEdge d{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
    EXPECT_EQ(e[d], 1) << "segment " << i;
    EXPECT_EQ(e.count({d.second, d.first}), 0u) << "segment " << i << " reversed";
    e.erase(d);
  }
  for (const auto& [d, n] : e) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(e.count({d.second, d.first}), 1u) << "an inner edge used one way only";
  }
}

TEST_F(PolyFillTest, OpenPolygonGivesResultNineAndNoTriangles) {
  IntersectionPolygon* open = polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  PolyFillOptions opt;
  int count = 0, err = 0, special = -1;
  EXPECT_EQ(plg_fill_closed(open, &out, &opt, &count, &special, &err, &ctx), 1);
  EXPECT_EQ(opt.result, PFILL_NOT_CLOSED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(err, 0);
  // Three points or fewer: nothing to fill.
  IntersectionPolygon* small = polygon({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(plg_fill_closed(small, &out, &opt, &count, &special, &err, &ctx), 1);
  EXPECT_EQ(opt.result, PFILL_TOO_FEW_POINTS);
  EXPECT_EQ(out, nullptr);
}

TEST_F(PolyFillTest, BothPathsRunThePolygonsWayRound) {
  const std::vector<Pt> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 3, 0}, {0, 2, 0}};
  // A saddle: its outline is far from any plane.
  const std::vector<Pt> saddle = {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1},
                                  {2, 2, 0}, {1, 2, 1}, {0, 2, 0}, {0, 1, 1}};
  struct Case {
    const char* name;
    std::vector<Pt> ring;
    bool backwards;
    int special;
  } cases[] = {{"flat", square, false, 1},
               {"flat backwards", square, true, 1},
               {"saddle", saddle, false, 0},
               {"saddle backwards", saddle, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Pt> ring = c.ring;
    if (c.backwards) std::reverse(ring.begin(), ring.end());
    std::vector<Pt> closed = ring;
    closed.push_back(ring[0]);
    PolyFillOptions opt;
    int count = 0, err = 0, special = -1;
    ASSERT_EQ(plg_fill_closed(polygon(closed), &out, &opt, &count, &special, &err, &ctx), 1);
    EXPECT_EQ(opt.result, PFILL_DONE);
    EXPECT_EQ(special, c.special);
    EXPECT_EQ(count, static_cast<int>(ring.size()) - 2);
    EXPECT_EQ(trilist_length(out), count);
    expect_fills_outline(ring, out);
    trilist_free(&out, &ctx);
  }
}

TEST_F(PolyFillTest, EdgeLimitStopsTheEarPath) {
  const std::vector<Pt> ring = {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}, {2, 2, 0},
                                {1, 2, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 0}};
  PolyFillOptions opt;
  opt.max_edge = 0.5;
  int count = 0, err = 0;
  ASSERT_EQ(plg_fill_closed(polygon(ring), &out, &opt, &count, nullptr, &err, &ctx), 1);
  EXPECT_EQ(opt.result, PFILL_TOO_LONG);
  EXPECT_EQ(count, 0);
}

// Loop words: counts, reserved words and doubles as two words each.
void put_double(std::vector<int32_t>* w, double d) {
  const auto bits = std::bit_cast<uint64_t>(d);
  w->push_back(static_cast<int32_t>(static_cast<uint32_t>(bits)));
  w->push_back(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}
std::vector<int32_t> loop_words(const std::vector<std::vector<Pt>>& loops) {
  std::vector<int32_t> w = {static_cast<int32_t>(loops.size()), 0};
  for (const auto& l : loops) {
    w.push_back(static_cast<int32_t>(l.size()));
    w.push_back(0);
    for (const Pt& p : l)
      for (float c : p) put_double(&w, c);
  }
  return w;
}

TEST_F(PolyFillTest, LoopsBecomeDoubleTriangles) {
  const std::vector<Pt> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  const std::vector<Pt> repeats = {{0, 0, 0},     {1, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                   {1, 1, 5e-7f}, {0, 1, 0}, {0, 0, 0}};
  int n = 0;
  std::vector<double> tris, again;
  const auto w = loop_words({square});
  ASSERT_EQ(triangulate_loops(w.data(), w.size(), &n, &tris), 1);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(tris.size(), 18u);
  double area = 0;
  for (int t = 0; t < n; ++t) {
    const double* c = &tris[9 * t];
    area += 0.5 * ((c[3] - c[0]) * (c[7] - c[1]) - (c[4] - c[1]) * (c[6] - c[0]));
  }
  EXPECT_DOUBLE_EQ(area, 1.0);  // the square's way round: counter-clockwise
  const auto w2 = loop_words({repeats});
  int n2 = 0;
  ASSERT_EQ(triangulate_loops(w2.data(), w2.size(), &n2, &again), 1);
  EXPECT_EQ(n2, n);
  EXPECT_EQ(again, tris);
  // Two loops, and loop words that do not fit.
  const auto two = loop_words({square, square});
  ASSERT_EQ(triangulate_loops(two.data(), two.size(), &n, &tris), 1);
  EXPECT_EQ(n, 4);
  auto cut = w;
  cut.pop_back();
  EXPECT_EQ(triangulate_loops(cut.data(), cut.size(), &n, &tris), 0);
  EXPECT_EQ(n, 4);  // untouched
  auto lie = w;
  lie[2] = 1 << 30;
  EXPECT_EQ(triangulate_loops(lie.data(), lie.size(), &n, &tris), 0);
}

TEST_F(PolyFillTest, FaceCornersKeepColourAndTextureCoordinates) {
  PolygonNode* list = nullptr;
  ASSERT_EQ(face_poly_new(&list), 1);
  const Pt pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const float colours[4][3] = {{1, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}, {2, -1, NAN}};
  for (int i = 0; i < 4; ++i) {
    const float uv[2] = {pts[i][0], pts[i][1]};
    ASSERT_EQ(face_poly_add_point(list, pts[i].data(), colours[i], uv), 1);
  }
  const float uv0[2] = {9, 9};
  ASSERT_EQ(face_poly_add_point(list, pts[3].data(), colours[0], uv0), 1);  // a repeat: skipped
  ASSERT_EQ(face_poly_close(list), 1);
  EXPECT_EQ(list->polygon->count, 5);
  std::vector<float> corners;
  int n = 0;
  ASSERT_EQ(face_poly_triangulate(list, &corners, &n), 1);
  ASSERT_EQ(n, 2);
  ASSERT_EQ(corners.size(), 48u);
  int seen = 0;
  for (int k = 0; k < 6; ++k) {
    const float* c = &corners[8 * k];
    EXPECT_EQ(c[6], c[0]);  // u = x, v = y by construction
    EXPECT_EQ(c[7], c[1]);
    if (c[0] == 0 && c[1] == 0) {
      ++seen;
      EXPECT_EQ(c[3], 1.0f);
      EXPECT_EQ(c[4], 127.0f / 255.0f);
      EXPECT_EQ(c[5], 0.0f);
    }
    if (c[0] == 0 && c[1] == 1) {  // out of range: clamped to a byte, not a number gives 0
      EXPECT_EQ(c[3], 1.0f);
      EXPECT_EQ(c[4], 0.0f);
      EXPECT_EQ(c[5], 0.0f);
    }
  }
  EXPECT_GE(seen, 1);
  const float white[3] = {1, 1, 1};
  EXPECT_EQ(face_colour_pack(white), 0xFFFFFF00u);  // all bits kept
  face_poly_free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST_F(PolyFillTest, SliverTest) {
  const double pi = std::acos(-1.0);
  const double a = 1.0 * pi / 180.0;
  // Corner angles 1, 1 and 178 degrees.
  const double needle[9] = {0, 0, 0, 2, 0, 0, 1, std::tan(a), 0};
  const double fair[9] = {0, 0, 0, 1, 0, 0, 0.5, 0.8, 0};
  const double point[9] = {0, 0, 0, 0, 0, 0, 1, 1, 0};
  EXPECT_EQ(tri_is_sliver(needle, 0.99), 1);
  EXPECT_EQ(tri_is_sliver(needle, 0.99999), 0);
  EXPECT_EQ(tri_is_sliver(fair, 0.99), 0);
  EXPECT_EQ(tri_is_sliver(point, 0.99), 1);
}

}  // namespace

}  // namespace mesh_slice_poly_fill_test
