// Transforms of triangle-model groups opened from real STL files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <filesystem>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_ops.h"
#include "mesh/pool.h"
#include "mesh/tests/thread_runs.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"
#include "model/model_list.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/selection.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/undo_repeat.h"
#include "transform/tests/transform_fixture.h"

namespace transform_mesh_transform_test {

namespace fs = std::filesystem;

namespace {

fs::path data_dir() {
  const char* d = std::getenv("RV_TEST_DATA");
  return d ? fs::path(d) : fs::path("../shared/data");
}

struct MeshSummary {
  uint32_t triangles = 0;
  double volume = 0;
  float box[6] = {0, 0, 0, 0, 0, 0};
};

// Triangles, signed volume and vertex box of a group's mesh, each record once.
MeshSummary summary(int32_t* group) {
  MeshSummary s;
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  if (!ctx) return s;
  s.triangles = ctx->tri_count;
  TriCell* list = nullptr;
  int count = 0;
  ++ctx->visit_stamp;
  tree_collect_all(ctx->tree, &list, &count, ctx);
  bool first = true;
  for (TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri->topo;
    const MeshVertex* a = t->v[0];
    const MeshVertex* b = t->v[1];
    const MeshVertex* d = t->v[2];
    s.volume += (double{a->x} * (double{b->y} * d->z - double{b->z} * d->y) -
                 double{a->y} * (double{b->x} * d->z - double{b->z} * d->x) +
                 double{a->z} * (double{b->x} * d->y - double{b->y} * d->x)) / 6.0;
    for (const MeshVertex* v : t->v) {
      const float p[3] = {v->x, v->y, v->z};
      for (int k = 0; k < 3; ++k) {
        if (first || p[k] < s.box[k]) s.box[k] = p[k];
        if (first || p[k] > s.box[k + 3]) s.box[k + 3] = p[k];
      }
      first = false;
    }
  }
  trilist_free(&list, ctx);
  return s;
}

// The tree's words (tree_words) and every vertex's point, in walk order.
std::vector<int64_t> mesh_words(int32_t* group) {
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group));
  if (!ctx || !ctx->tree) return {};
  std::vector<int64_t> w = tree_words(ctx);
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    for (const MeshVertex* v : r->topo->v)
      for (float f : {v->x, v->y, v->z}) {
        uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        w.push_back(b);
      }
    return true;
  });
  return w;
}

class MeshTransformTest : public ModelFileTest {
 protected:
  MeshTransformTest() : ModelFileTest("mesh_transform_test", {}) {}
  void SetUp() override {
    ModelFileTest::SetUp();
    fixpoint_state_reset();
    transform_undo_reset();
    ASSERT_TRUE(read_into_model(data_dir() / "openscad" / "CSG.stl", 1));
    group_ = select_first_mesh_group();
    ASSERT_GE(group_, 0);
  }
  void TearDown() override {
    model_list_reset();
    model_release_meshes();
    ModelFileTest::TearDown();
  }
  int32_t* group() const { return model_buffer + group_; }
  std::ptrdiff_t group_ = -1;
};

TEST_F(MeshTransformTest, MirrorsKeepCountAndOutwardVolume) {
  const MeshSummary before = summary(group());
  ASSERT_GT(before.triangles, 0u);
  ASSERT_GT(before.volume, 0);
  struct Case {
    float s[3];
  };
  for (const Case& c : {Case{{-1, 1, 1}}, Case{{-1, -1, 1}}, Case{{-1, -1, -1}}}) {
    ASSERT_EQ(scale_selection(c.s[0], c.s[1], c.s[2], 0, 0), 1);
    const MeshSummary after = summary(group());
    EXPECT_EQ(after.triangles, before.triangles);
    EXPECT_NEAR(after.volume, before.volume, 1e-6 * before.volume);
    ASSERT_EQ(scale_selection(1 / c.s[0], 1 / c.s[1], 1 / c.s[2], 0, 0), 1);
    const MeshSummary back = summary(group());
    for (int k = 0; k < 6; ++k) EXPECT_EQ(back.box[k], before.box[k]);
  }
  // The tree still finds every triangle where it now lies.
  float box[6];
  EXPECT_EQ(get_selection_box(box), 1);
}

// A whole mesh scaled, moved and scaled up ends with the same tree and points
// walked in place on one thread as walked in runs on eight.
TEST_F(MeshTransformTest, ScaleAndMoveGiveTheSameTreeOnOneThreadAndOnRuns) {
  struct Way {
    int threads;
    std::size_t parallel_cells;
  };
  std::vector<std::vector<int64_t>> got;
  for (const Way& way : {Way{1, 65536}, Way{8, 0}, Way{8, 65536}}) {
    model_list_reset();
    model_release_meshes();
    ASSERT_TRUE(read_into_model(data_dir() / "openscad" / "CSG.stl", 1));
    group_ = select_first_mesh_group();
    ASSERT_GE(group_, 0);
    ThreadCap cap(way.threads);
    tree_walk_parallel_cells() = way.parallel_cells;
    const bool scaled = scale_selection(1.5f, 0.5f, 2.0f, 0, 0) == 1;
    const bool moved = move_selection(1, -2, 3, 0, 0) == 1;
    const bool grown = scale_selection(2.0f, 1.5f, 1.0f, 0, 0) == 1;
    tree_walk_parallel_cells() = 65536;
    ASSERT_TRUE(scaled && moved && grown);
    got.push_back(mesh_words(group()));
    ASSERT_GT(got.back().size(), 1000u);
  }
  EXPECT_TRUE(got[1] == got[0]);
  EXPECT_TRUE(got[2] == got[0]);
}

// A whole mesh whose list for the new tree cannot be made is left as it was,
// every cell taken on the way given back; in place and in runs.
TEST_F(MeshTransformTest, ScaleWithoutMemoryForTheListChangesNothing) {
  const std::vector<int64_t> before = mesh_words(group());
  ASSERT_GT(before.size(), 1000u);
  const float m[12] = {1.5f, 0, 0, 1, 0, 0.5f, 0, -2, 0, 0, 2, 3};
  for (std::size_t cells : {std::size_t{65536}, std::size_t{0}}) {
    ThreadCap cap(8);
    tree_walk_parallel_cells() = cells;
    const std::size_t live = mesh_pool_live(POOL_CELL);
    mesh_alloc_fail_after(100);
    const int done = transform_mesh_group(group(), m);
    mesh_alloc_fail_after(-1);
    tree_walk_parallel_cells() = 65536;
    EXPECT_EQ(done, 0);
    EXPECT_EQ(mesh_pool_live(POOL_CELL), live);
    EXPECT_TRUE(mesh_words(group()) == before) << cells;
  }
}

// Records whose box does not hold their corners, or meets a leaf's region
// that does not hold them.
std::size_t unsound_records(MeshContext* ctx) {
  std::vector<TreeNode*> leaves;
  tree_gather_leaves(ctx->tree, leaves);
  std::vector<TriRecord*> recs;
  tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
    recs.push_back(r);
    return true;
  });
  std::size_t bad = 0;
  for (TriRecord* r : recs) {
    float b[6];
    toptri_box(r->topo, b);
    for (int k = 0; k < 3; ++k) bad += r->box[k] > b[k] || r->box[k + 3] < b[k + 3];
  }
  for (TreeNode* leaf : leaves) {
    std::vector<const TriRecord*> held;
    for (TriCell* c = leaf->tris; c; c = c->next) held.push_back(c->tri);
    std::sort(held.begin(), held.end());
    for (const TriRecord* r : recs) {
      bool meets = true;
      for (int k = 0; k < 3; ++k) meets = meets && r->box[k] <= leaf->box[k + 3] && leaf->box[k] <= r->box[k + 3];
      bad += meets && !std::binary_search(held.begin(), held.end(), r);
    }
  }
  return bad;
}

// Scaled up along the axes or moved (the tree kept), scaled down or turned
// (a new tree): every record's box holds its corners, and every leaf the box
// meets holds the record.
TEST_F(MeshTransformTest, TransformedTreeHoldsEveryRecordWhereItsBoxReaches) {
  struct Case {
    float m[12];
  };
  const Case cases[] = {
      {{2, 0, 0, 1, 0, 1.5f, 0, -2, 0, 0, 1, 3}},
      {{1, 0, 0, 4, 0, 1, 0, -2, 0, 0, 1, 0.25f}},
      {{2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0}},
      {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
  };
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group()));
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(unsound_records(ctx), 0u);
  for (const Case& c : cases) {
    const MeshSummary before = summary(group());
    ASSERT_EQ(transform_mesh_group(group(), c.m), 1);
    EXPECT_EQ(unsound_records(ctx), 0u) << c.m[0] << " " << c.m[5];
    const MeshSummary after = summary(group());
    EXPECT_EQ(after.triangles, before.triangles);
    double d[12];
    std::copy(c.m, c.m + 12, d);
    const double det = d[0] * (d[5] * d[10] - d[6] * d[9]) - d[1] * (d[4] * d[10] - d[6] * d[8]) +
                       d[2] * (d[4] * d[9] - d[5] * d[8]);
    EXPECT_NEAR(after.volume, before.volume * det, 1e-5 * std::abs(before.volume * det));
  }
}

TEST_F(MeshTransformTest, RotateAndMoveEachVertexOnce) {
  const MeshSummary before = summary(group());
  ASSERT_EQ(move_selection(10, 0, 0, 0, 0), 1);
  MeshSummary moved = summary(group());
  EXPECT_NEAR(moved.box[0], before.box[0] + 10, 1e-4);
  EXPECT_NEAR(moved.box[3], before.box[3] + 10, 1e-4);
  // The moved tree finds every triangle where it now lies, none where it was.
  MeshContext* ctx = mesh_context_from_handle(get_record_word26_ptr(group()));
  for (const auto& [box, expected] : {std::pair<const float*, uint32_t>{moved.box, before.triangles},
                                      std::pair<const float*, uint32_t>{before.box, 0u}}) {
    float b[6];
    std::copy(box, box + 6, b);
    if (expected == 0) b[3] = moved.box[0] - 1;  // the old place left of the moved mesh
    TriCell* found = nullptr;
    int n = 0;
    ++ctx->visit_stamp;
    tree_collect_in_box(ctx->tree, b, &found, &n, ctx);
    EXPECT_EQ(static_cast<uint32_t>(n), expected);
    trilist_free(&found, ctx);
  }
  set_multiselect_fixpoint(0, 0, 0, 0);
  ASSERT_EQ(set_object_fixpoint(0, 0, 0, 0), 1);
  ASSERT_EQ(rotate_selection(180, 3, nullptr, 0, 0, 0), 1);
  const MeshSummary turned = summary(group());
  EXPECT_EQ(turned.triangles, before.triangles);
  EXPECT_NEAR(turned.volume, before.volume, 1e-5 * before.volume);
  EXPECT_NEAR(turned.box[3], -moved.box[0], 1e-3);
  // The node's box follows.
  float box[6];
  ASSERT_EQ(get_node_box(current_node, box), 1);
  EXPECT_NEAR(box[0], turned.box[0], 0.01);
  // Not a mesh: nothing changes.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  EXPECT_EQ(transform_mesh_group(nullptr, identity), 0);
  EXPECT_EQ(reverse_mesh_group(model_buffer), 0);
}

}  // namespace

}  // namespace transform_mesh_transform_test
