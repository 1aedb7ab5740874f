#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/tolerance.h"
#include "mesh/tree_build.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"

namespace mesh_spatial_tree_test {

namespace {

const float kUnitBox[6] = {0, 0, 0, 1, 1, 1};

struct SizeCase {
  uint32_t count;
  uint32_t bucket;
  uint32_t depth;
};

class TreeTest : public MeshTest {
 protected:
  TriCell* list = nullptr;

  void TearDown() override {
    trilist_free(&list, &ctx);
    tree_build_state_reset();
    MeshTest::TearDown();
  }

  void build(const float* box, uint32_t bucket = 0, uint32_t depth = 0) {
    ctx.tree = tree_create(box, bucket, depth, static_cast<uint32_t>(trilist_length(list)), &ctx);
    ASSERT_NE(ctx.tree, nullptr);
    // Explicit sizes keep the old threshold (0 after init): no deepening here.
    if (bucket != 0) ctx.deepen_threshold = 1000000;
    for (TriCell* c = list; c; c = c->next) {
      int ins = 0;
      ASSERT_EQ(tree_insert_triangle(c->tri, &ins, &ctx), 1);
      EXPECT_EQ(ins, 1);
    }
  }

  // fan triangles on one edge through the unit box, then scattered small
  // ones (placed from seed), pushed on the list.
  std::vector<TriRecord*> fan_and_scattered(int fan, int scattered, unsigned seed) {
    const double pi = std::acos(-1.0);
    std::vector<TriRecord*> recs;
    for (int i = 0; i < fan; ++i) {
      const double a = 2 * pi * i / fan;
      recs.push_back(push_tri(&list, {0.1f, 0.5f, 0.5f}, {0.9f, 0.5f, 0.5f},
                              {0.5f, float(0.5 + 0.4 * std::cos(a)), float(0.5 + 0.4 * std::sin(a))}));
    }
    std::mt19937 place(seed);
    std::uniform_real_distribution<float> at(0.0f, 0.95f);
    for (int i = 0; i < scattered; ++i) {
      const float x = at(place), y = at(place), z = at(place);
      recs.push_back(push_tri(&list, {x, y, z}, {x + 0.02f, y, z}, {x, y + 0.02f, z}));
    }
    return recs;
  }

  // Leaves holding rec.
  static void leaves_with(TreeNode* n, const TriRecord* rec, std::vector<TreeNode*>& out) {
    if (n->left) {
      leaves_with(n->left, rec, out);
      leaves_with(n->right, rec, out);
      return;
    }
    for (TriCell* c = n->tris; c; c = c->next)
      if (c->tri == rec) out.push_back(n);
  }

  static std::set<TriRecord*> as_set(TriCell* l) {
    std::set<TriRecord*> s;
    for (; l; l = l->next) s.insert(l->tri);
    return s;
  }
};

TEST_F(TreeTest, SizesFollowTheTriangleCount) {
  const SizeCase cases[] = {
      {0, 32, 3},        {63, 32, 3},       {64, 32, 3},         {96, 32, 2},
      {100, 32, 2},      {1000, 32, 5},     {199999, 32, 13},    {200000, 64, 12},
      {399999, 64, 13},  {400000, 128, 12}, {1000000, 128, 13},  {4194303, 128, 15},
      {4194304, 128, 16}, {50000000, 128, 16},
  };
  for (const SizeCase& c : cases) {
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    TreeNode* root = tree_create(kUnitBox, 0, 0, c.count, &ctx);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ctx.bucket_size, c.bucket) << c.count;
    EXPECT_EQ(ctx.depth_limit, c.depth) << c.count;
    EXPECT_EQ(ctx.deepen_threshold, 10 * c.bucket) << c.count;
    EXPECT_TRUE(std::equal(kUnitBox, kUnitBox + 6, root->box));
    ctx.tree = root;
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

int param_calls = 0;
int choose_params(uint32_t n, MeshContext* c) {
  ++param_calls;
  c->bucket_size = n;
  c->depth_limit = 4;
  return 1;
}

TEST_F(TreeTest, ExplicitSizesWinAndClearTheParameterCallback) {
  ctx.tree_param_cb = choose_params;
  ctx.deepen_threshold = 77;
  ctx.tree = tree_create(kUnitBox, 50, 7, 1000, &ctx);
  EXPECT_EQ(ctx.bucket_size, 50u);
  EXPECT_EQ(ctx.depth_limit, 7u);
  EXPECT_EQ(ctx.deepen_threshold, 77u);
  EXPECT_EQ(ctx.tree_param_cb, nullptr);
  tree_free(&ctx);

  param_calls = 0;
  ctx.tree_param_cb = choose_params;
  ctx.tree = tree_create(kUnitBox, 0, 0, 9, &ctx);
  EXPECT_EQ(param_calls, 1);
  EXPECT_EQ(ctx.bucket_size, 9u);
  EXPECT_EQ(ctx.depth_limit, 4u);
}

TEST_F(TreeTest, TriangleTouchingTheSplitPlaneSitsInBothHalves) {
  // Root splits on x at 0.5; bucket 1 so the second triangle forces the split.
  TriRecord* touching = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.5f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.1f});
  TriRecord* right = push_tri(&list, {0.7f, 0.1f, 0.1f}, {0.9f, 0.2f, 0.1f}, {0.8f, 0.4f, 0.1f});
  build(kUnitBox, 1, 1);
  ASSERT_NE(ctx.tree->left, nullptr);
  EXPECT_FLOAT_EQ(ctx.tree->left->box[3], 0.5f);
  EXPECT_FLOAT_EQ(ctx.tree->right->box[0], 0.5f);
  std::vector<TreeNode*> l;
  leaves_with(ctx.tree, touching, l);
  EXPECT_EQ(l.size(), 2u);
  l.clear();
  leaves_with(ctx.tree, right, l);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], ctx.tree->right);
  EXPECT_EQ(ctx.tree->count, 0u);
  EXPECT_EQ(ctx.tree->tris, nullptr);
  // One reference from the list, two from the leaves.
  EXPECT_EQ(touching->refs, 3);
  EXPECT_EQ(ctx.tri_count, 2u);
}

TEST_F(TreeTest, BoxQueriesMatchBruteForce) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> pos(0.0f, 10.0f), size(0.0f, 1.5f);
  for (int i = 0; i < 400; ++i) {
    Pt a{pos(rng), pos(rng), pos(rng)};
    Pt b{a[0] + size(rng), a[1] + size(rng), a[2]};
    Pt c{a[0], a[1] + size(rng), a[2] + size(rng)};
    push_tri(&list, a, b, c);
  }
  float box[6];
  trilist_box(list, box);
  build(box);
  EXPECT_EQ(ctx.tri_count, 400u);
  EXPECT_GT(ctx.max_depth, 0u);

  // Every triangle once in a full collection.
  ++ctx.visit_stamp;
  TriCell* all = nullptr;
  int n = 0;
  ASSERT_EQ(tree_collect_all(ctx.tree, &all, &n, &ctx), 1);
  EXPECT_EQ(n, 400);
  EXPECT_EQ(as_set(all), as_set(list));
  trilist_free(&all, &ctx);

  for (int q = 0; q < 50; ++q) {
    float lo[3] = {pos(rng), pos(rng), pos(rng)};
    float query[6] = {lo[0], lo[1], lo[2], lo[0] + 3 * size(rng), lo[1] + 3 * size(rng),
                      lo[2] + 3 * size(rng)};
    std::set<TriRecord*> expect;
    for (TriCell* c = list; c; c = c->next)
      if (box_overlaps(c->tri->box, query, 3)) expect.insert(c->tri);
    ++ctx.visit_stamp;
    TriCell* got = nullptr;
    int count = 0;
    ASSERT_EQ(tree_collect_in_box(ctx.tree, query, &got, &count, &ctx), 1);
    EXPECT_EQ(as_set(got), expect) << "query " << q;
    EXPECT_EQ(static_cast<size_t>(count), expect.size());
    trilist_free(&got, &ctx);

    ++ctx.visit_stamp;
    ASSERT_EQ(trilist_collect_in_box(list, query, &got, &count, &ctx), 1);
    EXPECT_EQ(as_set(got), expect);
    trilist_free(&got, &ctx);
  }
}

TEST_F(TreeTest, CollectingTwiceWithoutNewStampYieldsNothing) {
  push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  push_tri(&list, {0.5f, 0.5f, 0.5f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.9f});
  build(kUnitBox, 1, 3);
  ++ctx.visit_stamp;
  TriCell* got = nullptr;
  int n = 0;
  ASSERT_EQ(tree_collect_all(ctx.tree, &got, &n, &ctx), 1);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(tree_collect_all(ctx.tree, &got, &n, &ctx), 1);
  EXPECT_EQ(n, 2);
  trilist_free(&got, &ctx);
}

TEST_F(TreeTest, TwoDimensionalTreeIgnoresZ) {
  ctx.dims = 2;
  TriRecord* r = push_tri(&list, {0.2f, 0.2f, 50.0f}, {0.3f, 0.2f, 50.0f}, {0.2f, 0.3f, 50.0f});
  build(kUnitBox);
  std::vector<TreeNode*> l;
  leaves_with(ctx.tree, r, l);
  EXPECT_EQ(l.size(), 1u);
  float query[6] = {0.0f, 0.0f, -9.0f, 0.25f, 0.25f, -8.0f};
  ++ctx.visit_stamp;
  TriCell* got = nullptr;
  ASSERT_EQ(tree_collect_in_box(ctx.tree, query, &got, nullptr, &ctx), 1);
  EXPECT_EQ(trilist_length(got), 1);
  trilist_free(&got, &ctx);
  TreeNode* leaf = nullptr;
  float p[3] = {0.5f, 0.5f, 1000.0f};
  EXPECT_EQ(tree_find_leaf(ctx.tree, p, &leaf, &ctx), 1);
  EXPECT_EQ(leaf, ctx.tree);
}

TEST_F(TreeTest, LeafAtDepthLimitGrowsThenTheTreeDeepens) {
  // Bucket 2, depth 1: eight triangles all in the left half of x. They share
  // their x and y spans: leaves split on the depth's axes alone.
  tree_line_splits(false);
  for (int i = 0; i < 8; ++i) {
    float z = 0.05f + 0.1f * static_cast<float>(i);
    push_tri(&list, {0.1f, 0.1f, z}, {0.2f, 0.1f, z}, {0.1f, 0.2f, z});
  }
  ctx.tree = tree_create(kUnitBox, 2, 1, 8, &ctx);
  ctx.deepen_threshold = 5;
  int k = 0;
  for (TriCell* c = list; c; c = c->next, ++k) {
    int ins = 0;
    ASSERT_EQ(tree_insert_triangle(c->tri, &ins, &ctx), 1);
    if (k < 6) {
      EXPECT_EQ(ctx.depth_limit, 1u) << k;
    }
  }
  // The left leaf passed the bucket at the limit; max_leaf 6 > 5 deepened once.
  EXPECT_EQ(ctx.depth_limit, 2u);
  EXPECT_EQ(ctx.bucket_size, 4u);
  EXPECT_EQ(ctx.deepen_threshold, 40u);
  EXPECT_GE(ctx.max_leaf, 6u);
  EXPECT_EQ(ctx.tri_count, 8u);

  // At the limit 16 nothing changes any more.
  ctx.depth_limit = 16;
  ctx.deepen_threshold = 0;
  int ins = 0;
  ASSERT_EQ(tree_insert_triangle(push_tri(&list, {0.6f, 0.1f, 0.1f}, {0.7f, 0.1f, 0.1f},
                                          {0.6f, 0.2f, 0.1f}),
                                 &ins, &ctx),
            1);
  EXPECT_EQ(ctx.depth_limit, 16u);
  EXPECT_EQ(ctx.bucket_size, 4u);
}

// A tree built in a context whose earlier tree was freed starts from its own
// counts: the same depth, bucket and leaves as in a fresh context.
TEST_F(TreeTest, NewTreeInAFreedContextGrowsAsInAFreshOne) {
  // Copies of one triangle, inserted last, fill one leaf past the deepening
  // threshold; small triangles in one corner, inserted first, fill leaves up
  // to the depth limit the tree has until then.
  for (int i = 0; i < 400; ++i) push_tri(&list, {0.8f, 0.8f, 0.8f}, {0.9f, 0.8f, 0.8f}, {0.8f, 0.9f, 0.8f});
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(0.0f, 0.05f);
  for (int i = 0; i < 600; ++i) {
    const float x = at(rng), y = at(rng), z = at(rng);
    push_tri(&list, {x, y, z}, {x + 0.01f, y, z}, {x, y + 0.01f, z});
  }
  auto shape = [](MeshContext& c) {
    std::vector<uint32_t> leaves;
    tree_walk_leaves(c.tree, nullptr, 0, [&](TreeNode* n) {
      leaves.push_back(n->count);
      return true;
    });
    return leaves;
  };
  build(kUnitBox);
  const std::vector<uint32_t> fresh = shape(ctx);
  const MeshContext first = ctx;
  ASSERT_GT(first.max_leaf, 10 * 32u);  // past the threshold a new tree of this count starts with
  tree_free(&ctx);
  ctx.tree = nullptr;
  build(kUnitBox);
  EXPECT_EQ(shape(ctx), fresh);
  for (auto field : {&MeshContext::tri_count, &MeshContext::depth_limit, &MeshContext::bucket_size,
                     &MeshContext::deepen_threshold, &MeshContext::max_depth,
                     &MeshContext::max_leaf, &MeshContext::leaf_cells})
    EXPECT_EQ(ctx.*field, first.*field);
}

TEST_F(TreeTest, RemovingTheLastTrianglesCollapsesTheSubtree) {
  TriRecord* a = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  TriRecord* b = push_tri(&list, {0.7f, 0.1f, 0.1f}, {0.8f, 0.1f, 0.1f}, {0.7f, 0.2f, 0.1f});
  TriRecord* c = push_tri(&list, {0.1f, 0.7f, 0.1f}, {0.2f, 0.7f, 0.1f}, {0.1f, 0.8f, 0.1f});
  build(kUnitBox, 1, 4);
  ASSERT_NE(ctx.tree->left, nullptr);
  TreeNode* left = ctx.tree->left;
  ASSERT_NE(left->left, nullptr);  // a and c share the left half and were split on y
  const float left_box[6] = {left->box[0], left->box[1], left->box[2],
                             left->box[3], left->box[4], left->box[5]};

  tree_remove_triangle(a, &ctx);
  EXPECT_EQ(ctx.tri_count, 2u);
  EXPECT_EQ(a->refs, 1);  // only the list keeps it
  EXPECT_NE(left->left, nullptr);  // c still there
  tree_remove_triangle(c, &ctx);
  EXPECT_EQ(ctx.tri_count, 1u);
  EXPECT_EQ(left->left, nullptr);
  EXPECT_EQ(left->count, 0u);
  EXPECT_TRUE(std::equal(left_box, left_box + 6, left->box));
  tree_remove_triangle(b, &ctx);
  EXPECT_EQ(ctx.tree->left, nullptr);
  EXPECT_TRUE(std::equal(kUnitBox, kUnitBox + 6, ctx.tree->box));
  EXPECT_EQ(ctx.tri_count, 0u);

  // A triangle in no leaf: removal changes nothing, detaching still counts down.
  tree_remove_triangle(a, &ctx);
  EXPECT_EQ(ctx.tri_count, 0u);
  ctx.tri_count = 5;
  tree_detach_triangle(a, &ctx);
  EXPECT_EQ(ctx.tri_count, 4u);
  EXPECT_EQ(a->refs, 1);
}

TEST_F(TreeTest, RemovingManyInOneWalkEndsAsSingleRemovalsDo) {
  struct Case {
    const char* name;
    uint32_t bucket, depth;
    float cut;  // triangles starting below this x go, besides every third
  } cases[] = {{"deep, scattered", 2, 10, 0.0f},
               {"deep, left half gone", 2, 10, 0.5f},
               {"shallow, most gone", 16, 4, 0.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(0.0f, 0.9f);
    std::vector<TriRecord*> recs;
    for (int i = 0; i < 400; ++i) {
      const float x = at(rng), y = at(rng), z = at(rng);
      const float s = i % 25 == 0 ? 0.09f : 0.01f;  // a few large ones span many leaves
      recs.push_back(push_tri(&list, {x, y, z}, {x + s, y, z}, {x, y + s, z}));
    }
    std::vector<TriRecord*> gone;
    for (std::size_t i = 0; i < recs.size(); ++i)
      if (i % 3 == 0 || recs[i]->box[0] < c.cut) gone.push_back(recs[i]);
    std::shuffle(gone.begin(), gone.end(), rng);
    gone.push_back(gone.front());  // listed twice: taken once

    auto start = [&] {
      if (ctx.tree) tree_free(&ctx);
      mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
      build(kUnitBox, c.bucket, c.depth);
    };
    start();
    for (TriRecord* r : gone) tree_remove_triangle(r, &ctx);
    const std::string single = tree_shape(ctx.tree);
    const uint32_t single_count = ctx.tri_count;
    std::vector<int32_t> single_refs;
    for (TriRecord* r : recs) single_refs.push_back(r->refs);

    start();
    tree_remove_triangles(gone.data(), gone.size(), &ctx);
    EXPECT_EQ(tree_shape(ctx.tree), single);
    EXPECT_EQ(ctx.tri_count, single_count);
    for (std::size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i]->refs, single_refs[i]);
    tree_free(&ctx);
    ctx.tree = nullptr;
    trilist_free(&list, &ctx);
  }
}

// A bulk removal whose shares of the leaves are split on all cores ends as
// the walk on one core: the same tree, counts, references and stamps, and
// the cells and nodes it freed go back to their pools in the same order
// (the next ones handed out are the same). Deep and shallow trees, with and
// without the leaf locator, a record listed twice or none, the records
// stamped on one core or all, at 1 and 4 threads.
TEST_F(TreeTest, RemovalSplitOnAllCoresEndsAsOnOneCore) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> at(0.0f, 0.9f);
  std::vector<TriRecord*> recs;
  for (int i = 0; i < 3000; ++i) {
    const float x = at(rng), y = at(rng), z = at(rng);
    const float s = i % 40 == 0 ? 0.08f : 0.01f;  // a few span many leaves
    recs.push_back(push_tri(&list, {x, y, z}, {x + s, y, z}, {x, y + s, z}));
  }
  std::vector<TriRecord*> gone;
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (i % 3 == 0 || recs[i]->box[1] < 0.4f) gone.push_back(recs[i]);  // whole subtrees go
  std::shuffle(gone.begin(), gone.end(), rng);
  std::vector<TriRecord*> gone_twice = gone;
  gone_twice.push_back(gone[5]);  // listed twice: taken once
  struct Case {
    uint32_t bucket, depth;
    bool locator, twice;
  } cases[] = {{2, 12, false, true}, {16, 6, false, true}, {16, 6, true, true},
               {2, 12, false, false}, {16, 6, true, false}};
  const unsigned kept_min = tree_remove_split_min;
  const bool kept_apart = tree_remove_marks_apart;
  for (const Case& c : cases) {
    std::vector<TriRecord*>& listed = c.twice ? gone_twice : gone;
    std::string ways[4];
    for (int way = 0; way < 4; ++way) {
      SCOPED_TRACE("bucket " + std::to_string(c.bucket) + (c.locator ? " locator" : "") +
                   (c.twice ? " twice" : "") + " way " + std::to_string(way));
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, way == 3 ? 4 : 1);
      if (ctx.tree) tree_free(&ctx);
      mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
      for (TriRecord* r : recs) r->stamp = 0;
      build(kUnitBox, c.bucket, c.depth);
      if (c.locator) tree_locator_on(&ctx);
      // Cells and nodes named by their places in the tree.
      std::map<const void*, std::string> names;
      int node_number = 0;
      std::vector<TreeNode*> stack{ctx.tree};
      while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        const std::string nn = "n" + std::to_string(node_number++);
        names[n] = nn;
        int k = 0;
        for (TriCell* cell = n->tris; cell; cell = cell->next) names[cell] = nn + "." + std::to_string(k++);
        if (n->left) stack.push_back(n->right), stack.push_back(n->left);
      }
      tree_remove_split_min = way == 0 ? 1u << 30 : 8;
      tree_remove_marks_apart = way >= 2;
      tree_remove_triangles(listed.data(), listed.size(), &ctx);
      tree_remove_split_min = kept_min;
      tree_remove_marks_apart = kept_apart;
      std::string& w = ways[way];
      w = tree_state(ctx.tree, ctx) + " stamp " + std::to_string(ctx.visit_stamp) + "\n";
      for (TriRecord* r : recs) w += std::to_string(r->refs) + "/" + std::to_string(r->stamp) + " ";
      // The next cells and nodes the pools hand out: those freed last first.
      for (MeshPoolKind kind : {POOL_CELL, POOL_NODE}) {
        w += "\n";
        std::vector<void*> next;
        for (int i = 0; i < 400; ++i) {
          next.push_back(mesh_pool_alloc(kind));
          auto it = names.find(next.back());
          w += (it == names.end() ? std::string("-") : it->second) + " ";
        }
        for (std::size_t i = next.size(); i-- > 0;) mesh_pool_free(kind, next[i]);
      }
      if (c.locator) {
        EXPECT_TRUE(tree_locator_consistent(&ctx));
        tree_locator_off(&ctx);
      }
    }
    for (int way = 1; way < 4; ++way) EXPECT_EQ(ways[way], ways[0]) << "way " << way;
    EXPECT_NE(ways[0].find(" n"), std::string::npos);  // freed ones came back
  }
  tree_free(&ctx);
  ctx.tree = nullptr;
}

// Cells inserted in batches whose leaves are found on all cores first end
// as inserted one by one (tri_assign_id and tree_insert_cell of each): the
// same tree (leaves split and the tree deepens meanwhile), counts, ids, cells
// left over and pools; with and without a refusal test, ids forced or given
// only to records without one, at 1 and 4 threads.
TEST_F(TreeTest, InsertingCellsFromTheirLeavesEndsAsOneByOne) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> at(0.0f, 0.9f);
  std::vector<TriRecord*> old_recs, new_recs;
  for (int i = 0; i < 2000; ++i) {
    const float x = at(rng), y = at(rng), z = at(rng);
    old_recs.push_back(push_tri(&list, {x, y, z}, {x + 0.02f, y, z}, {x, y + 0.02f, z}));
  }
  // The new ones over the old ones (as pieces of them) and a few point-sized.
  for (int i = 0; i < 3000; ++i) {
    const TriRecord* o = old_recs[static_cast<std::size_t>(i) % old_recs.size()];
    const float x = o->box[0], y = o->box[1], z = o->box[2];
    const float s = i % 50 == 0 ? 0.2f : 0.01f;
    new_recs.push_back(i % 97 == 0 ? push_tri(&list, {x, y, z}, {x, y, z}, {x, y, z})
                                   : push_tri(&list, {x, y, z}, {x + s, y, z}, {x, y + s, z}));
  }
  const unsigned kept_min = tree_insert_split_min;
  struct Case {
    bool refuse;
    CellIds ids;
  } cases[] = {{false, CellIds::kForce}, {true, CellIds::kForce}, {false, CellIds::kAssign}};
  for (const auto [refuse, ids] : cases) {
    std::string ways[3];
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(refuse ? "refusing" : "") + (ids == CellIds::kAssign ? " keeping ids" : "") +
                   " way " + std::to_string(way));
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, way == 2 ? 4 : 1);
      if (ctx.tree) tree_free(&ctx);
      mesh_context_init(3, nullptr, trirec_release_topo, refuse ? trirec_is_point_sized : nullptr, nullptr, &ctx);
      ctx.last_id = 0;
      for (TriRecord* r : old_recs) r->stamp = 0, r->topo->id = 0;
      for (std::size_t i = 0; i < new_recs.size(); ++i)
        new_recs[i]->stamp = 0, new_recs[i]->topo->id = i % 5 == 0 ? 90000 + static_cast<int32_t>(i) : 0;
      ctx.tree = tree_create(kUnitBox, 0, 0, 4000, &ctx);  // sizes by count: the tree deepens
      ASSERT_NE(ctx.tree, nullptr);
      for (TriRecord* r : old_recs) ASSERT_EQ(tree_insert_triangle(r, nullptr, &ctx), 1);
      // Each new record's cell holds a reference, as a built list's do.
      std::vector<TriCell*> cells;
      for (TriRecord* r : new_recs) {
        TriCell* c = pool_new<TriCell>(POOL_CELL);
        ASSERT_NE(c, nullptr);
        c->tri = tri_addref(r);
        cells.push_back(c);
      }
      std::map<const void*, std::string> names;
      for (std::size_t i = 0; i < cells.size(); ++i) names[cells[i]] = "c" + std::to_string(i);
      if (way == 0) {
        for (TriCell*& c : cells) {
          tri_assign_id(c->tri, ids == CellIds::kForce, &ctx);
          EXPECT_EQ(tree_insert_cell(&c, nullptr, &ctx), 1);
        }
      } else {
        tree_insert_split_min = 1;
        EXPECT_EQ(tree_insert_cells(cells.data(), cells.size(), ids, &ctx), 1);
        tree_insert_split_min = kept_min;
      }
      std::string& w = ways[way];
      w = tree_state(ctx.tree, ctx) + " ids " + std::to_string(ctx.last_id) + " depth limit " +
          std::to_string(ctx.depth_limit) + "\n";
      for (TriRecord* r : new_recs) w += std::to_string(r->topo->id) + "/" + std::to_string(r->refs) + " ";
      w += "\nleft";
      for (TriCell* c : cells)
        if (c) w += " " + names[c];
      // Where the cells went: the first leaf of each record holds its own.
      std::vector<TreeNode*> stack{ctx.tree};
      int leaf = 0;
      while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (n->left) {
          stack.push_back(n->right), stack.push_back(n->left);
          continue;
        }
        w += "\nleaf " + std::to_string(leaf++);
        for (TriCell* c = n->tris; c; c = c->next) {
          auto it = names.find(c);
          w += " " + (it == names.end() ? std::string("-") : it->second);
        }
      }
      for (TriCell* c : cells)
        if (c) tricell_free(c, &ctx);
    }
    EXPECT_EQ(ways[1], ways[0]);
    EXPECT_EQ(ways[2], ways[0]);
    EXPECT_NE(ways[0].find(" c1 "), std::string::npos);
    EXPECT_EQ(ways[0].find("left c") != std::string::npos, refuse);  // refused cells stay
    EXPECT_EQ(ways[0].find(" 90005/") != std::string::npos, ids == CellIds::kAssign);
  }
  tree_free(&ctx);
  ctx.tree = nullptr;
}

// Removals, reinsertions (cells to the head, leaves split or collapse),
// repeated insertions (a record twice in a leaf) and bulk removals on a fan
// whose leaves hold hundreds of triangles: with the leaf locator on, every
// step leaves the tree as the list walks do. The refile in place, its cells
// moved through the leaves' indexes or the leaves listed, ends as both.
TEST_F(TreeTest, RefileInPlaceEndsAsOutAndIn) {
  std::vector<TriRecord*> recs = fan_and_scattered(400, 300, 9);
  // Outside the tree's box: in no leaf, though counted by each insertion.
  recs.push_back(push_tri(&list, {2, 2, 2}, {2.1f, 2, 2}, {2, 2.1f, 2}));
  for (TriRecord* r : recs) tri_addref(r);  // held as a merge holds them
  // Lists to refile: the fan, a part of it, scattered ones, the fan twice
  // over, everything; each one by one and in bulk, from two trees.
  std::vector<std::vector<TriRecord*>> lists;
  lists.emplace_back(recs.begin(), recs.begin() + 400);
  lists.emplace_back(recs.begin() + 100, recs.begin() + 160);
  lists.emplace_back(recs.begin() + 400, recs.begin() + 430);
  lists.back().push_back(recs.back());
  lists.push_back(lists[0]);
  std::shuffle(lists.back().begin(), lists.back().end(), std::mt19937(3));
  lists.push_back(recs);
  int in_place = 0, out_and_in = 0;
  unsigned long long indexed = 0, indexed_listed = 0;  // cells moved through an index
  for (uint32_t bucket : {8u, 64u})
    for (std::size_t li = 0; li < lists.size(); ++li)
      for (bool bulk : {false, true}) {
        SCOPED_TRACE("bucket " + std::to_string(bucket) + " list " + std::to_string(li) +
                     (bulk ? " bulk" : " one by one"));
        // In place through the indexes, out and in, in place listed.
        std::string ways[3];
        for (int refile = 0; refile < 3; ++refile) {
          if (ctx.tree) tree_free(&ctx);
          mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
          build(kUnitBox, bucket, 8);
          tree_locator_on(&ctx);
          tree_refile_listed = refile == 2;
          tree_refile_indexed = 0;
          const std::vector<TriRecord*>& l = lists[li];
          // The state the steps start from: the list refiled once already.
          for (int round = 0; round < 2; ++round) {
            const std::string before = tree_state(ctx.tree, ctx);
            if (refile != 1 && tree_refile_in_place(l.data(), l.size(), bulk, &ctx)) {
              in_place += refile == 0;
              EXPECT_TRUE(tree_locator_consistent(&ctx));  // indexes kept up with the lists
              continue;
            }
            EXPECT_EQ(tree_state(ctx.tree, ctx), before);  // refused: nothing changed
            EXPECT_TRUE(tree_locator_consistent(&ctx));
            if (refile == 0) ++out_and_in;
            if (bulk) tree_remove_triangles(l.data(), l.size(), &ctx);
            for (TriRecord* r : l) {
              if (!bulk) tree_remove_triangle(r, &ctx);
              int ins = 0;
              EXPECT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
            }
          }
          ways[refile] = tree_state(ctx.tree, ctx);
          (refile == 0 ? indexed : indexed_listed) += tree_refile_indexed;
          tree_locator_off(&ctx);
          tree_refile_listed = 0;
        }
        EXPECT_EQ(ways[0], ways[1]);
        EXPECT_EQ(ways[2], ways[1]);
      }
  EXPECT_GT(in_place, 0);
  EXPECT_GT(out_and_in, 0);
  EXPECT_GT(indexed, 0u);
  EXPECT_EQ(indexed_listed, 0u);
  for (TriRecord* r : recs) --r->refs;
}

// A tree emptied by a removal and filled again by tree_refill ends as the
// insertions one by one leave it: fans on one edge (leaves the cell budget
// keeps from splitting), scattered triangles and point-sized ones, in
// several orders, under set and default tree sizes, with and without the
// refusal test. A tree that is not empty is refused and left as it is.
TEST_F(TreeTest, RefillEndsAsInsertionsOneByOne) {
  std::vector<TriRecord*> recs = fan_and_scattered(700, 300, 11);
  for (int i = 0; i < 5; ++i)
    recs.push_back(push_tri(&list, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}));
  for (TriRecord* r : recs) tri_addref(r);  // held as a merge holds them
  std::vector<std::vector<TriRecord*>> orders{recs, {recs.rbegin(), recs.rend()}, recs};
  std::shuffle(orders.back().begin(), orders.back().end(), std::mt19937(4));
  struct Sizes {
    uint32_t bucket, depth;
  };
  int refilled = 0;
  for (Sizes sz : {Sizes{8, 8}, Sizes{32, 16}, Sizes{0, 0}})
    for (bool refuse : {false, true})
      for (std::size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE("bucket " + std::to_string(sz.bucket) + " order " + std::to_string(o) +
                     (refuse ? " refusing" : ""));
        const std::vector<TriRecord*>& l = orders[o];
        std::string ways[2];
        for (int one_by_one = 0; one_by_one < 2; ++one_by_one) {
          if (ctx.tree) tree_free(&ctx);
          mesh_context_init(3, nullptr, trirec_release_topo, refuse ? trirec_is_point_sized : nullptr,
                            nullptr, &ctx);
          ctx.last_id = 0;
          for (TriRecord* r : recs) {
            tri_assign_id(r, 1, &ctx);
            r->stamp = 0;  // none left from the other way's walks
          }
          // build() without its check: the point-sized ones may be refused.
          ctx.tree = tree_create(kUnitBox, sz.bucket, sz.depth, uint32_t(recs.size()), &ctx);
          ASSERT_NE(ctx.tree, nullptr);
          if (sz.bucket != 0) ctx.deepen_threshold = 1000000;
          for (TriRecord* r : recs) {
            int ins = 0;
            ASSERT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
          }
          // Not emptied (a fan triangle stays): refused, nothing changed.
          std::vector<TriRecord*> most(l);
          most.erase(std::find(most.begin(), most.end(), recs[0]));
          tree_remove_triangles(most.data(), most.size(), &ctx);
          const std::string part = tree_state(ctx.tree, ctx);
          EXPECT_FALSE(tree_refill(most.data(), most.size(), &ctx));
          EXPECT_EQ(tree_state(ctx.tree, ctx), part);
          tree_remove_triangles(&recs[0], 1, &ctx);
          const bool done = !one_by_one && tree_refill(l.data(), l.size(), &ctx);
          // Set sizes never deepen the tree: the replay builds it.
          if (!one_by_one && sz.bucket != 0) {
            EXPECT_TRUE(done);
          }
          refilled += done;
          if (!done)
            for (TriRecord* r : l) {
              int ins = 0;
              EXPECT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
            }
          ways[one_by_one] = tree_state(ctx.tree, ctx) + " ids " + std::to_string(ctx.last_id);
        }
        EXPECT_EQ(ways[0], ways[1]);
      }
  EXPECT_GT(refilled, 0);
  for (TriRecord* r : recs) --r->refs;
}

// Records appended in a row (tree_insert_triangles_last) end as appended one
// by one, each numbered just before its insertion: behind the cells of big
// leaves (fans on one edge, which the cell budget keeps from splitting), in
// leaves they split and in a tree they deepen, with the new ones the fan,
// the scattered ones or a mix of both.
TEST_F(TreeTest, AppendingInARowEndsAsOneByOne) {
  std::vector<TriRecord*> recs = fan_and_scattered(900, 400, 13);
  for (TriRecord* r : recs) tri_addref(r);  // held as a merge holds them
  std::vector<TriRecord*> mixed(recs);
  std::shuffle(mixed.begin(), mixed.end(), std::mt19937(5));
  struct Split {
    std::vector<TriRecord*> old, fresh;
  };
  const std::vector<Split> splits{
      {{recs.begin() + 900, recs.end()}, {recs.begin(), recs.begin() + 900}},
      {{recs.begin(), recs.begin() + 900}, {recs.begin() + 900, recs.end()}},
      {{mixed.begin(), mixed.begin() + 300}, {mixed.begin() + 300, mixed.end()}}};
  struct Sizes {
    uint32_t bucket, depth;
  };
  for (Sizes sz : {Sizes{8, 8}, Sizes{32, 16}, Sizes{0, 0}})
    for (std::size_t k = 0; k < splits.size(); ++k) {
      SCOPED_TRACE("bucket " + std::to_string(sz.bucket) + " split " + std::to_string(k));
      std::string ways[2];
      for (int in_a_row = 0; in_a_row < 2; ++in_a_row) {
        if (ctx.tree) tree_free(&ctx);
        mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
        ctx.last_id = 0;
        for (TriRecord* r : splits[k].old) tri_assign_id(r, 1, &ctx);
        for (TriRecord* r : splits[k].fresh) r->topo->id = 0;
        ctx.tree = tree_create(kUnitBox, sz.bucket, sz.depth, uint32_t(splits[k].old.size()), &ctx);
        ASSERT_NE(ctx.tree, nullptr);
        if (sz.bucket != 0) ctx.deepen_threshold = 1000000;
        for (TriRecord* r : splits[k].old) {
          int ins = 0;
          ASSERT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
        }
        const std::vector<TriRecord*>& fresh = splits[k].fresh;
        if (in_a_row) {
          ASSERT_EQ(tree_insert_triangles_last(fresh.data(), fresh.size(), &ctx), 1);
        } else {
          for (TriRecord* r : fresh) {
            tri_assign_id(r, 0, &ctx);
            int ins = 0;
            ASSERT_EQ(tree_insert_triangle_last(r, &ins, &ctx), 1);
          }
        }
        ways[in_a_row] = tree_state(ctx.tree, ctx) + " ids";
        for (TriRecord* r : fresh) ways[in_a_row] += " " + std::to_string(r->topo->id);
      }
      EXPECT_EQ(ways[1], ways[0]);
    }
  for (TriRecord* r : recs) --r->refs;
}

// A big root leaf emptied by single removals with the leaf locator on and
// filled again by tree_refill (still one leaf): a removal and a refile in
// place after it end as with the locator off.
TEST_F(TreeTest, RefilledRootLeafEndsAsWithoutTheLocator) {
  std::vector<TriRecord*> recs = fan_and_scattered(0, 100, 21);
  for (TriRecord* r : recs) tri_addref(r);  // held as a merge holds them
  std::vector<TriRecord*> some(recs.begin() + 10, recs.begin() + 30);
  std::string ways[2];
  for (int locate = 0; locate < 2; ++locate) {
    SCOPED_TRACE(locate ? "locator on" : "locator off");
    if (ctx.tree) tree_free(&ctx);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    ctx.last_id = 0;
    for (TriRecord* r : recs) {
      tri_assign_id(r, 1, &ctx);
      r->stamp = 0;
    }
    build(kUnitBox, 128, 8);
    ASSERT_EQ(ctx.tree->left, nullptr);
    if (locate) tree_locator_on(&ctx);
    for (TriRecord* r : recs) tree_remove_triangle(r, &ctx);
    ASSERT_TRUE(tree_refill(recs.data(), recs.size(), &ctx));
    ASSERT_EQ(ctx.tree->left, nullptr);
    tree_remove_triangle(recs[50], &ctx);
    EXPECT_TRUE(tree_refile_in_place(some.data(), some.size(), false, &ctx));
    ways[locate] = tree_state(ctx.tree, ctx);
    tree_locator_off(&ctx);
  }
  EXPECT_EQ(ways[1], ways[0]);
  for (TriRecord* r : recs) --r->refs;
}

TEST_F(TreeTest, LeafLocatorEndsAsTheListWalks) {
  std::vector<TriRecord*> recs = fan_and_scattered(300, 200, 5);
  auto run = [&](bool locate) {
    std::vector<std::string> shapes;
    if (ctx.tree) tree_free(&ctx);
    mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &ctx);
    build(kUnitBox, 8, 6);
    if (locate) tree_locator_on(&ctx);
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::size_t> pick(0, recs.size() - 1);
    auto reinsert = [&](TriRecord* r) {
      int ins = 0;
      EXPECT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
    };
    for (int step = 0; step < 3000; ++step) {
      TriRecord* r = recs[pick(rng)];
      switch (step % 10) {
        case 0: tree_remove_triangle(r, &ctx); break;
        case 1: reinsert(r); break;  // sometimes a second cell of it
        default:
          tree_remove_triangle(r, &ctx);
          reinsert(r);
      }
    }
    shapes.push_back(tree_shape(ctx.tree));
    std::vector<TriRecord*> half(recs.begin(), recs.begin() + 250);
    tree_remove_triangles(half.data(), half.size(), &ctx);
    for (TriRecord* r : half) tree_remove_triangle(r, &ctx);
    shapes.push_back(tree_shape(ctx.tree));
    for (TriRecord* r : half) reinsert(r);
    for (TriRecord* r : recs) tree_remove_triangle(r, &ctx);
    shapes.push_back(tree_shape(ctx.tree));
    for (int pass = 0; pass < 3; ++pass)
      for (TriRecord* r : recs) tree_remove_triangle(r, &ctx);
    shapes.push_back(tree_shape(ctx.tree));
    for (TriRecord* r : recs) reinsert(r);
    for (TriRecord* r : recs) {
      tree_remove_triangle(r, &ctx);
      reinsert(r);
    }
    shapes.push_back(tree_shape(ctx.tree) + " count " + std::to_string(ctx.tri_count) + " cells " +
                     std::to_string(ctx.leaf_cells));
    for (TriRecord* r : recs) shapes.back() += " " + std::to_string(r->refs);
    tree_locator_off(&ctx);
    return shapes;
  };
  const std::vector<std::string> walked = run(false);
  const std::vector<std::string> located = run(true);
  ASSERT_EQ(located.size(), walked.size());
  for (std::size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(located[i], walked[i]) << "phase " << i;
  // The fan fills leaves past the indexed size: the located run used indexes.
  uint32_t big = 0;
  std::vector<const TreeNode*> stack{ctx.tree};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    if (n->left) {
      stack.push_back(n->left);
      stack.push_back(n->right);
    } else {
      big = std::max(big, n->count);
    }
  }
  EXPECT_GE(big, 200u);
  tree_free(&ctx);
  ctx.tree = nullptr;
}

// Collections at points (corners, near and just beyond the tolerance, the
// fan's edge ends) take those records of the box walk that have a corner
// within the tolerance, in its order, while removals, reinsertions (a
// record twice in a leaf), refiles in place (through the leaves' indexes or
// listed) and bulk removals change the leaves, the tolerance changes once
// and corners move in place once: the fan's big leaves read through their
// corner indexes, kept up with every step.
TEST_F(TreeTest, PointCollectionsTakeTheBoxWalksRecordsAtThePointInItsOrder) {
  point_tolerance = 1e-4f;
  std::vector<TriRecord*> recs = fan_and_scattered(400, 200, 23);
  for (TriRecord* r : recs) tri_addref(r);  // held as a merge holds them
  build(kUnitBox, 8, 6);
  tree_locator_on(&ctx);
  auto query_box = [](const float* p, float* box) {
    for (int a = 0; a < 3; ++a) {
      box[a] = static_cast<float>(p[a] - double(point_tolerance));
      box[a + 3] = static_cast<float>(p[a] + double(point_tolerance));
    }
  };
  auto by_walk = [&](const float* p) {
    float box[6];
    query_box(p, box);
    ++ctx.visit_stamp;
    TriCell* got = nullptr;
    EXPECT_EQ(tree_collect_in_box(ctx.tree, box, &got, nullptr, &ctx), 1);
    std::vector<TriRecord*> out;
    for (const TriCell* c = got; c; c = c->next)
      for (const MeshVertex* v : c->tri->topo->v)
        if (points_equal_tol_v(v, p, 3)) {
          out.push_back(c->tri);
          break;
        }
    trilist_free(&got, &ctx);
    return out;
  };
  auto at_point = [&](const float* p) {
    float box[6];
    query_box(p, box);
    ++ctx.visit_stamp;
    TriCell* got = nullptr;
    int count = 0;
    EXPECT_EQ(tree_collect_at_point(ctx.tree, box, p, &got, &count, &ctx), 1);
    std::vector<TriRecord*> out;
    for (const TriCell* c = got; c; c = c->next) out.push_back(c->tri);
    EXPECT_EQ(count, static_cast<int>(out.size()));
    trilist_free(&got, &ctx);
    return out;
  };
  std::mt19937 rng(29);
  std::uniform_int_distribution<std::size_t> pick(0, recs.size() - 1);
  std::uniform_int_distribution<int> corner(0, 2);
  std::uniform_real_distribution<double> off(-1.5, 1.5);  // in tolerances
  auto reinsert = [&](TriRecord* r) {
    int ins = 0;
    EXPECT_EQ(tree_insert_triangle(r, &ins, &ctx), 1);
  };
  std::size_t found = 0, most = 0;
  for (int step = 0; step < 2400; ++step) {
    if (step == 1200) point_tolerance = 3e-4f;
    if (step == 1800) {
      // Corners moved in place (their triangles stay filed): the corner
      // indexes are dropped and made again.
      for (std::size_t k = 400; k < 420; ++k) recs[k]->topo->v[0]->x += 2e-4f;
      tree_locator_corners_moved(&ctx);
    }
    TriRecord* r = recs[pick(rng)];
    switch (step % 12) {
      case 0: tree_remove_triangle(r, &ctx); break;
      case 1: reinsert(r); break;  // sometimes a second cell of it
      case 2:
      case 3: {
        std::vector<TriRecord*> some{r};
        for (int k = 0; k < 4; ++k)
          if (TriRecord* o = recs[pick(rng)]; std::find(some.begin(), some.end(), o) == some.end())
            some.push_back(o);
        tree_refile_listed = step % 36 < 12;  // now and then every leaf listed
        tree_refile_in_place(some.data(), some.size(), step % 12 == 3, &ctx);
        tree_refile_listed = 0;
        break;
      }
      case 4:
        if (step % 600 == 4) {
          std::vector<TriRecord*> part(recs.begin() + step / 600 * 90, recs.begin() + step / 600 * 90 + 60);
          tree_remove_triangles(part.data(), part.size(), &ctx);
          for (TriRecord* q : part) reinsert(q);
          break;
        }
        [[fallthrough]];
      default:
        tree_remove_triangle(r, &ctx);
        reinsert(r);
    }
    const MeshVertex* v = recs[pick(rng)]->topo->v[corner(rng)];
    const double tol = point_tolerance;
    std::vector<std::array<float, 3>> points = {
        {v->x, v->y, v->z},
        {float(v->x + off(rng) * tol), float(v->y + off(rng) * tol), float(v->z + off(rng) * tol)}};
    if (step % 50 == 0) points.push_back({0.1f, 0.5f, 0.5f});
    for (const auto& p : points) {
      const std::vector<TriRecord*> walked = by_walk(p.data());
      EXPECT_EQ(at_point(p.data()), walked) << "step " << step;
      found += walked.size();
      most = std::max(most, walked.size());
    }
    if (step % 200 == 0) {
      EXPECT_TRUE(tree_locator_consistent(&ctx)) << "step " << step;
    }
  }
  EXPECT_TRUE(tree_locator_consistent(&ctx));
  EXPECT_GT(found, 2400u);
  EXPECT_GE(most, 300u);  // the fan's edge ends
  EXPECT_GT(tree_point_indexed, 0u);
  tree_locator_off(&ctx);
  for (TriRecord* r : recs) --r->refs;
}

// The collections at many points through one walk list what each
// collection at its point lists, in its order, and leave the stamps as the
// collections one after another leave them, also when the taker stops
// early: points at and near the corners of a fan round one edge (its big
// leaves) and of scattered triangles, the fan's edge ends, a point at
// nothing; and a point too far out for the grid (all taken one by one).
TEST_F(TreeTest, CollectionsAtManyPointsListAsEachInTurn) {
  point_tolerance = 1e-4f;
  std::vector<TriRecord*> recs = fan_and_scattered(400, 200, 31);
  build(kUnitBox, 8, 6);
  std::mt19937 rng(37);
  std::uniform_int_distribution<std::size_t> pick(0, recs.size() - 1);
  std::uniform_int_distribution<int> corner(0, 2);
  std::uniform_real_distribution<double> off(-1.5, 1.5);  // in tolerances
  std::vector<std::array<float, 3>> base = {{0.1f, 0.5f, 0.5f}, {0.9f, 0.5f, 0.5f}, {0.3f, 0.2f, 0.7f}};
  for (int k = 0; k < 300; ++k) {
    const MeshVertex* v = recs[pick(rng)]->topo->v[corner(rng)];
    const double tol = point_tolerance, d = k % 3 == 0 ? 0.0 : 1.0;
    base.push_back({float(v->x + d * off(rng) * tol), float(v->y + d * off(rng) * tol),
                    float(v->z + d * off(rng) * tol)});
  }
  struct Got {
    std::vector<std::vector<TriRecord*>> lists;
    std::size_t stop;
    static bool take(void* data, std::size_t k, TriRecord* const* r, std::size_t n) {
      Got& g = *static_cast<Got*>(data);
      EXPECT_EQ(k, g.lists.size());
      g.lists.emplace_back(r, r + n);
      return k + 1 < g.stop;
    }
  };
  for (const bool far : {false, true}) {
    std::vector<std::array<float, 3>> pts = base;
    if (far) pts.insert(pts.begin() + 7, {1e30f, 0.5f, 0.5f});
    std::vector<float> boxes;
    for (const auto& p : pts) {
      const float reach = 2.0f * point_tolerance;
      boxes.insert(boxes.end(), {p[0] - reach, p[1] - reach, p[2] - reach, p[0] + reach, p[1] + reach, p[2] + reach});
    }
    for (const std::size_t stop : {pts.size(), std::size_t{40}}) {
      SCOPED_TRACE(std::to_string(far) + " " + std::to_string(stop));
      auto reset = [&] {
        for (TriRecord* r : recs) r->stamp = 0;
        ctx.visit_stamp = 100;
      };
      reset();
      Got each{{}, stop};
      for (std::size_t k = 0; k < pts.size(); ++k) {
        ++ctx.visit_stamp;
        TriCell* got = nullptr;
        ASSERT_EQ(tree_collect_at_point(ctx.tree, boxes.data() + 6 * k, pts[k].data(), &got, nullptr, &ctx), 1);
        std::vector<TriRecord*> l;
        for (const TriCell* c = got; c; c = c->next) l.push_back(c->tri);
        trilist_free(&got, &ctx);
        if (!Got::take(&each, k, l.data(), l.size())) break;
      }
      std::vector<uint32_t> stamps;
      for (TriRecord* r : recs) stamps.push_back(r->stamp);
      const uint32_t visit = ctx.visit_stamp;
      reset();
      Got batch{{}, stop};
      ASSERT_EQ(tree_collect_at_points(ctx.tree, boxes.data(), pts.data()->data(), pts.size(), Got::take, &batch, &ctx), 1);
      EXPECT_EQ(batch.lists, each.lists);
      EXPECT_EQ(ctx.visit_stamp, visit);
      for (std::size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i]->stamp, stamps[i]) << i;
      std::size_t most = 0;
      for (const auto& l : each.lists) most = std::max(most, l.size());
      EXPECT_GE(most, 300u);  // the fan's edge ends
    }
  }
}

TEST_F(TreeTest, RemovalOfTheLastReferenceReleasesTheTriangle) {
  TriRecord* a = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f});
  push_tri(&list, {0.1f, 0.1f, 0.5f}, {0.9f, 0.1f, 0.5f}, {0.1f, 0.9f, 0.5f});
  build(kUnitBox, 1, 3);
  // Drop the list's reference to a: the tree leaves keep it alive.
  trilist_remove_cell(nullptr, &list, nullptr, list->next, &ctx);
  size_t before = mesh_pool_live(POOL_TRIANGLE);
  tree_remove_triangle(a, &ctx);
  EXPECT_EQ(mesh_pool_live(POOL_TRIANGLE), before - 1);
  EXPECT_EQ(ctx.tri_count, 1u);
}

TEST_F(TreeTest, AddUniqueDoesNotDuplicateCells) {
  TriRecord* a = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f});
  build(kUnitBox, 1, 3);
  int refs = a->refs;
  ASSERT_EQ(tree_add_triangle_unique(ctx.tree, a, &ctx), 1);
  EXPECT_EQ(a->refs, refs);
  tree_detach_triangle(a, &ctx);
  EXPECT_EQ(a->refs, 1);
  ASSERT_EQ(tree_add_triangle_unique(ctx.tree, a, &ctx), 1);
  EXPECT_EQ(a->refs, 2);
}

TEST_F(TreeTest, CollectSetStampsEveryVisitedTriangle) {
  TriRecord* a = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  TriRecord* b = push_tri(&list, {0.7f, 0.7f, 0.7f}, {0.8f, 0.7f, 0.7f}, {0.7f, 0.8f, 0.7f});
  toptri_set_set_id(a->topo, 2);
  toptri_set_set_id(b->topo, 3);
  build(kUnitBox, 1, 3);
  ++ctx.visit_stamp;
  TriCell* got = nullptr;
  int n = 0, err = 0;
  ASSERT_EQ(tree_collect_set(ctx.tree, 3, &got, &n, &err, &ctx), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(got->tri, b);
  EXPECT_EQ(a->stamp, ctx.visit_stamp);
  trilist_free(&got, &ctx);

  ++ctx.visit_stamp;
  float lowbox[6] = {0, 0, 0, 0.3f, 0.3f, 0.3f};
  ASSERT_EQ(tree_collect_set_in_box(ctx.tree, 3, lowbox, &got, &n, &err, &ctx), 1);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(err, 0);
}

TEST_F(TreeTest, FindLeafTakesTheFirstLeafAndKeepsAnEarlierResult) {
  push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  push_tri(&list, {0.7f, 0.7f, 0.7f}, {0.8f, 0.7f, 0.7f}, {0.7f, 0.8f, 0.7f});
  build(kUnitBox, 1, 1);
  TreeNode* leaf = nullptr;
  float mid[3] = {0.5f, 0.5f, 0.5f};  // on the split plane: the left half comes first
  EXPECT_EQ(tree_find_leaf(ctx.tree, mid, &leaf, &ctx), 1);
  EXPECT_EQ(leaf, ctx.tree->left);
  float right[3] = {0.9f, 0.5f, 0.5f};
  EXPECT_EQ(tree_find_leaf(ctx.tree, right, &leaf, &ctx), 1);
  EXPECT_EQ(leaf, ctx.tree->left);
  leaf = nullptr;
  float outside[3] = {2.0f, 0.5f, 0.5f};
  EXPECT_EQ(tree_find_leaf(ctx.tree, outside, &leaf, &ctx), 0);
  EXPECT_EQ(leaf, nullptr);
}

int refuse_all(TreeNode*, TriRecord*) { return 1; }

TEST_F(TreeTest, RefusedTriangleIsNotCounted) {
  TriRecord* a = push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  ctx.tree = tree_create(kUnitBox, 4, 3, 1, &ctx);
  ctx.duplicate_cb = refuse_all;
  int ins = 7;
  ASSERT_EQ(tree_insert_triangle(a, &ins, &ctx), 1);
  EXPECT_EQ(ins, 0);
  EXPECT_EQ(ctx.tri_count, 0u);
  EXPECT_EQ(ctx.tree->count, 0u);
}

TEST_F(TreeTest, FailedAllocationDuringInsertReportsZero) {
  push_tri(&list, {0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}, {0.1f, 0.2f, 0.1f});
  TriRecord* b = push_tri(&list, {0.1f, 0.1f, 0.4f}, {0.2f, 0.1f, 0.4f}, {0.1f, 0.2f, 0.4f});
  ctx.tree = tree_create(kUnitBox, 1, 3, 2, &ctx);
  int ins = 0;
  ASSERT_EQ(tree_insert_triangle(list->next->tri, &ins, &ctx), 1);
  mesh_alloc_fail_after(0);
  EXPECT_EQ(tree_insert_triangle(b, &ins, &ctx), 0);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(ctx.tri_count, 1u);
}

}  // namespace

}  // namespace mesh_spatial_tree_test
