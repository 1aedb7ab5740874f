#include "app/transform_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/shell_values.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/temp_vars_kept.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "model/io/model_state.h"
#include "model/io/undo_snapshots.h"
#include "model/model_buffer.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "transform/fixpoint.h"
#include "transform/operations.h"
#include "transform/tests/transform_fixture.h"

namespace app_transform_commands_test {

namespace fs = std::filesystem;

namespace {

// The i-th part's cube (0-based).
int32_t* cube(int i) {
  int32_t* out = nullptr;
  int n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (n++ == i) rec_for_each_child(g, [&](int32_t* o) {
        out = o;
        return false;
      });
    return out == nullptr;
  });
  return out;
}

float first_x(int i) {
  int32_t* face = rec_data(cube(i));
  return word_float(rec_data(face)[0]);
}

std::vector<std::string> g_warnings;

class TransformCommandsTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    std::string tmpl = "/tmp/transform_commands_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    g_warnings.clear();
    shell_services().msg_box_warn = [](const char* t) {
      g_warnings.emplace_back(t);
      return 1;
    };
    undo_snapshots_reset();
    ASSERT_TRUE(temp_dir_set(dir_));
    temp_ = get_temp_dir();
    shell_values_reset();
    fixpoint_state_reset();
    transform_undo_reset();
    install_transform_services();
    transform_services().fit_to_objects = nullptr;
    transform_services().model_tree_changed = nullptr;
    undo_history().Init();
    add_cube(add_group("a"), 0);
    add_cube(add_group("b"), 5);
  }
  void TearDown() override {
    undo_history().ClearAll();
    transform_services_reset();
    transform_undo_services() = TransformUndoServices{};
    model_state_reset();
    temp_files_reset();
    shell_services_reset();
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  static void select_cube(int i) {
    model_list_reset();
    build_list();
    select_only(off(cube(i)));
  }
  fs::path dir_, temp_;
  // temp_dir_set points the variables into dir_, which goes.
  TempVarsKept temp_vars_;
};

TEST_F(TransformCommandsTest, UndoAndRedoOfAMoveReadNoSnapshot) {
  // A model step first: the move's step keeps its after-state as a file.
  ASSERT_EQ(undo_history().RecordStep("Add", undo_model_snapshot), 1);
  select_cube(1);
  ASSERT_EQ(move_selection(1, 2, 3, 1, 1), 1);
  ASSERT_EQ(undo_history().count(), 3);
  EXPECT_EQ(undo_history().step(2).kind, UNDO_STEP_SELF_REVERSING);
  EXPECT_EQ(undo_history().step(2).name, "Move");
  EXPECT_EQ(first_x(1), 6);
  // With every snapshot file gone, the move still undoes and redoes.
  for (const auto& e : fs::directory_iterator(temp_)) fs::remove(e.path());
  ASSERT_TRUE(fs::is_empty(temp_));
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(first_x(1), 5);
  EXPECT_EQ(first_x(0), 0);
  ASSERT_EQ(undo_history().Redo(&entity), 1);
  EXPECT_EQ(first_x(1), 6);
  EXPECT_EQ(undo_history().count(), 3);
}

TEST_F(TransformCommandsTest, UndoOfAGoneObjectSkipsWithAMessage) {
  select_cube(1);
  ASSERT_EQ(move_selection(1, 0, 0, 1, 1), 1);
  // The second part goes: its location now names nothing.
  rec_for_each_child(model_buffer, [](int32_t* g) {
    if (std::string(get_record_name(g)) == "b") {
      delete_record(g, model_buffer);
      return false;
    }
    return true;
  });
  model_list_reset();
  build_list();
  int32_t* entity = nullptr;
  ASSERT_EQ(undo_history().Undo(&entity), 1);
  EXPECT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(first_x(0), 0);  // the nearest object is left alone
  EXPECT_TRUE(undo_history().enabled());
}

TEST_F(TransformCommandsTest, RepeatAndUnitCommands) {
  select_cube(0);
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_REPEAT));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
  EXPECT_FALSE(transform_command_enabled(ID_TRANS_MOVE_INTER));  // a drag command: not one of these
  ASSERT_EQ(move_selection(2, 0, 0, 1, 1), 1);
  select_cube(1);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_REPEAT));
  ASSERT_EQ(run_transform_command(ID_TRANS_REPEAT), 1);
  EXPECT_EQ(first_x(1), 7);
  EXPECT_EQ(undo_history().count(), 2);
  ASSERT_EQ(run_transform_command(ID_TRANS_SCALE_INCHTOMM), 1);
  EXPECT_NEAR(first_x(1), 2 + 5 * 25.4f, 1e-3);  // about its fix point, moved to (2, 0, 0)
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_TO_ORIGIN), 1);
  ASSERT_EQ(run_transform_command(ID_TRANS_FIXP_COPY), 1);
  EXPECT_TRUE(transform_command_enabled(ID_TRANS_FIXP_PASTE));
}

TEST_F(TransformCommandsTest, DuplicateOfAPartIsOneUndoStep) {
  select_cube(0);
  current_node = model_node_find(cube(0));
  // The part, not the object: its node made current.
  int32_t* part = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    part = g;
    return false;
  });
  current_node = model_node_find(part);
  ASSERT_TRUE(transform_command_enabled(ID_TRANS_DUPLICATE));
  ASSERT_EQ(run_transform_command(ID_TRANS_DUPLICATE), 1);
  EXPECT_EQ(count_child_records(model_buffer), 3);
  EXPECT_EQ(undo_history().count(), 1);
  EXPECT_EQ(undo_history().step(0).name, "Duplicate");
}

}  // namespace

}  // namespace app_transform_commands_test
