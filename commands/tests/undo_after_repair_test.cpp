// Undo after Repair Shells: the snapshot taken before the repair carries the
// triangle models, so the undo gives back the STL model's triangles exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/language.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "mesh/mesh_context.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"

namespace commands_undo_after_repair_test {

namespace fs = std::filesystem;

namespace {

// One triangle: corner coordinates and colours as bits, and its status bytes.
using Tri = std::array<uint32_t, 14>;

std::vector<Tri> triangles_of_model() {
  std::vector<Tri> out;
  for (int32_t* g : icktxt_groups()) {
    MeshContext* ctx = context_of(g);
    if (!ctx || !ctx->tree) continue;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      Tri r{};
      for (int i = 0; i < 3; ++i) {
        r[3 * i] = std::bit_cast<uint32_t>(t->v[i]->x);
        r[3 * i + 1] = std::bit_cast<uint32_t>(t->v[i]->y);
        r[3 * i + 2] = std::bit_cast<uint32_t>(t->v[i]->z);
        r[9 + i] = toptri_rgb(t)[i];
      }
      r[12] = static_cast<uint32_t>(t->shell);
      r[13] = static_cast<uint32_t>(t->status[0]) | static_cast<uint32_t>(t->status[1]) << 8;
      out.push_back(r);
      return true;
    });
  }
  std::sort(out.begin(), out.end());
  return out;
}

class UndoAfterRepair : public CommandFileTest {
 protected:
  UndoAfterRepair() : CommandFileTest("undo_after_repair_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char*) { return 1; };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = s.msg_box_ok;
    s.msg_box_yes_no = s.msg_box_ok;
  }
};

}  // namespace

TEST_F(UndoAfterRepair, GivesBackTheStlModelsTrianglesExactly) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  ASSERT_TRUE(read_into_model(fs::path(data) / "defects/logo-holes.stl", 1));
  ASSERT_EQ(icktxt_groups().size(), 1u);
  rebuild(1, 0, icktxt_groups()[0], 1, 1);
  const std::vector<Tri> before = triangles_of_model();
  ASSERT_FALSE(before.empty());
  ASSERT_GT(open_triangles(icktxt_groups()[0]), 0);

  OnRepair();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), 0);
  EXPECT_NE(triangles_of_model(), before);

  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(context_of(icktxt_groups()[0])->tri_count, before.size());
  EXPECT_EQ(triangles_of_model(), before);
  EXPECT_GT(open_triangles(icktxt_groups()[0]), 0);
}

}  // namespace commands_undo_after_repair_test
