// Flip and Auto-Orient through their menu items and update rules, with the
// program's document for the model tree and the model library's start-up.
#include "commands/surface_orientation_commands.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/surface_orientation.h"
#include "model/temp_files.h"
#include "model/ops/tests/model_file_fixture.h"

namespace commands_surface_orientation_commands_test {

namespace {

using Words = std::vector<int32_t>;

Words patch(std::array<float, 3> o, std::array<float, 3> du, std::array<float, 3> dv) {
  return flat_patch(o.data(), du.data(), dv.data());
}

// The point words of every row of the group's surfaces.
std::vector<int32_t> surface_points(int32_t* group) {
  std::vector<int32_t> out;
  rec_for_each_child(group, [&](int32_t* s) {
    rec_for_each_child(s, [&](int32_t* row) {
      out.insert(out.end(), rec_data(row), rec_end(row));
      return true;
    });
    return true;
  });
  return out;
}

class SurfaceOrientationCommands : public DocumentCommandTest {
 protected:
  SurfaceOrientationCommands() : DocumentCommandTest("surface_orientation_commands_test", {}) {}

  // A part of the unit cube's six sides facing out, side `inward` turned in;
  // its node current and alone selected.
  static int32_t* add_cube(int inward) {
    lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data());
    const Words sides[] = {patch({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), patch({0, 0, 1}, {1, 0, 0}, {0, 1, 0}),
                           patch({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), patch({0, 1, 0}, {0, 0, 1}, {1, 0, 0}),
                           patch({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), patch({1, 0, 0}, {0, 1, 0}, {0, 0, 1})};
    for (int i = 0; i < 6; ++i) {
      int32_t* s = lastinsert(part(), model_buffer, sides[i].data());
      if (i == inward) flip_surface_normals(s, model_buffer);
    }
    current_document()->RebuildModelTree(1, 0, part(), 1, 1);
    return part();
  }
  static int32_t* part() { return rec_data(model_buffer); }

};

}  // namespace

TEST_F(SurfaceOrientationCommands, AutoOrientTurnsTheInwardSideBack) {
  add_cube(-1);
  const std::vector<int32_t> outward = surface_points(part());
  selection_clear();
  model_list_free();
  core_memory_reset();
  model_block_init();
  add_cube(3);
  ASSERT_NE(surface_points(part()), outward);
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_ORIENTALL));
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_ORIENTALL));
  EXPECT_EQ(surface_points(part()), outward);
  EXPECT_EQ(undo_name(), "Orient all");
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SurfaceOrientationCommands, FlipTurnsEverySurfaceOfTheGroupAndKeepsTheSelection) {
  int32_t* g = add_cube(-1);
  const std::vector<int32_t> before = surface_points(g);
  ASSERT_TRUE(menu_command_enabled(handler_, ID_SURFACE_ORIENT));
  ASSERT_TRUE(run_menu_command(handler_, ID_SURFACE_ORIENT));
  EXPECT_NE(surface_points(part()), before);
  EXPECT_EQ(undo_name(), "Flip normals");
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(selection_count(), 1);
  EXPECT_EQ(model_node_entity(selection_first_node()), part());
  EXPECT_EQ(model_node_entity(current_node), part());
  run_menu_command(handler_, ID_SURFACE_ORIENT);
  EXPECT_EQ(surface_points(part()), before);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SurfaceOrientationCommands, MeshesAndSurfacesAloneAreRefused) {
  int32_t* g = add_cube(-1);
  // A single surface: Flip asks for a shell.
  current_document()->RebuildModelTree(1, 0, rec_data(g), 1, 1);
  run_menu_command(handler_, ID_SURFACE_ORIENT);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a shell."});
  // A facet set in the group: both ask for a surface model.
  Words facets = record_header(NODE, POLYHD);
  lastinsert(part(), model_buffer, facets.data());
  current_document()->RebuildModelTree(1, 0, part(), 1, 1);
  const std::vector<int32_t> with_facets(model_buffer, rec_end(model_buffer));
  for (int command : {ID_SURFACE_ORIENT, ID_SURFACE_ORIENTALL}) {
    g_boxes.clear();
    run_menu_command(handler_, command);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a surface model."}) << command;
  }
  EXPECT_EQ(std::vector<int32_t>(model_buffer, rec_end(model_buffer)), with_facets);
  EXPECT_FALSE(doc_->IsModified());
}

TEST_F(SurfaceOrientationCommands, UpdateRules) {
  add_cube(-1);
  EXPECT_TRUE(menu_command_enabled(handler_, ID_SURFACE_ORIENT));
  SetOperationStatus(kOperationBusy, nullptr);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURFACE_ORIENT));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURFACE_ORIENTALL));
  SetOperationStatus(0, nullptr);
  current_node = nullptr;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_SURFACE_ORIENTALL));
}

}  // namespace commands_surface_orientation_commands_test
