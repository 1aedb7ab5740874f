#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/mesh_init.h"
#include "mesh/mesh_ops.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace mesh_mesh_ops_test {

namespace {

// A main model with one ICKTXT group holding a context of three triangles (two
// in set 5, one in set 6) and an ICSURF object for set 5.
class MeshOps : public ::testing::Test {
 protected:
  MeshContext* ctx = nullptr;
  int32_t* group = nullptr;
  int32_t* part = nullptr;

  void SetUp() override {
    model_block_init();
    std::vector<int32_t> g(200, 0), o(200, 0);
    init_record(g.data(), NODE, ICKTXT);
    init_record(o.data(), NODE, ICSURF);
    set_record_word34(o.data(), 5);
    group = lastinsert(model_buffer, model_buffer, g.data());
    part = lastinsert(group, model_buffer, o.data());
    group = find_parent_record(part, model_buffer);

    ctx = mesh_context_new();
    ASSERT_NE(ctx, nullptr);
    TriCell* list = nullptr;
    const float corners[3][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                 {1, 0, 0, 2, 0, 0, 1, 3, 0},
                                 {5, 5, 5, 6, 5, 5, 5, 6, 5}};
    const int32_t sets[3] = {5, 5, 6};
    float box[6];
    box_init_empty(box);
    for (int i = 0; i < 3; ++i) {
      TopoTriangle* t = nullptr;
      int err = 0;
      ASSERT_EQ(toptri_new(&t, &err), 1);
      for (int k = 0; k < 3; ++k) {
        t->v[k]->x = corners[i][3 * k];
        t->v[k]->y = corners[i][3 * k + 1];
        t->v[k]->z = corners[i][3 * k + 2];
      }
      toptri_set_set_id(t, sets[i]);
      TriCell* cell = trilist_push_topo(t, nullptr, &list, &err, ctx);
      ASSERT_NE(cell, nullptr);
      toptri_box(t, cell->tri->box);
      for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], cell->tri->box[a]);
        box[a + 3] = std::max(box[a + 3], cell->tri->box[a + 3]);
      }
    }
    int err = 0;
    ASSERT_EQ(mesh_tree_build(list, 3, box, &err, ctx), 1);
    trilist_free(&list, ctx);
    set_record_word26_ptr(group, mesh_context_handle(ctx));
  }

  void TearDown() override {
    if (mesh_context_from_handle(get_record_word26_ptr(group)) == ctx) mesh_context_free(ctx);
    core_state_reset();
  }
};

TEST_F(MeshOps, PartBoundsComeFromTheGroupsContext) {
  float lo[3], hi[3];
  ASSERT_EQ(mesh_subobject_bounds(part, lo, hi), 1);
  EXPECT_FLOAT_EQ(lo[0], 0);
  EXPECT_FLOAT_EQ(hi[0], 2);
  EXPECT_FLOAT_EQ(hi[1], 3);
  EXPECT_EQ(mesh_subobject_bounds(group, lo, hi), 0);
}

TEST_F(MeshOps, ReleasingAPartRemovesItsTrianglesAndTheGroupFreesItsContext) {
  ASSERT_EQ(ctx->tri_count, 3u);
  EXPECT_EQ(release_mesh_topology(part), 1);
  EXPECT_EQ(ctx->tri_count, 1u);
  EXPECT_EQ(get_record_word34(part), 0);
  const int32_t handle = get_record_word26_ptr(group);
  EXPECT_EQ(release_mesh_topology(group), 1);
  EXPECT_EQ(get_record_word26_ptr(group), 0);
  EXPECT_EQ(mesh_context_from_handle(handle), nullptr);
}

TEST_F(MeshOps, PartWithoutContextAnswersZero) {
  set_record_word26_ptr(group, 0);
  EXPECT_EQ(release_mesh_topology(part), 0);
  mesh_context_free(ctx);
}

TEST_F(MeshOps, PartOutsideTheMainModelIsLeftAlone) {
  std::vector<int32_t> copy(part, part + rec_totlen(part));
  EXPECT_EQ(release_mesh_topology(copy.data()), 1);
  EXPECT_EQ(ctx->tri_count, 3u);
}

// The core reaches the mesh kernel through the hooks mesh_init installs.
TEST_F(MeshOps, DeletingAPartInTheCoreReleasesItsTriangles) {
  float lo[3], hi[3];
  EXPECT_EQ(core_hooks().mesh_subobject_bounds(part, lo, hi), 0);  // not installed yet
  mesh_init();
  EXPECT_EQ(core_hooks().mesh_subobject_bounds(part, lo, hi), 1);
  ASSERT_EQ(delete_record(part, model_buffer), 1);
  EXPECT_EQ(ctx->tri_count, 1u);
}

// The links the triangles of a list of records keep after their detach on
// all cores are those of the detach one by one: over links both ways, links
// one way only (into and out of the list), a triangle its own neighbour, a
// record listed twice and one without a triangle, at 1 and 4 threads.
TEST(RecordsDetach, OnAllCoresEndsAsOneByOne) {
  constexpr int kCount = 3000;
  std::mt19937 rng(11);
  std::vector<TopoTriangle*> tris;
  for (int i = 0; i < kCount; ++i) {
    TopoTriangle* t = nullptr;
    int err = 0;
    ASSERT_EQ(toptri_new(&t, &err), 1);
    tris.push_back(t);
  }
  std::map<const TopoTriangle*, int> number;
  for (int i = 0; i < kCount; ++i) number[tris[i]] = i;
  // The links: mostly both ways along a strip, some one way, a few to self.
  std::vector<std::array<int, 3>> links(kCount, {-1, -1, -1});
  for (int i = 0; i + 1 < kCount; ++i) {
    links[i][0] = i + 1;
    links[i + 1][1] = i;
  }
  for (int i = 0; i < kCount; ++i) {
    const int r = static_cast<int>(rng() % 100);
    if (r < 20) links[i][2] = static_cast<int>(rng() % kCount);
    else if (r < 22) links[i][2] = i;
  }
  std::vector<TriRecord> recs(kCount);
  std::vector<TriRecord*> listed;
  for (int i = 0; i < kCount; ++i) {
    recs[i] = TriRecord{};
    recs[i].topo = tris[i];
    if (rng() % 10 < 6) listed.push_back(&recs[i]);
  }
  std::shuffle(listed.begin(), listed.end(), rng);
  listed.push_back(listed[7]);  // listed twice
  TriRecord bare{};
  listed.insert(listed.begin() + 100, &bare);  // no triangle
  std::string ways[3];
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE("way " + std::to_string(way));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, way == 2 ? 4 : 1);
    for (int i = 0; i < kCount; ++i)
      for (int k = 0; k < 3; ++k) tris[i]->nb[k] = links[i][k] < 0 ? nullptr : tris[links[i][k]];
    records_detach_triangles(listed.data(), listed.size(), way == 0 ? SIZE_MAX : 1);
    std::string& w = ways[way];
    for (TopoTriangle* t : tris)
      for (TopoTriangle* n : t->nb) w += (n ? std::to_string(number[n]) : std::string("-")) + " ";
  }
  EXPECT_EQ(ways[1], ways[0]);
  EXPECT_EQ(ways[2], ways[0]);
  // Some links went, the unlisted triangles kept others.
  EXPECT_NE(ways[0].find("- "), std::string::npos);
  EXPECT_NE(ways[0].find_first_of("0123456789"), std::string::npos);
  for (TopoTriangle* t : tris) {
    for (TopoTriangle*& n : t->nb) n = nullptr;
    toptri_addref(t);
    toptri_release(t);
  }
}

}  // namespace

}  // namespace mesh_mesh_ops_test
