#include "mesh/polygon.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mesh/holes.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_state.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/triangles.h"

namespace mesh_polygon_test {

namespace {

using P = std::array<float, 3>;

// Fake triangle records: the polygon only stores their addresses.
TriRecord recs[16];

class PolygonTest : public ::testing::Test {
 protected:
  PolygonNode* list = nullptr;
  void SetUp() override {
    tolerance_state_reset();
    mesh_alloc_fail_after(-1);
  }
  void TearDown() override {
    plg_list_free(&list);
    mesh_alloc_fail_after(-1);
  }

  // A polygon in the list through the given points; edge record i names recs[base + i].
  IntersectionPolygon* make(const std::vector<P>& pts, int base = 0) {
    IntersectionPolygon* p = nullptr;
    int err = 0;
    EXPECT_NE(plg_list_new(&p, &list, 0, 0, &err), nullptr);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NE(plg_add_point(p, pts[i].data(), nullptr, static_cast<int32_t>(i)), nullptr);
      if (i > 0) {
        int32_t w[3] = {static_cast<int32_t>(i), 0, 0};
        EXPECT_EQ(plg_add_edge(p, w, &recs[base + i - 1], 0), 1);
      }
    }
    return p;
  }
};

TEST_F(PolygonTest, OpenAndClosed) {
  struct Case {
    std::vector<P> pts;
    int open, closed;
  } cases[] = {
      {{}, 1, 0},
      {{{0, 0, 0}}, 1, 0},
      {{{0, 0, 0}, {0, 0, 0}}, 0, 0},  // neither
      {{{0, 0, 0}, {1, 0, 0}}, 1, 0},
      {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 0, 1},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.0000005f, 0, 0}}, 0, 1},  // within tolerance
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.00001f, 0, 0}}, 1, 0},
  };
  for (const Case& c : cases) {
    IntersectionPolygon* p = make(c.pts);
    EXPECT_EQ(plg_is_open(p), c.open) << c.pts.size();
    EXPECT_EQ(plg_is_closed(p), c.closed) << c.pts.size();
  }
}

TEST_F(PolygonTest, PointsGrowAndKeepTheirOwner) {
  IntersectionPolygon* p = make({});
  EXPECT_EQ(p->capacity, 10);
  float second[3] = {0, 0, 1};
  for (int i = 0; i < 11; ++i) {
    P q = {float(i), 0, 0};
    PolygonPoint* pt = plg_add_point(p, q.data(), i == 3 ? second : nullptr, 7);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(pt->colour, PLG_POINT_COLOUR);
    EXPECT_EQ(p->last_index, i);
  }
  EXPECT_EQ(p->capacity, 20);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(p->points[i].owner, p);
    EXPECT_EQ(p->points[i].pos[0], float(i));
  }
  ASSERT_NE(p->points[3].second, nullptr);
  EXPECT_NE(p->points[3].second, second);  // a copy
  EXPECT_EQ(p->points[3].second[2], 1.0f);
  // Insert at the front.
  P f = {-1, 0, 0};
  ASSERT_EQ(plg_insert_point(p, f.data(), nullptr, 0, 5), 1);
  EXPECT_EQ(p->points[0].pos[0], -1.0f);
  EXPECT_EQ(p->points[4].second[2], 1.0f);
  EXPECT_EQ(p->last_index, 0);
  EXPECT_EQ(plg_insert_point(p, f.data(), nullptr, 99, 5), 0);
}

TEST_F(PolygonTest, RemovePoints) {
  // Closed polygon of 5 points (4 distinct): removing the first leaves 4
  // points, first and last the former second point, and 3 edge records.
  IntersectionPolygon* sq = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  plg_remove_point(sq, 0, &recs[9]);
  ASSERT_EQ(sq->count, 4);
  EXPECT_EQ(sq->edge_count, 3);
  EXPECT_EQ(sq->points[0].pos[0], 1.0f);
  EXPECT_EQ(sq->points[3].pos[0], 1.0f);
  EXPECT_EQ(sq->points[3].pos[1], 0.0f);
  EXPECT_TRUE(plg_is_closed(sq));
  EXPECT_EQ(sq->edges[0].tri, &recs[1]);
  EXPECT_EQ(sq->edges[1].tri, &recs[2]);
  EXPECT_EQ(sq->edges[2].tri, &recs[9]);  // the new closing segment
  // Any end of a closed triangle empties it.
  for (int end : {0, 3}) {
    IntersectionPolygon* tri = make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}});
    plg_remove_point(tri, end, nullptr);
    EXPECT_EQ(tri->count, 0);
    EXPECT_EQ(tri->edge_count, 0);
  }
  // Interior point: the joined segment takes the given triangle.
  IntersectionPolygon* line = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  plg_remove_point(line, 1, &recs[9]);
  ASSERT_EQ(line->count, 3);
  ASSERT_EQ(line->edge_count, 2);
  EXPECT_EQ(line->points[1].pos[0], 2.0f);
  EXPECT_EQ(line->edges[0].tri, &recs[9]);
  EXPECT_EQ(line->edges[1].tri, &recs[2]);
  // The last point of an open polygon.
  plg_remove_point(line, 2, nullptr);
  EXPECT_EQ(line->count, 2);
  EXPECT_EQ(line->edge_count, 1);
  // Point 0 until nothing is left; out-of-range indices are ignored.
  plg_remove_point(line, 5, nullptr);
  while (line->count > 0) plg_remove_point(line, 0, nullptr);
  EXPECT_EQ(line->edge_count, 0);
  plg_remove_point(line, 0, nullptr);
}

TEST_F(PolygonTest, JoinOpenPieces) {
  P p = {0, 0, 0}, q = {1, 0, 0}, r = {2, 0, 0}, s = {3, 0, 0};
  // A p->q, B r->q, C r->s: one polygon p q r s; edge records follow.
  IntersectionPolygon* a = make({p, q}, 0);
  make({r, q}, 1);
  make({r, s}, 2);
  // A closed polygon touching s stays as it is.
  IntersectionPolygon* closed = make({s, {3, 1, 0}, {4, 1, 0}, s}, 5);
  ASSERT_EQ(plg_list_join(&list, 1), 1);
  ASSERT_EQ(plg_list_count(list), 2);
  EXPECT_EQ(list->polygon, a);
  ASSERT_EQ(a->count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->points[i].pos[0], float(i));
  ASSERT_EQ(a->edge_count, 3);
  EXPECT_EQ(a->edges[0].tri, &recs[0]);
  EXPECT_EQ(a->edges[1].tri, &recs[1]);
  EXPECT_EQ(a->edges[2].tri, &recs[2]);
  EXPECT_EQ(closed->count, 4);
}

TEST_F(PolygonTest, JoinPrependsInFront) {
  P p = {0, 0, 0}, q = {1, 0, 0}, r = {2, 0, 0}, s = {3, 0, 0};
  // A q->r; B q->p (first meets first) and C s->r... joined at A's ends.
  IntersectionPolygon* a = make({q, r}, 0);
  make({q, p}, 1);  // prepended reversed
  make({s, r}, 2);  // appended reversed
  ASSERT_EQ(plg_list_join(&list, 1), 1);
  ASSERT_EQ(plg_list_count(list), 1);
  ASSERT_EQ(a->count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->points[i].pos[0], float(i));
  ASSERT_EQ(a->edge_count, 3);
  EXPECT_EQ(a->edges[0].tri, &recs[1]);
  EXPECT_EQ(a->edges[1].tri, &recs[0]);
  EXPECT_EQ(a->edges[2].tri, &recs[2]);
  // Pieces forming a loop close it.
  plg_list_free(&list);
  IntersectionPolygon* b = make({p, q}, 0);
  make({q, r}, 1);
  make({r, p}, 2);
  ASSERT_EQ(plg_list_join(&list, 0), 1);
  EXPECT_EQ(plg_list_count(list), 1);
  EXPECT_TRUE(plg_is_closed(b));
  EXPECT_EQ(b->count, 4);
}

TEST_F(PolygonTest, ListsAndFailures) {
  make({{0, 0, 0}});
  IntersectionPolygon* second = make({{1, 0, 0}});
  make({{2, 0, 0}});
  EXPECT_EQ(second->kind, 0);
  plg_list_unlink(list->next, &list);
  ASSERT_EQ(plg_list_count(list), 2);
  EXPECT_EQ(list->next->polygon->points[0].pos[0], 2.0f);
  // Out of memory: no polygon, error set, list unchanged.
  mesh_alloc_fail_after(0);
  IntersectionPolygon* p = reinterpret_cast<IntersectionPolygon*>(&recs[0]);
  int err = 0;
  EXPECT_EQ(plg_list_new(&p, &list, 1, 2, &err), nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(plg_list_count(list), 2);
  // A point that cannot grow the array leaves the polygon unchanged.
  mesh_alloc_fail_after(-1);
  IntersectionPolygon* full = make({});
  for (int i = 0; i < 10; ++i) {
    P q = {float(i), 0, 0};
    plg_add_point(full, q.data(), nullptr, 0);
  }
  mesh_alloc_fail_after(0);
  P q = {0, 0, 0};
  EXPECT_EQ(plg_add_point(full, q.data(), nullptr, 0), nullptr);
  EXPECT_EQ(full->count, 10);
  mesh_alloc_fail_after(-1);
  // plg_free leaves an empty record.
  plg_free(full);
  EXPECT_EQ(full->count, 0);
  EXPECT_EQ(full->kind, PLG_FREED);
  EXPECT_EQ(full->points, nullptr);
}

TEST_F(PolygonTest, ReverseKeepsClosedAndEdgesInOrder) {
  IntersectionPolygon* p = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
  plg_reverse(p);
  EXPECT_EQ(p->points[1].pos[1], 1.0f);
  EXPECT_EQ(p->points[1].code, 2);
  EXPECT_EQ(p->points[3].code, 0);
  EXPECT_EQ(plg_is_closed(p), 1);
  for (int32_t i = 0; i < p->edge_count; ++i) EXPECT_EQ(p->edges[i].tri, &recs[i]);
}

TEST_F(PolygonTest, PurgeKeepsTheOthersInOrder) {
  IntersectionPolygon* a = make({{0, 0, 0}, {1, 0, 0}});
  IntersectionPolygon* b = make({{2, 0, 0}, {3, 0, 0}});
  IntersectionPolygon* c = make({{4, 0, 0}, {5, 0, 0}});
  IntersectionPolygon* d = make({{6, 0, 0}, {7, 0, 0}});
  a->kind = d->kind = PLG_PURGE;
  plg_list_purge(&list);
  ASSERT_EQ(plg_list_count(list), 2);
  EXPECT_EQ(list->polygon, b);
  EXPECT_EQ(list->next->polygon, c);
}

TEST_F(PolygonTest, CopiesAndWholeAppends) {
  IntersectionPolygon* src = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  src->kind = 5;
  const float uv[2] = {0.25f, 0.5f};
  plg_set_point_uv(src, uv, 4);
  IntersectionPolygon* copy = nullptr;
  ASSERT_NE(plg_list_new(&copy, &list, 0, 0, nullptr), nullptr);
  int err = 0;
  ASSERT_EQ(plg_copy_into(src, copy, &err), 1);
  EXPECT_EQ(copy->kind, 5);
  ASSERT_EQ(copy->count, 3);
  EXPECT_EQ(copy->edge_count, 2);
  EXPECT_EQ(copy->edges[1].tri, &recs[1]);
  ASSERT_NE(copy->points[2].texcoord, nullptr);
  EXPECT_EQ(copy->points[2].texcoord->tag, 4);
  IntersectionPolygon* back = nullptr;
  ASSERT_EQ(plg_new(&back, 0), 1);
  ASSERT_EQ(plg_append_whole(src, back, 2), 1);
  EXPECT_EQ(back->points[0].pos[0], 2.0f);
  EXPECT_EQ(back->points[2].pos[0], 0.0f);
  EXPECT_EQ(back->edge_count, 0);
  plg_destroy(back);
}

TEST_F(PolygonTest, TriangleOutline) {
  mesh_state_reset();
  TopoTriangle* t = nullptr;
  int err = 0;
  ASSERT_EQ(toptri_new(&t, &err), 1);
  t->v[1]->x = 1;
  t->v[2]->y = 1;
  ASSERT_EQ(toptri_compute_normal(t), 1);
  toptri_set_rgb(t, 2, 0x01020300u);
  IntersectionPolygon* p = nullptr;
  ASSERT_NE(plg_list_new(&p, &list, 0, 0, nullptr), nullptr);
  ASSERT_EQ(plg_from_triangle(t, p, &err), 1);
  ASSERT_EQ(p->count, 4);
  const int32_t codes[4] = {6, 7, 8, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p->points[k].code, codes[k]);
    ASSERT_NE(p->points[k].second, nullptr);
    EXPECT_EQ(p->points[k].second[2], 1.0f);
  }
  EXPECT_EQ(p->points[2].colour, 0x01020300u);
  EXPECT_EQ(plg_is_closed(p), 1);
  plg_list_free(&list);
  toptri_addref(t);
  toptri_release(t);
}

TEST_F(PolygonTest, AxisCoordinates) {
  float q[3] = {1, 2, 3};
  struct Case {
    int axis;
    float u, v;
  } cases[] = {{0, 2, 3}, {1, 3, 1}, {2, 1, 2}, {3, 2, 3}, {5, 1, 2}, {6, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(pt_axis_u(q, c.axis), c.u) << c.axis;
    EXPECT_EQ(pt_axis_v(q, c.axis), c.v) << c.axis;
  }
  pt_set_axis_w(q, 4, 9);
  EXPECT_EQ(q[1], 9.0f);
  pt_set_axis_u(q, 7, 5);
  EXPECT_EQ(q[0], 1.0f);
}

TEST_F(PolygonTest, JoinWithinATolerance) {
  // A: 0 -> 1, B starts 0.005 after A's end; C's ends lie 0.008 apart.
  IntersectionPolygon* a = make({{0, 0, 0}, {1, 0, 0}});
  make({{1.005f, 0, 0}, {2, 0, 0}});
  IntersectionPolygon* c = make({{0, 5, 0}, {1, 5, 0}, {0.008f, 5, 0}});
  ASSERT_EQ(plg_list_join_open_tol(&list, 0, 0.01), 1);
  EXPECT_EQ(plg_list_count(list), 2);
  EXPECT_EQ(a->count, 3);
  EXPECT_EQ(a->points[2].pos[0], 2.0f);
  ASSERT_EQ(c->count, 4);
  EXPECT_EQ(c->points[3].pos[0], 0.0f);
  EXPECT_EQ(points_equal_within(a->points[0].pos, c->points[0].pos, 1, 0.01), 1);
  EXPECT_EQ(points_equal_within(a->points[0].pos, c->points[0].pos, 2, 0.01), 0);
}

TEST_F(PolygonTest, RepeatedPointsAndMeasures) {
  IntersectionPolygon* p = make({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  ASSERT_EQ(plg_remove_duplicate_points(p, 1, nullptr, nullptr), 1);
  ASSERT_EQ(p->count, 3);
  EXPECT_EQ(p->edge_count, 2);
  EXPECT_EQ(p->points[1].pos[0], 1.0f);
  EXPECT_EQ(p->points[2].pos[0], 1.0f);
  IntersectionPolygon* sq = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  EXPECT_DOUBLE_EQ(plg_projected_area(sq, 2), 1.0);
  float c[3];
  plg_centroid(sq, c);
  EXPECT_FLOAT_EQ(c[0], 0.4f);
  std::vector<std::vector<float>> uv;
  ASSERT_EQ(plg_list_project_2d(list, 0, &uv, nullptr), 1);
  ASSERT_EQ(uv.size(), 2u);
  EXPECT_EQ(uv[1].size(), 12u);
  EXPECT_EQ(uv[1][4], 1.0f);  // point 2 seen along x: (y, z) = (1, 0)
  EXPECT_EQ(uv[1][5], 0.0f);
  PolygonNode* copies = nullptr;
  ASSERT_EQ(plg_list_copy(list, &copies, nullptr), 1);
  EXPECT_EQ(plg_list_count(copies), 2);
  EXPECT_EQ(copies->next->polygon->count, 5);
  EXPECT_EQ(copies->next->polygon->edge_count, 4);
  plg_list_free(&copies);
}

// Ears too thin for the usual box searched through a box of their own and
// through every flagged corner: the same triangles, bit for bit, in the same
// order, on needles at every slant, the rim of a fan of thin triangles about
// one point and the rims of real holes.
using TriangulateNeedlesTest = PolygonListTest;

TEST_F(TriangulateNeedlesTest, NeedleBoxesFillAsTheFullSearch) {
  std::vector<std::vector<Pt>> shapes;
  for (double slant : {0.0, 0.3, 1.1, 2.5}) {
    const float cs = float(std::cos(slant)), sn = float(std::sin(slant));
    auto at = [&](double x, double y) { return Pt{float(x * cs - y * sn), float(x * sn + y * cs), 1}; };
    for (double width : {1e-4, 1e-7}) {
      std::vector<Pt> strip;  // both long sides' ears are needles
      for (int k = 0; k <= 200; ++k) strip.push_back(at(k, 0));
      for (int k = 200; k >= 0; --k) strip.push_back(at(k, width));
      shapes.push_back(strip);
    }
    std::vector<Pt> comb;  // needle teeth, some bent, along a straight back
    for (int k = 0; k < 80; ++k) {
      comb.push_back(at(2 * k, 0));
      comb.push_back(at(2 * k + 1e-6 * (k % 5), 40 + k % 7));
      comb.push_back(at(2 * k + 1, 0));
    }
    comb.push_back(at(160, 0));
    comb.push_back(at(160, -1));
    comb.push_back(at(0, -1));
    shapes.push_back(comb);
  }
  std::vector<bool> fills(shapes.size(), false);
  fills[0] = fills[2] = true;  // unslanted: the 1e-4 strip and the comb
  for (int n : {3000, 20000}) {
    std::vector<Pt> rim;  // the spike's rim: one point on the unit circle per facet
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n;
      rim.push_back({float(std::cos(a)), float(std::sin(a)), 0});
    }
    shapes.push_back(rim);
    fills.push_back(true);
  }
  std::vector<int> axes(shapes.size(), 2);
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    for (const char* name : {"defects/example010-holes.stl", "defects/logo-holes.stl",
                             "admesh/block-fill-holes-bad.stl", "admesh/conveyor-fill-holes-bad.stl",
                             "admesh/hourglass-fill-holes-bad.stl", "assimp/stl/sphereWithHole.stl"}) {
      MeshContext* model = load_stl_context(std::filesystem::path(data) / name, false);
      ASSERT_NE(model, nullptr) << name;
      int err = 0, count = 0;
      PolygonNode* holes = nullptr;
      ASSERT_EQ(topo_build(model->tree, nullptr, model->run_state, &err, model), 1);
      ASSERT_EQ(mesh_trace_holes(model, &holes, &count, &err), 1);
      EXPECT_GT(count, 0) << name;
      for (const PolygonNode* h = holes; h; h = h->next) {
        std::vector<Pt> pts;
        for (int32_t i = 0; i < h->polygon->count; ++i) {
          const float* q = h->polygon->points[i].pos;
          pts.push_back({q[0], q[1], q[2]});
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
          if (plg_projected_area(h->polygon, k) > plg_projected_area(h->polygon, axis)) axis = k;
        shapes.push_back(pts);
        axes.push_back(axis);
        fills.push_back(false);
      }
      plg_list_free(&holes);
      mesh_context_free(model);
    }
  }
  auto run = [&](std::size_t i, bool boxes, std::vector<uint32_t>* bits) {
    plg_triangulate_index_from(0);
    plg_triangulate_needle_boxes(boxes);
    int n = -1, refusal = -1;
    const int ok = plg_triangulate(polygon(shapes[i]), &n, axes[i], 0, &out, &ctx, &refusal);
    plg_triangulate_needle_boxes(true);
    plg_triangulate_index_from(64);
    for (const TriCell* c = out; c; c = c->next)
      for (const MeshVertex* v : c->tri->topo->v)
        for (float x : {v->x, v->y, v->z}) bits->push_back(std::bit_cast<uint32_t>(x));
    trilist_free(&out, &ctx);
    plg_list_free(&polys);
    return std::array<int, 3>{ok, n, refusal};
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint32_t> boxed, scanned;
    const auto a = run(i, true, &boxed);
    const auto b = run(i, false, &scanned);
    EXPECT_EQ(a, b);
    if (fills[i]) {
      EXPECT_EQ(a[0], 1);
    }
    EXPECT_EQ(boxed, scanned);
  }
}

}  // namespace

}  // namespace mesh_polygon_test
