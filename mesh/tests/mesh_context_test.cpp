#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "core/shell.h"
#include "mesh/mesh_state.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/weld.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_mesh_context_test {

namespace {

class MeshContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_state_reset();
  }
  void TearDown() override {
    expect_pools_empty();
    shell_services_reset();
    mesh_kernel_state_reset();
  }
};

TEST_F(MeshContextTest, InitFillsTheFields) {
  MeshContext ctx{};
  ctx.mesh_number = 4;
  int data = 0;
  mesh_context_init(2, &data, trirec_release_topo, trirec_is_point_sized, nullptr, &ctx);
  EXPECT_EQ(ctx.tree, nullptr);
  EXPECT_EQ(ctx.depth_limit, 16u);
  EXPECT_EQ(ctx.bucket_size, 128u);
  EXPECT_EQ(ctx.deepen_threshold, 0u);
  EXPECT_EQ(ctx.dims, 2u);
  EXPECT_EQ(ctx.cb_data, &data);
  EXPECT_EQ(ctx.duplicate_cb, trirec_is_point_sized);
  EXPECT_EQ(ctx.mesh_number, 4);  // left to its owner
}

TEST_F(MeshContextTest, NewAndFreeOfAFullMeshLeaveNothingBehind) {
  MeshContext* ctx = mesh_context_new();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->run_state, nullptr);
  ASSERT_NE(ctx->run_state->params, nullptr);
  EXPECT_EQ(static_cast<ToolOptionBlock*>(ctx->cb_data)->run_state, ctx->run_state);
  EXPECT_EQ(ctx->dims, 3u);
  EXPECT_EQ(ctx->release_cb, trirec_release_topo);
  EXPECT_EQ(ctx->duplicate_cb, trirec_is_point_sized);

  // A small grid of triangles, one of them point-sized (refused by the leaves).
  TriCell* list = nullptr;
  int err = 0;
  for (int i = 0; i < 300; ++i) {
    TopoTriangle* t = nullptr;
    ASSERT_EQ(toptri_new(&t, &err), 1);
    float x = static_cast<float>(i % 20), y = static_cast<float>(i / 20);
    float pts[3][3] = {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}};
    if (i == 17) pts[1][0] = pts[2][0] = x, pts[1][1] = pts[2][1] = y;
    for (int k = 0; k < 3; ++k) {
      t->v[k]->x = pts[k][0];
      t->v[k]->y = pts[k][1];
      t->v[k]->z = pts[k][2];
    }
    ASSERT_NE(trilist_push_topo(t, nullptr, &list, &err, ctx), nullptr);
  }
  float box[6];
  trilist_box(list, box);
  ASSERT_EQ(mesh_tree_build(list, 300, box, &err, ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ctx->tri_count, 299u);
  EXPECT_EQ(ctx->last_id, 300);
  // The run state's lists hold references too; freeing the context drops them.
  TriCell* copy = nullptr;
  ASSERT_EQ(trilist_copy(list, nullptr, &copy, &err, ctx), 1);
  ctx->run_state->error_lists[3] = copy;
  ASSERT_EQ(edge_errors_note(list->tri->topo->v[0], list->tri->topo->v[1], list->tri, 0,
                             &ctx->run_state->edge_errors),
            1);
  trilist_free(&list, ctx);
  int32_t h = mesh_context_handle(ctx);
  EXPECT_GT(h, 0);
  EXPECT_EQ(mesh_context_handle(ctx), h);
  EXPECT_EQ(mesh_context_from_handle(h), ctx);
  mesh_context_free(ctx);
  EXPECT_EQ(mesh_context_from_handle(h), nullptr);
  EXPECT_EQ(mesh_pool_reserved(POOL_TRIANGLE), 0u);
  mesh_context_free(nullptr);
}

// A new context whose tree holds an n-triangle grid strip (list freed).
MeshContext* grid_context(int n) {
  MeshContext* ctx = mesh_context_new();
  if (!ctx) return nullptr;
  TriCell* list = nullptr;
  int err = 0;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % 20), y = static_cast<float>(i / 20);
    const float v[9] = {x, y, 0, x + 1, y, 0, x, y + 1, 0};
    push_corner_tri(v, false, &list, &err, ctx);
  }
  float box[6];
  trilist_box(list, box);
  const int ok = mesh_tree_build(list, static_cast<uint32_t>(n), box, &err, ctx);
  trilist_free(&list, ctx);
  if (!ok || err) {
    mesh_context_free(ctx);
    return nullptr;
  }
  return ctx;
}

TEST_F(MeshContextTest, DropOfTheOnlyMeshGivesBackEveryChunk) {
  MeshContext* ctx = grid_context(300);
  ASSERT_NE(ctx, nullptr);
  int err = 0;
  // Lists of the run state are freed first; they do not stop the quick path.
  TriCell* copy = nullptr;
  ASSERT_EQ(tree_collect_filtered(ctx->tree, &copy, nullptr, nullptr, ctx), 1);
  ctx->run_state->error_lists[2] = copy;
  ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
  const int32_t h = mesh_context_handle(ctx);
  mesh_context_drop(ctx);
  EXPECT_EQ(mesh_context_from_handle(h), nullptr);
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_reserved(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
  mesh_context_drop(nullptr);
}

// Several meshes go at once when the pools hold nothing else; nulls and a
// context named twice are passed over.
TEST_F(MeshContextTest, DropOfSeveralMeshesGivesBackEveryChunk) {
  MeshContext* a = grid_context(300);
  MeshContext* b = grid_context(40);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const int32_t ha = mesh_context_handle(a), hb = mesh_context_handle(b);
  MeshContext* set[] = {b, nullptr, a, b};
  mesh_contexts_drop(set, 4);
  EXPECT_EQ(mesh_context_from_handle(ha), nullptr);
  EXPECT_EQ(mesh_context_from_handle(hb), nullptr);
  for (int k = 0; k < POOL_KIND_COUNT; ++k)
    EXPECT_EQ(mesh_pool_reserved(static_cast<MeshPoolKind>(k)), 0u) << "pool " << k;
  mesh_contexts_drop(nullptr, 0);
}

// A mesh left out of the set keeps the set to the one-by-one path.
TEST_F(MeshContextTest, DropOfSeveralMeshesKeepsTheOneLeftOut) {
  MeshContext* a = grid_context(100);
  MeshContext* b = grid_context(60);
  MeshContext* kept = grid_context(30);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(kept, nullptr);
  MeshContext* set[] = {a, b, a};
  mesh_contexts_drop(set, 3);
  EXPECT_EQ(mesh_pool_live(POOL_RECORD), 30u);
  TriCell* left = nullptr;
  int count = 0;
  ASSERT_EQ(tree_collect_filtered(kept->tree, &left, &count, nullptr, kept), 1);
  EXPECT_EQ(count, 30);
  trilist_free(&left, kept);
  mesh_context_drop(kept);
}

// Whatever else lives in the pools keeps the drop to the one-by-one path: the
// survivors stay whole and usable.
TEST_F(MeshContextTest, DropKeepsWhatOthersStillHold) {
  for (int held = 0; held < 3; ++held) {
    SCOPED_TRACE(held);
    MeshContext* ctx = grid_context(200);
    ASSERT_NE(ctx, nullptr);
    int err = 0;
    ASSERT_EQ(topo_build(ctx->tree, nullptr, ctx->run_state, &err, ctx), 1);
    TriCell* list = nullptr;       // 0: a list of the tree's triangles
    MeshContext* other = nullptr;  // 1: a second mesh
    TopoTriangle* lone = nullptr;  // 2: a triangle of no tree
    int count = 0;
    if (held == 0) {
      ASSERT_EQ(tree_collect_filtered(ctx->tree, &list, &count, nullptr, ctx), 1);
    } else if (held == 1) {
      ASSERT_NE(other = grid_context(50), nullptr);
    } else {
      ASSERT_EQ(toptri_new(&lone, &err), 1);
      toptri_addref(lone);
    }
    mesh_context_drop(ctx);
    if (held == 0) {
      EXPECT_EQ(trilist_length(list), 200);
      for (TriCell* c = list; c; c = c->next) {
        ASSERT_NE(c->tri->topo, nullptr);
        for (MeshVertex* v : c->tri->topo->v) EXPECT_GE(v->refs, 1);
      }
      MeshContext owner{};
      mesh_context_init(3, nullptr, trirec_release_topo, nullptr, nullptr, &owner);
      trilist_free(&list, &owner);
    }
    if (held == 1) {
      TriCell* left = nullptr;
      ASSERT_EQ(tree_collect_filtered(other->tree, &left, &count, nullptr, other), 1);
      EXPECT_EQ(count, 50);
      trilist_free(&left, other);
      mesh_context_drop(other);
    }
    if (held == 2) {
      EXPECT_EQ(lone->refs, 1);
      toptri_release(lone);
    }
    expect_pools_empty();
  }
}

TEST_F(MeshContextTest, StaleHandlesFindNothing) {
  MeshContext* a = mesh_context_new();
  MeshContext* b = mesh_context_new();
  EXPECT_EQ(mesh_context_handle(nullptr), 0);
  for (int32_t bad : {0, -3, 99, 1, 0x7fffffff}) EXPECT_EQ(mesh_context_from_handle(bad), nullptr) << bad;
  const int32_t ha = mesh_context_handle(a);
  const int32_t hb = mesh_context_handle(b);
  EXPECT_GT(ha, 0);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(mesh_context_from_handle(ha), a);
  EXPECT_EQ(mesh_context_from_handle(hb), b);
  mesh_context_free(a);
  // The freed slot is taken again, under a new generation.
  MeshContext* c = mesh_context_new();
  const int32_t hc = mesh_context_handle(c);
  EXPECT_EQ(hc & 0xffff, ha & 0xffff);
  EXPECT_NE(hc, ha);
  EXPECT_EQ(mesh_context_from_handle(ha), nullptr);
  EXPECT_EQ(mesh_context_from_handle(hc), c);
  // A kernel reset forgets every context; handles from before stay dead.
  mesh_kernel_state_reset();
  MeshContext* d = mesh_context_new();
  const int32_t hd = mesh_context_handle(d);
  EXPECT_EQ(mesh_context_from_handle(hd), d);
  for (int32_t old : {ha, hb, hc}) EXPECT_EQ(mesh_context_from_handle(old), nullptr);
  mesh_context_free(b);
  mesh_context_free(c);
  mesh_context_free(d);
}

// A model may hold more meshes than 16 bits number: every context alive gets
// a handle of its own, and a slot taken again still tells old handles apart.
TEST_F(MeshContextTest, HandlesNumberMoreThanSixteenBitsOfContexts) {
  constexpr std::size_t kCount = 70000;
  std::vector<MeshContext*> ctxs;
  std::vector<int32_t> handles;
  for (std::size_t i = 0; i < kCount; ++i) {
    ctxs.push_back(mesh_context_new());
    ASSERT_NE(ctxs.back(), nullptr);
    handles.push_back(mesh_context_handle(ctxs.back()));
    ASSERT_GT(handles.back(), 0);
  }
  EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(mesh_context_from_handle(handles[i]), ctxs[i]) << i;
  const int32_t old = handles.back();
  mesh_context_free(ctxs.back());
  ctxs.back() = mesh_context_new();
  const int32_t again = mesh_context_handle(ctxs.back());
  EXPECT_NE(again, old);
  EXPECT_EQ(mesh_context_from_handle(old), nullptr);
  EXPECT_EQ(mesh_context_from_handle(again), ctxs.back());
  mesh_contexts_drop(ctxs.data(), ctxs.size());
  for (std::size_t i = 0; i + 1 < kCount; i += 997) EXPECT_EQ(mesh_context_from_handle(handles[i]), nullptr);
}

TEST_F(MeshContextTest, NewReportsMemoryEnd) {
  mesh_alloc_fail_after(3);  // the parameter block fails
  testing::internal::CaptureStderr();
  EXPECT_EQ(mesh_context_new(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "memory end\n");
}

TEST_F(MeshContextTest, BuildFailureSetsTheErrorFlag) {
  MeshContext* ctx = mesh_context_new();
  float box[6] = {0, 0, 0, 1, 1, 1};
  int err = 0;
  mesh_alloc_fail_after(0);
  EXPECT_EQ(mesh_tree_build(nullptr, 0, box, &err, ctx), 0);
  EXPECT_EQ(err, 1);
  mesh_alloc_fail_after(-1);
  mesh_context_free(ctx);
}

int polls = 0, poll_answer = 1;
std::vector<int> percents;
int fake_poll() {
  ++polls;
  return poll_answer;
}
void fake_percent(int p) { percents.push_back(p); }

TEST_F(MeshContextTest, ToolProgressUpdatesOnChangeAndAbortsOnce) {
  ShellServices s = shell_services_headless();
  s.progress_poll = fake_poll;
  s.progress_set_percent = fake_percent;
  shell_services_install(s);
  polls = 0;
  poll_answer = 1;
  percents.clear();
  tool_set_name("meshmend");
  EXPECT_EQ(tool_progress(5), 1);
  EXPECT_EQ(tool_progress(5), 1);
  EXPECT_EQ(tool_progress(6), 1);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(percents, (std::vector<int>{5, 6}));

  poll_answer = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool_progress(7), 0);
  EXPECT_EQ(tool_progress(8), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "meshmend: program aborted by the user\n");

  // The stop flag alone stops too.
  mesh_kernel_state_reset();
  poll_answer = 1;
  progress_stop_flag = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tool_abort_poll(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no tool name recorded
  progress_stop_flag = 0;
}

TEST_F(MeshContextTest, KernelValuesStartAsDocumented) {
  EXPECT_EQ(coordinate_limit, 1e10);
  EXPECT_EQ(plane_parallel_cos, 0.9998);
  EXPECT_EQ(plane_distance_factor, 10.0);
  EXPECT_EQ(point_tolerance, 1e-6f);
}

// A whole weld of a context's triangles leaves its record; every change to
// them after it (a triangle in or out, records refiled where they now lie,
// vertices welded over some triangles only) drops it.
class StampTest : public MeshTest {};

// The context's visit stamp rises to the highest stamp among the records of
// its tree, wherever in the tree that record lies, and never falls.
TEST_F(StampTest, PastRecordsRaisesTheVisitStampToTheirHighest) {
  TriCell* list = nullptr;
  std::vector<TriRecord*> recs;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      recs.push_back(push_tri(&list, {x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}));
    }
  tree_over(list, &ctx);
  ASSERT_NE(ctx.tree->left, nullptr);  // several leaves
  for (std::size_t k : {std::size_t{0}, recs.size() / 3, recs.size() - 1}) {
    SCOPED_TRACE(k);
    for (TriRecord* r : recs) r->stamp = 5;
    recs[k]->stamp = 900 + static_cast<uint32_t>(k);
    ctx.visit_stamp = 7;
    tree_stamp_past_records(&ctx);
    EXPECT_EQ(ctx.visit_stamp, 900 + k);
    ctx.visit_stamp = 5000;
    tree_stamp_past_records(&ctx);
    EXPECT_EQ(ctx.visit_stamp, 5000u);
  }
  tree_free(&ctx);
  ctx.tree = nullptr;
  trilist_free(&list, &ctx);
}

class WeldRecordTest : public MeshTest {};

TEST_F(WeldRecordTest, ChangesAfterAWholeWeldDropItsRecord) {
  const float tol = 1e-3f;
  using Change = std::function<void(MeshContext*, TriRecord*)>;
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"insert",
       [this](MeshContext* c, TriRecord*) {
         TriCell* more = nullptr;
         TriRecord* r = push_tri(&more, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
         int inserted = 0;
         EXPECT_EQ(tree_insert_triangle(r, &inserted, c), 1);
         trilist_free(&more, c);
       }},
      {"remove", [](MeshContext* c, TriRecord* r) { tree_remove_triangle(r, c); }},
      {"remove several", [](MeshContext* c, TriRecord* r) { tree_remove_triangles(&r, 1, c); }},
      {"refile",
       [](MeshContext* c, TriRecord* r) {
         r->topo->v[0]->x += 1e-4f;
         toptri_box(r->topo, r->box);
         EXPECT_TRUE(tree_refile_in_place(&r, 1, false, c));
       }},
      {"detach", [](MeshContext* c, TriRecord* r) { tree_detach_triangle(r, c); }},
      {"weld of some",
       [tol](MeshContext* c, TriRecord* r) {
         TriCell cell{};
         cell.tri = r;
         int err = 0;
         EXPECT_EQ(topo_merge_vertices(&cell, 1, &tol, &err, c), 1);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TriCell* list = nullptr;
    TriRecord* first = push_tri(&list, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    push_tri(&list, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    tree_over(list, &ctx);
    int err = 0;
    ASSERT_EQ(topo_build(ctx.tree, &tol, nullptr, &err, &ctx), 1);
    EXPECT_EQ(ctx.welded_tolerance, tol);
    EXPECT_EQ(ctx.welded_tri_count, 2u);
    const uint64_t serial = ctx.edit_serial;
    k.change(&ctx, first);
    EXPECT_LT(ctx.welded_tolerance, 0.0f);
    EXPECT_GT(ctx.edit_serial, serial) << "the edit serial did not step";
    trilist_free(&list, &ctx);
    tree_free(&ctx);
    ctx.tree = nullptr;
  }
}

}  // namespace

}  // namespace mesh_mesh_context_test
