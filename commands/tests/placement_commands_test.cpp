// Drain Hole, Split, New Shell and the pin commands on the document, with
// the placement and split windows replaced by doubles that answer at once
// and the real or a stub meshcsg in the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <wx/event.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/boolean_dialog.h"
#include "app/command_ids.h"
#include "app/placement_tools.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/placement_commands.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "core/entity.h"
#include "core/folder_registry.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/mesh_model_file.h"
#include "model/operation_values.h"
#include "transform/drag_modes.h"
#include "transform/drain_holes.h"
#include "transform/placement_modes.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/user_plane.h"

namespace commands_placement_commands_test {

namespace fs = std::filesystem;

namespace {

int g_modified = 0;
int g_creates = 0;
int g_splits = 0;
int g_end_state = kPlacementOk;
std::unique_ptr<PlacementPosition> g_positions;
// Yes for a scripted 1, else No (also once the answers are used up).
int answer(const char* text) { return scripted_answer(text) == 1 ? 1 : 0; }

class PlacementCommands : public CommandFileTest {
 protected:
  PlacementCommands() : CommandFileTest("placement_commands_test", {}) {}
  void services(ShellServices& s) override {
    s.msg_box_yes_no = answer;
    s.msg_box_yes_no_cancel = answer;
    s.msg_box_ok_cancel = answer;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    fs::create_directories(dir_ / "program");
    set_system_dir((dir_ / "program").c_str());
    set_primitives_dir(RV_PRIMITIVES_DIR);
    PrimitiveServices& p = primitive_services();
    p.read_model_file = read_model_file_aux;
    p.add_to_model = [](int32_t* rec) {
      ModelNode* n = model_node_for_entity(rec);
      model_node_link(n, model_list_tail());
      current_node = n;
    };
    primitive_params_reset();
    drain_hole_reset();
    drag_modes_reset();
    placement_tool_hooks_reset();
    PlacementToolHooks& h = placement_tool_hooks();
    h.create = [](int) {
      ++g_creates;
      return true;
    };
    h.toggle_position = [](int, const double*) { return 1; };
    h.first_position = [](int) -> const PlacementPosition* { return g_positions.get(); };
    h.free_positions = [](int) { g_positions.reset(); };
    h.end_state = [](int) { return g_end_state; };
    h.destroy = [](int) {};
    h.drain_shape = [] { return kDrainHoleSquare; };
    h.start_split = [] { g_splits += 1; };
    h.straight_line_split = [] { g_splits += 10; };
    h.value_split = [](double) { g_splits += 100; };
    h.split_running = [] { return false; };
    install_operation_commands(&handler_);
    g_modified = g_creates = g_splits = 0;
    g_end_state = kPlacementOk;
    g_scripted_questions.clear();
    g_scripted_answers.clear();
    g_boxes.clear();
  }
  void TearDown() override {
    g_positions.reset();
    placement_tool_hooks_reset();
    set_drain_scale_mode(0);
    drag_modes_reset();
    drain_hole_reset();
    primitive_services_reset();
    primitive_params_reset();
    set_primitives_dir(nullptr);
    set_system_dir(nullptr);
    user_plane_reset();
    SetOperationStatus(0, nullptr);
    CommandFileTest::TearDown();
  }
  // A closed 20 mm box (hollow: a 2 mm wall) as a triangle model, current
  // and selected alone; its group.
  static int32_t* box(int hollow) {
    BoxParams p;
    p.x_length = p.y_length = p.z_length = 20;
    p.placement = 1, p.hollow = hollow, p.wall = 2;
    set_box_params(p);
    create_primitive(kPrimitiveBox, 1, 1);
    int32_t* shell = last_primitive_shell();
    EXPECT_NE(shell, nullptr);
    int32_t* group = shell ? find_parent_record(shell, model_buffer) : nullptr;
    selection_rebuild_top_level(group);
    return group;
  }
  // A model that no primitive made, current and selected alone.
  static void block() {
    int32_t* current = nullptr;
    ASSERT_TRUE(read_into_model("/work/shared/data/admesh/block.stl", 1, &current));
    selection_rebuild_top_level(current);
    ASSERT_NE(current_record(), nullptr);
  }
  static void position(double x, double y, double z, double nx, double ny, double nz) {
    auto p = std::make_unique<PlacementPosition>();
    const double v[6] = {x, y, z, nx, ny, nz};
    std::copy(v, v + 6, p->v);
    p->next = std::move(g_positions);
    g_positions = std::move(p);
  }
  static int32_t* hole_group() {
    int32_t* found = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      if (std::strcmp(get_record_name(c), kDrainHoleGroupName) == 0) found = c;
      return !found;
    });
    return found;
  }
  static std::array<float, 6> bounds(int32_t* rec) {
    std::array<float, 6> b{};
    set_bbox_force_recompute(1);
    get_record_bbox3d(rec, b.data(), 0);
    set_bbox_force_recompute(0);
    return b;
  }
  static std::string undo_name() {
    std::string name;
    return undo_history().UndoName(&name) ? name : std::string();
  }
  static std::vector<int32_t> words(const int32_t* rec) { return {rec, rec_end(rec)}; }
  void use_meshcsg(const char* script) {
    const fs::path tool = dir_ / "program" / "meshcsg";
    if (script) {
      std::ofstream(tool) << script;
      ::chmod(tool.c_str(), 0755);
    } else {
#ifdef RV_MESHCSG
      fs::create_symlink(RV_MESHCSG, tool);
#endif
    }
  }

  wxEvtHandler handler_;
};

TEST_F(PlacementCommands, DrainHoleNeedsItsWindow) {
  box(1);
  EXPECT_TRUE(menu_command_enabled(handler_, ID_DRAIN_HOLE));
  placement_tool_hooks_reset();
  EXPECT_FALSE(menu_command_enabled(handler_, ID_DRAIN_HOLE));
}

TEST_F(PlacementCommands, NoToTheHollowQuestionChangesNothing) {
  int32_t* shell = box(0);
  const std::vector<int32_t> before = words(model_buffer);
  const uint32_t status = get_op_status(shell);
  g_scripted_answers = {0};
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_NE(g_scripted_questions[0].find("is not hollowed"), std::string::npos) << g_scripted_questions[0];
  EXPECT_NE(g_scripted_questions[0].find(get_record_name(current_record())), std::string::npos);
  EXPECT_EQ(g_creates, 0);
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(words(model_buffer), before);
  EXPECT_EQ(get_op_status(current_record()), status);
}

TEST_F(PlacementCommands, SquareHoleIsABoxOfTheDiameterAndTwiceTheWallAndATenth) {
  box(1);
  PrintPrepValues& pp = operation_values().print;
  pp.drain_diameter = 4;
  pp.drain_thickness = 2;
  // The holes wait in the scale transform: they can be measured.
  pp.drain_scale = 1;
  position(0, 0, 10, 0, 0, -1);
  g_scripted_answers = {1};  // not hollowed: go on
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  int32_t* holes = hole_group();
  ASSERT_NE(holes, nullptr);
  EXPECT_TRUE(get_drain_scale_mode());
  const std::array<float, 6> b = bounds(holes);
  EXPECT_NEAR(b[3] - b[0], 4.0, 1e-4);
  EXPECT_NEAR(b[4] - b[1], 4.0, 1e-4);
  EXPECT_NEAR(b[5] - b[2], 4.2, 1e-4);
  EXPECT_NEAR((b[5] + b[2]) / 2, 10.0, 1e-4);
  EXPECT_EQ(undo_name(), "Drain Hole");
}

TEST_F(PlacementCommands, NoPositionSaysSoAndChangesNothing) {
  box(1);
  const std::vector<int32_t> before = words(model_buffer);
  g_scripted_answers = {1};
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No drain hole position selected"});
  EXPECT_EQ(words(model_buffer), before);
  EXPECT_EQ(undo_name(), "");
}

TEST_F(PlacementCommands, CancelledWindowChangesNothing) {
  box(1);
  const std::vector<int32_t> before = words(model_buffer);
  position(0, 0, 10, 0, 0, -1);
  g_end_state = kPlacementCancel;
  g_scripted_answers = {1};
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  EXPECT_EQ(g_positions, nullptr);
  EXPECT_EQ(words(model_buffer), before);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(PlacementCommands, FailedCutLeavesNoHoleGroupAndTheShellAsItWas) {
  use_meshcsg("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args.log\"\nexit 1\n");
  int32_t* shell = box(1);
  // The shell's size, box and name (cached boxes and display state may
  // change).
  const int32_t length = rec_totlen(shell);
  const std::array<float, 6> before = bounds(shell);
  const std::string name = get_record_name(shell);
  position(0, 0, 10, 0, 0, -1);
  g_scripted_answers = {1};
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  EXPECT_TRUE(fs::exists(dir_ / "program" / "args.log"));
  EXPECT_EQ(hole_group(), nullptr);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "The drain holes could not be cut into the shell.");
  ASSERT_EQ(static_cast<int>(rec_children(model_buffer).size()), 1);
  int32_t* after = get_nth_child(model_buffer, 1);
  EXPECT_EQ(rec_totlen(after), length);
  EXPECT_EQ(bounds(after), before);
  EXPECT_EQ(get_record_name(after), name);
  EXPECT_EQ(g_modified, 0);
  EXPECT_FALSE(get_drain_scale_mode());
}

TEST_F(PlacementCommands, CutHoleIsRepairedAndTheGapSettingsKept) {
#ifndef RV_MESHCSG
  GTEST_SKIP() << "no meshcsg in this build";
#else
  use_meshcsg(nullptr);
  RepairValues& rv = operation_values().repair;
  rv.gap_fill_tolerance = 0.25f;
  rv.fix_gap_fill = 0;
  rv.gap_stitch_tolerance = 0.125f;
  const std::string name = get_record_name(box(1));
  PrintPrepValues& pp = operation_values().print;
  pp.drain_diameter = 4;
  pp.drain_thickness = 2;
  position(0, 0, 10, 0, 0, -1);
  g_scripted_answers = {1};
  ASSERT_TRUE(run_menu_command(handler_, ID_DRAIN_HOLE));
  EXPECT_EQ(hole_group(), nullptr);
  int32_t* result = current_record();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(get_record_name(result)), name + " (Drain hole)");
  EXPECT_NE(get_op_status(result) & OPS_DRAIN_HOLES, 0u);
  EXPECT_EQ(rv.gap_fill_tolerance, 0.25f);
  EXPECT_EQ(rv.fix_gap_fill, 0);
  EXPECT_EQ(rv.gap_stitch_tolerance, 0.125f);
  EXPECT_EQ(g_modified, 1);
#endif
}

TEST_F(PlacementCommands, SplitOnTheRootAnsweredNoChangesNothing) {
  box(0);
  select_root_for_every_model();
  const int selected = selection_count();
  g_scripted_answers = {0};
  ASSERT_TRUE(run_menu_command(handler_, ID_CURVE_CUTTER));
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_scripted_questions[0].rfind("You have selected Model Tree root for Split.", 0), 0u);
  EXPECT_EQ(g_splits, 0);
  EXPECT_EQ(selection_count(), selected);
  EXPECT_EQ(current_record(), model_buffer);
}

TEST_F(PlacementCommands, SplitWithoutTheDirectionWindowStartsBySplitType) {
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  ASSERT_EQ(settings_set_int(stg::STG_SPLIT_VIEWING_DLG_SHOW, 0), 1);
  box(0);
  ASSERT_TRUE(run_menu_command(handler_, ID_CURVE_CUTTER));
  EXPECT_EQ(g_splits, 1);  // type 0: the curve editor
  EXPECT_TRUE(g_scripted_questions.empty());
}

TEST_F(PlacementCommands, SplitHintFollowsTheAxisView) {
  BoxParams p;
  p.x_length = p.y_length = 20, p.z_length = 8;
  p.x = 0, p.y = 30, p.z = 4;
  p.placement = 1, p.hollow = 0;
  set_box_params(p);
  create_primitive(kPrimitiveBox, 1, 1);
  selection_rebuild_top_level(find_parent_record(last_primitive_shell(), model_buffer));
  float lo[3], hi[3];
  int32_t* first = nullptr;
  selection_box(lo, hi, &first);
  struct Case {
    int view;
    char axis;
    double coordinate;
    int axis_view;
  };
  for (const Case& c : {Case{3, 'Z', (lo[2] + hi[2]) / 2, 1}, Case{5, 'Y', (lo[1] + hi[1]) / 2, 1},
                        Case{2, 'Y', (lo[1] + hi[1]) / 2, 1}, Case{0, 'Z', (lo[2] + hi[2]) / 2, 1},
                        Case{-1, 'Z', 0.0, 0}}) {
    compute_split_plane_hint(c.view);
    const SplitPlaneHint& h = split_plane_hint();
    EXPECT_EQ(h.axis, c.axis) << c.view;
    EXPECT_NEAR(h.coordinate, c.coordinate, 1e-5) << c.view;
    EXPECT_EQ(h.axis_view, c.axis_view) << c.view;
  }
  EXPECT_NEAR(lo[1] + hi[1], 60.0, 1e-3);
}

TEST_F(PlacementCommands, NewShellOnNoModelMakesPart) {
  ASSERT_TRUE(run_menu_command(handler_, ID_EDIT_ADD));
  ASSERT_NE(model_buffer, nullptr);
  ASSERT_EQ(static_cast<int>(rec_children(model_buffer).size()), 1);
  int32_t* part = get_nth_child(model_buffer, 1);
  EXPECT_STREQ(get_record_name(part), "Part");
  EXPECT_EQ(get_record_listdepth(part), LEVEL_GROUP);
  EXPECT_EQ(get_group_word20(part), 1);
  EXPECT_EQ(current_record(), part);
  EXPECT_EQ(g_modified, 1);
  // No undo step for the first model.
  EXPECT_EQ(undo_name(), "");
  ASSERT_TRUE(run_menu_command(handler_, ID_EDIT_ADD));
  EXPECT_EQ(static_cast<int>(rec_children(model_buffer).size()), 2);
  EXPECT_EQ(undo_name(), "New Shell");
}

TEST_F(PlacementCommands, ApplyPinsWithoutPins) {
  block();
  g_scripted_answers = {1};  // Yes: the command ends
  StartApplyPins();
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_scripted_questions[0].rfind("No connector found.", 0), 0u);
  EXPECT_TRUE(g_boxes.empty());
  g_scripted_answers = {0};  // No: on to the connect window
  static int shown = 0;
  shown = 0;
  ConnectDialogHooks& c = connect_dialog_hooks();
  c.create = [] { return true; };
  c.show = [] { ++shown; };
  StartApplyPins();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(GetOperationStatus(), 255);
  c = ConnectDialogHooks{};
  // Without the window: said so.
  g_scripted_answers = {0};
  StartApplyPins();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Apply Pins is not available."});
}

TEST_F(PlacementCommands, AddPinNodeWithoutAUserPlaneRecordsNoUndoStep) {
  block();
  user_plane_reset();
  BeginAddPin();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("No Reference Plane has been defined.", 0), 0u);
  EXPECT_EQ(undo_name(), "");
}

}  // namespace

}  // namespace commands_placement_commands_test
