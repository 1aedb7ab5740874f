#include "mesh/repair/chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/shell.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/treequery.h"

namespace mesh_repair_chains_test {

namespace {

class ChainTest : public TopologyTest {
 protected:
  PolygonNode* chains = nullptr;

  void TearDown() override {
    plg_list_free(&chains);
    TopologyTest::TearDown();
  }

  // The cube's facets, leaving out those whose index is in skip.
  void cube(std::set<int> skip = {}) {
    const Pt q[8] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0}, {0, 10, 0},
                     {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (int i = 0; i < 12; ++i)
      if (!skip.count(i)) add(q[f[i][0]], q[f[i][1]], q[f[i][2]]);
  }

  void build_topology() {
    build_tree();
    int err = 0;
    ASSERT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    ASSERT_EQ(err, 0);
  }

  int trace(const ChainHooks* hooks = nullptr) {
    int n = 0, err = 0;
    EXPECT_EQ(trace_gap_chains(&chains, &n, &err, hooks, &ctx), 1);
    EXPECT_EQ(err, 0);
    return n;
  }

  int isolated() {
    TriCell* out = nullptr;
    int n = 0, err = 0;
    ++ctx.visit_stamp;
    EXPECT_EQ(tree_collect_isolated(ctx.tree, &out, &n, &err, nullptr, &ctx), 1);
    trilist_free(&out, &ctx);
    return n;
  }
};

TEST_F(ChainTest, ClosedCubeHasNoChains) {
  cube();
  build_topology();
  EXPECT_EQ(trace(), 0);
  EXPECT_EQ(isolated(), 0);
}

TEST_F(ChainTest, MissingFacetGivesOneClosedChainAroundIt) {
  cube({0});  // facet (0, 2, 1) of the bottom
  build_topology();
  ASSERT_EQ(trace(), 1);
  const IntersectionPolygon* p = chains->polygon;
  ASSERT_EQ(p->count, 4);
  EXPECT_EQ(plg_is_closed(p), 1);
  ASSERT_EQ(p->edge_count, 3);
  // The edge records name the three triangles that bordered the facet, each
  // on the segment that is its open edge.
  std::set<TopoTriangle*> around;
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* t = p->edges[i].tri->topo;
    around.insert(p->edges[i].tri->topo);
    int open = -1;
    for (int j = 0; j < 3; ++j)
      if (!t->nb[j]) open = j;
    ASSERT_GE(open, 0);
    std::set<std::array<float, 3>> seg = {Pt{p->points[i].pos[0], p->points[i].pos[1],
                                             p->points[i].pos[2]},
                                          Pt{p->points[i + 1].pos[0], p->points[i + 1].pos[1],
                                             p->points[i + 1].pos[2]}};
    std::set<std::array<float, 3>> edge = {
        Pt{t->v[open]->x, t->v[open]->y, t->v[open]->z},
        Pt{t->v[(open + 1) % 3]->x, t->v[(open + 1) % 3]->y, t->v[(open + 1) % 3]->z}};
    EXPECT_EQ(seg, edge);
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_GAP) && toptri_bit(t, TRI_BIT_GAP_COUNTS));
    EXPECT_EQ(p->points[i].code, 1);
  }
  EXPECT_EQ(around.size(), 3u);
}

TEST_F(ChainTest, BorderThroughOneVertexTwiceEndsAsTwoLoops) {
  cube({0, 10});  // (0, 2, 1) and (3, 0, 4) meet at corner 0 only
  build_topology();
  ASSERT_EQ(trace(), 2);
  for (const PolygonNode* n = chains; n; n = n->next) {
    EXPECT_EQ(n->polygon->count, 4);
    EXPECT_EQ(n->polygon->edge_count, 3);
    EXPECT_EQ(plg_is_closed(n->polygon), 1);
  }
}

TEST_F(ChainTest, LoneTriangleIsIsolatedAndStartsNoChain) {
  add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  build_topology();
  EXPECT_EQ(trace(), 0);
  EXPECT_EQ(isolated(), 1);
}

TEST_F(ChainTest, TriangleOutlineIsClosed) {
  TriRecord* rec = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  int n = 0, err = 0;
  ASSERT_EQ(trace_single_triangle(rec, &chains, &n, &err), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(chains->polygon->count, 4);
  EXPECT_EQ(chains->polygon->edge_count, 3);
  EXPECT_EQ(plg_is_closed(chains->polygon), 1);
  EXPECT_EQ(chains->polygon->edges[2].tri, rec);
}

// Polygons that touch themselves many times are split as plg_split_at_touch
// splits them one touch after another: the same pieces in the same order,
// with the same points, codes and edge records, and the same split count.
// Points on a coarse lattice (within the tolerance of each other or not),
// closed and open, short and long (a grid of cells from 65 points), with an
// edge record after every point but the first.
TEST_F(ChainTest, TouchingPolygonsSplitAsOneTouchAfterAnother) {
  point_tolerance = 0.01f;
  struct Case {
    int points;
    int lattice;  // points drawn from lattice^2 places; 0: a thin strip's border, its
                  // sides within the tolerance of each other
    bool closed;
    unsigned seed;
    float step = 0.004f;  // of the jitter; a tolerance or half of one puts points on the
                          // tolerance's edge and between grid cells
  } cases[] = {{6, 2, true, 1},    {20, 3, true, 2},   {20, 3, false, 3},  {64, 4, true, 4},
               {65, 4, true, 5},   {200, 5, true, 6},  {200, 5, false, 7}, {500, 12, true, 8},
               {1000, 3, true, 9}, {1000, 30, false, 10}, {300, 0, true, 11},
               {400, 6, true, 12, 0.01f}, {400, 6, false, 13, 0.005f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    SCOPED_TRACE(c.seed);
    // Two copies of one polygon: x[0] is split by the list, x[1] by hand.
    IntersectionPolygon* x[2] = {nullptr, nullptr};
    TriCell* made = nullptr;
    std::vector<TriRecord*> recs;
    for (int i = 0; i < c.points; ++i)
      recs.push_back(push_tri(&made, {float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}));
    unsigned state = c.seed;
    auto draw = [&state](int n) {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 16) % static_cast<unsigned>(n));
    };
    std::vector<Pt> pts;
    for (int i = 0; i < c.points && c.lattice == 0; ++i) {
      const int k = i < c.points / 2 ? i : c.points - 1 - i;
      pts.push_back({static_cast<float>(k), i < c.points / 2 ? 0.0f : 0.001f, 0});
    }
    for (int i = 0; i < c.points && c.lattice > 0; ++i) {
      const float jitter = c.step * static_cast<float>(draw(3));  // within the tolerance or not
      pts.push_back({static_cast<float>(draw(c.lattice)) + jitter,
                     static_cast<float>(draw(c.lattice)), 0.5f * jitter});
    }
    if (c.closed) pts.push_back(pts[0]);
    for (IntersectionPolygon*& p : x) {
      ASSERT_EQ(plg_new(&p, 1), 1);
      p->kind = 7;
      p->class_value = 3;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        ASSERT_NE(plg_add_point(p, pts[i].data(), nullptr, static_cast<int32_t>(i)), nullptr);
        if (i == 0) continue;
        const int32_t words[3] = {static_cast<int32_t>(i), -1, 2};
        ASSERT_EQ(plg_add_edge(p, words, recs[i % recs.size()], static_cast<int32_t>(i % 5)), 1);
      }
    }
    // By hand: each node split at its first touch until it has none.
    std::vector<IntersectionPolygon*> by_hand{x[1]};
    int hand_splits = 0;
    for (std::size_t k = 0; k < by_hand.size();) {
      int split = 0, err = 0;
      IntersectionPolygon *a = nullptr, *b = nullptr;
      ASSERT_EQ(plg_split_at_touch(by_hand[k], &split, &a, &b, &err), 1);
      if (!split) {
        ++k;
        continue;
      }
      ++hand_splits;
      plg_destroy(by_hand[k]);
      by_hand[k] = a;
      by_hand.insert(by_hand.begin() + static_cast<std::ptrdiff_t>(k) + 1, b);
    }
    auto* node = static_cast<PolygonNode*>(mesh_alloc(sizeof(PolygonNode), nullptr));
    node->polygon = x[0];
    node->next = nullptr;
    PolygonNode* listed = node;
    int splits = 0, err = 0;
    ASSERT_EQ(plg_list_split_touching(&listed, &splits, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(splits, hand_splits);
    EXPECT_GT(splits, 0);
    std::size_t k = 0;
    for (const PolygonNode* n = listed; n; n = n->next, ++k) {
      ASSERT_LT(k, by_hand.size());
      const IntersectionPolygon* p = n->polygon;
      const IntersectionPolygon* q = by_hand[k];
      ASSERT_EQ(p->count, q->count);
      ASSERT_EQ(p->edge_count, q->edge_count);
      EXPECT_EQ(p->kind, q->kind);
      EXPECT_EQ(p->class_value, q->class_value);
      EXPECT_EQ(p->split_mark, 0);
      for (int32_t i = 0; i < p->count; ++i) {
        EXPECT_EQ(p->points[i].code, q->points[i].code);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(p->points[i].pos[a], q->points[i].pos[a]);
      }
      for (int32_t i = 0; i < p->edge_count; ++i) {
        EXPECT_EQ(p->edges[i].tri, q->edges[i].tri);
        EXPECT_EQ(p->edges[i].code, q->edges[i].code);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(p->edges[i].words[a], q->edges[i].words[a]);
      }
    }
    EXPECT_EQ(k, by_hand.size());
    plg_list_free(&listed);
    for (IntersectionPolygon* p : by_hand) plg_destroy(p);
    trilist_free(&made, &ctx);
  }
}

// A start triangle that the count rule calls unlinked or fully linked ends the
// pass with the error word set.
TEST_F(ChainTest, ImpossibleStartCountsFail) {
  cube({0});
  build_topology();
  for (int reported : {0, 3}) {
    SCOPED_TRACE(reported);
    ChainHooks hooks{};
    hooks.data = &reported;
    hooks.linked_count = [](const TopoTriangle*, void* d) { return *static_cast<int*>(d); };
    int n = 0, err = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(trace_gap_chains(&chains, &n, &err, &hooks, &ctx), 0);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, 1);
    EXPECT_NE(text.find(reported == 0 ? "add_first_points: ERROR, impossible condition"
                                      : "add_first_points: ERROR, triangle has three neighbors"),
              std::string::npos);
    plg_list_free(&chains);
  }
}

// Chains on real files carry every open edge once (facets with 1, 2, 3 open
// edges weigh 1, 2, 3); clean solids give none.
TEST_F(ChainTest, RealFilesChainsCarryTheOpenEdges) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    const char* file;
    int open_edges;
    bool all_closed;
  } cases[] = {
      {"defects/example010-holes.stl", 18, true}, {"defects/logo-holes.stl", 15, true},
      {"defects/example010-slit.stl", 172 + 2 * 41, false},
      {"defects/logo-slit.stl", 96, false},       {"openscad/CSG.stl", 0, true},
      {"openscad/GEB.stl", 0, true},              {"openscad/LetterBlock.stl", 0, true},
      {"openscad/example010.stl", 0, true},       {"openscad/logo.stl", 0, true},
      {"openscad/surface_image.stl", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    long facets = stl_read_facets(std::filesystem::path(root) / c.file, [&](const float* v) {
      add({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    });
    ASSERT_GT(facets, 0);
    build_topology();
    const int n = trace();
    int edges = 0;
    for (const PolygonNode* p = chains; p; p = p->next) {
      edges += p->polygon->edge_count;
      EXPECT_EQ(p->polygon->edge_count, p->polygon->count - 1);
      if (c.all_closed) {
        EXPECT_EQ(plg_is_closed(p->polygon), 1);
      }
    }
    EXPECT_EQ(edges, c.open_edges);
    if (c.open_edges == 0) {
      EXPECT_EQ(n, 0);
    }
    plg_list_free(&chains);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

// Chains traced from a list of every triangle and over the tree, with big
// leaves searched through their corner index (from the second search, or
// every leaf), through an index of the whole tree's corners and by a walk
// through the cells: the same chains, points and edge records, on triangles
// around one corner with gaps, a fan on one edge and files with holes and
// slits, by the built-in rules and with triangles the chains pass over.
TEST_F(ChainTest, LeafCornerIndexTracesAsTheWalk) {
  const int n = 400;
  const double pi = 3.14159265358979323846;
  auto ring = [&](int i) {
    const double a = 2 * pi * i / n;
    return Pt{float(std::cos(a)), float(std::sin(a)), 0};
  };
  std::vector<std::function<void()>> shapes = {
      [&] {
        for (int i = 0; i < n; ++i)
          if (i % 97 != 5) add({0, 0, 0}, ring(i), ring(i + 1));
      },
      [&] {
        for (int i = 0; i < n; ++i) {
          const Pt r = ring(i);
          add({0, 0, 0}, {1, 0, 0}, {0.5f, r[0], r[1]});
        }
      }};
  if (const char* root = std::getenv("RV_TEST_DATA"))
    for (const char* file : {"defects/logo-holes.stl", "defects/example010-slit.stl"})
      shapes.push_back([root, file, this] {
        EXPECT_GT(add_stl(std::filesystem::path(root) / file), 0) << file;
      });
  // Continues a chain only through triangles whose first corner lies left of
  // x = 0.3: the searches pass over the others.
  const ChainHooks left_only = {nullptr,
                                [](const TopoTriangle* t, void*) {
                                  return t->v[0]->x < 0.3f ? 1 : 0;
                                },
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};
  const ChainHooks* hooks = nullptr;
  // Every chain's points and edge records, chain after chain.
  auto outcome = [&](bool from_list) {
    std::vector<uintptr_t> out;
    int count = 0, err = 0;
    if (from_list) {
      TriCell* all = nullptr;
      ++ctx.visit_stamp;
      EXPECT_EQ(tree_collect_filtered_walk(ctx.tree, &all, nullptr, &err, &ctx), 1);
      ++ctx.visit_stamp;
      EXPECT_EQ(trace_leaf(all, &chains, &count, &err, hooks, &ctx), 1);
      trilist_free(&all, &ctx);
    } else {
      EXPECT_EQ(trace_gap_chains(&chains, &count, &err, hooks, &ctx), 1);
    }
    EXPECT_EQ(err, 0);
    out.push_back(uintptr_t(count));
    append_polygon_words(chains, out);
    plg_list_free(&chains);
    return out;
  };
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    SCOPED_TRACE(k);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    shapes[k]();
    build_topology();
    for (const ChainHooks* h : {static_cast<const ChainHooks*>(nullptr), &left_only})
      for (bool from_list : {true, false}) {
        hooks = h;
        chain_leaf_index_from(SIZE_MAX);
        chain_tree_index_from(SIZE_MAX);
        const std::vector<uintptr_t> walked = outcome(from_list);
        EXPECT_GT(walked[0], 0u);
        for (std::size_t from : {std::size_t{0}, std::size_t{64}}) {
          chain_leaf_index_from(from);
          EXPECT_EQ(outcome(from_list), walked) << from;
        }
        // The whole tree's index from the first search, and as the program
        // builds it.
        for (std::size_t from : {std::size_t{0}, kChainTreeIndexTreeSize}) {
          chain_tree_index_from(from);
          EXPECT_EQ(outcome(from_list), walked) << "tree " << from;
        }
      }
    hooks = nullptr;
    chain_leaf_index_from(64);
    chain_tree_index_from(kChainTreeIndexTreeSize);
    clear_tree();
  }
}

}  // namespace

}  // namespace mesh_repair_chains_test
