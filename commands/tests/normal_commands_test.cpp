// Flip Selected Normals by the level of the current record, on two copies of
// a real block model.
#include "commands/normal_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/tests/command_file_test.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "model/triangle_topology.h"

namespace commands_normal_commands_test {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_redraws;

class FlipNormals : public CommandFileTest {
 protected:
  FlipNormals() : CommandFileTest("normal_commands_test", {}) {}
  void SetUp() override {
    CommandFileTest::SetUp();
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
    const fs::path block = fs::path(data) / "admesh/block.stl";
    ASSERT_TRUE(read_into_model(block, 1));
    ASSERT_TRUE(read_into_model(block, 0));
    ASSERT_EQ(icktxt_groups().size(), 2u);
    selection_rebuild_top_level(nullptr);
    g_redraws.clear();
    document_services().redraw_all_views = [](const char* r) { g_redraws.emplace_back(r); };
  }
  static int32_t* model(int i) { return icktxt_groups()[static_cast<std::size_t>(i)]; }
  // The z of every triangle's normal, in the tree's order.
  static std::vector<float> normals(int i) {
    std::vector<float> z;
    MeshContext* ctx = icktxt_context(model(i));
    tree_walk_records(ctx->tree, ctx, nullptr, [&](TriRecord* r) {
      z.push_back(r->topo->normal[2]);
      return true;
    });
    return z;
  }
  static std::vector<float> negated(std::vector<float> v) {
    for (float& x : v) x = -x;
    return v;
  }
  static int32_t* shell_of(int32_t* group) {
    int32_t* shell = nullptr;
    rec_for_each_child(group, [&](int32_t* c) {
      if (is_mesh_subobject(c)) shell = c;
      return !shell;
    });
    return shell;
  }
  static void make_current(int32_t* rec) {
    ModelNode* n = model_node_find_or_link(rec);
    selection_clear();
    selection_add(n);
    current_node = n;
  }
  static std::string undo_name() {
    std::string name;
    return undo_history().UndoName(&name) ? name : std::string();
  }
};

TEST_F(FlipNormals, ByTheLevelOfTheCurrentRecord) {
  struct Case {
    const char* what;
    int level;  // 0 ROOT, 1 the first model, 2 its shell
    bool first, second;
    const char* reason;
  };
  for (const Case& c : {Case{"ROOT: every model", 0, true, true, "CShellDoc::OnFixNormalsByPart"},
                        Case{"a model", 1, true, false, "CShellDoc::OnFixNormalsByShell"},
                        Case{"a shell", 2, true, false, "CShellDoc::OnFixNormalsBySurface"}}) {
    const std::vector<float> a = normals(0), b = normals(1);
    ASSERT_FALSE(a.empty());
    make_current(c.level == 0 ? model_buffer : c.level == 1 ? model(0) : shell_of(model(0)));
    g_redraws.clear();
    OnFlipSelectionNormals();
    EXPECT_EQ(normals(0), c.first ? negated(a) : a) << c.what;
    EXPECT_EQ(normals(1), c.second ? negated(b) : b) << c.what;
    EXPECT_EQ(g_redraws, std::vector<std::string>{c.reason}) << c.what;
    EXPECT_EQ(undo_name(), "Flip Selected") << c.what;  // the step's name cut at a word
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(FlipNormals, ATriangleLevelRecordPointsToFlipTriangleNormals) {
  // A surface's control row lies at the triangle level.
  std::vector<int32_t> s(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(s.data(), NODE, SURFACE);
  int32_t* surface = lastinsert(model(1), model_buffer, s.data());
  std::vector<int32_t> row(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
  init_record(row.data(), BEZ_CTRL3, CONTROL);
  int32_t* control = lastinsert(surface, model_buffer, row.data());
  ASSERT_EQ(get_record_listdepth(control), 3);
  const std::vector<float> a = normals(0);
  make_current(control);
  OnFlipSelectionNormals();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"If you wish to flip individual triangle normals,\r\nuse Fix "
                                              "Model>Flip Triangle Normals command."});
  EXPECT_EQ(normals(0), a);
}

}  // namespace

}  // namespace commands_normal_commands_test
