#include "model/io/triangle_collect.h"

#include <gtest/gtest.h>

#include <set>

#include "mesh/shell_output.h"
#include "mesh/triangles.h"
#include "model/ops/tests/output_fixture.h"

namespace model_ops_triangle_collect_test {

namespace fs = std::filesystem;

namespace {

class TriangleCollect : public OutputTest {
 protected:
  void TearDown() override {
    for (auto& [list, ctx] : lists_) trilist_free(&list, ctx);
    OutputTest::TearDown();
  }
  // Collects and keeps the list for release; the distinct triangles listed.
  std::set<const TopoTriangle*> collect(int32_t* entity, int* count, int* shell) {
    TriCell* list = nullptr;
    EXPECT_EQ(icktxt_collect_triangles(entity, &list, count, shell), 1);
    lists_.emplace_back(list, any_context());
    return distinct(list);
  }
  static std::set<const TopoTriangle*> distinct(const TriCell* list) {
    std::set<const TopoTriangle*> out;
    for (const TriCell* c = list; c; c = c->next) out.insert(c->tri->topo);
    return out;
  }
  static MeshContext* any_context() {
    MeshContext* ctx = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      if (rec_subtype(g) == ICKTXT && context_of(g)) ctx = context_of(g);
      return ctx == nullptr;
    });
    return ctx;
  }
  // Two mesh groups: LetterBlock (64 facets) opened, then inserted again.
  void two_groups() {
    if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
    const fs::path p = fs::path(data_dir()) / "openscad" / "LetterBlock.stl";
    ASSERT_NE(open(p), nullptr);
    ASSERT_NE(open(p, 0), nullptr);
  }
  std::vector<std::pair<TriCell*, MeshContext*>> lists_;
};

TEST_F(TriangleCollect, RootOfTwoMeshGroupsGivesEveryTriangleOnce) {
  two_groups();
  int count = 0, shell = 0;
  const auto tris = collect(model_buffer, &count, &shell);
  EXPECT_EQ(count, 128);
  EXPECT_EQ(tris.size(), 128u);
  EXPECT_EQ(shell, 0);
  // Collected again, every triangle is listed again.
  int again = 0;
  collect(model_buffer, &again, nullptr);
  EXPECT_EQ(again, 128);
}

TEST_F(TriangleCollect, OneGroupGivesItsOwnTriangles) {
  two_groups();
  int32_t* second = mesh_groups().back();
  int count = 0;
  const auto tris = collect(second, &count, nullptr);
  EXPECT_EQ(count, 64);
  for (const TopoTriangle* t : tris) EXPECT_EQ(t->rec->stamp, context_of(second)->visit_stamp);
}

TEST_F(TriangleCollect, IcsurfObjectGivesOnlyItsShell) {
  two_groups();
  int32_t* group = mesh_groups().front();
  MeshContext* ctx = context_of(group);
  // The triangles of the left half become shell 1, and an ICSURF object
  // stands for that shell beside the group's first one (shell 0).
  int all = 0;
  TriCell* list = nullptr;
  ++ctx->visit_stamp;
  ASSERT_TRUE(tree_collect_all(ctx->tree, &list, &all, ctx));
  int moved = 0;
  for (TriCell* c = list; c && moved < all / 2; c = c->next, ++moved) toptri_set_set_id(c->tri->topo, 1);
  trilist_free(&list, ctx);
  auto faces = [&]() {
    std::vector<int32_t*> out;
    for (int32_t* c : children(group))
      if (rec_subtype(c) == ICSURF) out.push_back(c);
    return out;
  };
  ASSERT_EQ(faces().size(), 1u);
  std::vector<int32_t> obj(faces()[0], faces()[0] + rec_totlen(faces()[0]));
  set_record_word34(obj.data(), 1);
  ASSERT_NE(lastinsert(group, model_buffer, obj.data()), nullptr);
  group = mesh_groups().front();

  int count = 0, shell = 0;
  const auto tris = collect(faces().back(), &count, &shell);
  EXPECT_EQ(count, moved);
  EXPECT_EQ(shell, 1);
  for (const TopoTriangle* t : tris) EXPECT_EQ(toptri_set_id(t), 1);
  int rest = 0;
  collect(faces().front(), &rest, nullptr);
  EXPECT_EQ(rest, 64 - moved);
}

TEST_F(TriangleCollect, OtherRecordsGiveNothing) {
  two_groups();
  int count = 0, shell = 0;
  TriCell* list = nullptr;
  EXPECT_EQ(icktxt_collect_triangles(nullptr, &list, &count, &shell), 1);
  std::vector<int32_t> g(120, 0);
  init_record(g.data(), NODE, GROUP);
  EXPECT_EQ(icktxt_collect_triangles(g.data(), &list, &count, &shell), 1);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(TriangleCollect, ArrayOfNodesAndOfEntities) {
  two_groups();
  build_list();
  const std::vector<int32_t*> groups = mesh_groups();
  ModelNode* nodes[3] = {node_of(groups[0]), node_of(model_buffer), node_of(groups[1])};
  TriCell* list = nullptr;
  int count = 0;
  TextureSpaces textures;
  // The ROOT entry is passed over.
  EXPECT_EQ(icktxt_collect_triangles_array(reinterpret_cast<void* const*>(nodes), 3, 1, &list,
                                           &count, &textures, nullptr),
            1);
  lists_.emplace_back(list, any_context());
  EXPECT_EQ(count, 128);
  EXPECT_TRUE(textures.entries.empty());
  int32_t* entities[1] = {groups[1]};
  TriCell* list2 = nullptr;
  int count2 = 0;
  icktxt_collect_triangles_array(reinterpret_cast<void* const*>(entities), 1, 0, &list2, &count2,
                                 nullptr, nullptr);
  lists_.emplace_back(list2, any_context());
  EXPECT_EQ(count2, 64);
}

TEST_F(TriangleCollect, StlResultReadBackInBothForms) {
  if (!data_dir()) GTEST_SKIP() << "RV_TEST_DATA not set";
  const fs::path text = fs::path(data_dir()) / "openscad" / "LetterBlock.stl";
  const fs::path binary = fs::path(data_dir()) / "defects" / "logo-holes.stl";
  for (const auto& [path, facets] : {std::pair{text, 64}, std::pair{binary, 8115}}) {
    int32_t words = -1;
    ASSERT_EQ(stl_read_result(path, &words), 1) << path;
    EXPECT_EQ(words, rec_datalen(work_buffer));
    const std::vector<int32_t*> polys = children(work_buffer);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(rec_subtype(polys[0]), POLYHD);
    EXPECT_EQ(count_child_records(polys[0]), facets) << path;
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(TriangleCollect, StlResultThatDoesNotOpenIsReported) {
  int32_t words = 7;
  const fs::path missing = dir_ / "RVrepair1.stl";
  EXPECT_EQ(stl_read_result(missing, &words), 0);
  EXPECT_EQ(words, 7);
  EXPECT_TRUE(box_shown("Unable to open the file '" + missing.string() + "'."));
  g_boxes.clear();
  const fs::path empty = dir_ / "empty.stl";
  put_bytes(empty, "", 0);
  EXPECT_EQ(stl_read_result(empty, &words), 0);
  EXPECT_TRUE(box_shown("Unable to open the file '" + empty.string() + "'."));
}

TEST(PolygonNormal, SquareReversedAndCollinear) {
  const float square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float reversed[12] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
  const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  float n[3];
  EXPECT_EQ(polygon_normal(4, square, n), 1);
  EXPECT_FLOAT_EQ(n[0], 0.0f);
  EXPECT_FLOAT_EQ(n[1], 0.0f);
  EXPECT_FLOAT_EQ(n[2], 1.0f);
  polygon_normal(4, reversed, n);
  EXPECT_FLOAT_EQ(n[2], -1.0f);
  polygon_normal(3, line, n);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[1], 0.0f);
  EXPECT_EQ(n[2], 0.0f);
  // Far from the origin the points are taken relative to the first one.
  const float far[9] = {1e6f, 1e6f, 5, 1e6f + 1, 1e6f, 5, 1e6f, 1e6f + 1, 5};
  polygon_normal(3, far, n);
  EXPECT_FLOAT_EQ(n[2], 1.0f);
}

TEST(DrawColourCache, ResetForgetsTheLastColour) {
  draw_colour_cache[0] = 0.5f;
  draw_colour_cache[1] = 0.25f;
  draw_colour_cache[2] = 1.0f;
  draw_colour_cache_reset();
  for (float c : draw_colour_cache) EXPECT_EQ(c, -1.0f);
}

}  // namespace

}  // namespace model_ops_triangle_collect_test
