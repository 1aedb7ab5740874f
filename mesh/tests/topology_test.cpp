#include "mesh/topology.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/shell.h"
#include "mesh/errors.h"
#include "mesh/pool.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/tree_walk.h"
#include "mesh/triquery.h"

namespace mesh_topology_test {

namespace {

struct Counts {
  int open1 = 0, open2 = 0, open3 = 0;
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.open1 << "/" << c.open2 << "/" << c.open3;
}

// The 64 x 128 sphere without the band around its equator: two caps.
std::vector<std::array<float, 9>> banded_sphere() {
  std::vector<std::array<float, 9>> banded;
  for (const auto& x : closed_sphere(64, 128))
    if (std::fabs(x[2] + x[5] + x[8]) > 0.3f) banded.push_back(x);
  return banded;
}

class TopoTest : public TopologyTest {
 protected:
  using Facet = std::array<float, 9>;
  // A fresh context of the facets, every corner its own vertex, with its
  // tree; welded: the corners at one point share a vertex first.
  void load_facets(const std::vector<Facet>& facets, bool welded) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    for (const Facet& x : facets) add({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]});
    build_tree();
    if (welded) {
      int err = 0;
      EXPECT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    }
  }
  // What topo_match_edges leaves on the facets welded within 1e-5: links and
  // vertex objects by triangle id order, status bits and multi-edge runs.
  // flags puts duplicate flags and input marks on some; rebuilt and
  // lookup_min set the guarded matching's test switches, apart 0 keeps it
  // one record after another.
  struct MatchOutcome {
    std::vector<int> links, corners;
    std::vector<uint8_t> bits;
    int runs = 0;
    bool operator==(const MatchOutcome&) const = default;
  };
  MatchOutcome match_outcome(const std::vector<Facet>& facets, int overlap, bool flags, int rebuilt,
                             int lookup_min = INT_MAX, int apart = 1, int slots = 1) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    std::vector<TopoTriangle*> made;
    for (const Facet& x : facets)
      made.push_back(add({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]}));
    build_tree();
    int err = 0;
    const float tol = 1e-5f;
    EXPECT_EQ(topo_prepare_vertices(ctx.tree, &tol, &rs, &err, &ctx), 1);
    made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    if (flags) {
      for (std::size_t i = 0; i < made.size(); ++i) {
        if (i % 5 == 1) toptri_set_bit(made[i], TRI_BIT_DUPLICATE);
        if (i % 7 == 3) toptri_set_bit(made[i], TRI_BIT_INPUT_MARK_A);
        if (i % 11 == 4) toptri_set_bit(made[i], TRI_BIT_INPUT_MARK_B);
      }
    }
    guarded_run_rebuilt = rebuilt;
    guarded_edges_apart = apart;
    guarded_on_slots = slots;
    open_edge_lookup_min = lookup_min;
    EXPECT_EQ(topo_match_edges(ctx.tree, overlap, &rs, &err, &ctx), 1);
    guarded_run_rebuilt = 0;
    guarded_edges_apart = 1;
    guarded_on_slots = 1;
    open_edge_lookup_min = 16;
    EXPECT_EQ(err, 0);
    std::map<const TopoTriangle*, int> place;
    std::map<const MeshVertex*, int> vertex;
    for (std::size_t i = 0; i < made.size(); ++i) place[made[i]] = static_cast<int>(i) + 1;
    MatchOutcome o;
    for (TopoTriangle* t : made) {
      for (int i = 0; i < 3; ++i) {
        o.links.push_back(t->nb[i] ? place[t->nb[i]] : 0);
        o.corners.push_back(vertex.emplace(t->v[i], static_cast<int>(vertex.size())).first->second);
      }
      o.bits.insert(o.bits.end(), t->status, t->status + sizeof t->status);
    }
    o.runs = topology_state().multi_edge_count;
    topology_state_reset();
    clear_tree();
    return o;
  }

  // The shared models' facets (those of 4,096 facets and more) and four
  // hostile shapes of 6,000.
  static std::vector<std::pair<std::string, std::vector<Facet>>> big_cases(
      const char* root, std::initializer_list<const char*> files) {
    std::vector<std::pair<std::string, std::vector<Facet>>> cases;
    for (const char* file : files) {
      std::vector<Facet> f;
      stl_read_facets(std::filesystem::path(root) / file, [&](const float* v) {
        Facet x;
        std::copy(v, v + 9, x.begin());
        f.push_back(x);
      });
      if (f.size() >= 4096) cases.emplace_back(file, f);
    }
    for (const char* kind : {"strip", "sliver", "soup", "flipped"})
      cases.emplace_back(kind, hostile_facets(kind, 6000));
    return cases;
  }

  Counts open_counts() {
    Counts c;
    for (TopoTriangle* t : tris()) {
      int open = (t->nb[0] == nullptr) + (t->nb[1] == nullptr) + (t->nb[2] == nullptr);
      if (open == 1) ++c.open1;
      if (open == 2) ++c.open2;
      if (open == 3) ++c.open3;
    }
    return c;
  }

  std::set<MeshVertex*> vertices() {
    std::set<MeshVertex*> vs;
    for (TopoTriangle* t : tris())
      for (MeshVertex* v : t->v) vs.insert(v);
    return vs;
  }

  // Links are mutual across an edge of shared vertex objects, and every
  // vertex has as many references as corner slots hold it.
  void expect_consistent() {
    std::map<MeshVertex*, int> slots;
    for (TopoTriangle* t : tris()) {
      for (int i = 0; i < 3; ++i) {
        ++slots[t->v[i]];
        TopoTriangle* n = t->nb[i];
        if (!n) continue;
        int back = 0;
        for (int j = 0; j < 3; ++j) {
          bool same_edge = (n->v[j] == t->v[i] && n->v[(j + 1) % 3] == t->v[(i + 1) % 3]) ||
                           (n->v[j] == t->v[(i + 1) % 3] && n->v[(j + 1) % 3] == t->v[i]);
          if (n->nb[j] == t && same_edge) ++back;
        }
        EXPECT_GE(back, 1) << "one-sided or misplaced link";
      }
    }
    for (auto& [v, n] : slots) EXPECT_EQ(v->refs, n);
  }

  int build(const float* tol = nullptr) {
    int err = 0;
    int r = topo_build(ctx.tree, tol, &rs, &err, &ctx);
    EXPECT_EQ(err, 0);
    return r;
  }

  // n triangles on the edge (x0,0,0)-(x0,0,1) with apexes on a circle.
  void fan(int n, float x0) {
    for (int k = 0; k < n; ++k) {
      double a = 2.0 * M_PI * k / n;
      add({x0, 0, 0}, {x0, 0, 1},
          {static_cast<float>(x0 + std::cos(a)), static_cast<float>(std::sin(a)), 0.5f});
    }
  }

  // Three triangles on the edge (0,0,0)-(0,0,1); areas 1, 1.5 and 0.5.
  std::vector<TopoTriangle*> three_on_edge() {
    std::vector<TopoTriangle*> v;
    v.push_back(add({0, 0, 0}, {0, 0, 1}, {2, 0, 0}));
    v.push_back(add({0, 0, 1}, {0, 0, 0}, {0, 3, 0}));
    v.push_back(add({0, 0, 0}, {0, 0, 1}, {-1, 0, 0}));
    return v;
  }

  static int edge_index(const TopoTriangle* t, Pt a, Pt b) {
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* x = t->v[i];
      const MeshVertex* y = t->v[(i + 1) % 3];
      auto at = [](const MeshVertex* v, Pt p) {
        return v->x == p[0] && v->y == p[1] && v->z == p[2];
      };
      if ((at(x, a) && at(y, b)) || (at(x, b) && at(y, a))) return i;
    }
    return -1;
  }

  // Facets of an STL file as triangles with their own corners; -1 when it
  // cannot be read.
};

TEST_F(TopoTest, ClosedCubeSharesEightVerticesAndLinksEveryEdge) {
  add_cube(0, 10);
  build_tree();
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(vertices().size(), 8u);
  EXPECT_EQ(open_counts(), Counts{});
  EXPECT_EQ(rs.edge_error_tri_count, 0);
  EXPECT_EQ(rs.edge_errors.count, 0);
  for (TopoTriangle* t : tris()) EXPECT_FALSE(toptri_bit(t, TRI_BIT_MULTI_EDGE));
  expect_consistent();
  // A second build on the same context gives the same topology.
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(vertices().size(), 8u);
  EXPECT_EQ(open_counts(), Counts{});
  expect_consistent();
}

// The triangles in the walk's order, found on all cores or, with a triangle
// without corners, by the walk itself (which lists it too).
TEST_F(TopoTest, TrianglesInWalkOrderMatchTheWalk) {
  for (int k = 0; k < 40; ++k) add_cube(static_cast<float>(k) * 20, 10);
  build_tree();
  auto walked = [&] {
    std::vector<TopoTriangle*> out;
    tree_walk_records(ctx.tree, &ctx, nullptr, [&](TriRecord* r) { return out.push_back(r->topo), true; });
    return out;
  };
  std::vector<TopoTriangle*> got;
  ASSERT_TRUE(tree_triangles_in_walk_order(ctx.tree, got, &ctx));
  EXPECT_EQ(got.size(), 480u);
  EXPECT_EQ(got, walked());
  TopoTriangle* t = got[100];
  MeshVertex* corner = t->v[2];
  t->v[2] = nullptr;
  ASSERT_TRUE(tree_triangles_in_walk_order(ctx.tree, got, &ctx));
  t->v[2] = corner;
  EXPECT_EQ(got.size(), 480u);
  EXPECT_EQ(got, walked());
}

TEST_F(TopoTest, ConsistentAndInconsistentPairsAreLinkedAlike) {
  struct Case {
    Pt second[3];
  } cases[] = {
      {{{1, 0, 0}, {0, 0, 0}, {0, -1, 0}}},  // B -> A: consistent
      {{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}}},  // A -> B: inconsistent
  };
  for (const Case& c : cases) {
    TopoTriangle* t = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TopoTriangle* u = add(c.second[0], c.second[1], c.second[2]);
    build_tree();
    ASSERT_EQ(build(), 1);
    EXPECT_EQ(t->nb[0], u);
    EXPECT_EQ(u->nb[0], t);
    expect_consistent();
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

TEST_F(TopoTest, ThreeTrianglesOnOneEdge) {
  std::vector<TopoTriangle*> t = three_on_edge();
  build_tree();
  // Exact matching alone leaves all three open on the shared edge.
  {
    int err = 0;
    ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    TriCell* all = nullptr;
    int n = 0;
    ASSERT_EQ(tree_collect_filtered(ctx.tree, &all, &n, &rs, &ctx), 1);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(edges_match_exact(all, n, 1, &ctx), 1);
    trilist_free(&all, &ctx);
    EXPECT_EQ(open_counts(), (Counts{0, 0, 3}));
  }
  // The full build: the tree search links one pair, the third is an edge error.
  ASSERT_EQ(build(), 1);
  int linked = 0;
  TopoTriangle* lone = nullptr;
  for (TopoTriangle* x : t) {
    int e = edge_index(x, {0, 0, 0}, {0, 0, 1});
    ASSERT_GE(e, 0);
    if (x->nb[e])
      ++linked;
    else
      lone = x;
    EXPECT_TRUE(toptri_bit(x, TRI_BIT_MULTI_EDGE));
    EXPECT_TRUE(toptri_bit(x, TRI_BIT_MULTI_EDGE_IN_SHELL));
  }
  EXPECT_EQ(linked, 2);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(rs.edge_error_tri_count, 1);
  ASSERT_NE(rs.edge_error_tris, nullptr);
  EXPECT_EQ(rs.edge_error_tris->tri->topo, lone);
  ASSERT_EQ(rs.edge_errors.count, 1);
  const EdgeErrorEntry& e = rs.edge_errors.entries[0];
  ASSERT_EQ(e.count, 3);
  // Smallest triangle first.
  EXPECT_EQ(e.uses[0].tri->topo, t[2]);
  EXPECT_EQ(e.uses[1].tri->topo, t[0]);
  EXPECT_EQ(e.uses[2].tri->topo, t[1]);
  expect_consistent();
  // A rebuild releases the edge errors first and ends the same way.
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(rs.edge_error_tri_count, 1);
  EXPECT_EQ(rs.edge_errors.count, 1);
  expect_consistent();
}

TEST_F(TopoTest, MultiEdgeFlagsByMatchingMode) {
  struct Case {
    int mode;
    int32_t current_shell;
    bool bit29;
  } cases[] = {{2, -1, false}, {3, 7, true}};
  for (const Case& c : cases) {
    std::vector<TopoTriangle*> t = three_on_edge();
    for (TopoTriangle* x : t) x->shell = 7;
    build_tree();
    int err = 0;
    ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    topology_state().matching_mode = c.mode;
    topology_state().current_shell = c.current_shell;
    ASSERT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    for (TopoTriangle* x : t) {
      EXPECT_TRUE(toptri_bit(x, TRI_BIT_MULTI_EDGE));
      EXPECT_EQ(toptri_bit(x, TRI_BIT_MULTI_EDGE_IN_SHELL), c.bit29);
      EXPECT_EQ(x->nb[edge_index(x, {0, 0, 0}, {0, 0, 1})], nullptr);
    }
    EXPECT_EQ(topology_state().multi_edge_count, 2);  // the run is met from both ends
    topology_state_reset();
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

TEST_F(TopoTest, IdenticalTrianglesAreNeverLinked) {
  TopoTriangle* a = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* b = add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* c = add({1, 0, 0}, {0, 0, 0}, {0, -1, 0});
  build_tree();
  ASSERT_EQ(build(), 1);
  int err = 0;
  ASSERT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(a->nb[i], b);
    EXPECT_NE(b->nb[i], a);
  }
  // The third triangle is linked to exactly one of the two.
  EXPECT_TRUE((c->nb[0] == a) != (c->nb[0] == b));
  expect_consistent();
}

TEST_F(TopoTest, TriangleWeldedToTwoCornersIsRemoved) {
  add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  add({0, 0, 0}, {1, 0, 0}, {1, 0, 0});
  add({0, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0});
  build_tree();
  ASSERT_EQ(ctx.tri_count, 3u);
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(ctx.tri_count, 2u);
  EXPECT_EQ(tris().size(), 2u);
  expect_consistent();
}

TEST_F(TopoTest, EdgeOfOneHundredFiftyTriangles) {
  fan(150, 0);
  build_tree();
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(open_counts(), (Counts{0, 2, 148}));  // one pair linked on the edge
  EXPECT_EQ(rs.edge_error_tri_count, 148);
  ASSERT_EQ(rs.edge_errors.count, 1);
  EXPECT_EQ(rs.edge_errors.entries[0].count, 150);
  expect_consistent();
}

// Which triangles pair up on a multi edge does not depend on where the
// objects happen to lie in memory.
TEST_F(TopoTest, MultiEdgePairsAreTheSameOnEveryRun) {
  auto run = [this](int extra) {
    std::vector<TopoTriangle*> pad;
    for (int i = 0; i < extra; ++i) pad.push_back(make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    fan(40, 0);
    build_tree();
    EXPECT_EQ(build(), 1);
    std::vector<std::pair<int32_t, int32_t>> links;
    for (TopoTriangle* t : tris())
      for (TopoTriangle* n : t->nb)
        if (n) links.emplace_back(t->id, n->id);
    std::sort(links.begin(), links.end());
    std::vector<int32_t> uses;
    for (int32_t k = 0; k < rs.edge_errors.entries[0].count; ++k)
      uses.push_back(rs.edge_errors.entries[0].uses[k].tri->topo->id);
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
    for (TopoTriangle* t : pad) toptri_release(toptri_addref(t));
    return std::make_pair(links, uses);
  };
  auto first = run(0);
  EXPECT_EQ(first.first.size(), 2u);
  EXPECT_EQ(first.second.size(), 40u);
  EXPECT_EQ(run(7), first);
  EXPECT_EQ(run(1), first);
}

// Uses of a multi edge in area order, equal areas by id: the areas worked out
// once per use or at every comparison give one order. Fans of equal areas,
// of areas growing and shrinking along the list, and of repeated areas.
TEST_F(TopoTest, EdgeUsesSortTheSameWithAreasWorkedOutOnce) {
  struct Case {
    const char* name;
    std::function<float(int)> reach;  // apex distance from the edge
  } cases[] = {
      {"equal", [](int) { return 1.0f; }},
      {"growing", [](int k) { return 0.5f + 0.01f * k; }},
      {"shrinking", [](int k) { return 3.0f - 0.01f * k; }},
      {"repeated", [](int k) { return 1.0f + 0.25f * (k % 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](int in_place) {
      mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
      ctx.last_id = 0;
      for (int k = 0; k < 90; ++k) {
        const double a = 2.0 * M_PI * k / 90;
        const float r = c.reach(k);
        add({0, 0, 0}, {0, 0, 1},
            {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.5f});
      }
      build_tree();
      edge_uses_sorted_in_place = in_place;
      EXPECT_EQ(build(), 1);
      edge_uses_sorted_in_place = 0;
      std::vector<std::pair<int32_t, int32_t>> uses;
      for (int32_t e = 0; e < rs.edge_errors.count; ++e)
        for (int32_t k = 0; k < rs.edge_errors.entries[e].count; ++k)
          uses.emplace_back(rs.edge_errors.entries[e].uses[k].tri->topo->id,
                            rs.edge_errors.entries[e].uses[k].edge);
      rs.edge_error_tri_count = 0;
      clear_tree();
      return uses;
    };
    const auto compared = run(1);
    EXPECT_EQ(compared.size(), 90u);
    EXPECT_EQ(run(0), compared);
  }
}

// The neighbour search of a long open list, on all cores first, links and
// notes edge errors as the search one edge after another: 120 fans of five
// triangles on one edge each and 600 needles (3600 open edges).
TEST_F(TopoTest, LongOpenListLinksAsTheSearchOneByOne) {
  using Links = std::vector<std::pair<int, int>>;  // places in the order made
  auto run = [this](std::size_t parallel_from) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    std::vector<TopoTriangle*> made;
    for (int k = 0; k < 120; ++k) {
      const float x0 = 10.0f * static_cast<float>(k);
      for (int j = 0; j < 5; ++j) {
        const double a = 2.0 * M_PI * j / 5 + 0.1 * k;
        made.push_back(add({x0, 0, 0}, {x0, 0, 1},
                           {static_cast<float>(x0 + std::cos(a)),
                            static_cast<float>(std::sin(a)), 0.5f}));
      }
    }
    // 600 needles through the first fan's corner at the origin: a leaf no
    // split can thin out, searched through an index.
    for (int k = 0; k < 600; ++k) {
      const double a = M_PI * k / 600;
      const auto c = static_cast<float>(0.3 * std::cos(a)), s = static_cast<float>(0.3 * std::sin(a));
      made.push_back(add({c, s, 0}, {-c, -s, 0}, {0, 0, 0.3f + 1e-4f * static_cast<float>(k)}));
    }
    build_tree();
    std::size_t biggest = 0;
    tree_walk_leaves(ctx.tree, nullptr, 3, [&](TreeNode* n) {
      biggest = std::max<std::size_t>(biggest, n->count);
      return true;
    });
    EXPECT_GE(biggest, 600u);
    int err = 0;
    EXPECT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    TriCell* open = nullptr;  // in the order made
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      TriCell* cell = trilist_push(&open, 0, &ctx);
      cell->tri = tri_addref((*it)->rec);
    }
    topo_set_parallel_search(parallel_from);
    EXPECT_EQ(topo_search_neighbours_list(open, ctx.tree, &rs, &err, &ctx), 1);
    topo_set_parallel_search(256);
    EXPECT_EQ(err, 0);
    std::map<const TopoTriangle*, int> place;
    for (std::size_t i = 0; i < made.size(); ++i) place[made[i]] = static_cast<int>(i);
    Links links;
    for (std::size_t i = 0; i < made.size(); ++i)
      for (TopoTriangle* n : made[i]->nb)
        if (n) links.emplace_back(static_cast<int>(i), place[n]);
    std::vector<int> uses;
    for (int32_t e = 0; e < rs.edge_errors.count; ++e)
      for (int32_t k = 0; k < rs.edge_errors.entries[e].count; ++k)
        uses.push_back(place[rs.edge_errors.entries[e].uses[k].tri->topo]);
    const int errors = rs.edge_error_tri_count;
    std::vector<int> multi;  // places carrying the multi-edge bits
    for (std::size_t i = 0; i < made.size(); ++i)
      if (toptri_bit(made[i], TRI_BIT_MULTI_EDGE) && toptri_bit(made[i], TRI_BIT_MULTI_EDGE_IN_SHELL))
        multi.push_back(static_cast<int>(i));
    trilist_free(&open, &ctx);
    trilist_free(&rs.edge_error_tris, &ctx);
    rs.edge_error_tri_count = 0;
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
    return std::make_tuple(links, uses, errors, multi);
  };
  const auto one_by_one = run(SIZE_MAX);
  EXPECT_EQ(std::get<0>(one_by_one).size(), 240u);  // one pair linked on each fan's edge
  EXPECT_EQ(std::get<1>(one_by_one).size(), 600u);
  EXPECT_EQ(std::get<2>(one_by_one), 360);
  EXPECT_EQ(std::get<3>(one_by_one).size(), 600u);
  EXPECT_EQ(run(1), one_by_one);
  // The error edges' triangles found by walking the tree for every edge, or
  // through the corner index from the first edge on.
  const int walks = edge_fill_walks, reads = edge_fill_reads;
  for (int w : {INT_MAX, 0, 2}) {
    SCOPED_TRACE(w);
    edge_fill_walks = w;
    edge_fill_reads = w == 2 ? 1 : 0;  // 2: the walks' reads decide
    EXPECT_EQ(run(SIZE_MAX), one_by_one);
    EXPECT_EQ(run(1), one_by_one);
  }
  edge_fill_walks = walks;
  edge_fill_reads = reads;
}

// Copies of one triangle fill a leaf no split can thin out; the search of
// their open edges skips the copies of the searching triangle as a run, on all
// cores as one by one: 100,000 copies take no longer than their count. A
// neighbour on one edge of the copies is linked with one of them, the others
// note it as an edge error.
TEST_F(TopoTest, RepeatedFacetsMatchInOnePassOverTheCopies) {
  struct Run {
    std::vector<int> links;  // neighbour places by slot, in the order made
    int errors = 0;
    bool operator==(const Run&) const = default;
  };
  auto run = [this](int copies, std::size_t parallel_from) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    std::vector<TopoTriangle*> made;
    for (int k = 0; k < copies; ++k) made.push_back(add({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    made.push_back(add({1, 0, 0}, {0, 0, 0}, {0, -1, 0}));
    build_tree();
    int err = 0;
    EXPECT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    topo_set_parallel_search(parallel_from);
    EXPECT_EQ(topo_link_exact(ctx.tree, &rs, &err, &ctx), 1);
    topo_set_parallel_search(256);
    EXPECT_EQ(err, 0);
    std::map<const TopoTriangle*, int> place;
    for (std::size_t i = 0; i < made.size(); ++i) place[made[i]] = static_cast<int>(i) + 1;
    Run r;
    for (TopoTriangle* t : made)
      for (TopoTriangle* n : t->nb) r.links.push_back(n ? place[n] : 0);
    r.errors = rs.edge_error_tri_count;
    trilist_free(&rs.edge_error_tris, &ctx);
    rs.edge_error_tri_count = 0;
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
    return r;
  };
  const Run one_by_one = run(2000, SIZE_MAX);
  EXPECT_EQ(one_by_one.errors, 1999);
  EXPECT_EQ(std::count_if(one_by_one.links.begin(), one_by_one.links.end(), [](int p) { return p != 0; }), 2);
  EXPECT_EQ(run(2000, 1), one_by_one);
  const Run many = run(100000, 256);
  EXPECT_EQ(many.errors, 99999);
  EXPECT_EQ(std::count_if(many.links.begin(), many.links.end(), [](int p) { return p != 0; }), 2);
}

// A run of one edge sorted once and walked again from each record left
// unused pairs as sorting the run again from each record: fans (odd and even,
// with copies and turned members), identical and stacked copies, a model with
// copies added; plainly and in the overlap mode, with and without duplicate
// flags and input marks. Same links, vertex objects, bits and run count; the
// same again with the open edges of the run's members counted through their
// corners' points instead of a tree walk each.
TEST_F(TopoTest, MultiEdgeRunsPairAsWhenSortedAgainFromEachRecord) {
  struct Case {
    std::string name;
    std::vector<Facet> facets;
  };
  auto fan_facets = [](int n, bool copies) {
    std::vector<Facet> f;
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * M_PI * k / n;
      Facet x = {0, 0, 0, 1, 0, 0, 0.5f, static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
      if (k % 4 == 1) x = {x[3], x[4], x[5], x[0], x[1], x[2], x[6], x[7], x[8]};
      f.push_back(x);
      if (copies && k % 3 == 0) f.push_back(x);
    }
    return f;
  };
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<Case> cases = {{"fan", fan_facets(60, false)},
                             {"odd fan", fan_facets(61, false)},
                             {"fan with copies", fan_facets(45, true)},
                             {"identical", std::vector<Facet>(40, one)}};
  {
    std::vector<Facet> f(30, one);
    f.push_back({1, 0, 0, 0, 0, 0, 0, -1, 0});
    for (int k = 0; k < 9; ++k) f.push_back({1, 0, 0, 0, 0, 0, 0, -1, 0});
    cases.push_back({"identical with neighbours", f});
    f.clear();
    for (int k = 0; k < 40; ++k) {
      const float z = 1e-7f * static_cast<float>(k);
      f.push_back({0, 0, z, 1, 0, z, 0, 1, z});
    }
    cases.push_back({"stacked", f});  // welded within the tolerance below
    // Copies on a fan's edge, some turned over: walks that link between
    // long ones that do not.
    f = fan_facets(30, false);
    for (int k = 0; k < 50; ++k) f.insert(f.begin() + 7 * (k % 5), k % 9 ? f[3] : f[4]);
    cases.push_back({"fan among copies", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    std::vector<Facet> f;
    stl_read_facets(std::filesystem::path(data) / "openscad/example010.stl", [&](const float* v) {
      Facet x;
      std::copy(v, v + 9, x.begin());
      f.push_back(x);
    });
    ASSERT_GT(f.size(), 100u);
    const std::size_t n = f.size();
    for (std::size_t k = 0; k < 12; ++k) f.push_back(f[k % 3]);
    for (std::size_t k = 0; k < 7; ++k) f.insert(f.begin() + 40, f[n / 2]);
    cases.push_back({"model with copies", f});
  }
  for (const Case& c : cases) {
    for (int overlap : {0, 1}) {
      for (bool flags : {false, true}) {
        SCOPED_TRACE(c.name + (overlap ? ", overlap mode" : "") + (flags ? ", flagged" : ""));
        const MatchOutcome again = match_outcome(c.facets, overlap, flags, 1);
        EXPECT_GT(again.runs, 0);
        EXPECT_TRUE(match_outcome(c.facets, overlap, flags, 0) == again);
        // Open edges counted through the corners' points.
        EXPECT_TRUE(match_outcome(c.facets, overlap, flags, 0, 2) == again);
        EXPECT_TRUE(match_outcome(c.facets, overlap, flags, 1, 2) == again);
      }
    }
  }
}

// The guarded matching takes the edges of a mesh where no edge has three
// records on all cores (telling the runs apart on point groups, ranked in
// point order only when they are not apart), with the links, vertex objects
// and bits of taking its records one after another: real models whole and
// with holes, slits, overlaps and turned facets (and one with copies, whose
// multi-edges keep it one by one either way) and hostile shapes; plainly and
// in the overlap mode, with and without duplicate flags and input marks, on
// one thread and on eight.
TEST_F(TopoTest, EdgesApartMatchAsOneRecordAfterAnother) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    std::string name;
    bool multi;  // has edges of three or more records
    std::vector<Facet> facets;
  };
  std::vector<Case> cases;
  for (const auto& [file, multi] :
       std::vector<std::pair<const char*, bool>>{{"openscad/example010.stl", false},
                                                 {"defects/example010-holes.stl", false},
                                                 {"defects/example010-slit.stl", false},
                                                 {"defects/example010-overlap.stl", false},
                                                 {"defects/logo-flipped.stl", false},
                                                 {"assimp/stl/sphereWithHole.stl", false},
                                                 {"defects/example010-dups.stl", true}}) {
    std::vector<Facet> f;
    stl_read_facets(std::filesystem::path(root) / file, [&](const float* v) {
      Facet x;
      std::copy(v, v + 9, x.begin());
      f.push_back(x);
    });
    ASSERT_GT(f.size(), 10u) << file;
    cases.push_back({file, multi, f});
  }
  for (const char* kind : {"strip", "sliver", "soup", "flipped"})
    cases.push_back({kind, std::string(kind) == "flipped", hostile_facets(kind, 6000)});
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      for (int overlap : {0, 1}) {
        for (bool flags : {false, true}) {
          SCOPED_TRACE(c.name + (overlap ? ", overlap mode" : "") + (flags ? ", flagged" : "") +
                       ", threads " + std::to_string(threads));
          const MatchOutcome one_by_one = match_outcome(c.facets, overlap, flags, 0, INT_MAX, 0);
          EXPECT_EQ(one_by_one.runs > 0, c.multi);
          EXPECT_TRUE(match_outcome(c.facets, overlap, flags, 0, INT_MAX, 1) == one_by_one);
        }
      }
    }
  }
}

// The open triangles gathered on all cores are those the leaf walk joined on
// one core gathers, in its order, every record stamped alike: before the
// matching (all open) and after it (the open edges left, one triangle in
// seven unlinked again), at 1 and 8 threads.
TEST_F(TopoTest, OpenTrianglesGatherOnAllCoresInTheWalksOrder) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  const auto cases = big_cases(root, {"openscad/example010.stl", "defects/example010-holes.stl",
                                      "defects/logo-holes.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 8u);
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      SCOPED_TRACE(name + ", threads " + std::to_string(threads));
      mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
      ctx.last_id = 0;
      for (const Facet& x : facets) add({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]});
      build_tree();
      int err = 0;
      const float tol = 1e-5f;
      ASSERT_EQ(topo_prepare_vertices(ctx.tree, &tol, &rs, &err, &ctx), 1);
      auto gathered = [&](int walked, std::size_t* expect_open) {
        open_collect_walked = walked;
        std::vector<TopoTriangle*> got;
        EXPECT_TRUE(tree_open_triangles_last_first(ctx.tree, got, &ctx));
        open_collect_walked = -1;
        // Every record stamped with the collection's stamp.
        std::vector<TreeNode*> leaves;
        tree_gather_leaves(ctx.tree, leaves);
        std::set<const TriRecord*> seen;
        std::size_t unstamped = 0, open = 0;
        for (TreeNode* leaf : leaves)
          for (TriCell* c = leaf->tris; c; c = c->next) {
            const TriRecord* r = c->tri;
            if (!r) continue;
            unstamped += r->stamp != ctx.visit_stamp;
            const TopoTriangle* t = r->topo;
            if (seen.insert(r).second && t && t->v[0] && t->v[1] && t->v[2] &&
                !(t->nb[0] && t->nb[1] && t->nb[2]))
              ++open;
          }
        EXPECT_EQ(unstamped, 0u);
        EXPECT_GT(seen.size(), 0u);
        if (expect_open) *expect_open = open;
        return got;
      };
      std::size_t open = 0;
      const std::vector<TopoTriangle*> all_walked = gathered(1, &open);
      EXPECT_EQ(all_walked.size(), open);
      EXPECT_TRUE(gathered(0, nullptr) == all_walked);
      EXPECT_TRUE(gathered(-1, nullptr) == all_walked);
      ASSERT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
      std::vector<TopoTriangle*> made = tris();
      for (std::size_t i = 0; i < made.size(); i += 7)
        for (TopoTriangle*& n : made[i]->nb) {
          if (!n) continue;
          for (TopoTriangle*& back : n->nb)
            if (back == made[i]) back = nullptr;
          n = nullptr;
        }
      const std::vector<TopoTriangle*> open_walked = gathered(1, &open);
      EXPECT_EQ(open_walked.size(), open);
      EXPECT_LE(open_walked.size(), all_walked.size());
      EXPECT_TRUE(gathered(0, nullptr) == open_walked);
      EXPECT_TRUE(gathered(-1, nullptr) == open_walked);
      topology_state_reset();
      clear_tree();
    }
  }
}

// Triangles without neighbours linked on the vertex pool's slots get the
// links, vertex objects, status bits and multi-edge counts of the sorted edge
// records, apart and one after another: shared models and hostile shapes of
// 4,096 facets and more (the slots' size), a mode with overlaps and without,
// flagged duplicates and input marks, at 1 and 8 threads.
TEST_F(TopoTest, GuardedMatchingOnVertexSlotsLinksAsSortedRecords) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto cases = big_cases(root, {"openscad/example010.stl", "defects/example010-holes.stl",
                                "defects/example010-overlap.stl", "defects/example010-dups.stl",
                                "defects/example010-flipped.stl", "defects/logo-holes.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 11u);
  // A closed sphere, its triangles in a mixed order, every other one turned.
  std::vector<Facet> sphere;
  for (Facet x : closed_sphere(48, 96)) {
    if (sphere.size() % 2) {
      std::swap(x[3], x[6]);
      std::swap(x[4], x[7]);
      std::swap(x[5], x[8]);
    }
    sphere.push_back(x);
  }
  for (std::size_t i = 0; i < sphere.size(); i += 3) std::swap(sphere[i], sphere[sphere.size() - 1 - i / 3]);
  cases.emplace_back("sphere", sphere);
  // Pairs on one edge, folded onto each other (they overlap) every other
  // time, in either order.
  std::vector<Facet> folded;
  for (int i = 0; i < 3000; ++i) {
    const auto x = static_cast<float>(3 * i);
    const float y = i % 2 ? 0.9f : -1.0f;
    const Facet a{x, 0, 0, x + 1, 0, 0, x + 0.5f, 1, 0};
    const Facet b{x + 1, 0, 0, x, 0, 0, x + 0.4f, y, i % 3 ? 0.0f : 1e-3f};
    folded.push_back(i % 4 < 2 ? a : b);
    folded.push_back(i % 4 < 2 ? b : a);
  }
  cases.emplace_back("folded", folded);
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      for (int overlap : {0, 1}) {
        for (bool flags : {false, true}) {
          SCOPED_TRACE(name + (overlap ? ", overlap mode" : "") + (flags ? ", flagged" : "") + ", threads " +
                       std::to_string(threads));
          const MatchOutcome one_by_one = match_outcome(facets, overlap, flags, 0, INT_MAX, 0, 0);
          const MatchOutcome sorted = match_outcome(facets, overlap, flags, 0, INT_MAX, 1, 0);
          const MatchOutcome on_slots = match_outcome(facets, overlap, flags, 0, INT_MAX, 1, 1);
          EXPECT_TRUE(sorted == one_by_one);
          EXPECT_TRUE(on_slots == one_by_one);
        }
      }
    }
  }
}

// The shells' numbering from the triangles the weld kept (the tree's
// collection in the walk's order) gives what it gives from its own
// collection: shell records, every triangle's shell, mark and status bits,
// the records' stamps, the count of triangles with three neighbours and the
// reset normals. Shared models with holes and turned facets, a sphere without
// its band, hostile shapes, exact and tolerance welds, a first build and a
// second over its welded and linked triangles, at 1 and 8 threads;
// the kept list is not taken when a degenerate triangle left the tree, when a
// triangle came into it after the weld, or when a record lost its corners.
TEST_F(TopoTest, ShellsNumberedFromTheWeldsTrianglesAsFromTheirOwn) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto cases = big_cases(root, {"defects/example010-holes.stl", "defects/logo-flipped.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 7u);
  cases.emplace_back("banded sphere", banded_sphere());
  cases.emplace_back("small sphere", closed_sphere(8, 16));
  enum Change { kNone, kSecond, kDegenerate, kAdded, kCornerless };
  struct Outcome {
    std::vector<double> shells;
    std::vector<int> tris;
    std::vector<uint8_t> bits;
    std::vector<bool> stamped;  // with the context's last stamp
    int32_t linked = 0;
    bool reset = false;
    bool operator==(const Outcome&) const = default;
  };
  auto run = [&](const std::vector<Facet>& facets, const float* tol, Change change, bool keep, bool* taken) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    for (const Facet& x : facets) add({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]});
    if (change == kDegenerate) add({0, 0, 0}, {0, 0, 0}, {1, 0, 0});
    build_tree();
    int err = 0;
    WalkedTriangles walked;
    EXPECT_EQ(topo_prepare_vertices_walked(ctx.tree, tol, &rs, &err, &ctx, keep ? &walked : nullptr), 1);
    EXPECT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
    if (change == kSecond) {
      // A second build over the welded and linked triangles.
      EXPECT_EQ(topo_prepare_vertices_walked(ctx.tree, tol, &rs, &err, &ctx, keep ? &walked : nullptr), 1);
      EXPECT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
    }
    std::vector<TopoTriangle*> made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    if (change == kAdded) {
      // Inside the tree's box, on vertices of its own.
      const MeshVertex* const* v = made[made.size() / 2]->v;
      TriRecord* rec = push_tri(&list, {v[0]->x, v[0]->y, v[0]->z}, {v[2]->x, v[2]->y, v[2]->z},
                                {v[1]->x, v[1]->y, v[1]->z});
      made.push_back(rec->topo);
      int inserted = 0;
      EXPECT_EQ(tree_insert_triangle(rec, &inserted, &ctx), 1);
      EXPECT_EQ(inserted, 1);
      trilist_free(&list, &ctx);
    } else if (change == kCornerless) {
      TopoTriangle* t = made[made.size() / 3];
      vertex_release(t->v[2]);
      t->v[2] = nullptr;
    }
    ShellArray shells{};
    Outcome o;
    o.reset = true;
    const std::size_t before = topo_walked_taken();
    EXPECT_EQ(shells_build_counting(&shells, &o.linked, &o.reset, &err, &ctx, keep ? &walked : nullptr), 1);
    *taken = topo_walked_taken() > before;
    EXPECT_TRUE(walked.tris.empty());
    EXPECT_EQ(err, 0);
    for (int32_t i = 0; i < shells.count; ++i) {
      const ShellRecord& r = shells.records[i];
      o.shells.insert(o.shells.end(), {double(r.number), double(r.tri_count), r.area, double(r.open_count),
                                       double(r.first ? r.first->id : -1), double(r.low_id), double(r.kind)});
      o.shells.insert(o.shells.end(), r.box, r.box + 6);
    }
    for (TopoTriangle* t : made) {
      o.tris.insert(o.tris.end(), {t->shell, t->mark});
      o.bits.insert(o.bits.end(), t->status, t->status + sizeof t->status);
      o.stamped.push_back(t->rec && t->rec->stamp == ctx.visit_stamp);
    }
    shells_free(&shells, &ctx);
    shell_array_release(&shells);
    topology_state_reset();
    clear_tree();
    return o;
  };
  const float tol = 1e-5f;
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      for (const float* weld : {static_cast<const float*>(nullptr), &tol}) {
        for (Change change : {kNone, kSecond, kDegenerate, kAdded, kCornerless}) {
          if (!weld && change > kSecond) continue;  // the changes with the Verify's tolerance weld
          SCOPED_TRACE(name + ", change " + std::to_string(change) + (weld ? ", tolerance" : ", exact") +
                       ", threads " + std::to_string(threads));
          bool own = false, kept = false;
          const Outcome collected = run(facets, weld, change, false, &own);
          const Outcome from_weld = run(facets, weld, change, true, &kept);
          EXPECT_FALSE(own);
          EXPECT_TRUE(from_weld == collected);
          EXPECT_GT(collected.shells.size(), 0u);
          // Raw facets: every weld lists the triangles (vertices of their own
          // are not apart). A big tree's exact weld may find welded vertices
          // apart on the leaves, without a list.
          if (change == kSecond) {
            EXPECT_TRUE(kept || !(weld || facets.size() < 4096));
          } else {
            EXPECT_EQ(kept, change == kNone);
          }
        }
      }
    }
  }
}

// The tolerance weld takes its vertices on the collection's walks as its own
// take finds them: every corner's vertex and point, the vertices' marks, the
// records' stamps, the kept list's order and the weld's outcome, over
// triangles welded before and raw ones (corners of their own: the weld takes
// none), with and without close points and scratch marks left set, at 1 and
// 8 threads.
TEST_F(TopoTest, ToleranceWeldTakesTheCollectionsVerticesAsItsOwn) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto cases = big_cases(root, {"defects/example010-holes.stl", "defects/logo-flipped.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 7u);
  cases.emplace_back("sphere", closed_sphere(48, 96));
  // Every 7th facet's first corner moved within the tolerance of its point.
  std::vector<Facet> jittered = closed_sphere(48, 96);
  for (std::size_t i = 0; i < jittered.size(); i += 7) jittered[i][0] += 3e-6f;
  cases.emplace_back("jittered sphere", jittered);
  struct Outcome {
    std::vector<float> points;
    std::vector<int> corners, marks, kept;
    std::vector<bool> stamped;
    float welded = 0.0f;
    bool operator==(const Outcome&) const = default;
  };
  auto run = [&](const std::vector<Facet>& facets, bool take, bool welded, bool stale, std::size_t* took) {
    load_facets(facets, welded);
    int err = 0;
    std::vector<TopoTriangle*> made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    if (stale)
      for (std::size_t i = 0; i < made.size(); i += 37) made[i]->v[i % 3]->mark = 5 + static_cast<int>(i % 11);
    topo_set_weld_takes_from_collection(take);
    const std::size_t before = topo_weld_collection_taken();
    const float tol = 1e-5f;
    WalkedTriangles walked;
    EXPECT_EQ(topo_prepare_vertices_walked(ctx.tree, &tol, &rs, &err, &ctx, &walked), 1);
    *took = topo_weld_collection_taken() - before;
    topo_set_weld_takes_from_collection(true);
    EXPECT_EQ(err, 0);
    Outcome o;
    std::map<const MeshVertex*, int> vertex;
    for (TopoTriangle* t : made)
      for (const MeshVertex* v : t->v) {
        o.corners.push_back(vertex.emplace(v, static_cast<int>(vertex.size())).first->second);
        o.points.insert(o.points.end(), {v->x, v->y, v->z});
        o.marks.push_back(v->mark);
      }
    for (const TopoTriangle* t : walked.tris) o.kept.push_back(t->id);
    for (const TopoTriangle* t : made) o.stamped.push_back(t->rec && t->rec->stamp == ctx.visit_stamp);
    o.welded = ctx.welded_tolerance;
    topology_state_reset();
    clear_tree();
    return o;
  };
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      for (bool welded : {true, false})
        for (bool stale : {false, true}) {
          SCOPED_TRACE(name + (welded ? ", welded" : ", raw") + (stale ? ", marks set" : "") + ", threads " +
                       std::to_string(threads));
          std::size_t own = 0, took = 0;
          const Outcome old_path = run(facets, false, welded, stale, &own);
          const Outcome taken = run(facets, true, welded, stale, &took);
          EXPECT_EQ(own, 0u);
          EXPECT_EQ(took, 1u);
          EXPECT_TRUE(taken == old_path);
          EXPECT_FALSE(old_path.corners.empty());
          // Marks left set where the weld takes nothing.
          if (stale && !welded) {
            EXPECT_TRUE(std::any_of(old_path.marks.begin(), old_path.marks.end(), [](int m) { return m != 0; }));
          }
        }
    }
  }
}

// The tolerance weld's collection clears the pair error bits and the flip
// parity of every triangle as a walk of their own before the weld clears
// them: every corner's vertex and point, every triangle's status bits (the
// other bits kept) and
// the kept list, over shared models, hostile shapes, jittered points near the
// tolerance, chains of near points, triangles welded before and raw ones
// (every corner its own vertex), at 1 and 8 threads.
TEST_F(TopoTest, ToleranceWeldClearsStatusBitsOnItsCollection) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto cases = big_cases(root, {"defects/example010-holes.stl", "defects/logo-flipped.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 7u);
  const float tol = 1e-5f;
  std::vector<Facet> jittered = closed_sphere(48, 96);
  for (std::size_t i = 0; i < jittered.size(); i += 5) jittered[i][1] += (i % 2 ? 0.99f : 1.01f) * tol;
  cases.emplace_back("jittered sphere", jittered);
  // Strips whose corners step along x by just under the tolerance.
  std::vector<Facet> chain;
  for (int row = 0; row < 40; ++row)
    for (int k = 0; k < 300; ++k) {
      const float x = static_cast<float>(k) * 0.9f * tol, y = static_cast<float>(row), z = 0.5f * x;
      chain.push_back({x, y, z, x + 0.9f * tol, y + 1.0f, z, x, y + 1.0f, z + 1.0f});
    }
  cases.emplace_back("chains", chain);
  struct Outcome {
    std::vector<float> points;
    std::vector<int> corners, kept;
    std::vector<uint8_t> bits;
    bool operator==(const Outcome&) const = default;
  };
  // fold: the weld clears the bits (else by hand before it, as the caller's
  // walk); on: the switch as the fold asks it.
  auto run = [&](const std::vector<Facet>& facets, bool welded, bool fold, bool on, bool* cleared) {
    load_facets(facets, welded);
    int err = 0;
    std::vector<TopoTriangle*> made = tris();
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (i % 3 == 0) toptri_set_bit(made[i], TRI_BIT_DUPLICATE + static_cast<int>(i % 12));
      if (i % 4 == 0) toptri_set_bit(made[i], TRI_BIT_MULTI_EDGE);
      if (i % 5 == 0) toptri_set_bit(made[i], TRI_BIT_FLIP_PARITY);
    }
    if (!fold)
      for (TopoTriangle* t : made) toptri_clear_bit(toptri_clear_pair_errors(t), TRI_BIT_FLIP_PARITY);
    uint64_t clear = uint64_t{1} << TRI_BIT_FLIP_PARITY;
    for (int bit = TRI_BIT_DUPLICATE; bit <= TRI_BIT_INTERSECT_IN_SHELL_SUBSTANTIAL; ++bit) clear |= uint64_t{1} << bit;
    topo_set_bits_cleared_on_collection(on);
    WalkedTriangles walked;
    *cleared = false;
    EXPECT_EQ(topo_prepare_vertices_walked(ctx.tree, &tol, &rs, &err, &ctx, &walked, fold ? clear : 0,
                                           fold ? cleared : nullptr),
              1);
    topo_set_bits_cleared_on_collection(true);
    EXPECT_EQ(err, 0);
    made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    Outcome o;
    std::map<const MeshVertex*, int> vertex;
    for (TopoTriangle* t : made) {
      for (const MeshVertex* v : t->v) {
        o.corners.push_back(vertex.emplace(v, static_cast<int>(vertex.size())).first->second);
        o.points.insert(o.points.end(), {v->x, v->y, v->z});
      }
      o.bits.insert(o.bits.end(), t->status, t->status + sizeof t->status);
    }
    for (const TopoTriangle* t : walked.tris) o.kept.push_back(t->id);
    topology_state_reset();
    clear_tree();
    return o;
  };
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      for (bool welded : {true, false}) {
        SCOPED_TRACE(name + (welded ? ", welded" : ", raw") + ", threads " + std::to_string(threads));
        bool by_hand = true, folded = false, off = true;
        const Outcome old_path = run(facets, welded, false, true, &by_hand);
        const Outcome on_walk = run(facets, welded, true, true, &folded);
        const Outcome left = run(facets, welded, true, false, &off);
        EXPECT_FALSE(by_hand);
        EXPECT_TRUE(folded);
        EXPECT_FALSE(off);
        EXPECT_FALSE(old_path.corners.empty());
        EXPECT_TRUE(on_walk == old_path);
        // Switched off, the bits stay for the caller's walk.
        EXPECT_FALSE(left.bits == old_path.bits);
        EXPECT_TRUE(left.corners == old_path.corners);
      }
    }
  }
}

// The Verify's topology steps over triangles read with their points shared
// (welded exactly first) with the counting walk's answer whether a triangle is
// degenerate and the shells' seeds found on all cores give what the weld's
// own check and the seed search in one pass give: every corner's vertex and
// point, the links, the records' stamps, the kept list, the shells with their
// numbers, every triangle's shell and the count of linked triangles. Shared
// models, hostile shapes (identical, degenerate, stacked, huge, soup and the
// rest), the sphere without its band at 64 x 128, pieces enough for several
// runs of the seed search, at 1 and 8 threads; a triangle made degenerate
// after the first weld and corners the weld moves take the check after all.
TEST_F(TopoTest, TopologyStepsOnTheCollectionsWalksGiveTheOldPathsOutcome) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  auto cases = big_cases(root, {"defects/example010-holes.stl", "defects/logo-flipped.stl", "openscad/logo.stl"});
  ASSERT_EQ(cases.size(), 7u);
  cases.emplace_back("banded sphere", banded_sphere());
  // 40 copies of each facet: edges of 80 records, below the multi-edge question.
  std::vector<Facet> identical;
  for (const Facet& x : closed_sphere(8, 16)) identical.insert(identical.end(), 40, x);
  cases.emplace_back("identical", identical);
  std::vector<Facet> degenerate = closed_sphere(48, 96);
  for (std::size_t i = 0; i < degenerate.size(); i += 13) std::copy(&degenerate[i][0], &degenerate[i][3], &degenerate[i][3]);
  cases.emplace_back("degenerate", degenerate);
  std::vector<Facet> stacked;
  for (int layer = 0; layer < 4; ++layer)
    for (const Facet& x : closed_sphere(24, 48)) stacked.push_back(x);
  cases.emplace_back("stacked", stacked);
  std::vector<Facet> huge = closed_sphere(48, 96);
  for (Facet& x : huge)
    for (float& c : x) c *= 1e30f;
  cases.emplace_back("huge", huge);
  // 40,000 separate squares: shells enough for two runs of the seed search.
  std::vector<Facet> squares;
  for (int i = 0; i < 40000; ++i) {
    const auto x = static_cast<float>(2 * (i % 200)), y = static_cast<float>(2 * (i / 200));
    squares.push_back({x, y, 0, x + 1, y, 0, x, y + 1, 0});
    squares.push_back({x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0});
  }
  cases.emplace_back("squares", squares);
  // Every 7th facet's first corner moved within the tolerance: the weld moves it.
  std::vector<Facet> jittered = closed_sphere(48, 96);
  for (std::size_t i = 0; i < jittered.size(); i += 7) jittered[i][0] += 3e-6f;
  cases.emplace_back("jittered sphere", jittered);
  struct Outcome {
    std::vector<float> points;
    std::vector<int> corners, links, kept, shells;
    std::vector<double> records;
    std::vector<bool> stamped;
    int32_t linked = 0;
    bool operator==(const Outcome&) const = default;
  };
  auto record = [&](const std::vector<TopoTriangle*>& made, const ShellArray& shells, Outcome& o) {
    std::map<const MeshVertex*, int> vertex;
    std::map<const TopoTriangle*, int> index;
    for (const TopoTriangle* t : made) index.emplace(t, t->id);
    for (const TopoTriangle* t : made) {
      for (const MeshVertex* v : t->v) {
        o.corners.push_back(v ? vertex.emplace(v, static_cast<int>(vertex.size())).first->second : -1);
        if (v) o.points.insert(o.points.end(), {v->x, v->y, v->z});
      }
      for (const TopoTriangle* q : t->nb) o.links.push_back(q ? (index.count(q) ? index[q] : -2) : -1);
      o.shells.push_back(t->shell);
    }
    for (int32_t i = 0; i < shells.count; ++i) {
      const ShellRecord& r = shells.records[i];
      o.records.insert(o.records.end(), {double(r.number), double(r.tri_count), r.area, double(r.open_count),
                                         double(r.first ? r.first->id : -1), double(r.low_id)});
      o.records.insert(o.records.end(), r.box, r.box + 6);
    }
  };
  bool checked_change = false;
  auto run = [&](const std::vector<Facet>& facets, bool fresh, bool flat_after_weld) {
    topo_set_weld_takes_from_collection(fresh);
    shells_set_seeds_on_all_cores(fresh);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    for (const Facet& x : facets) add({x[0], x[1], x[2]}, {x[3], x[4], x[5]}, {x[6], x[7], x[8]});
    build_tree();
    int err = 0;
    EXPECT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
    std::vector<TopoTriangle*> made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    if (flat_after_weld && made.size() > 2) {
      TopoTriangle* t = made[made.size() / 2];
      MeshVertex* was = t->v[1];
      t->v[1] = vertex_addref(t->v[0]);
      vertex_release(was);
    }
    const float tol = 1e-5f;
    WalkedTriangles walked;
    Outcome o;
    EXPECT_EQ(topo_prepare_vertices_walked(ctx.tree, &tol, &rs, &err, &ctx, &walked), 1);
    for (const TopoTriangle* t : walked.tris) o.kept.push_back(t->id);
    EXPECT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
    ShellArray shells{};
    bool reset = true;
    EXPECT_EQ(shells_build_counting(&shells, &o.linked, &reset, &err, &ctx, &walked), 1);
    EXPECT_EQ(err, 0);
    made = tris();
    std::sort(made.begin(), made.end(), [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
    for (const TopoTriangle* t : made) o.stamped.push_back(t->rec && t->rec->stamp == ctx.visit_stamp);
    record(made, shells, o);
    if (!checked_change && made.size() > 10 && made[5]->nb[0]) {
      // The comparison tells one link or one vertex changed.
      checked_change = true;
      TopoTriangle* q = made[5]->nb[0];
      made[5]->nb[0] = nullptr;
      Outcome unlinked;
      record(made, shells, unlinked);
      made[5]->nb[0] = q;
      EXPECT_FALSE(unlinked.links == o.links);
      MeshVertex* v = made[5]->v[2];
      made[5]->v[2] = made[5]->v[0];
      Outcome moved;
      record(made, shells, moved);
      made[5]->v[2] = v;
      EXPECT_FALSE(moved.corners == o.corners);
    }
    shells_free(&shells, &ctx);
    shell_array_release(&shells);
    topology_state_reset();
    clear_tree();
    topo_set_weld_takes_from_collection(true);
    shells_set_seeds_on_all_cores(true);
    return o;
  };
  for (const auto& [name, facets] : cases) {
    for (int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      for (bool flat : {false, true}) {
        SCOPED_TRACE(name + (flat ? ", made degenerate" : "") + ", threads " + std::to_string(threads));
        const Outcome old_path = run(facets, false, flat);
        const Outcome fresh = run(facets, true, flat);
        EXPECT_FALSE(old_path.corners.empty());
        EXPECT_FALSE(old_path.records.empty());
        EXPECT_TRUE(fresh == old_path);
      }
    }
  }
  EXPECT_TRUE(checked_change);
}

std::vector<std::string> g_questions;
int g_answer = 0;
int record_yes_no(const char* text) {
  g_questions.push_back(text);
  return g_answer;
}

int g_progress_shows = 0, g_progress_hides = 0;

// No goes on with the progress window shown again after the box hid it.
TEST_F(TopoTest, LongMultiEdgeAsksOnceAndNoGoesOn) {
  fan(150, 0);
  fan(150, 10);
  build_tree();
  ShellServices s = shell_services_headless();
  s.msg_box_yes_no = record_yes_no;
  s.file_progress_show = [] { ++g_progress_shows; };
  s.file_progress_hide = [] { ++g_progress_hides; };
  shell_services_install(s);
  g_questions.clear();
  g_answer = 0;
  g_progress_shows = g_progress_hides = 0;
  file_progress_show();
  int err = 0;
  ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
  ASSERT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(g_progress_hides, 1);
  EXPECT_EQ(g_progress_shows, 2);
  EXPECT_TRUE(file_progress_shown());
  file_progress_hide();
  EXPECT_EQ(g_questions[0],
            "There are 150 triangles sharing the same edge,\r\nthe input file is probably "
            "corrupted.\r\n\r\nStop processing the model?");
  // Paired two by two on both edges.
  EXPECT_EQ(open_counts(), (Counts{0, 300, 0}));
  for (TopoTriangle* t : tris()) EXPECT_TRUE(toptri_bit(t, TRI_BIT_MULTI_EDGE));
  expect_consistent();
  // Asked once per program run.
  ASSERT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 1);
  EXPECT_EQ(g_questions.size(), 1u);
}

TEST_F(TopoTest, LongMultiEdgeYesStopsWithoutError) {
  fan(120, 0);
  build_tree();
  ShellServices s = shell_services_headless();
  s.msg_box_yes_no = record_yes_no;
  shell_services_install(s);
  g_questions.clear();
  g_answer = 1;
  int err = 0;
  ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
  EXPECT_EQ(topo_match_edges(ctx.tree, 0, &rs, &err, &ctx), 0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(progress_stop_flag, 1);
  expect_consistent();
}

int g_polls = 0;
int stop_poll() {
  ++g_polls;
  return 0;
}

// A stop at any poll of the build (weld, matching or tree search) ends it with
// 0 and no error, leaving consistent links and references.
TEST_F(TopoTest, StopEndsTheBuildWithoutError) {
  auto open_box = [this] {
    add_cube(0, 10);
    add({20, 0, 0}, {21, 0, 0}, {20, 1, 0});  // a lone triangle keeps the search busy
  };
  // Count the polls of a full build.
  open_box();
  build_tree();
  topology_state().poll_counter = 0;
  ASSERT_EQ(build(), 1);
  const int polls = static_cast<int>(topology_state().poll_counter);
  ASSERT_GT(polls, 40);
  tree_free(&ctx);
  ctx.tree = nullptr;
  const int stop_at[] = {1, polls / 3, polls / 2, polls - 1, polls};
  for (int k : stop_at) {
    SCOPED_TRACE(k);
    open_box();
    build_tree();
    ShellServices s = shell_services_headless();
    s.progress_poll = stop_poll;
    shell_services_install(s);
    g_polls = 0;
    topology_state().poll_counter = 1000u - static_cast<uint32_t>(k);
    int err = 0;
    EXPECT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(g_polls, 1);
    expect_consistent();
    shell_services_reset();
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
  // One poll later the build runs to its end.
  open_box();
  build_tree();
  ShellServices s = shell_services_headless();
  s.progress_poll = stop_poll;
  shell_services_install(s);
  topology_state().poll_counter = 1000u - static_cast<uint32_t>(polls + 1);
  int err = 0;
  EXPECT_EQ(topo_build(ctx.tree, nullptr, &rs, &err, &ctx), 1);
  EXPECT_EQ(open_counts(), (Counts{0, 0, 1}));
}

TEST_F(TopoTest, PollsTheShellEveryThousandthCall) {
  ShellServices s = shell_services_headless();
  s.progress_poll = [] { return ++g_polls, 1; };
  shell_services_install(s);
  g_polls = 0;
  for (int i = 0; i < 2999; ++i) EXPECT_EQ(topo_poll_stop(), 0);
  EXPECT_EQ(g_polls, 2);
  progress_stop_flag = 1;
  EXPECT_EQ(topo_poll_stop(), 1);
  EXPECT_EQ(g_polls, 3);
}

// While the progress window shows a run, slow steps are polled by the clock
// too, so that Stop answers within a fraction of a second.
TEST_F(TopoTest, SlowStepsArePolledWhileTheProgressWindowShows) {
  ShellServices s = shell_services_headless();
  s.progress_poll = [] { return ++g_polls, 1; };
  shell_services_install(s);
  file_progress_show();
  g_polls = 0;
  for (int i = 0; i < 32; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    EXPECT_EQ(topo_poll_stop(), 0);
  }
  EXPECT_GE(g_polls, 1);
  file_progress_hide();
}

// Running out of memory anywhere leaves a consistent mesh and is reported.
TEST_F(TopoTest, ExhaustedMemoryIsReported) {
  for (long n = 0; n < 400; n += 3) {
    SCOPED_TRACE(n);
    std::vector<TopoTriangle*> t = three_on_edge();
    add_cube(5, 10);
    build_tree();
    mesh_alloc_fail_after(n);
    int err = 0;
    int r = topo_build(ctx.tree, nullptr, &rs, &err, &ctx);
    mesh_alloc_fail_after(-1);
    EXPECT_TRUE(r == 1 ? err == 0 : err == 1);
    expect_consistent();
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

// Running out of memory in the one-step matching is reported, on vertex
// objects and on points, and leaves consistent links.
TEST_F(TopoTest, OneStepMatchingReportsExhaustedMemory) {
  for (bool weld : {true, false}) {
    for (std::size_t from : {SIZE_MAX, std::size_t{0}}) {
      topo_parallel_match_from(from);
      for (long n = 0; n < 12; ++n) {
        SCOPED_TRACE(testing::Message() << weld << " " << from << " " << n);
        add_cube(0, 10);
        three_on_edge();
        build_tree();
        int err = 0;
        if (weld) {
          ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
        }
        mesh_alloc_fail_after(n);
        const int r = topo_link_exact(ctx.tree, &rs, &err, &ctx);
        mesh_alloc_fail_after(-1);
        EXPECT_TRUE(r == 1 ? err == 0 : err == 1) << r;
        if (weld) expect_consistent();
        trilist_free(&rs.edge_error_tris, &ctx);
        edge_errors_free(&rs.edge_errors, &ctx);
        tree_free(&ctx);
        ctx.tree = nullptr;
      }
    }
  }
  topology_state_reset();
}

// Matching on the vertex objects of a welded mesh links as matching on the
// corners' points does; meshes where the objects do not stand for the points
// (corners with vertices of their own, a vertex at a NaN point) or that are
// linked already (a second matching) are matched on the points. Each case
// runs with the matching on one thread (points) and on all cores (objects
// where they can).
TEST_F(TopoTest, MatchingOnVertexObjectsLinksAsOnPoints) {
  struct Case {
    const char* name;
    bool weld;
    bool nan;
    bool again;
    bool big_pool;  // the vertex pool far larger than the mesh's corners
    int grid = 0;   // a grid of grid x grid squares besides the shapes
  } cases[] = {{"welded", true, false, false, false},
               {"own vertices", false, false, false, false},
               {"NaN point", true, true, false, false},
               {"matched twice", true, false, true, false},
               {"welded, big pool", true, false, false, true},
               {"NaN point, big pool", true, true, false, true},
               {"welded grid", true, false, false, false, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<void*> spare;
    if (c.big_pool)
      for (int i = 0; i < 100000; ++i) spare.push_back(mesh_pool_alloc(POOL_VERTEX));
    std::vector<std::vector<int64_t>> runs;
    for (std::size_t from : {SIZE_MAX, std::size_t{0}}) {
      SCOPED_TRACE(from);
      topo_parallel_match_from(from);
      add_cube(0, 10);
      add_cube(0, 10);  // every edge shared by four triangles
      three_on_edge();
      fan(5, 20);
      fan(40, 60);  // one edge of forty triangles
      add({50, 0, 0}, {50, 0, 0}, {51, 0, 0});  // two corners at one point
      add_cube(30, 1);
      add({40, 0, 0}, {41, 0, 0}, {40, 1, 0});
      add({41, 0, 0}, {40, 0, 0}, {40, -1, 0});
      if (c.nan) add({41, 0, 0}, {40, 0, 0}, {std::nanf(""), 0, 0});
      // Many vertices on all cores: each vertex the lower end of several
      // edges, the ends met in many parts.
      for (int i = 0; i < c.grid; ++i) {
        for (int j = 0; j < c.grid; ++j) {
          const float x = 100.0f + static_cast<float>(i), y = static_cast<float>(j);
          add({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0});
          add({x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0});
        }
      }
      build_tree();
      int err = 0;
      if (c.weld) {
        ASSERT_EQ(topo_prepare_vertices(ctx.tree, nullptr, &rs, &err, &ctx), 1);
      }
      ASSERT_EQ(topo_link_exact(ctx.tree, &rs, &err, &ctx), 1) << c.name;
      if (c.again) {
        ASSERT_EQ(topo_link_exact(ctx.tree, &rs, &err, &ctx), 1) << c.name;
      }
      EXPECT_EQ(err, 0);
      if (c.weld) expect_consistent();
      std::vector<TopoTriangle*> all = tris();
      std::sort(all.begin(), all.end(),
                [](const TopoTriangle* a, const TopoTriangle* b) { return a->id < b->id; });
      // Triangles by their place in id order (ids go on from run to run).
      std::map<const TopoTriangle*, int64_t> place;
      for (const TopoTriangle* t : all) place.emplace(t, static_cast<int64_t>(place.size()) + 1);
      std::map<const MeshVertex*, int64_t> number;
      std::vector<int64_t> words;
      for (const TopoTriangle* t : all) {
        for (const MeshVertex* v : t->v) {
          words.push_back(number.emplace(v, static_cast<int64_t>(number.size())).first->second);
          words.push_back(v->mark);
        }
        for (const TopoTriangle* n : t->nb) words.push_back(n ? place.at(n) : 0);
      }
      runs.push_back(words);
      trilist_free(&rs.edge_error_tris, &ctx);
      edge_errors_free(&rs.edge_errors, &ctx);
      tree_free(&ctx);
      ctx.tree = nullptr;
    }
    topology_state_reset();
    EXPECT_FALSE(runs[0].empty());
    EXPECT_TRUE(runs[0] == runs[1]) << c.name << ": the links differ";
    for (void* v : spare) mesh_pool_free(POOL_VERTEX, v);
  }
}

// Open-edge counts of real files after the build (facets with 1, 2 and 3
// edges without neighbour), as another tool counts them by exact matching.
// Where a facet is repeated, one of the two copies keeps the neighbours on
// each edge and the other becomes an edge error; which copy that is follows
// the tree's leaf order, so only the number of open edges is compared.
TEST_F(TopoTest, StlFilesGiveKnownOpenEdgeCounts) {
  const char* root = std::getenv("RV_TEST_DATA");
  if (!root) GTEST_SKIP() << "RV_TEST_DATA not set";
  struct Case {
    const char* file;
    Counts open;
    int edge_errors;
    bool copies;  // repeated facets: compare the open edges only
  } cases[] = {
      {"openscad/CSG.stl", {0, 0, 0}, 0, false},
      {"openscad/LetterBlock.stl", {0, 0, 0}, 0, false},
      {"defects/example010-flipped.stl", {0, 0, 0}, 0, false},
      {"defects/example010-holes.stl", {18, 0, 0}, 0, false},
      {"defects/example010-overlap.stl", {0, 0, 0}, 0, false},
      {"defects/example010-slit.stl", {172, 41, 0}, 0, false},
      {"defects/logo-holes.stl", {15, 0, 0}, 0, false},
      {"defects/logo-slit.stl", {96, 0, 0}, 0, false},
      {"defects/example010-dups.stl", {0, 0, 7}, 21, true},
      {"defects/logo-dups.stl", {0, 0, 7}, 21, true},
      {"admesh/block-exact-bad.stl", {2, 1, 0}, 0, false},
      {"admesh/block-fill-holes-bad.stl", {3, 0, 0}, 0, false},
      {"admesh/block-nearby-bad.stl", {2, 1, 0}, 0, false},
      {"admesh/block-normal-directions-bad.stl", {0, 0, 0}, 0, false},
      {"admesh/block-remove-unconnected-bad.stl", {0, 0, 1}, 0, false},
      {"admesh/conveyor.stl", {59, 0, 0}, 0, false},
      {"admesh/conveyor-nearby-bad.stl", {2, 1, 0}, 0, false},
      {"admesh/hourglass-fill-holes-bad.stl", {3, 0, 0}, 0, false},
      {"admesh/hourglass-remove-unconnected-bad.stl", {0, 0, 1}, 0, false},
      {"assimp/stl/Spider_ascii.stl", {68, 2, 0}, 0, false},  // 56 degenerate facets removed
      {"assimp/stl/Wuson.stl", {208, 102, 0}, 0, false},
      {"assimp/stl/sphereWithHole.stl", {5, 2, 0}, 0, false},
      {"assimp/stl/3DSMaxExport.STL", {16, 0, 0}, 16, false},
      {"invalid/bad-stl-tardis.stl", {0, 0, 0}, 0, false},
      {"invalid/issue1580-zero-area-triangle.stl", {0, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ASSERT_GT(add_stl(std::filesystem::path(root) / c.file), 0);
    build_tree();
    ASSERT_EQ(build(), 1);
    Counts got = open_counts();
    if (c.copies)
      EXPECT_EQ(got.open1 + 2 * got.open2 + 3 * got.open3, 3 * c.open.open3);
    else
      EXPECT_EQ(got, c.open);
    EXPECT_EQ(rs.edge_error_tri_count, c.edge_errors);
    EXPECT_EQ(rs.edge_errors.count, c.edge_errors);
    expect_consistent();
    trilist_free(&rs.edge_error_tris, &ctx);
    edge_errors_free(&rs.edge_errors, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

}  // namespace

}  // namespace mesh_topology_test
