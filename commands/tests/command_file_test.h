// A file test of the document's commands: the language, the operation
// values and frame, the repair drivers, the document services and the undo
// history start afresh (Stop not pressed); the model tree is the ROOT and one node per ROOT
// child. Boxes answer as the test's services() says.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "app/language.h"
#include "app/undo_history.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/verify_repair.h"
#include "core/edition.h"
#include "core/shell.h"
#include "mesh/mesh_state.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/io/tool_runner.h"
#include "select/selection_mode.h"

class CommandFileTest : public ModelFileTest {
 protected:
  using ModelFileTest::ModelFileTest;

  // The document's tree: the result's node selected and current.
  static void rebuild(int, int, int32_t* result, int, int) { selection_rebuild_top_level(result); }

  // The ROOT selected and current, its triangle models shown as groups: a
  // command on it works on every model of the tree.
  static void select_root_for_every_model() {
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (rec_subtype(model_node_entity(n)) == ICKTXT) n->tree_kind = 2;
    document_services().multiselect_all_groups = [] { multiselect_all_groups(); };
    selection_clear();
    selection_add(model_list_head);
    current_node = model_list_head;
  }

  // Verify Shells of every triangle model, as the command runs it with gaps
  // and without the intersection test (its settings sheet answered so).
  static void verify_all() {
    if (icktxt_groups().empty()) return;
    select_root_for_every_model();
    document_services().run_settings_sheet = [](int) {
      operation_values().repair.repair_intersections = 0;
      return 1;
    };
    testing::internal::CaptureStderr();
    OnVerify();
    testing::internal::GetCapturedStderr();
  }

  // A fresh session: no model, no history, the settings as installed but for
  // gaps verified and no intersection repair.
  void reset_model() {
    selection_clear();
    model_list_free();
    undo_history().ClearAll();
    free_loaded_models();
    model_state_reset();
    mesh_state_reset();
    operation_values_reset();
    EXPECT_EQ(temp_dir_set(dir_), 1);
    undo_history().SetOptions(1, 20);
    RepairValues& rv = operation_values().repair;
    rv.repair_gaps = 1;
    rv.verify_repair_gaps = 1;
    rv.repair_intersections = 0;
  }

  void SetUp() override {
    ModelFileTest::SetUp();
    install_language_services();
    operation_values_reset();
    repair_drivers_reset();
    op_history_reset();
    operation_frame_reset();
    document_services_reset();
    repair_core_hooks_reset();
    selection_mode_reset();
    progress_stop_flag = 0;
    ASSERT_TRUE(temp_dir_set(dir_));
    document_services().rebuild_model_tree = rebuild;
    undo_history().SetOptions(1, 20);
    g_edition.mvp_flag = 1;  // plain boxes, not the hidable ones
  }
  void TearDown() override {
    progress_stop_flag = 0;
    selection_clear();
    model_list_free();
    undo_history().ClearAll();
    undo_history().SetOptions(0, 0);
    free_loaded_models();
    tool_env_clear();
    repair_drivers_reset();
    operation_values_reset();
    document_services_reset();
    repair_core_hooks_reset();
    model_state_reset();
    edition_reset();
    ModelFileTest::TearDown();
  }
};
