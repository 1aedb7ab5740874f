#include "mesh/weld.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_context.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/tree_build.h"
#include "mesh/trilist_io.h"

namespace mesh_weld_test {

namespace {

// The welds run on the list; tree_over puts it in the tree and keeps it.
class WeldTest : public TopologyTest {
 protected:
  int next_far = 0;

  // A triangle whose corner 0 is p and whose other corners are far from
  // everything else.
  TopoTriangle* add_corner(Pt p) {
    float f = 1000.0f + 10.0f * static_cast<float>(next_far++);
    return add(p, {f, f, f}, {f, f + 1, f + 2});
  }

  int count() const { return trilist_length(list); }

  // Every vertex has as many references as corner slots hold it.
  void expect_refs_balanced() {
    std::map<MeshVertex*, int> slots;
    for (TriCell* c = list; c; c = c->next)
      for (MeshVertex* v : c->tri->topo->v) ++slots[v];
    for (auto& [v, n] : slots) EXPECT_EQ(v->refs, n);
  }

  std::set<MeshVertex*> vertices() {
    std::set<MeshVertex*> vs;
    for (TriCell* c = list; c; c = c->next)
      for (MeshVertex* v : c->tri->topo->v) vs.insert(v);
    return vs;
  }
};

TEST_F(WeldTest, ExactWeldJoinsOnlyEqualCoordinates) {
  struct Case {
    Pt q;
    float tol;
    bool null_tol;
    bool welded;
  } cases[] = {
      {{1, 2, 3}, 0, true, true},
      {{1, 2, 3}, 0, false, true},
      {{1, 2, 3}, -1, false, true},
      {{std::nextafter(1.0f, 2.0f), 2, 3}, 0, false, false},
      {{1, 2, std::nextafter(3.0f, 0.0f)}, 0, true, false},
  };
  for (const Case& c : cases) {
    TopoTriangle* a = add_corner({1, 2, 3});
    TopoTriangle* b = add_corner(c.q);
    int err = 0;
    ASSERT_EQ(topo_merge_vertices(list, count(), c.null_tol ? nullptr : &c.tol, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(a->v[0] == b->v[0], c.welded);
    expect_refs_balanced();
    trilist_free(&list, &ctx);
  }
}

TEST_F(WeldTest, NegativeAndPositiveZeroAreOnePoint) {
  TopoTriangle* a = add_corner({0.0f, 1, 1});
  TopoTriangle* b = add_corner({-0.0f, 1, 1});
  ASSERT_EQ(vertices_weld_exact(list, count(), &ctx), 1);
  EXPECT_EQ(a->v[0], b->v[0]);
  EXPECT_EQ(a->v[0]->refs, 2);
}

TEST_F(WeldTest, CubeCornersBecomeEightSharedVertices) {
  for_each_box_triangle(cube_box(0, 1), [&](Pt a, Pt b, Pt c) { add(a, b, c); });
  ASSERT_EQ(vertices_weld_exact(list, count(), &ctx), 1);
  EXPECT_EQ(vertices().size(), 8u);
  expect_refs_balanced();
}

// The corner of the triangle with the lowest id donates its vertex, whatever
// the order of the list.
TEST_F(WeldTest, LowestTriangleIdKeepsItsVertex) {
  TopoTriangle* a = add_corner({5, 5, 5});
  TopoTriangle* b = add_corner({5, 5, 5});
  TopoTriangle* c = add_corner({5, 5, 5});
  a->id = 9;
  b->id = 3;
  c->id = 7;
  MeshVertex* keep = b->v[0];
  ASSERT_EQ(vertices_weld_exact(list, count(), &ctx), 1);
  EXPECT_EQ(a->v[0], keep);
  EXPECT_EQ(c->v[0], keep);
  EXPECT_EQ(keep->refs, 3);
}

// Corners 0.4 t apart in x and 0.9 t in y weld unless a corner that is not
// within t of the first lies between them in the order of every sweep.
TEST_F(WeldTest, ToleranceSweepsStopAtTheFirstCornerOutOfReach) {
  const float t = 0.01f;
  struct Case {
    bool block_x, block_y;
    bool welded;
  } cases[] = {
      {false, false, true},
      {true, false, true},   // missed by the x sweep, welded by the y sweep
      {false, true, true},   // welded by the x sweep
      {true, true, false},   // blocked in x, y and z order
  };
  for (const Case& c : cases) {
    TopoTriangle* p = add_corner({0, 0, 0});
    TopoTriangle* q = add_corner({0.4f * t, 0.9f * t, 0});
    if (c.block_x) add_corner({0.2f * t, 5 * t, 0});
    if (c.block_y) add_corner({5 * t, 0.5f * t, 0});
    int err = 0;
    ASSERT_EQ(topo_merge_vertices(list, count(), &t, &err, &ctx), 1);
    EXPECT_EQ(p->v[0] == q->v[0], c.welded) << c.block_x << c.block_y;
    expect_refs_balanced();
    trilist_free(&list, &ctx);
  }
}

TEST_F(WeldTest, DifferenceEqualToTheToleranceIsWithin) {
  const float t = 0.5f;
  TopoTriangle* a = add_corner({1, 1, 1});
  TopoTriangle* b = add_corner({1.5f, 0.5f, 1.5f});
  ASSERT_EQ(vertices_weld_tol(list, count(), &t, &ctx), 1);
  EXPECT_EQ(a->v[0], b->v[0]);
}

TEST_F(WeldTest, LeafWeldGivesTheLessUsedVertexUp) {
  point_tolerance = 0.01f;
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = add({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
  TopoTriangle* c = add({0.005f, 0, 0}, {0, 0, 1}, {0, -1, 1});
  ASSERT_EQ(vertices_weld_exact(list, count(), &ctx), 1);
  MeshVertex* shared = a->v[0];
  ASSERT_EQ(shared, b->v[0]);
  tree_over(list, &ctx);
  ASSERT_EQ(tree_weld_close_vertices(ctx.tree, &ctx), 1);
  EXPECT_EQ(c->v[0], shared);
  EXPECT_EQ(shared->refs, 3);
  expect_refs_balanced();
}

TEST_F(WeldTest, FailedSortedWeldFallsBackToTheLeafWeld) {
  point_tolerance = 0.01f;
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = add({0.005f, 0, 0}, {0, 0, 1}, {0, -1, 1});
  tree_over(list, &ctx);
  mesh_alloc_fail_after(0);
  int err = 0;
  EXPECT_EQ(topo_merge_vertices(list, count(), nullptr, &err, &ctx), 1);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(a->v[0], b->v[0]);
  expect_refs_balanced();
}

int stop_poll() { return 0; }

// A user stop ends the merge with 0 and no error; the leaf weld does not run.
TEST_F(WeldTest, StopEndsTheMergeWithoutError) {
  point_tolerance = 0.01f;
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = add({0.005f, 0, 0}, {0, 0, 1}, {0, -1, 1});
  tree_over(list, &ctx);
  ShellServices s = shell_services_headless();
  s.progress_poll = stop_poll;
  shell_services_install(s);
  topology_state().poll_counter = 999;
  int err = 0;
  EXPECT_EQ(topo_merge_vertices(list, count(), nullptr, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  EXPECT_NE(a->v[0], b->v[0]);
  expect_refs_balanced();
}

TEST_F(WeldTest, SnappedTriangleTakesTheNearestVertexAndGrowsItsBox) {
  point_tolerance = 0.01f;
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* c = add({-0.004f, 0, 0}, {-1, 0, 0}, {0, -1, 0});
  tree_over(list, &ctx);
  // The new triangle, with its exact box, inserted last.
  TriRecord* n = push_tri(&list, {0.005f, 0, 0}, {1, 1, 0}, {0, 2, 0});
  int inserted = 0;
  ASSERT_EQ(tree_insert_triangle(n, &inserted, &ctx), 1);
  ASSERT_EQ(inserted, 1);
  MeshVertex* found = a->v[0];
  int err = 0;
  ASSERT_EQ(trirec_snap_vertices(n, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(n->topo->v[0], found);
  // c's corner, within tolerance of the found vertex, was pulled onto it.
  EXPECT_EQ(c->v[0], found);
  EXPECT_LE(n->box[0], 0.0f);
  expect_refs_balanced();
  // Box searches around the vertex find the snapped triangle.
  float cube[6] = {-0.001f, -0.001f, -0.001f, 0.001f, 0.001f, 0.001f};
  TriCell* around = nullptr;
  ++ctx.visit_stamp;
  ASSERT_EQ(tree_collect_in_box(ctx.tree, cube, &around, nullptr, &ctx), 1);
  bool seen = false;
  for (TriCell* x = around; x; x = x->next) seen |= x->tri == n;
  trilist_free(&around, &ctx);
  EXPECT_TRUE(seen);
}

// A listed corner keeps its own vertex unless an equally near one comes first
// in the collected list; corners of other triangles do not move.
TEST_F(WeldTest, ListSnapJoinsCoincidentListedCornersOnly) {
  point_tolerance = 0.01f;
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* c = add({0, 0, 0}, {-1, 0, 0}, {0, -1, 0});
  TopoTriangle* d = add({0.004f, 0, 0}, {0, 0, 1}, {0, -1, 1});
  tree_over(list, &ctx);
  MeshVertex* dv = d->v[0];
  TriCell* listed = nullptr;
  for (TopoTriangle* t : {a, c}) {
    ASSERT_NE(trilist_push(&listed, 0, &ctx), nullptr);
    listed->tri = tri_addref(t->rec);
  }
  int err = 0;
  ASSERT_EQ(trilist_snap_vertices(listed, &err, &ctx), 1);
  trilist_free(&listed, &ctx);
  EXPECT_EQ(a->v[0], c->v[0]);
  EXPECT_EQ(d->v[0], dv);
  EXPECT_NE(a->v[0], dv);
  expect_refs_balanced();
}

TEST_F(WeldTest, CoordinateCloseness) {
  const float a[3] = {0, 0, 0};
  const float b[3] = {0.5f, -0.25f, 1};
  const float half = 0.5f;
  struct Case {
    int axis;
    int close;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {-1, 0}, {3, 0}};
  for (const Case& c : cases) EXPECT_EQ(coord_close_axis(a, b, &half, c.axis), c.close) << c.axis;
  EXPECT_EQ(coord_close_x(a, b, &half), 1);
  EXPECT_EQ(coord_close_y(a, b, &half), 1);
  EXPECT_EQ(coord_close_z(a, b, &half), 0);
  EXPECT_EQ(points_close_tol(a, b, &half), 0);
  const float one = 1.0f;
  EXPECT_EQ(points_close_tol(a, b, &one), 1);
}

TEST_F(WeldTest, PointKeysSortInCoordinateOrder) {
  const float xs[] = {3.5f, -1.0f, 0.0f, -0.0f, 1e-30f, -2e30f, 7.0f};
  std::vector<PointKey> keys, tmp(7);
  for (uint32_t i = 0; i < 7; ++i)
    keys.push_back(PointKey{{float_sort_key(xs[i]), 0, float_sort_key(-xs[i])}, i});
  ASSERT_EQ(point_keys_sort(keys.data(), tmp.data(), keys.size(), 3), 1);
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(xs[keys[i - 1].idx], xs[keys[i].idx]);
  // +0 and -0 have one key: ordered by the last word, -(+0) == -(-0), then kept in place.
  EXPECT_EQ(float_sort_key(0.0f), float_sort_key(-0.0f));
}

TEST_F(WeldTest, LongKeySortsAreStableOnAnyThreadCount) {
  // Enough keys for the passes on all cores; few distinct words, so runs of
  // equal keys are long, and indexes falling so that stability shows.
  const std::size_t n = std::size_t{3} << 17;
  std::vector<PointKey> input(n);
  uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    for (uint32_t& w : input[i].k) {
      x = x * 1664525u + 1013904223u;
      w = (x >> 9) % 5 * 0x00400801u + (x >> 20) % 3;  // each 11-bit digit varies
    }
    input[i].idx = static_cast<uint32_t>(n - i);
  }
  for (int words = 1; words <= 3; ++words) {
    std::vector<PointKey> expected = input;
    std::stable_sort(expected.begin(), expected.end(), [words](const PointKey& a, const PointKey& b) {
      for (int w = 0; w < words; ++w)
        if (a.k[w] != b.k[w]) return a.k[w] < b.k[w];
      return false;
    });
    for (int threads : {1, 8}) {
      ThreadCap cap(threads);
      std::vector<PointKey> keys = input, tmp(n);
      ASSERT_EQ(point_keys_sort(keys.data(), tmp.data(), n, words), 1);
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(keys[i].idx, expected[i].idx) << "words " << words << " threads " << threads << " at " << i;
    }
  }
}

// Triangles on shared vertices: points[t[c]] is corner c of triangle t.
struct SharedMesh {
  std::vector<MeshVertex*> verts;
  std::vector<TopoTriangle*> tris;

  SharedMesh(const std::vector<std::array<float, 3>>& points, const std::vector<std::array<int, 3>>& corners) {
    for (const auto& p : points) {
      MeshVertex* v = nullptr;
      if (!vertex_new_at(&v, p.data())) return;
      v->mark = 7;
      verts.push_back(v);
    }
    for (const auto& t : corners) {
      TopoTriangle* tri = nullptr;
      if (!toptri_alloc(&tri, nullptr)) return;
      toptri_addref(tri);
      tri->id = static_cast<int32_t>(tris.size()) + 1;
      for (int c = 0; c < 3; ++c) tri->v[c] = vertex_addref(verts[static_cast<std::size_t>(t[c])]);
      tris.push_back(tri);
    }
  }
  ~SharedMesh() {
    for (TopoTriangle* t : tris) toptri_release(t);
  }
};

// A grid of k x k squares (two triangles each) on (k + 1)^2 vertices, or a
// strip of triangles i, i + 1, i + 2 (about one vertex per triangle).
void grid_mesh(int k, std::vector<std::array<float, 3>>& points, std::vector<std::array<int, 3>>& corners) {
  for (int j = 0; j <= k; ++j)
    for (int i = 0; i <= k; ++i) points.push_back({static_cast<float>(i), static_cast<float>(j), 1.0f});
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
      corners.push_back({a, b, d});
      corners.push_back({a, d, c});
    }
}
void strip_mesh(int n, std::vector<std::array<float, 3>>& points, std::vector<std::array<int, 3>>& corners) {
  for (int i = 0; i < n + 2; ++i) points.push_back({static_cast<float>(i), static_cast<float>(i % 3), 1.0f});
  for (int i = 0; i < n; ++i) corners.push_back({i, i + 1, i + 2});
}

// The check answers whether no two vertices have one point (+0 and -0 alike,
// a point with a NaN equal to none), the same on one thread and on eight,
// tells degenerate triangles and leaves the marks cleared; on a grid of
// several tasks' triangles and on a strip whose vertices outgrow the first
// table.
TEST(WeldApart, SharedVerticesApartAnswersForAnyThreadCount) {
  using Points = std::vector<std::array<float, 3>>;
  using Corners = std::vector<std::array<int, 3>>;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    bool strip;
    std::function<void(Points&, Corners&)> change;
    int apart;
    bool degenerate;
  } cases[] = {
      {"grid", false, [](Points&, Corners&) {}, 1, false},
      {"far vertex on the first", false, [](Points& p, Corners&) { p.back() = p.front(); }, 0, false},
      {"minus zero", false,
       [](Points& p, Corners&) {
         p[5] = {0.0f, 0.0f, 1.0f};
         p[p.size() - 5] = {-0.0f, 0.0f, 1.0f};
       },
       0, false},
      {"two NaN points", false,
       [nan](Points& p, Corners&) {
         p[3] = {nan, 0.0f, 1.0f};
         p[p.size() - 3] = {nan, 0.0f, 1.0f};
       },
       1, false},
      {"degenerate", false, [](Points&, Corners& c) { c[c.size() / 2][1] = c[c.size() / 2][0]; }, 1, true},
      {"strip", true, [](Points&, Corners&) {}, 1, false},
      {"strip with two at one point", true, [](Points& p, Corners&) { p[p.size() - 2] = p[1]; }, 0, false},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      ThreadCap cap(threads);
      Points points;
      Corners corners;
      if (c.strip)
        strip_mesh(40000, points, corners);
      else
        grid_mesh(150, points, corners);  // 45000 triangles
      c.change(points, corners);
      {
        SharedMesh mesh(points, corners);
        ASSERT_EQ(mesh.tris.size(), corners.size());
        bool degenerate = !c.degenerate;
        EXPECT_EQ(vertices_shared_apart(mesh.tris.data(), mesh.tris.size(), &degenerate), c.apart)
            << c.name << ", " << threads << " threads";
        if (c.apart == 1) {
          EXPECT_EQ(degenerate, c.degenerate) << c.name;
        }
        for (const MeshVertex* v : mesh.verts) ASSERT_EQ(v->mark, 0) << c.name;
      }
      expect_pools_empty();
    }
  }
}

// On a model welded in the tree, the check over the
// leaves answers as the check over the list of the tree's triangles, counts
// them and stamps every record; two vertices at one point and a degenerate
// triangle are told alike; on one thread and on eight.
TEST(WeldApart, LeavesAnswerAsTheListOfTheirTriangles) {
  const std::filesystem::path dir = test_data_dir();
  if (dir.empty()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const std::filesystem::path model = dir / "openscad" / "GEB.stl";
  enum Change { kNone, kTwoAtOnePoint, kDegenerate };
  for (int threads : {1, 8}) {
    for (Change change : {kNone, kTwoAtOnePoint, kDegenerate}) {
      ThreadCap cap(threads);
      mesh_kernel_state_reset();
      tolerance_state_reset();
      MeshContext* ctx = mesh_context_new();
      ASSERT_NE(ctx, nullptr);
      std::FILE* f = std::fopen(model.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      StlStream* s = stl_reader(f);
      TriCell* list = nullptr;
      float box[6];
      int err = 0, count = 0;
      ASSERT_EQ(trilist_read_stl(&list, box, INT32_MAX, &count, s, nullptr, &err, ctx), 1);
      stl_stream_close(s);
      std::fclose(f);
      set_size_tolerance(std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}));
      ASSERT_EQ(mesh_tree_build(list, static_cast<uint32_t>(count), box, &err, ctx), 1);
      // The corners read apart come to share their vertices.
      ASSERT_EQ(topo_prepare_vertices(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
      std::vector<TopoTriangle*> tris;
      tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
        tris.push_back(t);
        return true;
      });
      ASSERT_GT(tris.size(), 4096u);
      if (change == kTwoAtOnePoint) {
        MeshVertex* a = tris.front()->v[0];
        const MeshVertex* b = tris.back()->v[1];
        ASSERT_NE(a, b);
        a->x = b->x;
        a->y = b->y;
        a->z = b->z;
      } else if (change == kDegenerate) {
        TopoTriangle* t = tris[tris.size() / 2];
        MeshVertex* old = t->v[1];
        t->v[1] = vertex_addref(t->v[0]);
        vertex_release(old);
      }
      bool listed_degenerate = false;
      const int listed = vertices_shared_apart(tris.data(), tris.size(), &listed_degenerate);
      EXPECT_EQ(listed, change == kTwoAtOnePoint ? 0 : 1);
      bool degenerate = false;
      std::size_t n = 0, lacking = 0;
      const uint32_t stamp = ++ctx->visit_stamp;
      EXPECT_EQ(tree_vertices_shared_apart(ctx->tree, stamp, ctx->tri_count, &degenerate, &n, &lacking), listed)
          << threads << " threads, change " << change;
      if (listed == 1) {
        EXPECT_EQ(degenerate, listed_degenerate);
        EXPECT_EQ(degenerate, change == kDegenerate);
        EXPECT_EQ(n, tris.size());
        EXPECT_EQ(lacking, 0u);
        std::size_t unstamped = 0;
        std::vector<TreeNode*> nodes{ctx->tree};
        while (!nodes.empty()) {
          TreeNode* node = nodes.back();
          nodes.pop_back();
          if (node->left) {
            nodes.push_back(node->left);
            nodes.push_back(node->right);
          }
          for (TriCell* c = node->tris; c; c = c->next) unstamped += c->tri && c->tri->stamp != stamp;
        }
        EXPECT_EQ(unstamped, 0u);
      }
      trilist_free(&list, ctx);
      mesh_context_free(ctx);
      mesh_kernel_state_reset();
      tolerance_state_reset();
    }
  }
}

}  // namespace

}  // namespace mesh_weld_test
