#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <numbers>
#include <random>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "mesh/edge_fans.h"
#include "mesh/errors.h"
#include "mesh/flat_hubs.h"
#include "mesh/leaf_index.h"
#include "mesh/mesh_state.h"
#include "mesh/shells.h"
#include "mesh/stl_stream.h"
#include "mesh/tests/hub_shapes.h"
#include "mesh/tests/mesh_test_util.h"
#include "mesh/topology.h"
#include "mesh/tritri.h"

namespace mesh_errors_test {

namespace {

// ---- Filter --------------------------------------------------------------------------

struct FilterCase {
  const char* name;
  std::vector<int> bits;
  int level;
  int repair_type;
  int context;
  int bit;
  int expected;
};

TEST(ErrorFilter, RulesByLevelAndRepairType) {
  const FilterCase cases[] = {
      {"in-shell overlap, level 2", {21}, 2, 2, 1, -1, 0},
      {"in-shell overlap, level 1", {21}, 1, 2, 1, -1, 1},
      {"substantial overlap, level 2", {21, 22}, 2, 2, 1, -1, 1},
      {"substantial overlap, level 3", {21, 22}, 3, 2, 1, -1, 1},
      {"substantial overlap, level 4", {21, 22}, 4, 2, 1, -1, 0},
      {"inverted, level 4", {33, 34}, 4, 2, 1, -1, 1},
      {"level out of range", {21, 22}, 5, 2, 1, -1, 0},
      {"asked bit missing", {21, 22}, 2, 2, 1, 23, 0},
      {"asked bit present", {21, 22}, 2, 2, 1, 21, 1},
      {"gap without relevance", {31}, 2, 2, 1, -1, 0},
      {"gap without relevance, level 1", {31}, 1, 2, 1, -1, 0},
      {"relevant gap", {31, 32}, 2, 2, 1, -1, 1},
      {"relevant gap, context 3", {31, 32}, 2, 2, 3, -1, 0},
      {"relevant gap asked as 31", {31, 32}, 4, 2, 2, 31, 1},
      {"thin wall at any level", {37}, 7, 2, 1, -1, 1},
      {"no draft", {50}, 2, 2, 1, -1, 1},
      {"separate-shell duplicate, in-shell rules", {15}, 1, 1, 1, -1, 0},
      {"separate-shell overlap, in-shell rules", {19, 20}, 2, 1, 1, -1, 0},
      {"no draft alone, in-shell rules", {50}, 1, 1, 1, -1, 0},
      {"no draft with an error, in-shell rules", {50, 21}, 1, 1, 1, -1, 1},
      {"in-shell intersection, in-shell rules", {25, 26}, 2, 1, 1, -1, 1},
      {"nothing", {}, 1, 2, 1, -1, 0},
  };
  for (const FilterCase& c : cases) {
    TopoTriangle t{};
    for (int b : c.bits) toptri_set_bit(&t, b);
    STG_ED_ERROR_FILTER = c.level;
    STG_ED_REPAIR_TYPE = c.repair_type;
    EXPECT_EQ(tri_matches_error_filter(&t, c.context, c.bit), c.expected) << c.name;
  }
  error_settings_reset();
  EXPECT_EQ(STG_ED_ERROR_FILTER, 2);
  EXPECT_EQ(STG_ED_ERROR_FILTER_COEFF, 100);
  EXPECT_EQ(STG_ED_REPAIR_TYPE, 2);
}

TEST(ErrorBits, CodesAndGroups) {
  TopoTriangle t{};
  TriRecord rec{};
  rec.topo = &t;
  EXPECT_EQ(status_set_error(&rec, 27, nullptr), 1);
  EXPECT_TRUE(toptri_bit(&t, TRI_BIT_MULTI_EDGE) && toptri_bit(&t, TRI_BIT_MULTI_EDGE_IN_SHELL));
  EXPECT_EQ(status_set_error(&rec, 18, nullptr), 1);
  EXPECT_FALSE(toptri_bit(&t, TRI_BIT_DUPLICATE_IN_SHELL_SUBSTANTIAL));
  status_set_error(&rec, 5, nullptr);
  EXPECT_EQ(toptri_shows_error(&t), 1);
  EXPECT_EQ(toptri_has_error(&t), 1);
  TopoTriangle u{};
  status_set_error(nullptr, 5, nullptr);
  toptri_set_bit(&u, TRI_BIT_INVERTED_NORMAL);
  EXPECT_EQ(toptri_has_link_error(&u), 1);
  EXPECT_EQ(toptri_shows_error(&u), 0);
  for (int b = 15; b <= 27; ++b) toptri_set_bit(&u, b);
  EXPECT_EQ(toptri_clear_pair_errors(&u), &u);
  for (int b = 15; b <= 26; ++b) EXPECT_FALSE(toptri_bit(&u, b)) << b;
  EXPECT_TRUE(toptri_bit(&u, TRI_BIT_MULTI_EDGE));
}

// ---- Checker ---------------------------------------------------------------------------

class CheckerTest : public MeshTest {
 protected:
  TriCell* list = nullptr;

  void SetUp() override {
    MeshTest::SetUp();
  }
  void TearDown() override {
    trilist_free(&list, &ctx);
    MeshTest::TearDown();
  }

  static MeshVertex* V(Pt p) { return new_vertex(p); }
  TopoTriangle* T(MeshVertex* a, MeshVertex* b, MeshVertex* c, int32_t shell = 0) {
    TopoTriangle* t = push_tri_on(&list, a, b, c)->topo;
    t->shell = shell;
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    return t;
  }
  TopoTriangle* T(Pt a, Pt b, Pt c, int32_t shell = 0) { return T(V(a), V(b), V(c), shell); }

  // Tree over every listed triangle; small buckets split it into several leaves.
  void build(uint32_t bucket = 64, uint32_t depth = 1) {
    float box[6];
    trilist_box(list, box);
    ctx.tree = tree_create(box, bucket, depth, static_cast<uint32_t>(trilist_length(list)), &ctx);
    ASSERT_NE(ctx.tree, nullptr);
    ctx.deepen_threshold = 1000000;
    for (TriCell* c = list; c; c = c->next) {
      int ins = 0;
      ASSERT_EQ(tree_insert_triangle(c->tri, &ins, &ctx), 1);
    }
  }

  std::vector<TopoTriangle*> all() const {
    std::vector<TopoTriangle*> out;
    for (TriCell* c = list; c; c = c->next) out.push_back(c->tri->topo);
    return out;
  }
};

TEST_F(CheckerTest, IdenticalPairInOneShellIsDuplicateOnce) {
  MeshVertex* a = V({0, 0, 0});
  MeshVertex* b = V({1, 0, 0});
  MeshVertex* c = V({0, 1, 0});
  TopoTriangle* t1 = T(a, b, c);
  TopoTriangle* t2 = T(b, c, a);
  PairFlagCounts counts;
  int edges[3] = {0, 0, 0};
  EXPECT_EQ(tripair_classify(t1, t2, 0, 1, edges, &counts), 1);
  EXPECT_TRUE(toptri_bit(t1, TRI_BIT_DUPLICATE_IN_SHELL) &&
              toptri_bit(t2, TRI_BIT_DUPLICATE_IN_SHELL));
  EXPECT_FALSE(toptri_bit(t1, TRI_BIT_DUPLICATE) || toptri_bit(t2, TRI_BIT_DUPLICATE));
  EXPECT_EQ(counts.duplicates, 2u);
  // Examined again: the duplicate count does not grow.
  tripair_classify(t1, t2, 0, 1, edges, &counts);
  EXPECT_EQ(counts.duplicates, 2u);

  // The checker finds the same, from cleared bits.
  build();
  int err = 0;
  ASSERT_EQ(mesh_check_errors(0, 1, &err, nullptr, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(toptri_bit(t1, TRI_BIT_DUPLICATE_IN_SHELL) &&
              toptri_bit(t2, TRI_BIT_DUPLICATE_IN_SHELL));
  EXPECT_FALSE(toptri_bit(t1, TRI_BIT_OVERLAP_IN_SHELL) ||
               toptri_bit(t2, TRI_BIT_OVERLAP_IN_SHELL));
  EXPECT_EQ(t1->mark, 0);
  EXPECT_EQ(t2->mark, 0);
}

TEST_F(CheckerTest, CoplanarOverlapAndTheFilter) {
  // Overlapping, same facing: 21 and 22. Overlapping, facing away: 21 only.
  TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  TopoTriangle* b = T({0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}, {0.5f, 2.5f, 0});
  TopoTriangle* c = T({10, 0, 0}, {12, 0, 0}, {10, 2, 0});
  TopoTriangle* d = T({10.5f, 0.5f, 0}, {10.5f, 2.5f, 0}, {12.5f, 0.5f, 0});
  build();
  int err = 0;
  ASSERT_EQ(mesh_check_errors(0, 0, &err, nullptr, &ctx), 1);
  for (TopoTriangle* t : {a, b}) {
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL));
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL));
  }
  for (TopoTriangle* t : {c, d}) {
    EXPECT_TRUE(toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL));
    EXPECT_FALSE(toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL));
    STG_ED_ERROR_FILTER = 2;
    EXPECT_EQ(tri_matches_error_filter(t, 1, -1), 0);
    STG_ED_ERROR_FILTER = 1;
    EXPECT_EQ(tri_matches_error_filter(t, 1, -1), 1);
  }
  STG_ED_ERROR_FILTER = 2;
  EXPECT_EQ(tri_matches_error_filter(a, 1, -1), 1);
  // The error sizes follow the point tolerance.
  EXPECT_FLOAT_EQ(error_distance, point_tolerance * 100);
  EXPECT_DOUBLE_EQ(error_min_size, double(error_distance) / 10);
}

// Exact-sign test for triangles in general position: some edge of one crosses
// the other's interior.
double orient(const float* a, const float* b, const float* c, const float* d) {
  double ab[3], ac[3], ad[3];
  for (int k = 0; k < 3; ++k) {
    ab[k] = double(b[k]) - a[k];
    ac[k] = double(c[k]) - a[k];
    ad[k] = double(d[k]) - a[k];
  }
  return ab[0] * (ac[1] * ad[2] - ac[2] * ad[1]) - ab[1] * (ac[0] * ad[2] - ac[2] * ad[0]) +
         ab[2] * (ac[0] * ad[1] - ac[1] * ad[0]);
}
bool edge_crosses(const float* p, const float* q, const TopoTriangle* t) {
  const float* a = vertex_point(t->v[0]);
  const float* b = vertex_point(t->v[1]);
  const float* c = vertex_point(t->v[2]);
  if (orient(a, b, c, p) * orient(a, b, c, q) >= 0) return false;
  double s0 = orient(p, q, a, b), s1 = orient(p, q, b, c), s2 = orient(p, q, c, a);
  return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
}
bool triangles_cross(const TopoTriangle* s, const TopoTriangle* t) {
  for (int i = 0; i < 3; ++i) {
    if (edge_crosses(vertex_point(s->v[i]), vertex_point(s->v[(i + 1) % 3]), t)) return true;
    if (edge_crosses(vertex_point(t->v[i]), vertex_point(t->v[(i + 1) % 3]), s)) return true;
  }
  return false;
}

TEST_F(CheckerTest, InterpenetratingCubes) {
  // Two unit cubes, the second moved by (0.3, 0.4, 0.45); vertices shared
  // within each.
  const Pt offsets[2] = {{0, 0, 0}, {0.3f, 0.4f, 0.45f}};
  std::vector<TopoTriangle*> cube[2];
  for (int s = 0; s < 2; ++s) {
    const Pt& o = offsets[s];
    const Box b = {o[0], o[1], o[2], o[0] + 1, o[1] + 1, o[2] + 1};
    MeshVertex* v[8];
    for (int k = 0; k < 8; ++k) v[k] = V(box_corner(b, k));
    for (const auto& f : kBoxTriangles) cube[s].push_back(T(v[f[0]], v[f[1]], v[f[2]], s + 1));
  }
  build(4, 6);
  int err = 0;
  MeshPairErrorCounts counts;
  ASSERT_EQ(mesh_count_pair_errors(&ctx, &counts, &err), 1);
  std::size_t expected = 0;
  for (int s = 0; s < 2; ++s)
    for (TopoTriangle* t : cube[s]) {
      bool crossing = false;
      for (TopoTriangle* u : cube[1 - s]) crossing = crossing || triangles_cross(t, u);
      expected += crossing;
      EXPECT_EQ(toptri_bit(t, TRI_BIT_INTERSECT), crossing) << "cube " << s;
      EXPECT_FALSE(toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL) ||
                   toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL) || toptri_bit(t, TRI_BIT_OVERLAP));
      EXPECT_FALSE(toptri_bit(t, TRI_BIT_INVERTED_NORMAL) || toptri_bit(t, TRI_BIT_MULTI_EDGE));
    }
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(counts.triangles, 24u);
  EXPECT_EQ(counts.intersecting, expected);
  EXPECT_EQ(counts.overlapping, 0u);
  EXPECT_EQ(counts.duplicates, 0u);
  EXPECT_EQ(counts.inverted, 0u);
}

TEST_F(CheckerTest, ThreeTrianglesOnOneEdgeGiveTheExaminedOneMultiEdgeBits) {
  MeshVertex* p = V({0, 0, 0});
  MeshVertex* q = V({1, 0, 0});
  T(p, q, V({0.5f, 1, 0}));
  T(q, p, V({0.5f, -0.5f, 0.8f}));
  T(q, p, V({0.5f, -0.5f, -0.8f}));
  build();
  int err = 0;
  ASSERT_EQ(mesh_check_errors(0, 1, &err, nullptr, &ctx), 1);
  int with = 0;
  for (TopoTriangle* t : all()) {
    EXPECT_EQ(toptri_bit(t, TRI_BIT_MULTI_EDGE), toptri_bit(t, TRI_BIT_MULTI_EDGE_IN_SHELL));
    with += toptri_bit(t, TRI_BIT_MULTI_EDGE);
  }
  EXPECT_EQ(with, 1);
  // Without the shared-edge flag the multi-edge bits are neither cleared nor set.
  ASSERT_EQ(mesh_check_errors(0, 0, &err, nullptr, &ctx), 1);
  with = 0;
  for (TopoTriangle* t : all()) with += toptri_bit(t, TRI_BIT_MULTI_EDGE);
  EXPECT_EQ(with, 1);
}

TEST_F(CheckerTest, InvertedNeighboursNeedTheSharedEdgeFlag) {
  MeshVertex* p = V({0, 0, 0});
  MeshVertex* q = V({1, 0, 0});
  TopoTriangle* a = T(p, q, V({0, 1, 0}));
  TopoTriangle* same_way = T(p, q, V({0.2f, -1, 0}));  // runs p -> q too
  TopoTriangle* c = T({5, 0, 0}, {6, 0, 0}, {5, 1, 0});
  TopoTriangle* consistent = T(c->v[1], c->v[0], V({5.2f, -1, 0}));
  a->nb[0] = same_way;
  same_way->nb[0] = a;
  c->nb[0] = consistent;
  consistent->nb[0] = c;
  build();
  int err = 0;
  ASSERT_EQ(mesh_check_errors(0, 0, &err, nullptr, &ctx), 1);
  for (TopoTriangle* t : all()) EXPECT_FALSE(toptri_bit(t, TRI_BIT_INVERTED_NORMAL));
  ASSERT_EQ(mesh_check_errors(0, 1, &err, nullptr, &ctx), 1);
  EXPECT_TRUE(toptri_bit(a, TRI_BIT_INVERTED_NORMAL) &&
              toptri_bit(same_way, TRI_BIT_INVERTED_NORMAL));
  EXPECT_FALSE(toptri_bit(c, TRI_BIT_INVERTED_NORMAL) ||
               toptri_bit(consistent, TRI_BIT_INVERTED_NORMAL));
  for (TopoTriangle* t : all())
    EXPECT_FALSE(toptri_bit(t, TRI_BIT_OVERLAP_IN_SHELL) ||
                 toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL));
}

TEST_F(CheckerTest, BoxLimitsTheCheckAndRecheckTakesCountingTriangles) {
  TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  TopoTriangle* b = T({0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}, {0.5f, 2.5f, 0});
  TopoTriangle* c = T({10, 0, 0}, {12, 0, 0}, {10, 2, 0});
  TopoTriangle* d = T({10.5f, 0.5f, 0}, {12.5f, 0.5f, 0}, {10.5f, 2.5f, 0});
  build();
  const float box[6] = {-1, -1, -1, 3, 3, 1};
  int err = 0;
  ASSERT_EQ(mesh_check_errors(0, 0, &err, box, &ctx), 1);
  EXPECT_TRUE(toptri_bit(a, TRI_BIT_OVERLAP_IN_SHELL) && toptri_bit(b, TRI_BIT_OVERLAP_IN_SHELL));
  EXPECT_FALSE(toptri_bit(c, TRI_BIT_OVERLAP_IN_SHELL) || toptri_bit(d, TRI_BIT_OVERLAP_IN_SHELL));
  // Move b away: the recheck clears and re-examines what counts (a, b and the
  // thin-wall triangle c, which then finds its overlap with d).
  for (int i = 0; i < 3; ++i) b->v[i]->z += 5;
  toptri_set_bit(c, TRI_BIT_THIN_WALL);
  ASSERT_EQ(mesh_recheck_errors(0, 0, &err, nullptr, &ctx), 1);
  EXPECT_FALSE(toptri_bit(a, TRI_BIT_OVERLAP_IN_SHELL) || toptri_bit(b, TRI_BIT_OVERLAP_IN_SHELL));
  EXPECT_TRUE(toptri_bit(c, TRI_BIT_OVERLAP_IN_SHELL) && toptri_bit(d, TRI_BIT_OVERLAP_IN_SHELL));
}

TEST_F(CheckerTest, StopEndsTheCheckWithoutError) {
  T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  T({0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}, {0.5f, 2.5f, 0});
  build();
  topology_state().poll_counter = 999;  // the next poll asks the window
  progress_stop_flag = 1;
  int err = 0;
  EXPECT_EQ(mesh_check_errors(0, 0, &err, nullptr, &ctx), 0);
  EXPECT_EQ(err, 0);
  progress_stop_flag = 0;
  for (TopoTriangle* t : all()) EXPECT_EQ(t->mark, 0);
}

TEST_F(CheckerTest, DuplicatesByLeaves) {
  MeshVertex* a = V({0, 0, 0});
  MeshVertex* b = V({1, 0, 0});
  MeshVertex* c = V({0, 1, 0});
  TopoTriangle* t1 = T(a, b, c);
  TopoTriangle* t2 = T(c, a, b);
  TopoTriangle* other = T(a, c, V({-1, 0, 0}));
  toptri_set_bit(other, TRI_BIT_DUPLICATE_IN_SHELL);
  build();
  int err = 0;
  EXPECT_EQ(tree_mark_duplicates(ctx.tree, nullptr, &err, &ctx), 1);
  EXPECT_TRUE(toptri_bit(t1, TRI_BIT_DUPLICATE) && toptri_bit(t2, TRI_BIT_DUPLICATE));
  EXPECT_FALSE(toptri_bit(other, TRI_BIT_DUPLICATE) ||
               toptri_bit(other, TRI_BIT_DUPLICATE_IN_SHELL));
  toptri_set_bit(other, TRI_BIT_MULTI_EDGE);
  EXPECT_EQ(tree_promote_multi_edges(ctx.tree, nullptr, &ctx), 1);
  EXPECT_TRUE(toptri_bit(other, TRI_BIT_MULTI_EDGE_IN_SHELL));
  EXPECT_FALSE(toptri_bit(t1, TRI_BIT_MULTI_EDGE_IN_SHELL));
}

TEST_F(CheckerTest, RecordSummary) {
  std::vector<int32_t> rec(128, 0);
  rec[W_HEADLEN] = 60;
  TopoTriangle* counted = T({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* graze = T({2, 0, 0}, {3, 0, 0}, {2, 1, 0});
  TopoTriangle* floating = T({4, 0, 0}, {5, 0, 0}, {4, 1, 0});
  TopoTriangle* thin = T({6, 0, 0}, {7, 0, 0}, {6, 1, 0});
  for (int b : {TRI_BIT_OVERLAP_IN_SHELL, TRI_BIT_OVERLAP_IN_SHELL_SUBSTANTIAL})
    toptri_set_bit(counted, b);
  toptri_set_bit(graze, TRI_BIT_OVERLAP_IN_SHELL);
  toptri_set_bit(floating, TRI_BIT_FLOATING);
  toptri_set_bit(thin, TRI_BIT_THIN_WALL);
  build();
  set_record_counter41(rec.data(), 5, 99);
  EXPECT_EQ(record_errors_summarise(rec.data(), &ctx), 2);
  const uint8_t* w = get_record_word36_address(rec.data());
  ASSERT_NE(w, nullptr);
  auto bit = [w](int n) { return (w[n >> 3] >> (n & 7)) & 1; };
  EXPECT_EQ(bit(21), 1);
  EXPECT_EQ(bit(0), 1);  // normals are valid
  EXPECT_EQ(bit(35), 1);
  EXPECT_EQ(bit(36), 1);  // the thin wall's place
  EXPECT_EQ(bit(37), 0);
  EXPECT_EQ(get_record_counter41(rec.data(), 3), 1);
  EXPECT_EQ(get_record_counter41(rec.data(), 5), 0);
  EXPECT_EQ(get_record_counter41(rec.data(), 9), 1);
  EXPECT_EQ(get_record_counter41(rec.data(), 11), 1);
  EXPECT_EQ(record_errors_clear(rec.data()), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w[i], 0);
  EXPECT_EQ(get_record_counter41(rec.data(), 11), 0);
}

// ---- Models --------------------------------------------------------------------------------

struct ModelCase {
  const char* file;
  bool crossing;     // two copies pushed into each other
  bool coplanar;     // the copies' bottom faces lie in one plane
};

TEST(CheckerModels, OverlapModelsHaveIntersectingTriangles) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const ModelCase cases[] = {{"openscad/logo.stl", false, false},
                             {"defects/logo-overlap.stl", true, false},
                             {"defects/example010-overlap.stl", true, true}};
  for (const ModelCase& c : cases) {
    mesh_state_reset();
    MeshContext* ctx = load_stl_context(std::filesystem::path(data) / c.file, true);
    ASSERT_NE(ctx, nullptr) << c.file;
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1) << c.file;
    MeshPairErrorCounts n;
    ASSERT_EQ(mesh_count_pair_errors(ctx, &n, &err), 1) << c.file;
    std::printf("%s: %zu triangles, %zu intersecting, %zu overlapping, %zu duplicate, "
                "%zu multi-edge, %zu inverted\n",
                c.file, n.triangles, n.intersecting, n.overlapping, n.duplicates, n.multi_edge,
                n.inverted);
    if (c.crossing)
      EXPECT_GT(n.intersecting, 100u) << c.file;
    else
      EXPECT_EQ(n.intersecting, 0u) << c.file;
    EXPECT_EQ(n.overlapping > 0, c.coplanar) << c.file;
    EXPECT_EQ(n.duplicates, 0u) << c.file;
    EXPECT_EQ(n.multi_edge, 0u) << c.file;
    EXPECT_EQ(n.inverted, 0u) << c.file;
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}

// The checker computes the planes the reader leaves out: no clean solid shows
// intersections or overlaps, and the overlapping copies show theirs.
struct CleanCase {
  const char* file;
  bool overlapping;
  bool intersecting;
};

TEST(CheckerModels, PlanesMissingAfterReadingAreComputed) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  const CleanCase cases[] = {
      {"openscad/CSG.stl", false, false},          {"openscad/GEB.stl", false, false},
      {"openscad/LetterBlock.stl", false, false},  {"openscad/example010.stl", false, false},
      {"openscad/logo.stl", false, false},         {"openscad/surface_image.stl", false, false},
      {"admesh/block.stl", false, false},          {"admesh/conveyor.stl", false, false},
      {"admesh/hourglass.stl", false, false},      {"defects/example010-overlap.stl", true, true},
      {"defects/logo-overlap.stl", false, true},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.file);
    mesh_state_reset();
    MeshContext* ctx = load_stl_context(std::filesystem::path(data) / c.file, false);
    ASSERT_NE(ctx, nullptr);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    std::size_t zero = 0;
    tree_for_each_triangle(ctx->tree, ctx, [&zero](TopoTriangle* t) {
      zero += t->normal[0] == 0 && t->normal[1] == 0 && t->normal[2] == 0;
      return true;
    });
    EXPECT_GT(zero, 0u);  // the case this test is about
    MeshPairErrorCounts n;
    ASSERT_EQ(mesh_count_pair_errors(ctx, &n, &err), 1);
    EXPECT_EQ(n.overlapping > 0, c.overlapping) << n.overlapping;
    EXPECT_EQ(n.intersecting > 0, c.intersecting) << n.intersecting;
    if (c.intersecting) {
      EXPECT_GT(n.intersecting, 900u);
    }
    EXPECT_EQ(n.duplicates, 0u);
    mesh_context_free(ctx);
  }
  mesh_state_reset();
  expect_pools_empty();
}


// On the crossing copies of the logo, pairs whose crossings run from boundary
// to boundary (no pierce clear of the boundaries) are intersections: 52 of
// them; shorter crossings than twice the pierce clearance stay below the
// minimum size.
TEST(CheckerModels, CrossingsBetweenBoundariesOfTheLogoCopies) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  mesh_state_reset();
  MeshContext* ctx =
      load_stl_context(std::filesystem::path(data) / "defects/logo-overlap.stl", true);
  ASSERT_NE(ctx, nullptr);
  int err = 0;
  ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  MeshPairErrorCounts n;
  ASSERT_EQ(mesh_count_pair_errors(ctx, &n, &err), 1);
  std::vector<TopoTriangle*> crossing;
  tree_for_each_triangle(ctx->tree, ctx, [&crossing](TopoTriangle* t) {
    if (toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL))
      crossing.push_back(t);
    return true;
  });
  std::sort(crossing.begin(), crossing.end());
  crossing.erase(std::unique(crossing.begin(), crossing.end()), crossing.end());
  int boundary_only = 0;
  for (std::size_t i = 0; i < crossing.size(); ++i)
    for (std::size_t j = i + 1; j < crossing.size(); ++j) {
      TopoTriangle* a = crossing[i];
      TopoTriangle* b = crossing[j];
      float ba[6], bb[6];
      toptri_box(a, ba);
      toptri_box(b, bb);
      if (!box_overlaps(ba, bb, 3) || tripair_shared_vertex(a, b, nullptr, nullptr)) continue;
      int hit = 0, e = 0;
      tripair_edge_pierce(a, b, -1, -1, 1, error_min_size, &e, &hit, nullptr);
      if (hit) continue;
      tripair_edge_pierce(b, a, -1, -1, 1, error_min_size, &e, &hit, nullptr);
      if (hit) continue;
      tripair_intersect(a, b, &hit, nullptr);
      boundary_only += hit;
    }
  std::printf("logo-overlap: %zu intersecting triangles, %d pairs crossing between boundaries\n",
              n.intersecting, boundary_only);
  EXPECT_GE(boundary_only, 50);
  mesh_context_free(ctx);
  mesh_state_reset();
  expect_pools_empty();
}

// ---- Coincident groups ----------------------------------------------------------------

using Facet = std::array<float, 9>;

// A named model of facets, for tables of cases.
struct FacetCase {
  std::string name;
  std::vector<Facet> facets;
};

// The checker's bits of every triangle (by id) and its counts, with groups of
// coincident triangles from group_min members up checked as one (0: pair by pair).
struct CheckOutcome {
  std::vector<std::pair<int32_t, uint64_t>> bits;
  std::size_t counts[5] = {};
  bool operator==(const CheckOutcome& o) const {
    return bits == o.bits && std::equal(counts, counts + 5, o.counts);
  }
};

// When set, widens each record's box after the build (by its triangle's id).
void (*g_widen_box)(float* box, int32_t id) = nullptr;

CheckOutcome check_facets(const std::vector<Facet>& facets, int group_min, bool planes = true,
                          int hub_min = 64, int fan_min = 64, bool recheck = false,
                          int32_t (*shell_of)(int32_t id) = nullptr, int skip_crossed = 1,
                          int pass_fixed = 1, int fan_windows = 1) {
  mesh_state_reset();
  check_fan_windows = fan_windows;
  const int saved = check_group_min;
  check_group_min = group_min;
  check_skip_crossed = skip_crossed;
  check_pass_fixed = pass_fixed;
  flat_hub_min = hub_min;
  edge_fan_min = fan_min;
  CheckOutcome out;
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  for (const Facet& f : facets) push_corner_tri(f.data(), planes, &list, &err, ctx);
  build_tree_sized(list, static_cast<uint32_t>(facets.size()), &err, ctx);
  trilist_free(&list, ctx);
  EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  if (shell_of)
    tree_for_each_triangle(ctx->tree, ctx, [shell_of](TopoTriangle* t) {
      t->shell = shell_of(t->id);
      return true;
    });
  if (g_widen_box)
    tree_for_each_triangle(ctx->tree, ctx, [](TopoTriangle* t) {
      if (t->rec) g_widen_box(t->rec->box, t->id);
      return true;
    });
  MeshPairErrorCounts n;
  EXPECT_EQ(mesh_count_pair_errors(ctx, &n, &err), 1);
  out.counts[0] = n.duplicates;
  out.counts[1] = n.overlapping;
  out.counts[2] = n.intersecting;
  out.counts[3] = n.multi_edge;
  out.counts[4] = n.inverted;
  // Again over the triangles that count: a list with others outside it.
  if (recheck) {
    EXPECT_EQ(mesh_recheck_errors(0, 1, &err, nullptr, ctx), 1);
  }
  out.bits = triangle_status_bits(ctx);
  mesh_context_free(ctx);
  check_group_min = saved;
  mesh_state_reset();
  return out;
}

std::vector<Facet> read_facets(const std::filesystem::path& path) {
  std::vector<Facet> out;
  stl_read_facets(path, [&out](const float* v) {
    Facet f;
    std::copy(v, v + 9, f.begin());
    out.push_back(f);
  });
  return out;
}

// The shared models named (under RV_TEST_DATA, when set) appended as cases.
void add_shared_cases(std::vector<FacetCase>& cases, std::initializer_list<const char*> models) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) return;
  for (const char* m : models) {
    std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
    EXPECT_GT(f.size(), 100u) << m;
    cases.push_back({m, f});
  }
}

Facet reversed(const Facet& f) {
  return {f[0], f[1], f[2], f[6], f[7], f[8], f[3], f[4], f[5]};
}

// The facet's corners in order (k, k + 1, k + 2).
Facet rotated(const Facet& f, int k) {
  Facet r;
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) r[3 * i + c] = f[3 * ((i + k) % 3) + c];
  return r;
}

// A small facet standing across f's plane through f's centroid.
Facet piercing(const Facet& f) {
  double c[3], u[3], w[3], n[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = (double(f[k]) + f[3 + k] + f[6 + k]) / 3;
    u[k] = double(f[3 + k]) - f[k];
    w[k] = double(f[6 + k]) - f[k];
  }
  n[0] = u[1] * w[2] - u[2] * w[1];
  n[1] = u[2] * w[0] - u[0] * w[2];
  n[2] = u[0] * w[1] - u[1] * w[0];
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double s = 0.05 * std::min(lu, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
  Facet out;
  for (int k = 0; k < 3; ++k) {
    const double nk = n[k] / ln * s, uk = u[k] / lu * s;
    out[k] = float(c[k] - nk);
    out[3 + k] = float(c[k] + nk + 0.5 * uk);
    out[6 + k] = float(c[k] + nk - 0.5 * uk);
  }
  return out;
}

// Copies of triangles checked as groups set the bits and counts the pair-by-pair
// walk sets: alone, next to the rest of a model, next to other groups, mixed
// with reversed copies (which are not plain to the group: it walks as before).
TEST(CheckerGroups, CoincidentCopiesGiveThePairByPairResult) {
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    std::vector<Facet> facets;
  };
  std::vector<Case> cases;
  cases.push_back({"identical", std::vector<Facet>(300, one)});
  {
    std::vector<Facet> f(40, one);
    f.push_back({1, 0, 0, 1, 1, 0, 0, 1, 0});  // an edge neighbour, once
    f.push_back({0, 0, 0, 0, 1, 0, -1, 0, 0});
    for (int i = 0; i < 30; ++i) f.push_back({1, 0, 0, 2, 0, 0, 1, 1, 0});
    cases.push_back({"groups around one triangle", f});
  }
  {
    std::vector<Facet> f(25, one);
    for (int i = 0; i < 25; ++i) f.push_back(i % 3 ? one : reversed(one));
    cases.push_back({"reversed copies", f});
  }
  {
    std::vector<Facet> f;
    for (int i = 0; i < 60; ++i) f.push_back(rotated(one, i % 3));
    cases.push_back({"rotated copies", f});
    f.clear();
    for (int i = 0; i < 60; ++i) f.push_back(rotated(i % 6 < 3 ? one : reversed(one), i % 3));
    cases.push_back({"copies in all six orders", f});
  }
  {
    // Copies crossed by one triangle placed first, in the middle or last,
    // and by two that also cross each other.
    const Facet cross = piercing(one);
    const Facet cross2 = {0.25f, 0.1f, 0.1f, 0.25f, 0.4f, 0.1f, 0.25f, 0.25f, -0.5f};
    for (std::size_t at : {std::size_t{0}, std::size_t{20}, std::size_t{40}}) {
      std::vector<Facet> f(40, one);
      f.insert(f.begin() + std::ptrdiff_t(at), cross);
      cases.push_back({"pierced copies", f});
    }
    std::vector<Facet> f;
    for (int i = 0; i < 40; ++i) f.push_back(i % 4 ? one : reversed(one));
    f.insert(f.begin() + 10, cross);
    f.insert(f.begin() + 30, cross2);
    cases.push_back({"pierced twice, reversed copies", f});
    // Copies with edge neighbours, pierced.
    f.assign(30, one);
    f.push_back({1, 0, 0, 1, 1, 0, 0, 1, 0});
    f.insert(f.begin() + 5, {0, 0, 0, 0, 1, 0, -1, 0, 0});
    f.insert(f.begin() + 12, cross);
    cases.push_back({"pierced copies with neighbours", f});
    // A coplanar triangle overlapping the copies: they walk as before.
    f.assign(30, one);
    f.insert(f.begin() + 7, {0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0});
    cases.push_back({"copies and an overlapping triangle", f});
  }
  const char* data = std::getenv("RV_TEST_DATA");
  if (data) {
    for (const char* m : {"openscad/example010.stl", "defects/logo-dups.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
      // Some facets many times over, some neighbours of them too.
      std::vector<Facet> g = f;
      for (std::size_t k = 0; k < 40; ++k) g.push_back(f[0]);
      for (std::size_t k = 0; k < 12; ++k) g.push_back(f[1]);
      for (std::size_t k = 0; k < 9; ++k) g.insert(g.begin() + 50, f[2]);
      for (std::size_t k = 0; k < 10; ++k) g.push_back(reversed(f[3]));
      for (std::size_t k = 0; k < 10; ++k) g.push_back(f[3]);
      cases.push_back({m, g});
      // Every facet twice.
      std::vector<Facet> h = f;
      h.insert(h.end(), f.begin(), f.end());
      cases.push_back({m, h});
      // Every facet three times, each copy in its own corner order.
      h = f;
      for (const Facet& x : f) h.push_back(rotated(x, 1));
      for (const Facet& x : f) h.push_back(reversed(x));
      cases.push_back({m, h});
      // Facets many times in mixed orders, some pierced.
      h = f;
      for (std::size_t k = 0; k < 30; ++k) h.push_back(rotated(k % 2 ? f[5] : reversed(f[5]), int(k % 3)));
      for (std::size_t k = 0; k < 20; ++k) h.insert(h.begin() + 70, rotated(f[6], int(k % 3)));
      h.push_back(piercing(f[5]));
      h.insert(h.begin() + 100, piercing(f[6]));
      cases.push_back({m, h});
    }
  }
  for (const Case& c : cases) {
    const CheckOutcome walked = check_facets(c.facets, 0);
    for (int group_min : {2, 8}) {
      const CheckOutcome grouped = check_facets(c.facets, group_min);
      EXPECT_TRUE(grouped == walked) << c.name << " from " << group_min;
      for (int k = 0; k < 5; ++k) EXPECT_EQ(grouped.counts[k], walked.counts[k]) << c.name << " " << k;
    }
    if (c.facets.size() < 1000) {
      tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_TRUE(check_facets(c.facets, 2) == walked) << c.name << " on one thread";
    }
  }
  expect_pools_empty();
}

// Copies each in a shell of their own (as unlinked copies are when shells are
// numbered) are checked as one group with the bits of other shells, and give
// the pair-by-pair result; copies of which some share a shell walk as before.
TEST(CheckerGroups, CopiesInShellsOfTheirOwnGiveThePairByPairResult) {
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  using Case = FacetCase;
  std::vector<Case> cases;
  cases.push_back({"identical", std::vector<Facet>(300, one)});
  {
    std::vector<Facet> f;
    for (int i = 0; i < 60; ++i) f.push_back(rotated(i % 4 ? one : reversed(one), i % 3));
    cases.push_back({"copies in mixed orders", f});
    f.assign(40, one);
    f.insert(f.begin() + 20, piercing(one));
    f.push_back({1, 0, 0, 1, 1, 0, 0, 1, 0});
    f.insert(f.begin() + 3, {0, 0, 0, 0, 1, 0, -1, 0, 0});
    cases.push_back({"pierced copies with neighbours", f});
    f.assign(30, one);
    f.insert(f.begin() + 7, {0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0});
    cases.push_back({"copies and an overlapping triangle", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    std::vector<Facet> f = read_facets(std::filesystem::path(data) / "openscad/example010.stl");
    ASSERT_GT(f.size(), 100u);
    std::vector<Facet> g = f;
    for (std::size_t k = 0; k < 40; ++k) g.push_back(f[0]);
    for (std::size_t k = 0; k < 12; ++k) g.insert(g.begin() + 50, reversed(f[1]));
    g.push_back(piercing(f[0]));
    cases.push_back({"model with copies", g});
  }
  using ShellOf = int32_t (*)(int32_t);
  const std::pair<const char*, ShellOf> numberings[] = {
      {"own shells", [](int32_t id) { return id; }},
      {"shells of two", [](int32_t id) { return id / 2; }},
      {"one shell in three apart", [](int32_t id) { return id % 3 ? int32_t{0} : id; }}};
  for (const Case& c : cases)
    for (const auto& [numbering, shell_of] : numberings) {
      const CheckOutcome walked = check_facets(c.facets, 0, true, 64, 64, false, shell_of);
      const CheckOutcome grouped = check_facets(c.facets, 8, true, 64, 64, false, shell_of);
      EXPECT_TRUE(grouped == walked) << c.name << ", " << numbering;
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ(grouped.counts[k], walked.counts[k]) << c.name << ", " << numbering << " " << k;
      if (c.facets.size() < 1000) {
        tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_TRUE(check_facets(c.facets, 2, true, 64, 64, false, shell_of) == walked)
            << c.name << ", " << numbering << " on one thread";
      }
    }
  expect_pools_empty();
}

// Pairs of two classes of copies take their facts from a table and give the
// bits and counts of testing each pair: copies walked one by one, copies in
// groups, copies with neighbours, crossing and overlapping triangles, on all
// cores and on one.
TEST(CheckerClasses, PairsOfCopiesByClassGiveThePairByPairResult) {
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  {
    std::vector<Facet> f;
    for (int i = 0; i < 60; ++i) f.push_back(rotated(i % 4 ? one : reversed(one), i % 3));
    cases.emplace_back("copies in mixed orders", f);
    f.assign(40, one);
    f.insert(f.begin() + 20, piercing(one));
    f.push_back({1, 0, 0, 1, 1, 0, 0, 1, 0});
    f.insert(f.begin() + 3, {0, 0, 0, 0, 1, 0, -1, 0, 0});
    for (int i = 0; i < 20; ++i) f.push_back({0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0});
    for (int i = 0; i < 10; ++i) f.push_back(piercing(one));
    cases.emplace_back("copies of several kinds that meet", f);
    // Two classes on one set of vertex objects running the same way: some
    // pairs across them linked as neighbours, others not.
    f = {one, one, rotated(one, 1), rotated(one, 1), rotated(one, 1)};
    cases.emplace_back("linked and unlinked copies running one way", f);
  }
  using ShellOf = int32_t (*)(int32_t);
  const ShellOf numberings[] = {[](int32_t id) { return id; }, [](int32_t id) { return id / 2; }};
  for (const auto& [name, facets] : cases)
    for (ShellOf shell_of : numberings)
      for (int group_min : {0, 8}) {
        SCOPED_TRACE(name + ", groups from " + std::to_string(group_min));
        checker_class_facts(false);
        const CheckOutcome walked = check_facets(facets, group_min, true, 64, 64, false, shell_of);
        checker_class_facts(true);
        const CheckOutcome by_class = check_facets(facets, group_min, true, 64, 64, false, shell_of);
        EXPECT_TRUE(by_class == walked);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(by_class.counts[k], walked.counts[k]) << k;
        tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_TRUE(check_facets(facets, group_min, true, 64, 64, false, shell_of) == walked);
      }
  expect_pools_empty();
}

// ---- Flat hubs --------------------------------------------------------------------------

// Walks passing over the far members of flat hubs (spikes, fan caps, planar
// regions of models) set the bits and counts the pair-by-pair walk sets:
// regular and jittered spikes, wedges turned over, overlapping and doubled
// wedges, triangles crossing a spike or lying in its plane, hubs of models
// from three members up, on all cores and on one.
TEST(CheckerHubs, PassingOverFarMembersGivesThePairByPairResult) {
  using Case = FacetCase;
  std::vector<Case> cases;
  cases.push_back({"spike", spike(even_angles(200), true)});
  cases.push_back({"open spike", spike(even_angles(150), false)});
  std::mt19937 rnd(11);
  for (int round = 0; round < 4; ++round) {
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<double> at = even_angles(120 + 40 * round);
    for (std::size_t i = 0; i < at.size(); ++i)
      at[i] += jitter(rnd) * 2 * 3.14159265358979 / double(at.size());
    std::vector<Facet> f = spike(at, true);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    // Some wedges turned over, some doubled or widened over their neighbours.
    for (int k = 0; k < 5; ++k) f[pick(rnd)] = reversed(f[pick(rnd)]);
    for (int k = 0; k < 3; ++k) f.push_back(f[pick(rnd)]);
    const std::size_t w = pick(rnd);
    f.push_back({0, 0, 0, f[w][3], f[w][4], 0, f[(w + 3) % f.size()][6], f[(w + 3) % f.size()][7], 0});
    // A triangle crossing the plane through some wedges, one in the plane
    // over several, a wedge in a tilted plane, and one tilted by rounding.
    f.insert(f.begin() + std::ptrdiff_t(pick(rnd)), Facet{0.3f, 0.05f, -0.5f, 0.5f, 0.3f, 0.5f, 0.2f, 0.4f, 0.5f});
    f.push_back({0.2f, -0.3f, 0, 0.6f, 0.1f, 0, 0.1f, 0.5f, 0});
    f.push_back({0, 0, 0, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f});
    f.push_back({0, 0, 0, 0.7f, -0.2f, 1e-7f, 0.71f, -0.19f, 0});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"jittered spike " + std::to_string(round), f});
  }
  {
    // Two spikes on one centre in crossing planes, one in a plane apart.
    std::vector<Facet> f = spike(even_angles(100), true);
    for (const Facet& x : spike(even_angles(90), true))
      f.push_back({x[0], x[2], x[1], x[3], x[5], x[4], x[6], x[8], x[7]});
    for (const Facet& x : spike(even_angles(80), true, 0.5f, 0.2f, 0.1f)) f.push_back(x);
    cases.push_back({"crossing spikes", f});
  }
  cases.push_back({"fan cylinder", fan_cylinder(160)});
  {
    std::vector<Facet> f;
    for (int i = 0; i < 150; ++i) {
      const double a = 2 * 3.14159265358979 * i / 150;
      f.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
    }
    cases.push_back({"fan", f});
  }
  const char* data = std::getenv("RV_TEST_DATA");
  if (data)
    for (const char* m : {"openscad/example010.stl", "defects/logo-dups.stl",
                          "defects/logo-overlap.stl", "defects/example010-slit.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
    }
  for (const Case& c : cases) {
    const CheckOutcome walked = check_facets(c.facets, 8, true, INT_MAX);
    for (int hub_min : {3, 16}) {
      const CheckOutcome passed = check_facets(c.facets, 8, true, hub_min);
      EXPECT_TRUE(passed == walked) << c.name << " from " << hub_min;
      for (int k = 0; k < 5; ++k) EXPECT_EQ(passed.counts[k], walked.counts[k]) << c.name << " " << k;
    }
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 3) == walked) << c.name << " on one thread";
  }
  expect_pools_empty();
}

// ---- Edge fans ----------------------------------------------------------------------------

// count facets on the edge (0,0,0) (1,0,0), the third corner at (0.5, cos a,
// sin a) for a from `from` through `turn` turns.
std::vector<Facet> edge_fan(int count, double turn = 1, double from = 0) {
  std::vector<Facet> f;
  for (int i = 0; i < count; ++i) {
    const double a = from + 2 * 3.14159265358979 * turn * i / count;
    f.push_back({0, 0, 0, 1, 0, 0, 0.5f, float(std::cos(a)), float(std::sin(a))});
  }
  return f;
}

// The model with a fan of 120 members on one of its edges (that of triangle 10),
// the members spread through the model's first triangles.
std::vector<Facet> with_model_fan(const std::vector<Facet>& f) {
  std::vector<Facet> g = f;
  for (int i = 0; i < 120; ++i) {
    Facet x = f[10];
    const double a = 2 * 3.14159265358979 * i / 120;
    for (int k = 0; k < 3; ++k)
      x[6 + k] = f[10][k] + float(std::cos(a)) * (f[10][6 + k] - f[10][k]) +
                 float(std::sin(a)) * (k == 2 ? 1.0f : 0.0f);
    g.insert(g.begin() + std::ptrdiff_t(i * 3), x);
  }
  return g;
}

// Walks passing over the members of edge fans, with their pairs replayed in
// bulk, set the bits and counts the pair-by-pair walk sets: fans of several
// sizes and spreads (all members folding over their near ones, some, none),
// members turned over or jittered, shuffled, fans on two edges of one
// triangle, fans next to models and crossed by other triangles, checked
// again over the triangles that count, on all cores and on one.
TEST(CheckerFans, PassingOverFanMembersGivesThePairByPairResult) {
  using Case = FacetCase;
  std::vector<Case> cases;
  for (int n : {3, 40, 200, 700}) cases.push_back({"fan " + std::to_string(n), edge_fan(n)});
  cases.push_back({"narrow fan", edge_fan(300, 0.01)});
  cases.push_back({"half fan", edge_fan(250, 0.5, 0.3)});
  std::mt19937 rnd(7);
  for (int round = 0; round < 4; ++round) {
    std::vector<Facet> f = edge_fan(150 + 60 * round, round == 3 ? 0.05 : 1);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    std::uniform_real_distribution<float> jitter(-2e-4f, 2e-4f);
    // Apexes moved a little, some members turned over, some thin ones.
    for (Facet& x : f)
      for (int k = 6; k < 9; ++k) x[k] += jitter(rnd);
    for (int k = 0; k < 20; ++k) {
      const std::size_t w = pick(rnd);
      f[w] = rotated(reversed(f[w]), k % 3);
    }
    for (int k = 0; k < 3; ++k) f.push_back({0, 0, 0, 1, 0, 0, 0.5f, 1e-9f * float(k + 1), 0});
    // A triangle crossing the fan, one in the plane of some members, a copy.
    f.push_back({0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.5f, -0.5f});
    f.push_back({0.2f, 0.1f, 0, 0.9f, 0.1f, 0, 0.5f, 0.9f, 0});
    f.push_back(f[pick(rnd)]);
    if (round % 2) std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"jittered fan " + std::to_string(round), f});
  }
  {
    // Fans on two edges of one triangle, and a fan of the reversed edge.
    std::vector<Facet> f = edge_fan(120);
    for (const Facet& x : edge_fan(90, 1, 0.01))
      f.push_back({x[3], x[4], x[5], 1, 1, 0, x[6] + 1, x[7] + 1, x[8]});
    for (const Facet& x : edge_fan(100, 1, 0.02)) f.push_back(reversed(x));
    f.push_back({0, 0, 0, 1, 0, 0, 1, 1, 0});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"crossing fans", f});
  }
  const char* data = std::getenv("RV_TEST_DATA");
  if (data)
    for (const char* m : {"openscad/example010.stl", "defects/logo-overlap.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
      cases.push_back({std::string(m) + " with a fan", with_model_fan(f)});
    }
  // Hubs and fans in one model: a fan-capped cylinder with a fan on one of
  // its wall edges, hubs from 16 members (the hubs' own search on).
  std::vector<Facet> hubs_and_fan = fan_cylinder(80);
  {
    const Facet w = hubs_and_fan[0];
    for (int i = 0; i < 60; ++i) {
      Facet x = w;
      const double a = 2 * 3.14159265358979 * i / 60;
      for (int k = 0; k < 3; ++k) x[6 + k] = w[k] + float(std::cos(a)) * (w[6 + k] - w[k]) + float(std::sin(a)) * (k == 2 ? 0.5f : 0.0f);
      hubs_and_fan.push_back(x);
    }
  }
  for (int fan_min : {3, 16})
    EXPECT_TRUE(check_facets(hubs_and_fan, 8, true, 16, fan_min) == check_facets(hubs_and_fan, 8, true, 16, INT_MAX))
        << "hubs and a fan from " << fan_min;
  for (const Case& c : cases) {
    const CheckOutcome walked = check_facets(c.facets, 8, true, 64, INT_MAX);
    for (int fan_min : {3, 16}) {
      const CheckOutcome passed = check_facets(c.facets, 8, true, 64, fan_min);
      EXPECT_TRUE(passed == walked) << c.name << " from " << fan_min;
      for (int k = 0; k < 5; ++k) EXPECT_EQ(passed.counts[k], walked.counts[k]) << c.name << " " << k;
    }
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 3, true) ==
                check_facets(c.facets, 8, true, 64, INT_MAX, true))
        << c.name << " checked again";
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 3) == walked) << c.name << " on one thread";
  }
  expect_pools_empty();
}

// Fans whose triangles lie in many shells, none holding enough of them for a
// fan of its own (as Verify numbers them: each triangle alone or with its
// linked partner), are passed over as one fan across shells, each pair taking
// the bits of its two shells: the bits and counts are the pair-by-pair walk's
// and those of the walks without fans across shells. Regular, jittered,
// turned-over and shuffled fans, shells of one, two and ten members, a few
// large shells (fans of their own), checked again over the triangles that
// count, on all cores and on one.
TEST(CheckerFans, FansAcrossShellsGiveThePairByPairResult) {
  using Case = FacetCase;
  std::vector<Case> cases;
  cases.push_back({"fan 300", edge_fan(300)});
  cases.push_back({"narrow fan", edge_fan(200, 0.01)});
  std::mt19937 rnd(17);
  for (int round = 0; round < 2; ++round) {
    std::vector<Facet> f = edge_fan(180 + 60 * round, round == 1 ? 0.05 : 1);
    std::uniform_int_distribution<std::size_t> pick(0, f.size() - 1);
    std::uniform_real_distribution<float> jitter(-2e-4f, 2e-4f);
    for (Facet& x : f)
      for (int k = 6; k < 9; ++k) x[k] += jitter(rnd);
    for (int k = 0; k < 20; ++k) {
      const std::size_t w = pick(rnd);
      f[w] = rotated(reversed(f[w]), k % 3);
    }
    f.push_back({0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.5f, -0.5f});
    f.push_back({0.2f, 0.1f, 0, 0.9f, 0.1f, 0, 0.5f, 0.9f, 0});
    f.push_back(f[pick(rnd)]);
    if (round == 0) std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"jittered fan " + std::to_string(round), f});
  }
  {
    // Fans on two edges of one triangle, and a fan of the reversed edge.
    std::vector<Facet> f = edge_fan(120);
    for (const Facet& x : edge_fan(90, 1, 0.01))
      f.push_back({x[3], x[4], x[5], 1, 1, 0, x[6] + 1, x[7] + 1, x[8]});
    for (const Facet& x : edge_fan(100, 1, 0.02)) f.push_back(reversed(x));
    f.push_back({0, 0, 0, 1, 0, 0, 1, 1, 0});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"crossing fans", f});
  }
  {
    // Members in linked pairs: each with a turned-over copy sharing its edges
    // to the apex, next to it (one shell with "shells of two") or apart.
    std::vector<Facet> f;
    for (const Facet& x : edge_fan(80)) {
      f.push_back(x);
      f.push_back(rotated(reversed(x), 1));
    }
    cases.push_back({"linked pairs", f});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"linked pairs shuffled", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    cases.push_back({"model with a fan", with_model_fan(read_facets(
                                             std::filesystem::path(data) / "defects/logo-overlap.stl"))});
  using ShellOf = int32_t (*)(int32_t);
  const std::pair<const char*, ShellOf> numberings[] = {
      {"own shells", [](int32_t id) { return id; }},
      {"shells of two", [](int32_t id) { return id / 2; }},
      {"shells of ten", [](int32_t id) { return id / 10; }},
      {"seven shells", [](int32_t id) { return id % 7; }}};
  for (const Case& c : cases)
    for (const auto& [numbering, shell_of] : numberings) {
      SCOPED_TRACE(c.name + ", " + numbering);
      const CheckOutcome walked = check_facets(c.facets, 8, true, 64, INT_MAX, false, shell_of);
      edge_fans_across_shells(false);
      const CheckOutcome apart = check_facets(c.facets, 8, true, 64, 16, false, shell_of);
      const CheckOutcome apart_again = check_facets(c.facets, 8, true, 64, 16, true, shell_of);
      edge_fans_across_shells(true);
      EXPECT_TRUE(apart == walked);
      for (int fan_min : {3, 16}) {
        const CheckOutcome across = check_facets(c.facets, 8, true, 64, fan_min, false, shell_of);
        EXPECT_TRUE(across == walked) << "from " << fan_min;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(across.counts[k], walked.counts[k]) << k;
      }
      const CheckOutcome walked_again =
          check_facets(c.facets, 8, true, 64, INT_MAX, true, shell_of);
      EXPECT_TRUE(apart_again == walked_again) << "checked again apart";
      EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 16, true, shell_of) == walked_again)
          << "checked again";
      tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 16, false, shell_of) == walked)
          << "on one thread";
    }
  expect_pools_empty();
}

// A fan with the faces a gap fill leaves between its blades: each two blades'
// tips joined to either end of the fan's edge, the pairs of blades nested
// (short chords about one angle) or interleaved (chords of one span, each
// turned a step, the faces once or written again), in list order or shuffled.
TEST(CheckerFans, FanWindowsGiveThePairByPairResult) {
  using Case = FacetCase;
  std::vector<Case> cases;
  std::mt19937 rnd(29);
  for (const int count : {96, 160}) {
    for (const bool nested : {true, false}) {
      const std::vector<Facet> blades = edge_fan(count);
      std::vector<Facet> f = blades;
      for (int i = 0; i + 1 < count / 2; i += 2) {
        const int j = nested ? count / 2 - 1 - i : (i + count * 3 / 10) % count;
        const Facet& p = blades[std::size_t(i)];
        const Facet& q = blades[std::size_t(j)];
        f.push_back({0, 0, 0, p[6], p[7], p[8], q[6], q[7], q[8]});
        f.push_back({1, 0, 0, q[6], q[7], q[8], p[6], p[7], p[8]});
      }
      const std::string name = std::string(nested ? "nested " : "interleaved ") + std::to_string(count);
      cases.push_back({name, f});
      std::shuffle(f.begin(), f.end(), rnd);
      cases.push_back({name + " shuffled", f});
    }
  }
  {
    // Tips paired at random, some tips moved off the blades' circle, a few
    // faces away from the edge, in random order.
    const std::vector<Facet> blades = edge_fan(128);
    std::vector<Facet> f = blades;
    std::uniform_int_distribution<int> pick(0, 127);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    for (int k = 0; k < 60; ++k) {
      const Facet& p = blades[std::size_t(pick(rnd))];
      const Facet& q = blades[std::size_t(pick(rnd))];
      if (&p == &q) continue;
      const float end = k % 2 ? 1.0f : 0.0f;
      f.push_back({end, 0, 0, p[6], p[7], p[8], q[6] + jitter(rnd), q[7], q[8]});
    }
    f.push_back({0.3f, -2, -2, 0.3f, 2, 0.1f, 0.7f, 0.2f, 2});
    f.push_back({0.2f, 0.5f, -2, 0.8f, 0.5f, 2, 0.5f, 2, 0});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"random pairs", f});
  }
  {
    // Each face between the blades written one to four times (a fill of
    // each shell that shares the gap), and some blades twice.
    const int count = 120;
    const std::vector<Facet> blades = edge_fan(count);
    std::vector<Facet> f = blades;
    std::uniform_int_distribution<int> copies(1, 4);
    for (int i = 0; i < count; i += 9) f.push_back(blades[std::size_t(i)]);
    for (int i = 0; i + 1 < count / 2; i += 2) {
      const Facet& p = blades[std::size_t(i)];
      const Facet& q = blades[std::size_t((i + count * 3 / 10) % count)];
      for (int k = copies(rnd); k > 0; --k) {
        f.push_back({0, 0, 0, p[6], p[7], p[8], q[6], q[7], q[8]});
        f.push_back({1, 0, 0, q[6], q[7], q[8], p[6], p[7], p[8]});
      }
    }
    cases.push_back({"faces written again", f});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"faces written again shuffled", f});
  }
  {
    // Faces whose planes hold the edge's direction, or nearly: across the
    // fan between opposite tips, and in or close to a blade's plane (over
    // the blade, or turned a little about the edge), which fold onto the
    // blades about them.
    const int count = 144;
    const std::vector<Facet> blades = edge_fan(count);
    std::vector<Facet> f = blades;
    for (int i = 0; i < count / 2; i += 5) {
      const Facet& p = blades[std::size_t(i)];
      const Facet& q = blades[std::size_t(i + count / 2)];
      f.push_back({0, 0, 0, p[6], p[7], p[8], q[6], q[7], q[8]});
    }
    for (int i = 1; i < count; i += 7) {
      const double a = 2 * 3.14159265358979323846 * i / count;
      for (const double turn : {0.0, 0.004, 0.015, 0.03}) {
        const auto y = static_cast<float>(std::cos(a + turn)), z = static_cast<float>(std::sin(a + turn));
        f.push_back({0, 0, 0, 0.2f, 0.5f * y, 0.5f * z, 0.6f, 0.8f * y, 0.8f * z});
        f.push_back({1, 0, 0, 0.9f, 0.6f * y, 0.6f * z, 0.6f, 0.9f * y, 0.9f * z});
      }
    }
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"faces along the edge", f});
  }
  using ShellOf = int32_t (*)(int32_t);
  const std::pair<const char*, ShellOf> numberings[] = {
      {"own shells", [](int32_t id) { return id; }},
      {"shells of two", [](int32_t id) { return id / 2; }},
      {"seven shells", [](int32_t id) { return id % 7; }}};
  for (const Case& c : cases)
    for (const auto& [numbering, shell_of] : numberings) {
      SCOPED_TRACE(c.name + ", " + numbering);
      const CheckOutcome walked =
          check_facets(c.facets, 8, true, 64, 16, false, shell_of, 1, 1, 0);
      const CheckOutcome windows =
          check_facets(c.facets, 8, true, 64, 16, false, shell_of, 1, 1, 1);
      EXPECT_TRUE(windows == walked);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(windows.counts[k], walked.counts[k]) << k;
      EXPECT_GT(walked.counts[2], 0u);
      tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 16, false, shell_of, 1, 1, 1) == walked)
          << "on one thread";
    }
  expect_pools_empty();
}

// A fan whose members come in sets on one apex (copies of each other, as
// a stitch leaves a fan whose apexes lie closer than its tolerance): sets of
// one to five, some members of a set turned over (another corner order), and
// one set of more copies than a fan takes.
std::vector<Facet> fan_of_copies(int sets, std::mt19937& rnd) {
  std::vector<Facet> f;
  std::uniform_int_distribution<int> size(1, 5), turn(0, 3);
  const std::vector<Facet> apexes = edge_fan(sets);
  for (int i = 0; i < sets; ++i) {
    const int n = i == sets / 2 ? int(kFanCopiesMax) + 4 : size(rnd);
    for (int k = 0; k < n; ++k)
      f.push_back(turn(rnd) == 0 ? rotated(reversed(apexes[std::size_t(i)]), k % 3)
                                 : apexes[std::size_t(i)]);
  }
  return f;
}

// Fans holding copies (members on the same three vertices), alone and on a
// model's edge, in one shell, in many, and in a few large shells with the
// rest across shells: the walks
// keep a member's copies and pass over the other members, and the bits and
// counts are the pair-by-pair walk's, with and without coincident groups,
// checked again over the triangles that count, on all cores and on one.
TEST(CheckerFans, FansOfCopiesGiveThePairByPairResult) {
  using Case = FacetCase;
  std::vector<Case> cases;
  std::mt19937 rnd(29);
  cases.push_back({"copies", fan_of_copies(150, rnd)});
  {
    std::vector<Facet> f = fan_of_copies(220, rnd);
    std::uniform_real_distribution<float> jitter(-2e-4f, 2e-4f);
    // Apexes moved a little where a set has one member.
    for (std::size_t k = 0; k + 1 < f.size(); k += 7)
      if (f[k][6] != f[k + 1][6] || f[k][7] != f[k + 1][7])
        for (int c = 6; c < 9; ++c) f[k][c] += jitter(rnd);
    f.push_back({0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.5f, -0.5f});
    f.push_back({0.2f, 0.1f, 0, 0.9f, 0.1f, 0, 0.5f, 0.9f, 0});
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"copies shuffled", f});
  }
  {
    // Sets of two, each a member and its turned-over copy (linked over the
    // edges to the apex), and a narrow fan of copies.
    std::vector<Facet> f;
    for (const Facet& x : edge_fan(90)) {
      f.push_back(x);
      f.push_back(rotated(reversed(x), 1));
      if (f.size() % 3 == 0) f.push_back(x);
    }
    for (const Facet& x : edge_fan(60, 0.01, 1)) {
      f.push_back(x);
      f.push_back(x);
    }
    cases.push_back({"linked copies", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    // A model with a fan on one of its edges, every other member copied.
    std::vector<Facet> f =
        with_model_fan(read_facets(std::filesystem::path(data) / "defects/logo-overlap.stl"));
    for (std::size_t i = 0; i < 120; i += 2) f.push_back(f[i * 3]);
    cases.push_back({"model with a fan of copies", f});
  }
  using ShellOf = int32_t (*)(int32_t);
  const std::pair<const char*, ShellOf> numberings[] = {
      {"one shell", [](int32_t) { return 0; }},
      {"own shells", [](int32_t id) { return id; }},
      {"shells of three", [](int32_t id) { return id / 3; }},
      {"large shells and the rest", [](int32_t id) { return id < 60 ? 0 : id < 100 ? 1 : id; }},
      {"seven shells", [](int32_t id) { return id % 7; }}};
  for (const Case& c : cases)
    for (const auto& [numbering, shell_of] : numberings)
      for (int group_min : {2, 8}) {
        SCOPED_TRACE(c.name + ", " + numbering + ", groups from " + std::to_string(group_min));
        const CheckOutcome walked =
            check_facets(c.facets, group_min, true, 64, INT_MAX, false, shell_of);
        for (int fan_min : {3, 16}) {
          const CheckOutcome passed =
              check_facets(c.facets, group_min, true, 64, fan_min, false, shell_of);
          EXPECT_TRUE(passed == walked) << "from " << fan_min;
          for (int k = 0; k < 5; ++k) EXPECT_EQ(passed.counts[k], walked.counts[k]) << k;
        }
        EXPECT_TRUE(check_facets(c.facets, group_min, true, 64, 16, true, shell_of) ==
                    check_facets(c.facets, group_min, true, 64, INT_MAX, true, shell_of))
            << "checked again";
        tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_TRUE(check_facets(c.facets, group_min, true, 64, 16, false, shell_of) == walked)
            << "on one thread";
      }
  expect_pools_empty();
}

// The duplicate bits of tree_mark_duplicates on every triangle (by id), after
// an exact weld, with leaves from sort_min cells up searched by sorting.
std::vector<std::pair<int32_t, bool>> duplicates_of(const std::vector<Facet>& facets,
                                                   int sort_min) {
  mesh_state_reset();
  duplicate_sort_min = sort_min;
  MeshContext* ctx = mesh_context_new();
  TriCell* list = nullptr;
  int err = 0;
  for (const Facet& f : facets) push_corner_tri(f.data(), true, &list, &err, ctx);
  build_tree_sized(list, static_cast<uint32_t>(facets.size()), &err, ctx);
  trilist_free(&list, ctx);
  EXPECT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  EXPECT_EQ(tree_mark_duplicates(ctx->tree, ctx->run_state, &err, ctx), 1);
  std::vector<std::pair<int32_t, bool>> out;
  tree_for_each_triangle(ctx->tree, ctx, [&out](TopoTriangle* t) {
    out.emplace_back(t->id, toptri_bit(t, TRI_BIT_DUPLICATE) != 0);
    return true;
  });
  std::sort(out.begin(), out.end());
  mesh_context_free(ctx);
  mesh_state_reset();
  return out;
}

// Sorting a leaf's triangles by their vertices marks the triangles the
// pair-by-pair walk marks: odd numbers of copies, copies in other corner
// orders, copies spread over several leaves, real models with duplicates.
TEST(DuplicateMarks, SortedLeavesMarkAsThePairByPairWalk) {
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    std::vector<Facet> facets;
  };
  std::vector<Case> cases;
  for (int n : {2, 3, 7, 40, 301}) cases.push_back({"identical", std::vector<Facet>(std::size_t(n), one)});
  {
    std::vector<Facet> f;
    for (int i = 0; i < 99; ++i) f.push_back(rotated(i % 2 ? one : reversed(one), i % 3));
    cases.push_back({"copies in six orders", f});
    // Long thin copies across many leaves, among a strip of other triangles.
    f.clear();
    for (int i = 0; i < 400; ++i) {
      const float x = float(i);
      f.push_back({x, 0, 0, x + 1, 0, 0, x, 1, 0});
      if (i % 10 == 0)
        for (int k = 0; k < 1 + i % 7; ++k) f.push_back({0, 0, 0, 400, 0, 0, 0, 0.5f, float(k % 2)});
    }
    cases.push_back({"strip with long copies", f});
  }
  const char* data = std::getenv("RV_TEST_DATA");
  if (data)
    for (const char* m : {"defects/logo-dups.stl", "defects/example010-dups.stl",
                          "openscad/example010.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
      std::vector<Facet> g = f;
      for (std::size_t k = 0; k < 3 * f.size(); k += 7) g.push_back(rotated(f[k % f.size()], int(k % 3)));
      for (std::size_t k = 0; k < 50; ++k) g.insert(g.begin() + 20, reversed(f[9]));
      cases.push_back({m, g});
    }
  for (const Case& c : cases) {
    const auto walked = duplicates_of(c.facets, INT32_MAX);
    std::size_t marked = 0;
    for (const auto& [id, dup] : walked) marked += dup;
    for (int sort_min : {0, 16}) EXPECT_EQ(duplicates_of(c.facets, sort_min), walked) << c.name << " " << sort_min;
    std::printf("%s: %zu of %zu triangles marked\n", c.name, marked, walked.size());
  }
  expect_pools_empty();
}

}  // namespace

// Sets the checker's result window for a scope and puts the one before back.
class ResultWindow {
 public:
  explicit ResultWindow(std::size_t tasks) : before_(checker_result_window(tasks)) {}
  ~ResultWindow() { checker_result_window(before_); }
  ResultWindow(const ResultWindow&) = delete;
  ResultWindow& operator=(const ResultWindow&) = delete;
  void set(std::size_t tasks) { checker_result_window(tasks); }

 private:
  std::size_t before_;
};

// A plane of rows x columns squares of two facets each, every 97th square's
// first facet followed by its copy turned over and every 250th square's by a
// facet piercing it: with 70 x 125, more than 64 tasks of 256 facets, with
// facts in each.
std::vector<Facet> tiled_plane(int rows, int columns) {
  std::vector<Facet> f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const auto x = float(c), y = float(r);
      const Facet a = {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0};
      f.push_back(a);
      const int square = r * columns + c;
      if (square % 97 == 0) f.push_back(reversed(a));
      if (square % 250 == 0) f.push_back(piercing(a));
      f.push_back({x, y, 0, x + 1, y + 1, 0, x, y + 1, 0});
    }
  return f;
}

// A plane of rows x columns squares whose rows from `from` to `to` hold a
// turned copy of each facet: tasks of few facts around a stretch of many.
std::vector<Facet> plane_with_copied_rows(int rows, int columns, int from, int to) {
  std::vector<Facet> f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const auto x = float(c), y = float(r);
      for (const Facet& a : {Facet{x, y, 0, x + 1, y, 0, x + 1, y + 1, 0},
                             Facet{x, y, 0, x + 1, y + 1, 0, x, y + 1, 0}}) {
        f.push_back(a);
        if (r >= from && r < to) f.push_back(reversed(a));
      }
    }
  return f;
}

// 700 copies of one facet, some turned over or rotated, each lifted a little
// more, and 30 facets piercing them.
std::vector<Facet> stacked_copies() {
  const Facet one = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<Facet> f;
  for (int i = 0; i < 700; ++i) {
    Facet x = rotated(i % 5 ? one : reversed(one), i % 3);
    for (int k = 2; k < 9; k += 3) x[std::size_t(k)] = float(i) * 1e-7f;
    f.push_back(x);
  }
  for (int i = 0; i < 30; ++i) f.insert(f.begin() + 20 * i, piercing(one));
  return f;
}

// The facts of a few tasks at a time (their room kept), applied in list
// order after each few, give the bits and counts of holding every task's
// facts at once: copies, a spike, an edge fan, a tiled plane and a shared
// model, each of several tasks, in windows that split them (the last one
// short), and in the windows by cores that grow over tasks of few facts and
// fall back at many, on all cores and on one.
TEST(CheckerWindows, FactsAppliedAFewTasksAtATimeGiveTheWholeBatchResult) {
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  cases.emplace_back("stacked copies", stacked_copies());
  cases.emplace_back("spike", spike(even_angles(800), true));
  cases.emplace_back("edge fan", edge_fan(700));
  cases.emplace_back("tiled plane", tiled_plane(70, 125));
  cases.emplace_back("plane with copied rows", plane_with_copied_rows(160, 160, 60, 80));
  if (const char* data = std::getenv("RV_TEST_DATA"))
    cases.emplace_back("overlapping model",
                       read_facets(std::filesystem::path(data) / "defects/example010-overlap.stl"));
  ResultWindow window(0);
  int split_by_64 = 0;
  for (const auto& [name, facets] : cases) {
    SCOPED_TRACE(name);
    const std::size_t tasks = (facets.size() + 255) / 256;
    EXPECT_GT(tasks, 2u);
    window.set(0);
    const CheckOutcome whole = check_facets(facets, 8, true, 64, 64, true);
    for (std::size_t w : {std::size_t{1}, std::size_t{2}, std::size_t{64}, SIZE_MAX}) {
      if (w != SIZE_MAX && w >= tasks) continue;  // one window: nothing to compare
      if (w != SIZE_MAX && tasks > 128) continue;  // the windows by cores alone
      split_by_64 += w == 64;
      SCOPED_TRACE(w);
      window.set(w);
      EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == whole);
      tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == whole);
    }
  }
  EXPECT_GT(split_by_64, 0);
  expect_pools_empty();
}

// ---- Crossings that change nothing ----------------------------------------------------------

// An edge fan of n blades closed as the fill closes it: chords from a hub
// corner of the edge to two blade tips, spans from one blade to a third of
// the turn, so that each chord crosses the blades between its tips.
std::vector<Facet> filled_fan(int n) {
  std::vector<Facet> f = edge_fan(n);
  for (int i = 0; i < n; i += 2) {
    const Facet& p = f[std::size_t(i)];
    const Facet& q = f[std::size_t((i + 1 + (i * 7) % (n / 3)) % n)];
    const float hub = (i / 2) % 2 ? 1.0f : 0.0f;
    f.push_back({hub, 0, 0, p[6], p[7], p[8], q[6], q[7], q[8]});
  }
  return f;
}

// Two tiled planes crossing each other along a line: every tile near the
// line crosses several of the other plane.
std::vector<Facet> crossing_planes(int rows, int columns) {
  std::vector<Facet> f = tiled_plane(rows, columns);
  const std::size_t n = f.size();
  for (std::size_t i = 0; i < n; ++i) {
    Facet x = f[i];
    for (int k = 0; k < 9; k += 3) {
      const float y = x[std::size_t(k + 1)];
      x[std::size_t(k + 1)] = float(rows) / 2 + 0.3f;
      x[std::size_t(k + 2)] = y - float(rows) / 2 + 0.1f;
    }
    f.push_back(x);
  }
  return f;
}

// A spike of 200 blades crossed by 40 slanted triangles.
std::vector<Facet> crossed_spike() {
  std::vector<Facet> f = spike(even_angles(200), true);
  for (int i = 0; i < 40; ++i) {
    const float x = -0.8f + 0.04f * float(i);
    f.push_back({x, -0.9f, -0.2f, x + 0.05f, 0.9f, -0.2f, x, 0.1f, 0.3f});
  }
  return f;
}

// Crossing pairs whose two triangles carry the intersection bit by their turn
// go untested, with the bits and counts of testing every pair: filled fans
// (in one shell, blades and chords apart, many shells), a spike crossed by
// triangles, crossing planes and shared models with crossings, checked again
// over the triangles that count, on all cores and on one.
TEST(CheckerCrossings, SkippingCrossingsThatChangeNothingGivesThePairByPairResult) {
  struct Case {
    std::string name;
    std::vector<Facet> facets;
    int32_t (*shell_of)(int32_t id) = nullptr;
  };
  std::vector<Case> cases;
  for (int n : {60, 240}) cases.push_back({"filled fan " + std::to_string(n), filled_fan(n)});
  cases.push_back({"filled fan, chords apart", filled_fan(240),
                   [](int32_t id) { return id < 240 ? 0 : 1; }});
  cases.push_back({"filled fan, many shells", filled_fan(240), [](int32_t id) { return id % 3; }});
  cases.push_back({"crossed spike", crossed_spike()});
  cases.push_back({"crossing planes", crossing_planes(20, 30)});
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckOutcome tested = check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 0);
    const CheckOutcome skipped = check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1);
    EXPECT_TRUE(skipped == tested);
    EXPECT_GT(tested.counts[2], 0u);
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1) == tested);
  }
  expect_pools_empty();
}

// ---- Classes of copies in a table of a few places ----------------------------------------

// Each facet once to three times, some copies turned over or rotated (copies
// in classes of their corner order).
std::vector<Facet> with_copies(const std::vector<Facet>& f, std::mt19937& rnd) {
  std::uniform_int_distribution<int> times(1, 3), turn(0, 5);
  std::vector<Facet> out;
  for (const Facet& x : f) {
    const int n = times(rnd);
    for (int k = 0; k < n; ++k) {
      const int t = turn(rnd);
      out.push_back(t == 0 ? reversed(x) : t == 1 ? rotated(x, 1) : x);
    }
  }
  return out;
}

// The facts of pairs of two classes kept in a table of a few places (pairs of
// other classes taking over their places) give the bits and counts of
// keeping every pair and of testing every pair: filled fans and fans whose
// blades and chords come in copies, a spike, a random soup and shared models
// with copies, checked again over the triangles that count, on all cores and
// on one.
TEST(CheckerClasses, AFewPlacesOfClassFactsGiveTheResultOfKeepingEveryPair) {
  std::mt19937 rnd(29);
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  cases.emplace_back("filled fan of copies", with_copies(filled_fan(240), rnd));
  {
    std::vector<Facet> f = fan_of_copies(150, rnd);
    const std::vector<Facet> filled = filled_fan(150);
    for (const Facet& x : with_copies(std::vector<Facet>(filled.begin() + 150, filled.end()), rnd))
      f.push_back(x);
    cases.emplace_back("fan of copies with chords", f);
  }
  cases.emplace_back("spike of copies", with_copies(spike(even_angles(120), true), rnd));
  {
    std::uniform_real_distribution<float> at(0, 4);
    std::vector<Facet> f;
    for (int i = 0; i < 200; ++i) {
      Facet x;
      for (float& c : x) c = at(rnd);
      f.push_back(x);
    }
    cases.emplace_back("random soup of copies", with_copies(f, rnd));
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.emplace_back(m, with_copies(f, rnd));
    }
  const std::size_t before = checker_class_fact_places(SIZE_MAX);
  for (const auto& [name, facets] : cases) {
    SCOPED_TRACE(name);
    checker_class_facts(false);
    const CheckOutcome tested = check_facets(facets, 8, true, 64, 64, true);
    checker_class_facts(true);
    checker_class_fact_places(0);
    EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == tested);
    for (const std::size_t places : {std::size_t{1}, SIZE_MAX}) {
      SCOPED_TRACE("places " + std::to_string(places));
      checker_class_fact_places(places);
      EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == tested);
    }
    checker_class_fact_places(1);
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == tested);
  }
  checker_class_fact_places(before);
  expect_pools_empty();
}

// ---- Pairs sure to come to nothing ----------------------------------------------------------

// Walks passing over the pairs sure to come to nothing (whole pairs without a
// common edge, not folding onto each other nor linked, both sure to carry the
// intersection bit by their turn) set the bits and counts of taking every
// pair to its tests: filled fans (with copies, chords in a shell of their
// own, many shells), a crossed spike, crossing planes, a random soup and
// shared models with crossings, in one window of tasks and in many, checked
// again over the triangles that count, on all cores and on one.
TEST(CheckerFixedPairs, PassingOverPairsSureToComeToNothingGivesTheTestedResult) {
  struct Case {
    std::string name;
    std::vector<Facet> facets;
    int32_t (*shell_of)(int32_t id) = nullptr;
  };
  std::mt19937 rnd(31);
  std::vector<Case> cases;
  for (int n : {200, 600}) cases.push_back({"filled fan " + std::to_string(n), filled_fan(n)});
  cases.push_back({"filled fan of copies", with_copies(filled_fan(300), rnd)});
  cases.push_back({"filled fan, chords apart", filled_fan(400),
                   [](int32_t id) { return id < 400 ? 0 : 1; }});
  cases.push_back({"filled fan, many shells", filled_fan(300), [](int32_t id) { return id % 3; }});
  cases.push_back({"crossed spike", crossed_spike()});
  cases.push_back({"crossing planes", crossing_planes(20, 30)});
  {
    std::uniform_real_distribution<float> at(0, 3);
    std::vector<Facet> f;
    for (int i = 0; i < 400; ++i) {
      Facet x;
      for (float& c : x) c = at(rnd);
      f.push_back(x);
    }
    cases.push_back({"random soup", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"defects/logo-overlap.stl", "defects/example010-overlap.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      ASSERT_GT(f.size(), 100u) << m;
      cases.push_back({m, f});
    }
  const std::size_t window = checker_result_window(SIZE_MAX);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckOutcome tested = check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1, 0);
    EXPECT_GT(tested.counts[2], 0u);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1, 1) == tested);
    checker_result_window(1);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1, 1) == tested);
    checker_result_window(SIZE_MAX);
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true, c.shell_of, 1, 1) == tested);
  }
  checker_result_window(window);
  expect_pools_empty();
}

// ---- Fan walks by record -------------------------------------------------------------------

// Walks of fan members that test each record's box once (instead of scanning
// the leaves' entries without the fan's) sight the same partners in the same
// order: filled fans, fans and chords of copies, a model with a fan, fans
// across shells, with records walked never, where it pays and always, on all
// cores and on one.
TEST(CheckerFans, FanWalksByRecordGiveTheScanResult) {
  using Case = FacetCase;
  std::mt19937 rnd(37);
  std::vector<Case> cases;
  cases.push_back({"filled fan", filled_fan(600)});
  cases.push_back({"filled fan of copies", with_copies(filled_fan(240), rnd)});
  {
    std::vector<Facet> f = fan_of_copies(200, rnd);
    const std::vector<Facet> filled = filled_fan(200);
    for (const Facet& x : with_copies(std::vector<Facet>(filled.begin() + 200, filled.end()), rnd))
      f.push_back(x);
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"fan of copies with chords, shuffled", f});
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    cases.push_back({"model with a fan", with_model_fan(read_facets(
                                             std::filesystem::path(data) / "defects/logo-overlap.stl"))});
  using ShellOf = int32_t (*)(int32_t);
  const std::pair<const char*, ShellOf> numberings[] = {
      {"one shell", [](int32_t) { return 0; }}, {"seven shells", [](int32_t id) { return id % 7; }}};
  for (const Case& c : cases)
    for (const auto& [numbering, shell_of] : numberings) {
      SCOPED_TRACE(c.name + ", " + numbering);
      leaf_index_record_walks(1);
      const CheckOutcome scanned = check_facets(c.facets, 8, true, 64, 16, true, shell_of);
      for (int mode : {2, 0}) {
        leaf_index_record_walks(mode);
        EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 16, true, shell_of) == scanned) << mode;
      }
      leaf_index_record_walks(2);
      tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
      EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 16, true, shell_of) == scanned);
    }
  leaf_index_record_walks(0);
  expect_pools_empty();
}

// ---- Walks in the index's order ---------------------------------------------------------------

// Windows of walks taken in the leaf index's order give the bits and counts
// of walks in list order (whose pairs' order sets the substantial bits of
// crossings and overlaps): planes crossing, filled fans, a spike, stacked and
// copied facets, a shuffled soup with copies and shared models, in windows of
// one task and of every task, on all cores, on eight and on one.
TEST(CheckerWalkOrder, WalksInTheIndexOrderGiveTheListOrderResult) {
  std::mt19937 rnd(41);
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  cases.emplace_back("crossing planes", crossing_planes(20, 30));
  cases.emplace_back("filled fan", filled_fan(240));
  cases.emplace_back("crossed spike", crossed_spike());
  cases.emplace_back("tiled plane", tiled_plane(40, 60));
  cases.emplace_back("plane with copied rows", plane_with_copied_rows(60, 60, 20, 30));
  cases.emplace_back("stacked copies", stacked_copies());
  {
    std::vector<Facet> f = with_copies(tiled_plane(20, 30), rnd);
    const std::vector<Facet> planes = crossing_planes(10, 15);
    f.insert(f.end(), planes.begin(), planes.end());
    std::shuffle(f.begin(), f.end(), rnd);
    cases.emplace_back("shuffled soup with copies", f);
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"defects/logo-overlap.stl", "defects/example010-overlap.stl",
                          "defects/example010-dups.stl", "admesh/conveyor.stl",
                          "admesh/hourglass-nearby-bad.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      EXPECT_GT(f.size(), 100u) << m;
      cases.emplace_back(m, f);
    }
  ResultWindow window(SIZE_MAX);
  for (const auto& [name, facets] : cases) {
    SCOPED_TRACE(name);
    for (std::size_t w : {std::size_t{1}, SIZE_MAX}) {
      SCOPED_TRACE(w);
      window.set(w);
      checker_walks_by_index(false);
      const CheckOutcome listed = check_facets(facets, 8, true, 64, 64, true);
      checker_walks_by_index(true);
      EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == listed);
      for (int threads : {8, 1}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        EXPECT_TRUE(check_facets(facets, 8, true, 64, 64, true) == listed) << threads;
      }
    }
  }
  checker_walks_by_index(true);
  expect_pools_empty();
}

// ---- Hubs and fans told the corners' most refs ----------------------------------------------

// The most refs of a corner of the tree's triangles.
int32_t most_corner_refs(MeshContext* ctx) {
  int32_t most = 0;
  tree_for_each_triangle(ctx->tree, ctx, [&most](TopoTriangle* t) {
    for (const MeshVertex* v : t->v)
      if (v) most = std::max(most, v->refs);
    return true;
  });
  return most;
}

// Hubs and fans built knowing the most refs of a corner are those built
// without: none where no corner reaches a hub's or a fan's size (a tiled
// plane, a spike of 40 wedges, a model and a fan below the size), the same
// ones where some do (spikes, fan cylinders, edge fans, a model with a fan);
// at least sizes 3 and 64, on all cores and on one.
TEST(CheckerHubs, BuildsToldTheMostRefsGiveTheHubsAndFansOfTheFullBuild) {
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  cases.emplace_back("tiled plane", tiled_plane(20, 30));
  cases.emplace_back("spike of 40", spike(even_angles(40), true));
  cases.emplace_back("spike of 200", spike(even_angles(200), true));
  cases.emplace_back("fan cylinder", fan_cylinder(300));
  cases.emplace_back("edge fan of 30", edge_fan(30));
  cases.emplace_back("edge fan of 150", edge_fan(150));
  cases.emplace_back("crossed spike", crossed_spike());
  if (const char* data = std::getenv("RV_TEST_DATA")) {
    const std::vector<Facet> f = read_facets(std::filesystem::path(data) / "defects/logo-overlap.stl");
    EXPECT_GT(f.size(), 100u);
    cases.emplace_back("logo-overlap", f);
    cases.emplace_back("logo-overlap with a fan", with_model_fan(f));
  }
  int built = 0, skipped = 0;
  for (const auto& [name, facets] : cases) {
    SCOPED_TRACE(name);
    for (int least : {3, 64}) {
      SCOPED_TRACE(least);
      for (int threads : {8, 1}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        mesh_state_reset();
        flat_hub_min = least;
        edge_fan_min = least;
        MeshContext* ctx = linked_facets_context(facets, true);
        LeafIndex index;
        leaf_index_build(ctx->tree, index);
        const int32_t most = most_corner_refs(ctx);
        FlatHubs hubs[2];
        EdgeFans fans[2];
        for (int told = 0; told < 2; ++told) {
          flat_hubs_build(index, true, hubs[told], told ? most : INT32_MAX);
          edge_fans_build(index, hubs[told], fans[told], told ? most : INT32_MAX);
        }
        EXPECT_EQ(hubs[0].vertex, hubs[1].vertex);
        EXPECT_EQ(hubs[0].size, hubs[1].size);
        EXPECT_TRUE(hubs[0].index_of == hubs[1].index_of);
        EXPECT_EQ(hubs[0].member.size(), hubs[1].member.size());
        EXPECT_EQ(fans[0].fan.size(), fans[1].fan.size());
        EXPECT_TRUE(fans[0].index_of == fans[1].index_of);
        EXPECT_EQ(fans[0].member.size(), fans[1].member.size());
        EXPECT_EQ(fans[0].entry_places, fans[1].entry_places);
        built += !hubs[0].empty() || !fans[0].fan.empty();
        skipped += most < least;
        mesh_context_free(ctx);
      }
    }
  }
  EXPECT_GT(built, 4);
  EXPECT_GT(skipped, 4);
  mesh_state_reset();
  expect_pools_empty();
}

// ---- Marks after the check ---------------------------------------------------------------------

// The check leaves every triangle's mark 0, over the whole tree and over a
// box (the marks set to 7 before): crossing planes, a filled fan, stacked
// copies, a shuffled soup with copies and shared models, on all cores and
// on one.
TEST(CheckerMarks, TheCheckLeavesNoMark) {
  std::mt19937 rnd(47);
  std::vector<std::pair<std::string, std::vector<Facet>>> cases;
  cases.emplace_back("crossing planes", crossing_planes(20, 30));
  cases.emplace_back("filled fan", filled_fan(240));
  cases.emplace_back("stacked copies", stacked_copies());
  {
    std::vector<Facet> f = with_copies(tiled_plane(20, 30), rnd);
    std::shuffle(f.begin(), f.end(), rnd);
    cases.emplace_back("shuffled soup with copies", f);
  }
  if (const char* data = std::getenv("RV_TEST_DATA"))
    for (const char* m : {"defects/logo-overlap.stl", "admesh/hourglass-nearby-bad.stl"}) {
      std::vector<Facet> f = read_facets(std::filesystem::path(data) / m);
      EXPECT_GT(f.size(), 100u) << m;
      cases.emplace_back(m, f);
    }
  for (const auto& [name, facets] : cases) {
    SCOPED_TRACE(name);
    for (int threads : {8, 1}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      mesh_state_reset();
      MeshContext* ctx = linked_facets_context(facets, true);
      auto marked = [ctx] {
        std::size_t n = 0;
        tree_for_each_triangle(ctx->tree, ctx, [&n](TopoTriangle* t) {
          n += t->mark != 0;
          return true;
        });
        return n;
      };
      auto mark_all = [ctx] {
        tree_for_each_triangle(ctx->tree, ctx, [](TopoTriangle* t) {
          t->mark = 7;
          return true;
        });
      };
      int err = 0;
      mark_all();
      EXPECT_EQ(mesh_check_errors(0, 1, &err, nullptr, ctx), 1);
      EXPECT_EQ(marked(), 0u) << threads;
      const float* b = ctx->tree->box;
      const float box[6] = {b[0], b[1], b[2], 0.5f * (b[0] + b[3]), 0.5f * (b[1] + b[4]),
                            0.5f * (b[2] + b[5])};
      mark_all();
      EXPECT_EQ(mesh_check_errors(0, 1, &err, box, ctx), 1);
      EXPECT_EQ(marked(), 0u) << threads;
      mesh_context_free(ctx);
    }
  }
  mesh_state_reset();
  expect_pools_empty();
}

// ---- Walks passing over the boxes listed before ------------------------------------------

// n facets of about size at random places in a cube of side 10.
std::vector<Facet> random_soup(int n, float size, std::mt19937& rnd) {
  std::uniform_real_distribution<float> at(0, 10), off(-size, size);
  std::vector<Facet> f;
  for (int i = 0; i < n; ++i) {
    const float x = at(rnd), y = at(rnd), z = at(rnd);
    f.push_back({x, y, z, x + off(rnd), y + off(rnd), z + off(rnd), x + off(rnd), y + off(rnd),
                 z + off(rnd)});
  }
  return f;
}

// n long thin facets across one another.
std::vector<Facet> slivers(int n, std::mt19937& rnd) {
  std::uniform_real_distribution<float> at(0, 4), dir(-1, 1);
  std::vector<Facet> f;
  for (int i = 0; i < n; ++i) {
    const float x = at(rnd), y = at(rnd), z = at(rnd);
    const float dx = 4 * dir(rnd), dy = 4 * dir(rnd), dz = 4 * dir(rnd);
    f.push_back({x, y, z, x + dx, y + dy, z + dz, x + 0.01f, y - 0.01f, z + 0.02f});
  }
  return f;
}

// A tiled plane pierced by n upright facets.
std::vector<Facet> pierced_plane(int n, std::mt19937& rnd) {
  std::vector<Facet> f = tiled_plane(30, 30);
  std::uniform_real_distribution<float> at(0.5f, 29.5f);
  for (int i = 0; i < n; ++i) {
    const float x = at(rnd), y = at(rnd);
    f.push_back({x, y, -1, x + 0.7f, y + 0.2f, -1, x + 0.3f, y + 0.1f, 1});
  }
  return f;
}

// A spike: a thin cone of many facets from one apex through a tiled plane.
std::vector<Facet> spike_through_plane(int n) {
  std::vector<Facet> f = tiled_plane(20, 20);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n, b = 2 * std::numbers::pi * (i + 1) / n;
    f.push_back({10, 10, 5, float(10 + 0.3 * std::cos(a)), float(10 + 0.3 * std::sin(a)), -3,
                 float(10 + 0.3 * std::cos(b)), float(10 + 0.3 * std::sin(b)), -3});
  }
  return f;
}

// Walks that pass over the records whose boxes start below the walker's on
// the first axis (all listed before it, the list sorted by the lowest corner)
// give the bits and counts of walks that read every record in reach: shared
// models with overlaps and copies, stacked, soup, sliver, spike and pierced
// shapes, with hubs and fans and without, on all cores, eight and one.
TEST(CheckerRisingWalks, WalksPassingOverEarlierBoxesGiveTheWholeWalksResult) {
  std::mt19937 rnd(43);
  std::vector<FacetCase> cases;
  cases.push_back({"crossing planes", crossing_planes(20, 30)});
  cases.push_back({"tiled plane", tiled_plane(40, 60)});
  cases.push_back({"stacked copies", stacked_copies()});
  cases.push_back({"crossed spike", crossed_spike()});
  cases.push_back({"filled fan", filled_fan(240)});
  cases.push_back({"soup", random_soup(4000, 0.6f, rnd)});
  cases.push_back({"soup with copies", with_copies(random_soup(1500, 0.4f, rnd), rnd)});
  cases.push_back({"slivers", slivers(1500, rnd)});
  cases.push_back({"spike", spike_through_plane(600)});
  cases.push_back({"pierced plane", pierced_plane(400, rnd)});
  add_shared_cases(cases, {"defects/logo-overlap.stl", "defects/example010-overlap.stl",
                          "defects/example010-dups.stl", "defects/logo-dups.stl",
                          "defects/logo-flipped.stl", "admesh/hourglass-nearby-bad.stl"});
  for (const FacetCase& c : cases)
    for (const int least : {64, 1 << 30}) {
      SCOPED_TRACE(c.name + ", hubs and fans from " + std::to_string(least));
      checker_rising_walks(false);
      const std::size_t before = checker_rising_checks();
      const CheckOutcome whole = check_facets(c.facets, 8, true, least, least, true);
      EXPECT_EQ(checker_rising_checks(), before);
      checker_rising_walks(true);
      EXPECT_TRUE(check_facets(c.facets, 8, true, least, least, true) == whole);
      EXPECT_GT(checker_rising_checks(), before);
      for (int threads : {8, 1}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        EXPECT_TRUE(check_facets(c.facets, 8, true, least, least, true) == whole) << threads;
      }
    }
  checker_rising_walks(true);
  expect_pools_empty();
}

// Rising walks that test each record's box once (walks by record) drop the
// records listed before the walker as the leaf scans do: the bits and counts
// of walks that read every record in reach. Edges of three facets and more
// (whose first facet alone takes the multiple-edge bits), copies, soup,
// slivers and shared models, hubs and fans off, on all cores, eight and one.
TEST(CheckerRisingWalks, WalksByRecordDropTheEarlierRecordsAsTheScansDo) {
  std::mt19937 rnd(53);
  std::vector<FacetCase> cases;
  cases.push_back({"edge fan of 5", edge_fan(5)});
  {
    std::vector<Facet> f = tiled_plane(20, 20);
    for (const Facet& e : edge_fan(4, 0.5, 0.3)) f.push_back(e);
    std::shuffle(f.begin(), f.end(), rnd);
    cases.push_back({"tiled plane with an edge of four", f});
  }
  cases.push_back({"stacked copies", stacked_copies()});
  cases.push_back({"soup with copies", with_copies(random_soup(1500, 0.4f, rnd), rnd)});
  cases.push_back({"slivers", slivers(800, rnd)});
  cases.push_back({"pierced plane", pierced_plane(300, rnd)});
  add_shared_cases(cases, {"defects/logo-overlap.stl", "defects/example010-dups.stl",
                          "defects/logo-flipped.stl", "admesh/hourglass-nearby-bad.stl"});
  constexpr int kOff = 1 << 30;
  for (const FacetCase& c : cases) {
    SCOPED_TRACE(c.name);
    checker_rising_walks(false);
    leaf_index_record_walks(1);
    const CheckOutcome whole = check_facets(c.facets, 8, true, kOff, kOff, true);
    checker_rising_walks(true);
    leaf_index_record_walks(2);
    EXPECT_TRUE(check_facets(c.facets, 8, true, kOff, kOff, true) == whole);
    for (int threads : {8, 1}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
      EXPECT_TRUE(check_facets(c.facets, 8, true, kOff, kOff, true) == whole) << threads;
    }
  }
  leaf_index_record_walks(0);
  checker_rising_walks(true);
  expect_pools_empty();
}

// Where the boxes do not start in list order (boxes widened unevenly), walks
// passing over the boxes that start below all those listed from the
// walker's place on give the bits and counts of walks that read every record
// in reach: crossing, copied, soup, sliver and pierced shapes and shared
// models, by leaf scan and by record, on all cores, eight and one.
TEST(CheckerRisingWalks, WalksOverUnevenBoxesPassBelowTheFloorsAsTheWholeWalks) {
  std::mt19937 rnd(59);
  std::vector<FacetCase> cases;
  cases.push_back({"crossing planes", crossing_planes(20, 30)});
  cases.push_back({"stacked copies", stacked_copies()});
  cases.push_back({"soup", random_soup(3000, 0.6f, rnd)});
  cases.push_back({"soup with copies", with_copies(random_soup(1500, 0.4f, rnd), rnd)});
  cases.push_back({"slivers", slivers(1200, rnd)});
  cases.push_back({"pierced plane", pierced_plane(400, rnd)});
  add_shared_cases(cases, {"defects/logo-overlap.stl", "defects/example010-overlap.stl",
                          "defects/logo-dups.stl", "admesh/hourglass-nearby-bad.stl"});
  g_widen_box = [](float* box, int32_t id) {
    box[0] -= 0.07f * static_cast<float>(id % 5);
    box[3] += 0.03f * static_cast<float>(id % 3);
    box[1] -= 0.02f * static_cast<float>(id % 2);
  };
  for (const FacetCase& c : cases)
    for (const int by_record : {1, 2}) {
      SCOPED_TRACE(c.name + (by_record == 2 ? ", by record" : ""));
      leaf_index_record_walks(by_record);
      checker_rising_floors(false);
      const std::size_t before = checker_rising_checks();
      const CheckOutcome whole = check_facets(c.facets, 8, true, 64, 64, true);
      EXPECT_EQ(checker_rising_checks(), before);
      checker_rising_floors(true);
      EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true) == whole);
      EXPECT_GT(checker_rising_checks(), before);
      for (int threads : {8, 1}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        EXPECT_TRUE(check_facets(c.facets, 8, true, 64, 64, true) == whole) << threads;
      }
    }
  g_widen_box = nullptr;
  leaf_index_record_walks(0);
  checker_rising_floors(false);
  expect_pools_empty();
}

}  // namespace mesh_errors_test
