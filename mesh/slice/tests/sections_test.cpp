#include "mesh/sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mesh/slice/layer_slicer.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_slice_sections_test {

namespace {

struct Face {
  int a, b, c;
};

class SectionsTest : public MeshTest {
 protected:
  PolygonNode* list = nullptr;
  std::vector<MeshVertex*> verts;
  std::vector<TopoTriangle*> tris;

  void TearDown() override {
    plg_list_free(&list);
    slice_state_reset();
    MeshTest::TearDown();
  }

  // Shared vertices, triangles linked across every edge two of them share in
  // opposite directions, unit normals, records in a one-leaf tree (insertion
  // order = faces order, so the last face is the first the search meets) or in
  // a tree built by the usual rule.
  void build(const std::vector<Pt>& pts, const std::vector<Face>& faces, bool one_leaf = false) {
    for (const Pt& p : pts) {
      MeshVertex* v = nullptr;
      ASSERT_EQ(vertex_new_at(&v, p.data()), 1);
      verts.push_back(v);
    }
    std::map<std::pair<MeshVertex*, MeshVertex*>, std::pair<TopoTriangle*, int>> edges;
    TriCell* records = nullptr;
    int err = 0;
    for (const Face& f : faces) {
      TopoTriangle* t = nullptr;
      ASSERT_EQ(toptri_alloc(&t, &err), 1);
      int idx[3] = {f.a, f.b, f.c};
      for (int i = 0; i < 3; ++i) t->v[i] = vertex_addref(verts[idx[i]]);
      toptri_compute_normal(t);
      for (int i = 0; i < 3; ++i) {
        MeshVertex* a = t->v[i];
        MeshVertex* b = t->v[(i + 1) % 3];
        auto it = edges.find({b, a});
        if (it != edges.end()) {
          t->nb[i] = it->second.first;
          it->second.first->nb[it->second.second] = t;
        }
        edges[{a, b}] = {t, i};
      }
      ASSERT_NE(trilist_push_topo(t, nullptr, &records, &err, &ctx), nullptr);
      tris.push_back(t);
    }
    float box[6];
    trilist_box(records, box);
    if (one_leaf) {
      ctx.tree = tree_create(box, 100000, 16, 0, &ctx);
      // Push order reversed the list: insert in faces order.
      std::vector<TriRecord*> recs;
      for (TriCell* c = records; c; c = c->next) recs.insert(recs.begin(), c->tri);
      for (TriRecord* r : recs) {
        int inserted = 0;
        ASSERT_EQ(tree_insert_triangle(r, &inserted, &ctx), 1);
      }
    } else {
      ASSERT_EQ(mesh_tree_build(records, static_cast<uint32_t>(faces.size()), box, &err, &ctx), 1);
    }
    trilist_free(&records, &ctx);
  }

  void sphere(int stacks, int slices) {
    std::vector<Pt> pts{{0, 0, 1}};
    for (int i = 1; i < stacks; ++i) {
      double th = M_PI * i / stacks;
      for (int j = 0; j < slices; ++j) {
        double ph = 2 * M_PI * j / slices;
        pts.push_back({float(std::sin(th) * std::cos(ph)), float(std::sin(th) * std::sin(ph)),
                       float(std::cos(th))});
      }
    }
    pts.push_back({0, 0, -1});
    int south = static_cast<int>(pts.size()) - 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    std::vector<Face> faces;
    for (int j = 0; j < slices; ++j) faces.push_back({0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < stacks - 1; ++i)
      for (int j = 0; j < slices; ++j) {
        faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
        faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
      }
    for (int j = 0; j < slices; ++j)
      faces.push_back({south, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
    build(pts, faces);
    for (TopoTriangle* t : tris) {  // outward normals
      const float* a = vertex_point(t->v[0]);
      EXPECT_GT(t->normal[0] * a[0] + t->normal[1] * a[1] + t->normal[2] * a[2], 0.0f);
    }
  }

  // Flat strip in the plane y = 0: x 0..4, z 0..10, unit squares cut along a
  // diagonal. The faces of row `first_row` come last.
  void strip(int first_row) {
    std::vector<Pt> pts;
    for (int k = 0; k <= 10; ++k)
      for (int i = 0; i <= 4; ++i) pts.push_back({float(i), 0, float(k)});
    auto v = [](int i, int k) { return k * 5 + i; };
    std::vector<Face> faces, last;
    for (int k = 0; k < 10; ++k)
      for (int i = 0; i < 4; ++i) {
        auto& out = k == first_row ? last : faces;
        out.push_back({v(i, k), v(i + 1, k), v(i + 1, k + 1)});
        out.push_back({v(i, k), v(i + 1, k + 1), v(i, k + 1)});
      }
    faces.insert(faces.end(), last.begin(), last.end());
    build(pts, faces, true);
  }

  std::vector<IntersectionPolygon*> polygons() {
    std::vector<IntersectionPolygon*> out;
    for (PolygonNode* n = list; n; n = n->next) out.push_back(n->polygon);
    return out;
  }

  int slice(int axis, double pos, int two_way, int with_normals = 0) {
    SlicePlane plane{axis, pos, with_normals};
    int err = 0;
    int r = slice_mesh_at_plane(&plane, &list, two_way, &err, &ctx);
    EXPECT_EQ(err, r ? 0 : 1);
    return r;
  }
};

// Every edge record has exactly two crossing codes, a triangle and a corner
// code of 0 to 2; consecutive points lie on the record's triangle.
void expect_consistent_records(const IntersectionPolygon* p) {
  ASSERT_NE(p->edges, nullptr);
  EXPECT_EQ(p->edge_count, p->count - 1);
  for (int32_t i = 0; i < p->edge_count; ++i) {
    const PolygonEdge& e = p->edges[i];
    int nonzero = (e.words[0] != 0) + (e.words[1] != 0) + (e.words[2] != 0);
    EXPECT_EQ(nonzero, 2) << i;
    EXPECT_GE(e.code, 0);
    EXPECT_LE(e.code, 2);
    ASSERT_NE(e.tri, nullptr);
    ASSERT_NE(e.tri->topo, nullptr);
  }
}

TEST_F(SectionsTest, ClosedSphereGivesOneClosedContour) {
  sphere(8, 12);
  ASSERT_EQ(slice(2, 0.3, 0, 1), 1);
  auto ps = polygons();
  ASSERT_EQ(ps.size(), 1u);
  IntersectionPolygon* p = ps[0];
  EXPECT_EQ(p->kind, 2);
  EXPECT_TRUE(plg_is_closed(p));
  // Stack band between rings 2 and 3: 24 triangles crossed, 24 edges + closing point.
  EXPECT_EQ(p->count, 25);
  expect_consistent_records(p);
  std::set<TriRecord*> seen;
  for (int32_t i = 0; i < p->edge_count; ++i) seen.insert(p->edges[i].tri);
  EXPECT_EQ(seen.size(), 24u);
  for (int32_t i = 0; i < p->count; ++i) {
    const PolygonPoint& q = p->points[i];
    EXPECT_EQ(q.pos[2], 0.3f);
    double r = std::hypot(q.pos[0], q.pos[1]);
    EXPECT_LE(r, std::sqrt(1 - 0.09) + 1e-6);
    EXPECT_GT(r, 0.8);
    EXPECT_EQ(q.code, 1);
    ASSERT_NE(q.second, nullptr);
    EXPECT_NEAR(std::hypot(q.second[0], q.second[1], q.second[2]), 1.0, 1e-5);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p->points[0].second[i], p->points[p->count - 1].second[i]);
}

TEST_F(SectionsTest, SeriesOfPlanesAndDropBelow) {
  sphere(10, 16);
  uint32_t all = ctx.tri_count;
  for (int k = -9; k <= 9; ++k) {
    double z = k * 0.1 + 0.013;
    ASSERT_EQ(slice(2, z, 0), 1);
    auto ps = polygons();
    ASSERT_EQ(ps.size(), 1u) << z;
    EXPECT_TRUE(plg_is_closed(ps[0])) << z;
    expect_consistent_records(ps[0]);
    plg_list_free(&list);
  }
  // Misses the sphere: nothing is added, what the list held stays.
  IntersectionPolygon* keep = nullptr;
  ASSERT_NE(plg_list_new(&keep, &list, 7, 0, nullptr), nullptr);
  float p[3] = {5, 5, 5};
  plg_add_point(keep, p, nullptr, 0);
  plg_add_point(keep, p, nullptr, 0);
  p[0] = 6;
  plg_add_point(keep, p, nullptr, 0);
  ASSERT_EQ(slice(2, 2.0, 0), 1);
  EXPECT_EQ(plg_list_count(list), 1);
  EXPECT_EQ(list->polygon, keep);
  plg_list_free(&list);

  // End the series at z = 0: the lower half leaves the tree.
  ASSERT_EQ(slice(2, 0.0, 0), 1);
  plg_list_free(&list);
  slice_drop_below(&ctx);
  EXPECT_LT(ctx.tri_count, all);
  EXPECT_GT(ctx.tri_count, 0u);
  ASSERT_EQ(slice(2, -0.5, 0), 1);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(slice(2, 0.5, 0), 1);
  EXPECT_EQ(plg_list_count(list), 1);
}

// Layer slicing stops with code 2 once the sections pass the point bound,
// before the layers after it are traced; within the bound every layer is kept.
TEST_F(SectionsTest, LayerSlicingStopsAtItsPointBound) {
  sphere(10, 16);
  LayerSliceOptions opt;
  opt.thickness = 0.1;
  const LayerPlan plan = plan_layers(-1, 1, opt);
  ASSERT_EQ(plan.count, 20);
  opt.max_points = 40;  // two or three sections of the sphere
  std::vector<SliceLayer> layers;
  int err = 0;
  EXPECT_EQ(slice_mesh_layers(&ctx, plan, opt, &layers, &err), 0);
  EXPECT_EQ(err, 2);
  EXPECT_TRUE(layers.empty());
}

// Octahedron with four corners on the plane z = 0: they move 0.0001 up and
// the lower four triangles give one closed contour of 5 points.
TEST_F(SectionsTest, VertexOnThePlaneIsMovedOff) {
  build({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
        {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}});
  ASSERT_EQ(slice(2, 0.0, 0), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verts[i]->z, 0.0001f) << i;
  auto ps = polygons();
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0]->count, 5);
  EXPECT_TRUE(plg_is_closed(ps[0]));
  for (int32_t i = 0; i < ps[0]->count; ++i) EXPECT_EQ(ps[0]->points[i].pos[2], 0.0f);
  expect_consistent_records(ps[0]);
}

// Open strip cut across: without the two-way flag the pieces traced from the
// middle and from elsewhere are joined end to end; with it the walk goes both
// ways from the start triangle. Either way one open polygon from z 0 to 10.
TEST_F(SectionsTest, OpenMeshPiecesAreJoined) {
  for (int two_way : {0, 1}) {
    strip(5);
    ASSERT_EQ(slice(0, 2.5, two_way), 1);
    auto ps = polygons();
    ASSERT_EQ(ps.size(), 1u) << two_way;
    IntersectionPolygon* p = ps[0];
    EXPECT_TRUE(plg_is_open(p));
    EXPECT_EQ(p->count, 21) << two_way;
    expect_consistent_records(p);
    std::set<float> zs;
    for (int32_t i = 0; i < p->count; ++i) {
      EXPECT_EQ(p->points[i].pos[0], 2.5f);
      zs.insert(p->points[i].pos[2]);
    }
    EXPECT_EQ(zs.size(), 21u);
    float z0 = p->points[0].pos[2], z1 = p->points[p->count - 1].pos[2];
    EXPECT_EQ(std::min(z0, z1), 0.0f);
    EXPECT_EQ(std::max(z0, z1), 10.0f);
    // Consecutive points are neighbours along the strip.
    for (int32_t i = 1; i < p->count; ++i)
      EXPECT_LE(std::fabs(p->points[i].pos[2] - p->points[i - 1].pos[2]), 0.5f + 1e-6f);
    plg_list_free(&list);
    slice_state_reset();
    tree_free(&ctx);
    ctx.tree = nullptr;
    verts.clear();
    tris.clear();
  }
}

// Two-way walks on a flat wall thin the straight stretch down to its ends.
TEST_F(SectionsTest, TwoWayThinsStraightStretches) {
  strip(2);
  ASSERT_EQ(slice(2, 5.5, 1), 1);
  auto ps = polygons();
  ASSERT_EQ(ps.size(), 1u);
  IntersectionPolygon* p = ps[0];
  ASSERT_EQ(p->count, 2);
  EXPECT_EQ(p->edge_count, 1);
  float x0 = p->points[0].pos[0], x1 = p->points[1].pos[0];
  EXPECT_EQ(std::min(x0, x1), 0.0f);
  EXPECT_EQ(std::max(x0, x1), 4.0f);
  // Without the flag nothing is thinned: 9 crossed edges.
  plg_list_free(&list);
  ASSERT_EQ(slice(2, 5.5, 0), 1);
  ASSERT_EQ(plg_list_count(list), 1);
  EXPECT_EQ(list->polygon->count, 9);
}

TEST_F(SectionsTest, TinyContourIsRemoved) {
  const float s = 0.001f;
  build({{s, 0, 0}, {0, s, 0}, {-s, 0, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}},
        {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}});
  point_tolerance = 0.01f;
  ASSERT_EQ(slice(2, 0.0005, 0), 1);
  EXPECT_EQ(list, nullptr);
}

TEST_F(SectionsTest, BadPlanesTraceNothing) {
  sphere(6, 8);
  SlicePlane bad{3, 0.0, 0};
  int err = 0;
  EXPECT_EQ(slice_mesh_at_plane(&bad, &list, 0, &err, &ctx), 1);
  EXPECT_EQ(slice(2, std::nan(""), 0), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(err, 0);
}

// Running out of memory at any point ends the plane with 0 and the error set,
// without crashing or leaking.
TEST_F(SectionsTest, AllocationFailures) {
  sphere(8, 12);
  int failures = 0;
  for (long n = 0; n < 400; ++n) {
    mesh_alloc_fail_after(n);
    SlicePlane plane{2, 0.3 + n * 1e-4, 1};
    int err = 0;
    int r = slice_mesh_at_plane(&plane, &list, n % 2, &err, &ctx);
    mesh_alloc_fail_after(-1);
    if (r) {
      EXPECT_EQ(err, 0);
    } else {
      EXPECT_EQ(err, 1);
      ++failures;
    }
    plg_list_free(&list);
    if (r && n > 100) break;
  }
  EXPECT_GT(failures, 5);
}

}  // namespace

}  // namespace mesh_slice_sections_test
