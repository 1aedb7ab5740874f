#include "mesh/triquery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_triquery_test {

namespace {

// Triangles sharing vertex objects, in a list and (on request) in a tree.
class TriQueryTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  std::vector<MeshVertex*> verts;

  void TearDown() override {
    trilist_free(&list, &ctx);
    MeshTest::TearDown();
  }

  MeshVertex* vert(Pt p) {
    verts.push_back(new_vertex(p));
    return verts.back();
  }

  // A triangle on existing vertices, pushed on the list with a widened box.
  TopoTriangle* tri(MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TriRecord* r = push_tri_on(&list, a, b, c);
    box_widen(r->box, point_tolerance);
    toptri_compute_normal(r->topo);
    return r->topo;
  }

  void build_tree() { tree_over(list, &ctx); }

  // Outward-facing tetrahedron on (0,0,0), (1,0,0), (0,1,0), (0,0,1).
  std::vector<TopoTriangle*> tetra() {
    MeshVertex* a = vert({0, 0, 0});
    MeshVertex* b = vert({1, 0, 0});
    MeshVertex* c = vert({0, 1, 0});
    MeshVertex* d = vert({0, 0, 1});
    return {tri(a, c, b), tri(a, b, d), tri(b, c, d), tri(c, a, d)};
  }
};

bool near3(const float* a, Pt b, float eps = 1e-6f) {
  return std::fabs(a[0] - b[0]) <= eps && std::fabs(a[1] - b[1]) <= eps &&
         std::fabs(a[2] - b[2]) <= eps;
}

TEST_F(TriQueryTest, NormalZeroesTinyComponents) {
  struct Case {
    Pt a, b, c;
    int ok;
    Pt n;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, {0, 0, 1}},
      // Exact normal (1e-7, 0.6, 0.8).
      {{0, 0, 0}, {0, 0.8f, -0.6f}, {-1, 6e-8f, 8e-8f}, 1, {0, 0.6f, 0.8f}},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0, {9, 9, 9}},
  };
  for (const Case& k : cases) {
    TopoTriangle* t = make_tri(k.a, k.b, k.c);
    toptri_addref(t);
    float n[3] = {9, 9, 9};
    EXPECT_EQ(toptri_normal(t, n), k.ok);
    EXPECT_TRUE(near3(n, k.n)) << n[0] << " " << n[1] << " " << n[2];
    if (k.ok) {
      EXPECT_EQ(n[0], 0.0f);
    }
    EXPECT_FALSE(toptri_bit(t, TRI_BIT_NORMAL_VALID));  // the triangle is not changed
    toptri_release(t);
  }
}

TEST_F(TriQueryTest, CentroidAndStoredNormal) {
  TopoTriangle* t = make_tri({0, 0, 0}, {3, 0, 0}, {0, 3, 3});
  toptri_addref(t);
  float c[3], n[3];
  EXPECT_EQ(toptri_normal_out(t, n), 0);
  EXPECT_EQ(toptri_centroid_normal(t, c, n), 1);
  EXPECT_TRUE(near3(c, {1, 1, 1}));
  toptri_compute_normal(t);
  float m[3];
  EXPECT_EQ(toptri_normal_out(t, m), 1);
  EXPECT_TRUE(near3(m, {n[0], n[1], n[2]}));
  toptri_release(t);
}

TEST_F(TriQueryTest, LookUpsOnSharedVertices) {
  auto t = tetra();
  MeshVertex* a = t[0]->v[0];  // (0,0,0)
  MeshVertex* b = t[0]->v[2];  // (1,0,0)
  int i = -1, j = -1;
  EXPECT_EQ(toptri_corner_of_vertex(b, t[0], &i), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(toptri_corner_of_vertex(t[2]->v[2], t[0], &i), 0);  // d not in t0
  const float p[3] = {1, 0, 0.0000005f};
  EXPECT_EQ(toptri_corner_near_point(p, t[1], &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(toptri_edge_of_vertices(a, b, t[0], &i), 1);  // edge 2 runs b -> a
  EXPECT_EQ(i, 2);
  EXPECT_EQ(toptri_find_edge(vertex_point(a), vertex_point(b), t[1], &i), 1);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(toptri_shared_edge(t[0], &i, t[1], &j), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(toptri_shared_edge_any(t[1], t[2], &i, &j), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(toptri_same_vertices(t[0], t[1]), 0);
  EXPECT_EQ(toptri_is_degenerate(t[0]), 0);
  // Null arguments answer 0.
  EXPECT_EQ(toptri_corner_of_vertex(nullptr, t[0], &i), 0);
  EXPECT_EQ(toptri_shared_edge(nullptr, &i, t[0], &j), 0);
  EXPECT_EQ(toptri_find_edge(p, p, nullptr, &i), 0);

  // Neighbour slots.
  t[0]->nb[2] = t[1];
  EXPECT_EQ(toptri_neighbour_slot(t[1], t[0], &i), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(toptri_neighbour_slot(t[2], t[0], &i), 0);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(toptri_mutual_slots(t[0], t[1], &i, &j), 0);
  EXPECT_EQ(j, -1);
  t[1]->nb[0] = t[0];
  EXPECT_EQ(toptri_mutual_slots(t[0], t[1], &i, &j), 1);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(toptri_neighbour_count(t[0]), 1);
  EXPECT_EQ(toptri_neighbour_count(nullptr), 0);
}

TEST_F(TriQueryTest, SameVerticesAndCornersInAnyOrder) {
  MeshVertex* a = vert({0, 0, 0});
  MeshVertex* b = vert({1, 0, 0});
  MeshVertex* c = vert({0, 1, 0});
  TopoTriangle* t0 = tri(a, b, c);
  TopoTriangle* t1 = tri(c, a, b);
  TopoTriangle* t2 = tri(b, a, c);
  TopoTriangle* t3 = tri(a, a, c);  // degenerate: a twice
  TopoTriangle* loose = make_tri({0, 1, 0}, {0, 0, 0}, {1, 0, 0.0000005f});
  toptri_addref(loose);
  EXPECT_EQ(toptri_same_vertices(t0, t1), 1);
  EXPECT_EQ(toptri_same_vertices(t0, t2), 1);
  EXPECT_EQ(toptri_same_vertices(t0, t3), 0);
  EXPECT_EQ(toptri_same_vertices(t3, t0), 0);
  EXPECT_EQ(toptri_is_degenerate(t3), 1);
  EXPECT_EQ(toptri_same_vertices(t0, loose), 0);
  EXPECT_EQ(toptri_same_corners_tol(t0, loose), 1);
  // The list runs t3, t2, t1, t0.
  EXPECT_EQ(trilist_find_same(t0, list)->tri->topo, t2);
  int visited = 0;
  EXPECT_EQ(trilist_find_same_corners(list, loose, &visited), t2);
  EXPECT_EQ(visited, 2);
  toptri_release(loose);
}

TEST(MatchCorners, PairsEqualEntries) {
  struct Case {
    int32_t a[3], b[3];
    int n;
    int ma[3], mb[3];
  };
  const Case cases[] = {
      {{1, 2, 3}, {3, 1, 2}, 3, {1, 2, 0}, {2, 0, 1}},
      {{1, 2, 3}, {4, 5, 2}, 1, {4, 2, 4}, {4, 4, 1}},
      {{1, 2, 3}, {4, 5, 6}, 0, {4, 4, 4}, {4, 4, 4}},
      {{7, 7, 1}, {7, 1, 8}, 2, {0, 4, 1}, {0, 2, 4}},
  };
  for (const Case& k : cases) {
    int ma[3], mb[3];
    EXPECT_EQ(match_corners(k.a, k.b, ma, mb), k.n);
    EXPECT_TRUE(std::equal(ma, ma + 3, k.ma));
    EXPECT_TRUE(std::equal(mb, mb + 3, k.mb));
  }
}

TEST(EdgeIndex2d, ComparesTwoCoordinates) {
  const float p0[3] = {0, 0, 5}, p1[3] = {1, 0, -5}, p2[3] = {0, 1, 0};
  const float* pts[3] = {p0, p1, p2};
  const float a[3] = {0, 1, 99}, b[3] = {1, 0, 0};
  int i = -1;
  EXPECT_EQ(edge_index_2d(a, b, pts, &i), 1);
  EXPECT_EQ(i, 1);
  const float c[3] = {2, 2, 0};
  EXPECT_EQ(edge_index_2d(a, c, pts, &i), 0);
}

TEST_F(TriQueryTest, FlipTwiceRestoresEverything) {
  MeshVertex* a = vert({0, 0, 0});
  MeshVertex* b = vert({1, 0, 0});
  MeshVertex* c = vert({0, 1, 0});
  TopoTriangle* t = tri(a, b, c);
  TopoTriangle* n[3] = {tri(a, b, vert({0, 0, 1})), tri(b, c, vert({1, 1, 1})),
                        tri(c, a, vert({0, 1, 1}))};
  for (int i = 0; i < 3; ++i) t->nb[i] = n[i];
  toptri_set_bit(t, TRI_BIT_FACE_BORDER_1);   // edge 1 border
  toptri_set_bit(t, TRI_BIT_CORNER_START_2);  // edge 2 starts at a corner
  toptri_set_bit(t, TRI_BIT_CORNER_END_0);    // edge 0 ends at a corner
  toptri_set_tex(t, pool_new<TexCorners>(POOL_TEX));
  for (int i = 0; i < 6; ++i) toptri_tex(t)->uv[i] = float(i);
  toptri_set_rgb(t, 0, 0x11111101u);
  toptri_set_rgb(t, 1, 0x22222202u);
  const TopoTriangle before = *t;
  const TexCorners tex_before = *toptri_tex(t);
  uint32_t rgb_before[3];
  std::copy(toptri_rgb(t), toptri_rgb(t) + 3, rgb_before);

  struct Pair {
    int i, j, e0, e1;
  };
  for (const Pair& p : {Pair{0, 1, 1, 2}, Pair{2, 1, 2, 0}, Pair{0, 2, 0, 1}}) {
    ASSERT_EQ(toptri_flip(t, p.i, p.j), 1);
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_FLIP_PARITY));
    EXPECT_EQ(t->v[p.i], before.v[p.j]);
    EXPECT_EQ(t->nb[p.e0], before.nb[p.e1]);
    EXPECT_EQ(toptri_bit(t, TRI_BIT_FACE_BORDER_0 + p.e0),
              toptri_bit(&before, TRI_BIT_FACE_BORDER_0 + p.e1));
    EXPECT_EQ(toptri_bit(t, TRI_BIT_CORNER_START_0 + p.e0),
              toptri_bit(&before, TRI_BIT_CORNER_START_0 + p.e1));
    EXPECT_EQ(toptri_bit(t, TRI_BIT_CORNER_END_0 + p.e1),
              toptri_bit(&before, TRI_BIT_CORNER_END_0 + p.e0));
    EXPECT_EQ(toptri_tex(t)->uv[2 * p.i], tex_before.uv[2 * p.j]);
    // Colour channels move, each word's low byte stays.
    EXPECT_EQ(toptri_rgb(t)[p.i] >> 8, rgb_before[p.j] >> 8);
    EXPECT_EQ(toptri_rgb(t)[p.i] & 0xFF, rgb_before[p.i] & 0xFF);
    EXPECT_EQ(t->normal[2], before.normal[2]);  // normal untouched
    ASSERT_EQ(toptri_flip(t, p.j, p.i), 1);
    EXPECT_EQ(0, std::memcmp(t->status, before.status, 8));
    EXPECT_TRUE(std::equal(t->v, t->v + 3, before.v));
    EXPECT_TRUE(std::equal(t->nb, t->nb + 3, before.nb));
    EXPECT_TRUE(std::equal(toptri_rgb(t), toptri_rgb(t) + 3, rgb_before));
    EXPECT_TRUE(std::equal(toptri_tex(t)->uv, toptri_tex(t)->uv + 6, tex_before.uv));
  }
  EXPECT_EQ(toptri_flip(t, 1, 1), 0);
  EXPECT_EQ(0, std::memcmp(t->status, before.status, 8));
  for (int i = 0; i < 3; ++i) t->nb[i] = nullptr;
}

TEST_F(TriQueryTest, AlignNeighbourFromEveryLabelling) {
  // T = (p0, p1, p2); N shares T's edge k and has a fourth point q.
  const Pt p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Pt q = {1, 1, -1};
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    for (const auto& perm : perms) {
      TopoTriangle* t = make_tri(p[0], p[1], p[2]);
      toptri_addref(t);
      const Pt np[3] = {p[k], p[(k + 1) % 3], q};
      TopoTriangle* n = make_tri(np[perm[0]], np[perm[1]], np[perm[2]]);
      toptri_addref(n);
      toptri_align_to_neighbour(t, n, k, &ctx);
      const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      EXPECT_TRUE(points_equal_tol(vertex_point(n->v[k1]), vertex_point(t->v[k1]), 3))
          << k << " " << perm[0] << perm[1] << perm[2];
      EXPECT_TRUE(points_equal_tol(vertex_point(n->v[k2]), vertex_point(t->v[k]), 3))
          << k << " " << perm[0] << perm[1] << perm[2];
      toptri_release(n);
      toptri_release(t);
    }
  }
}

TEST_F(TriQueryTest, AlignedNeighbourIsNotFlipped) {
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* n = make_tri({1, 1, 0}, {1, 0, 0}, {0, 0, 0});  // edge 1 is t's edge 0 reversed
  toptri_addref(t);
  toptri_addref(n);
  MeshVertex* before[3] = {n->v[0], n->v[1], n->v[2]};
  toptri_align_to_neighbour(t, n, 0, &ctx);
  EXPECT_TRUE(std::equal(before, before + 3, n->v));
  EXPECT_FALSE(toptri_bit(n, TRI_BIT_FLIP_PARITY));
  // An oriented neighbour is left alone even when it does not fit.
  TopoTriangle* m = make_tri({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  toptri_addref(m);
  toptri_set_bit(m, TRI_BIT_NORMAL_VALID);
  MeshVertex* mb[3] = {m->v[0], m->v[1], m->v[2]};
  toptri_align_if_unoriented(t, m, 0, &ctx);
  EXPECT_TRUE(std::equal(mb, mb + 3, m->v));
  toptri_clear_bit(m, TRI_BIT_NORMAL_VALID);
  toptri_align_if_unoriented(t, m, 0, &ctx);
  EXPECT_FALSE(std::equal(mb, mb + 3, m->v));
  for (TopoTriangle* x : {t, n, m}) toptri_release(x);
}

TEST_F(TriQueryTest, ReverseListFlipsAndNegates) {
  auto t = tetra();
  trilist_set_normal_valid(list, 0);
  EXPECT_FALSE(toptri_bit(t[0], TRI_BIT_NORMAL_VALID));
  trilist_set_normal_valid(list, 1);
  EXPECT_TRUE(toptri_bit(t[3], TRI_BIT_NORMAL_VALID));
  MeshVertex* v1 = t[0]->v[1];
  trilist_reverse(list);
  EXPECT_EQ(t[0]->v[2], v1);
  EXPECT_EQ(t[0]->normal[2], 1.0f);
  float n[3];
  ASSERT_EQ(toptri_normal(t[0], n), 1);
  EXPECT_EQ(n[2], 1.0f);
}

TEST_F(TriQueryTest, Areas) {
  auto t = tetra();
  EXPECT_DOUBLE_EQ(toptri_area(t[0]), 0.5);
  EXPECT_NEAR(trilist_area(list), 1.5 + std::sqrt(3.0) / 2, 1e-6);
  // The bottom and the slanted face have |nz| > 0.5.
  EXPECT_NEAR(trilist_area_flat(list, 0.5), 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(toptri_side_area(t[0]), 0.0);
  EXPECT_NEAR(toptri_side_area(t[1]), 0.5, 1e-7);
  toptri_set_bit(t[1], TRI_BIT_DEGENERATE);
  EXPECT_NEAR(trilist_side_area(list), 0.5 + std::sqrt(3.0) / 2 * std::sqrt(2.0 / 3.0), 1e-6);
  EXPECT_DOUBLE_EQ(toptri_area_dropping_axis(2, t[0]), 0.5);
  EXPECT_DOUBLE_EQ(toptri_area_dropping_axis(1, t[0]), 0.0);
  EXPECT_NEAR(trilist_area_dropping_axis(2, list), 1.0, 1e-7);  // both halves of the shadow
  float m[3];
  EXPECT_EQ(trilist_mean_normal(list, m), 4);
  EXPECT_EQ(trilist_mean_normal(nullptr, m), 0);
  EXPECT_TRUE(near3(m, {0, 0, 0}));
}

TEST_F(TriQueryTest, ShapeStopsAtTheRightAngle) {
  TopoTriangle* t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(t);
  double c = 9, h = 9;
  int e = -1;
  ASSERT_EQ(toptri_shape(t, &c, &h, &e), 1);
  EXPECT_NEAR(c, 0.0, 1e-12);
  EXPECT_EQ(e, 1);  // the hypotenuse
  EXPECT_NEAR(h, std::sqrt(0.5), 1e-7);

  float v[3];
  int corner = -1;
  double len = 0;
  ASSERT_EQ(toptri_max_angle_altitude(t, &c, &len, v, &corner), 1);
  EXPECT_EQ(corner, 0);
  EXPECT_NEAR(c, 0.0, 1e-12);
  EXPECT_NEAR(len, std::sqrt(0.5), 1e-7);
  EXPECT_TRUE(near3(v, {0.5f, 0.5f, 0}));
  toptri_release(t);

  // Collinear corners: an angle of 180 degrees and a zero altitude.
  TopoTriangle* flat = make_tri({0, 0, 0}, {2, 0, 0}, {1, 0, 0});
  toptri_addref(flat);
  ASSERT_EQ(toptri_shape(flat, &c, &h, &e), 1);
  EXPECT_NEAR(c, -1.0, 1e-12);
  EXPECT_NEAR(h, 0.0, 1e-12);
  EXPECT_EQ(toptri_max_angle_altitude(flat, &c, &len, v, &corner), 0);
  toptri_release(flat);
  // Coincident corners: no angle at all.
  TopoTriangle* dot = make_tri({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  toptri_addref(dot);
  EXPECT_EQ(toptri_shape(dot, &c, &h, &e), 0);
  EXPECT_EQ(toptri_max_angle_altitude(dot, &c, &len, v, &corner), 0);
  toptri_release(dot);
}

TEST(CornerAngles, SharpestCorner) {
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {10, 1, 0};
  const float* pts[3] = {a, b, c};
  double cs = 0;
  int corner = -1;
  EXPECT_EQ(corners_max_cos(pts, 0.99, &cs, &corner), 1);
  EXPECT_EQ(corner, 0);
  EXPECT_NEAR(cs, 10 / std::sqrt(101.0), 1e-9);
  EXPECT_EQ(corners_angle_below(pts, 0.99), 1);
  EXPECT_EQ(corners_angle_below(pts, 0.999), 0);
  EXPECT_EQ(corners_max_cos(pts, 0.999, &cs, &corner), 0);
}

TEST_F(TriQueryTest, PointSidesAgainstTheNormal) {
  auto t = tetra();
  const float above[3] = {0.2f, 0.2f, 1}, below[3] = {0.2f, 0.2f, -1}, corner[3] = {0, 0, 0};
  const float inplane[3] = {0.3f, 0.3f, 0};
  double c = 0;
  // t[0] is the bottom face, normal -z.
  EXPECT_EQ(toptri_point_side(t[0], below, &c), 1);
  EXPECT_GT(c, 0);
  EXPECT_EQ(toptri_point_side(t[0], inplane, &c), 0);
  toptri_set_bit(t[0], TRI_BIT_DEGENERATE);
  EXPECT_EQ(toptri_point_side(t[0], below, &c), 0);
  toptri_clear_bit(t[0], TRI_BIT_DEGENERATE);

  const float* pts[3] = {above, below, corner};
  EXPECT_EQ(points_in_front(t[0], 0, pts), 1);
  const float* pts_up[3] = {above, inplane, corner};
  EXPECT_EQ(points_in_front(t[0], 0, pts_up), 0);
  // corner equals v[0] within tolerance, below is in front; v[0] itself is skipped.
  const float* pts2[3] = {vertex_point(t[0]->v[0]), below, corner};
  EXPECT_EQ(points_not_behind(t[0], 0, pts2), 2);
  // t[1] (normal -y) against t[0]: v[1] - v[0] runs +y, v[0] - v[2] runs -x.
  EXPECT_EQ(edge_faces_normal(t[1], t[0], 1), 0);
  EXPECT_EQ(edge_faces_normal(t[1], t[0], 0), 1);
}

TEST_F(TriQueryTest, OpenEdgesAndVertexReplacement) {
  auto t = tetra();
  TopoTriangle* lone = tri(vert({5, 5, 5}), vert({6, 5, 5}), vert({5, 6, 5}));
  build_tree();
  for (TopoTriangle* x : t) EXPECT_EQ(toptri_open_edge_count(x, &ctx), 0);
  EXPECT_EQ(toptri_open_edge_count(lone, &ctx), 3);
  TopoTriangle* unlisted = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(unlisted);
  EXPECT_EQ(toptri_open_edge_count(unlisted, &ctx), 0);  // no record
  toptri_release(unlisted);

  // Move the lone triangle's first corner onto a vertex next to it.
  MeshVertex* old_v = lone->v[0];
  MeshVertex* new_v = vert({5, 5, 5.000001f});
  int err = 0;
  ASSERT_EQ(toptri_replace_vertex_near(new_v, old_v, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(lone->v[0], new_v);
  EXPECT_EQ(new_v->refs, 1);  // old_v lost its only triangle and is gone
  EXPECT_EQ(ctx.tri_count, 5u);
  EXPECT_GE(lone->rec->box[5], 5.000001f);
  EXPECT_EQ(toptri_open_edge_count(lone, &ctx), 3);
}

// The counts of many triangles through their corners' points equal the
// tree walk's, triangle by triangle: a fan on one edge with corners moved
// within and beyond the tolerance, partners on its open edges, copies, tight
// boxes, a triangle far out and one without a record.
TEST_F(TriQueryTest, OpenEdgeCountsByPointsEqualTheWalk) {
  const float tol = point_tolerance;
  const float shift[] = {0.0f, 0.4f * tol, -0.9f * tol, 1.5f * tol, 3.0f * tol};
  std::vector<TopoTriangle*> all;
  for (int k = 0; k < 40; ++k) {
    const double a = 2.0 * M_PI * k / 40;
    const float s = shift[k % 5], t = shift[(k / 5) % 5];
    const Pt apex = {0.5f, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    MeshVertex* p = vert({s, 0, t});
    MeshVertex* q = vert({1 + t, s, 0});
    MeshVertex* r = vert(apex);
    all.push_back(k % 3 == 0 ? tri(q, p, r) : tri(p, q, r));
    if (k % 4 == 1) all.push_back(tri(vert({apex[0] + s, apex[1], apex[2] - t}), vert({1, 0, 0}), vert({2, 2, 2})));
    if (k % 7 == 2) all.push_back(tri(p, q, r));
    if (k % 6 == 5) {
      // A tight box: partners within tolerance but outside it are not seen.
      TriRecord* rec = push_tri_on(&list, vert({apex[0], apex[1], apex[2] + 0.5f * tol}), vert({0, 0, 0}),
                                   vert({-1, -1, -1}));
      all.push_back(rec->topo);
    }
  }
  // Tight boxes on both sides of an edge within tolerance: the boxes do not meet.
  const float d = 0.5f * tol;
  all.push_back(push_tri_on(&list, vert({0, 0, 5}), vert({1, 0, 5}), vert({0, 1, 5}))->topo);
  all.push_back(push_tri_on(&list, vert({1, -d, 5}), vert({0, -d, 5}), vert({0.5f, -1, 5}))->topo);
  // Copies on one set of vertex objects, one with a box apart that meets no
  // other's, and copies with a corner that is not finite.
  {
    MeshVertex* p = vert({3, 0, 0});
    MeshVertex* q = vert({4, 0, 0});
    MeshVertex* r = vert({3, 1, 0});
    for (int k = 0; k < 4; ++k) all.push_back(push_tri_on(&list, k % 2 ? q : p, k % 2 ? p : q, r)->topo);
    TriRecord* apart = push_tri_on(&list, p, q, r);
    apart->box[2] += 10;
    apart->box[5] += 10;
    all.push_back(apart->topo);
    MeshVertex* s = vert({3, 5, 0});
    MeshVertex* u = vert({4, 5, 0});
    TriRecord* alone = push_tri_on(&list, s, u, r);
    alone->box[2] -= 10;
    alone->box[5] -= 10;
    all.push_back(alone->topo);
    all.push_back(push_tri_on(&list, s, u, r)->topo);
    MeshVertex* n = vert({3, 7, std::nanf("")});
    all.push_back(tri(s, u, n));
    all.push_back(tri(u, s, n));
  }
  all.push_back(tri(vert({1e16f, 0, 0}), vert({1e16f, 1e10f, 0}), vert({1e16f, 0, 1e10f})));
  all.push_back(tri(vert({1e16f, 0, 0}), vert({1e16f, 1e10f, 0}), vert({1e16f, 0, -1e10f})));
  build_tree();
  TopoTriangle* unlisted = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  toptri_addref(unlisted);
  all.push_back(unlisted);
  std::vector<int> walked;
  for (TopoTriangle* t : all) walked.push_back(toptri_open_edge_count(t, &ctx));
  EXPECT_GT(std::count(walked.begin(), walked.end(), 2), 0);
  EXPECT_GT(std::count(walked.begin(), walked.end(), 1), 0);
  EXPECT_GT(std::count(walked.begin(), walked.end(), 0), 0);
  for (bool copies : {true, false})
    for (int min : {1, 16, 1000}) {
      SCOPED_TRACE(min);
      SCOPED_TRACE(copies);
      open_edge_lookup_min = min;
      open_edge_counts_by_copies(copies);
      std::vector<int> counted(all.size(), -1);
      toptri_open_edge_counts(all.data(), all.size(), counted.data(), &ctx);
      EXPECT_EQ(counted, walked);
    }
  open_edge_lookup_min = 16;
  open_edge_counts_by_copies(true);
  toptri_release(unlisted);
}

// With an infinite tolerance every finite point equals every other: edges
// are shared wherever the boxes meet, as the walk finds.
TEST_F(TriQueryTest, OpenEdgeCountsUnderAnInfiniteToleranceEqualTheWalk) {
  std::vector<TopoTriangle*> all;
  for (int k = 0; k < 30; ++k) {
    const float x = 0.1f * float(k % 7), z = 0.05f * float(k % 5);
    all.push_back(push_tri_on(&list, vert({x, 0, z}), vert({1 + x, 0.2f, z}), vert({x, 1, 1 - z}))->topo);
  }
  for (int k = 0; k < 2; ++k)
    all.push_back(push_tri_on(&list, vert({-3e38f, -3e38f, -3e38f}), vert({-1e38f, -3e38f, -3e38f}),
                              vert({-3e38f, -1e38f, k ? -3e38f : -2e38f}))->topo);
  all.push_back(push_tri_on(&list, vert({50, 50, 50}), vert({51, 50, 50}), vert({50, 51, 50}))->topo);
  all.push_back(push_tri_on(&list, vert({0, 0, 0}), vert({1, 0, 0}), vert({0, 1, std::nanf("")}))->topo);
  {
    MeshVertex* p = vert({3, 0, 0});
    MeshVertex* q = vert({4, 0, 0});
    MeshVertex* r = vert({3, 1, 0});
    all.push_back(push_tri_on(&list, p, q, r)->topo);
    all.push_back(push_tri_on(&list, q, p, r)->topo);
  }
  build_tree();
  point_tolerance = INFINITY;
  std::vector<int> walked;
  for (TopoTriangle* t : all) walked.push_back(toptri_open_edge_count(t, &ctx));
  EXPECT_GT(std::count(walked.begin(), walked.end(), 0), 0);
  EXPECT_GT(std::count(walked.begin(), walked.end(), 3), 0);
  for (bool copies : {true, false})
    for (int min : {1, 1000}) {
      SCOPED_TRACE(min);
      SCOPED_TRACE(copies);
      open_edge_lookup_min = min;
      open_edge_counts_by_copies(copies);
      std::vector<int> counted(all.size(), -1);
      toptri_open_edge_counts(all.data(), all.size(), counted.data(), &ctx);
      EXPECT_EQ(counted, walked);
    }
  open_edge_lookup_min = 16;
  open_edge_counts_by_copies(true);
}

TEST_F(TriQueryTest, ExtrudeOpenEdges) {
  MeshVertex* a = vert({0, 0, 0});
  MeshVertex* b = vert({1, 0, 0});
  MeshVertex* c = vert({0, 1, 0});
  TopoTriangle* t = tri(a, b, c);
  TopoTriangle* n = tri(b, a, vert({0, 0, 1}));
  t->nb[0] = n;
  n->nb[0] = t;
  TriCell* one = nullptr;
  int err = 0;
  ASSERT_EQ(trirec_push_new(t, &one, &err, &ctx), 1);
  const double d[3] = {0, 0, 2};
  TriCell* out = nullptr;
  ASSERT_EQ(trilist_extrude_open_edges(one, d, 0, &out, &err, &ctx), 1);
  EXPECT_TRUE(toptri_bit(t, TRI_BIT_LOADED));
  ASSERT_EQ(trilist_length(out), 4);  // edges 1 and 2
  // The last wall is for edge 2 (c -> a): (W0, W1, W2) = (c + d, a + d, c).
  TopoTriangle* w = out->tri->topo;
  EXPECT_TRUE(near3(vertex_point(w->v[0]), {0, 1, 2}));
  EXPECT_TRUE(near3(vertex_point(w->v[1]), {0, 0, 2}));
  EXPECT_TRUE(near3(vertex_point(w->v[2]), {0, 1, 0}));
  EXPECT_NE(w->v[2], c);  // copies, not the triangle's vertices
  EXPECT_EQ(w->v[1], out->next->tri->topo->v[0]);  // W1 shared by the pair
  EXPECT_FLOAT_EQ(out->tri->box[5], 2.0f + point_tolerance);
  EXPECT_EQ(w->rec, nullptr);
  trilist_free(&out, &ctx);

  // Both sides, and running out of memory half way.
  ASSERT_EQ(trilist_extrude_open_edges(one, d, 1, &out, &err, &ctx), 1);
  EXPECT_TRUE(near3(vertex_point(out->tri->topo->v[2]), {0, 1, -2}));
  trilist_free(&out, &ctx);
  for (long k = 0; k < 12; ++k) {
    mesh_alloc_fail_after(k);
    err = 0;
    int ok = trilist_extrude_open_edges(one, d, 1, &out, &err, &ctx);
    mesh_alloc_fail_after(-1);
    EXPECT_EQ(ok, 0) << k;
    EXPECT_EQ(err, 1) << k;
    trilist_free(&out, &ctx);
  }
  t->nb[0] = n->nb[0] = nullptr;
  trilist_free(&one, &ctx);
}

TEST_F(TriQueryTest, TranslateMovesSharedVertexPerCorner) {
  MeshVertex* a = vert({0, 0, 0});
  tri(a, vert({1, 0, 0}), vert({0, 1, 0}));
  tri(a, vert({0, 1, 0}), vert({0, 0, 1}));
  const float v[3] = {1, 0, 0};
  trilist_translate(v, 0.5, list);
  EXPECT_FLOAT_EQ(a->x, 1.0f);
  EXPECT_FLOAT_EQ(list->tri->box[0], 0.5f - point_tolerance);  // (0,1,0) moved once
  MeshVertex* to[3] = {vert({0, 0, 0}), vert({0, 0, 0}), vert({0, 0, 0})};
  corners_copy(list->tri->topo->v, to);
  EXPECT_FLOAT_EQ(to[0]->x, 1.0f);
  EXPECT_FLOAT_EQ(to[2]->z, 1.0f);
  for (MeshVertex* x : to) mesh_pool_free(POOL_VERTEX, x);
}

TEST_F(TriQueryTest, InBoxAndDetach) {
  auto t = tetra();
  build_tree();
  EXPECT_EQ(toptri_in_box(t[0]->rec, t[0]), 1);
  EXPECT_EQ(toptri_in_box(t[0]->rec, t[2]), 0);  // (0,0,1) above t0's box
  trilist_detach(list, &ctx);
  EXPECT_EQ(ctx.tri_count, 0u);
}

TEST(ShellArray, GrowsByTen) {
  ShellArray arr{};
  ShellRecord* r = nullptr;
  for (int i = 0; i < 11; ++i) {
    r = shell_array_add(&arr);
    ASSERT_NE(r, nullptr);
    r->number = arr.count;
  }
  EXPECT_EQ(arr.count, 11);
  EXPECT_EQ(arr.capacity, 20);
  EXPECT_EQ(arr.records[0].number, 1);
  EXPECT_EQ(r->dup_count, -1);
  EXPECT_EQ(r->overlap_count, 0);
  EXPECT_EQ(r->box[0], BOX_EMPTY_MIN);
  EXPECT_EQ(r->box[5], BOX_EMPTY_MAX);
  EXPECT_EQ(r->tris, nullptr);
  shell_array_release(&arr);
  EXPECT_EQ(arr.count, 0);
}

TEST(Histogram, TenBins) {
  const int32_t items[] = {0, 1, 1, 9, 10, 57, -3, 5};
  int32_t bins[10] = {};
  histogram_10(items, std::size(items), bins);
  const int32_t want[10] = {2, 0, 0, 0, 1, 0, 0, 0, 1, 2};
  EXPECT_TRUE(std::equal(bins, bins + 10, want));
}

TEST(StepToward, OnlyWhenFarther) {
  float a[3] = {0, 0, 0};
  const float b[3] = {3, 4, 0};
  EXPECT_EQ(point_step_toward(a, b, 5.0), 0);
  EXPECT_EQ(point_step_toward(a, b, 2.5), 1);
  EXPECT_TRUE(near3(a, {1.5f, 2, 0}));
}

int last_percent = -1;
int answer = 1;
int progress_cb(int p) {
  last_percent = p;
  return answer;
}

TEST(Progress, PrintsOrAsks) {
  struct Case {
    int print, percent;
    const char* out;
  };
  for (const Case& k : {Case{0, 50, ""}, Case{1, 7, "7% "}, Case{1, 100, "100% \n"}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_progress_percent(k.print, k.percent, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(k.out));
  }
  testing::internal::CaptureStdout();
  answer = 5;
  EXPECT_EQ(print_progress_percent(1, 30, progress_cb), 1);
  answer = 0;
  EXPECT_EQ(print_progress_percent(1, 40, progress_cb), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(last_percent, 40);
}

}  // namespace

}  // namespace mesh_triquery_test
