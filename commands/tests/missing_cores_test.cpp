// Commands whose core is not installed: their menu items (and buttons) are
// disabled by their update rule, and run all the same (a macro, a shortcut)
// they say so before any settings page, question or undo step, leaving the
// model as it was.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/boolean_dialog.h"
#include "app/command_ids.h"
#include "app/frame_commands.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/undo_history.h"
#include "commands/command_handlers.h"
#include "commands/mesh_modify.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/menu_events.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "model/io/file_input.h"
#include "model/ops/mesh_modify_cores.h"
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
#include "surfaces/surface_triangulation.h"

namespace commands_missing_cores_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

std::vector<std::string> g_boxes;   // every box and question, in order
std::vector<std::string> g_sheets;  // settings sheets opened
int g_modified = 0;

// What the command works on: the model of the file, a surface model, or a
// gap curve that a verification of the file found.
enum class Target { kMesh, kSurface, kGap };

struct Row {
  int command;
  Target target;
  const char* box;        // what the command says without its core
  void (*install)();      // installs a core (null: the command has none yet)
};

int32_t* no_model(int32_t*, int, const char*) { return nullptr; }

const Row kRows[] = {
    {ID_REDUCE, Target::kMesh, "Reduce is not available.",
     [] { mesh_modify_cores().reduce_model = no_model; }},
    {ID_REFINE, Target::kMesh, "Refine is not available.",
     [] { mesh_modify_cores().refine_model = no_model; }},
    {ID_OFFSET, Target::kMesh, "Offset is not available.",
     [] {
       mesh_modify_cores().offset_models = [](int, const char*, int32_t* const*, int) -> int32_t* {
         return nullptr;
       };
     }},
    {ID_PARTING, Target::kMesh, "Check Draft Angle is not available.",
     [] {
       mesh_modify_cores().check_draft_angles = [](int32_t*, float, int*, const char*) -> int32_t* {
         return nullptr;
       };
     }},
    {ID_TRIANGULATE, Target::kSurface, "Triangulate is not available.",
     [] {
       surface_triangulation_hooks().triangulate_surfaces =
           [](int, const char*, int32_t*, int* failed, const char*) -> int32_t* {
         *failed = -1;
         return nullptr;
       };
     }},
    {ID_BOOLEAN, Target::kMesh, "The Boolean dialog is not available.",
     [] {
       BooleanDialogHooks& h = boolean_dialog_hooks();
       h.exists = [] { return false; };
       h.create = [] { return false; };
       h.picking_step = [] { return 0; };
       h.destroy = [] {};
       h.enable_ok = [](bool) {};
       h.show = [] {};
     }},
    {ID_EASY_REPAIR, Target::kMesh, "Auto Repair is not available.",
     [] { repair_core_hooks_reset(); }},
    // The program's own gap tools.
    {ID_FILL_GAP, Target::kGap, "Fill Gap is not available.", [] { repair_core_hooks_reset(); }},
    {ID_DROP_GAP, Target::kGap, "Extrude Gap is not available.", [] { repair_core_hooks_reset(); }},
    {ID_SEPARATE, Target::kMesh, "Not yet implemented", nullptr},
};

// A NODE record of the subtype appended to parent (null: the ROOT).
int32_t* add_record(int32_t* parent, int32_t subtype, const char* name) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
  init_record(h.data(), NODE, subtype);
  set_record_name(h.data(), name);
  return lastinsert(parent ? parent : model_buffer, model_buffer, h.data());
}

// The first record of list type 32 (a gap curve) under rec.
int32_t* find_gap_curve(int32_t* rec) {
  int32_t* found = nullptr;
  rec_for_each_child(rec, [&](int32_t* c) {
    found = rec_listtype(c) == 32 ? c : find_gap_curve(c);
    return found == nullptr;
  });
  return found;
}

class MissingCores : public CommandFileTest {
 protected:
  MissingCores() : CommandFileTest("missing_cores_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = s.msg_box_ok;
    s.msg_box_yes_no = s.msg_box_ok;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    triangulation_values_reset();
    mesh_modify_reset();
    no_cores();
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    document_services().run_settings_sheet = [](int kind) {
      g_sheets.push_back("sheet " + std::to_string(kind));
      return 1;
    };
    frame_services_reset();
    frame_services().has_active_view = [] { return true; };
    frame_services().set_command_selection_level = [](int c) {
      g_sheets.push_back("level " + std::to_string(c));
      return 1;
    };
    frame_services().get_view_state = [] { return 0; };
    frame_services().set_view_state = [](int) { return 0; };
    install_operation_commands(&handler_);
    g_boxes.clear();
    g_sheets.clear();
    g_modified = 0;
  }
  void TearDown() override {
    frame_services_reset();
    SetOperationStatus(0, nullptr);
    triangulation_values_reset();
    macro_state_reset();
    mesh_modify_cores_reset();
    surface_triangulation_hooks_reset();
    boolean_dialog_hooks_reset();
    mesh_modify_reset();
    CommandFileTest::TearDown();
  }

  static void no_cores() {
    mesh_modify_cores() = MeshModifyCores{};
    surface_triangulation_hooks_reset();
    boolean_dialog_hooks_reset();
    repair_core_hooks() = RepairCoreHooks{};
  }

  // A model with the target current and alone selected: logo-holes.stl (with
  // its gap curves after a verification with gaps), or a surface model.
  void open_target(Target target) {
    model_list_free();
    if (target == Target::kSurface) {
      model_buffer_new_root();
      int32_t* rec = add_record(nullptr, GROUP, "surfaces");
      const std::ptrdiff_t at = rec - model_buffer;
      add_record(rec, SURFACE, "surface");
      rebuild(1, 0, model_buffer + at, 1, 1);
      ASSERT_EQ(current_record(), model_buffer + at);
      clear_results();
      return;
    }
    ASSERT_TRUE(read_into_model(data("defects/logo-holes.stl"), 1));
    ASSERT_FALSE(icktxt_groups().empty());
    rebuild(1, 0, icktxt_groups().back(), 1, 1);
    int32_t* rec = icktxt_groups().back();
    if (target == Target::kGap) {
      operation_values().repair.repair_gaps = 1;
      RepairCoreHooks saved = repair_core_hooks();
      OnVerify();
      repair_core_hooks() = saved;
      rec = find_gap_curve(model_buffer);
      ASSERT_NE(rec, nullptr);
      ModelNode* n = model_node_create(rec, "gap");
      model_node_link(n, model_list_tail());
      selection_clear();
      selection_add(n);
      current_node = n;
    }
    ASSERT_EQ(current_record(), rec);
    clear_results();
  }
  static void clear_results() {
    undo_history().ClearAll();
    g_boxes.clear();
    g_sheets.clear();
    g_modified = 0;
  }

  bool Enabled(int command) {
    return menu_command_enabled(handler_, command);
  }
  bool Menu(int command) {
    return run_menu_command(handler_, command);
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }

  wxEvtHandler handler_;
};

TEST_F(MissingCores, ItemsAreDisabledUntilTheCoreIsThere) {
  REQUIRE_TEST_DATA();
  open_target(Target::kMesh);
  // The commands that need no installed core go by their rule alone.
  EXPECT_TRUE(Enabled(ID_VERIFY));
  EXPECT_TRUE(Enabled(ID_REPAIR));
  for (const Row& r : kRows) {
    EXPECT_FALSE(command_core_present(r.command)) << r.command;
    EXPECT_FALSE(Enabled(r.command)) << r.command;
    // A shortcut of the command stops at the frame, before the selection
    // level.
    g_sheets.clear();
    EXPECT_FALSE(frame_command_entry(r.command)) << r.command;
    EXPECT_TRUE(g_sheets.empty()) << r.command;
    if (!r.install) continue;
    r.install();
    EXPECT_TRUE(command_core_present(r.command)) << r.command;
    EXPECT_TRUE(Enabled(r.command)) << r.command;
    EXPECT_TRUE(frame_command_entry(r.command)) << r.command;
    no_cores();
  }
}

TEST_F(MissingCores, RunWithoutTheCoreTheyOnlySaySo) {
  REQUIRE_TEST_DATA();
  for (const Row& r : kRows) {
    open_target(r.target);
    const std::vector<int32_t> before(model_buffer, model_buffer + rec_totlen(model_buffer));
    ASSERT_TRUE(Menu(r.command)) << r.command;
    EXPECT_EQ(g_boxes, std::vector<std::string>{r.box}) << r.command;
    EXPECT_TRUE(g_sheets.empty()) << r.command << ": " << ::testing::PrintToString(g_sheets);
    EXPECT_EQ(undo_history().count(), 0) << r.command;
    EXPECT_EQ(g_modified, 0) << r.command;
    EXPECT_EQ(GetOperationStatus(), 0) << r.command;
    const std::vector<int32_t> after(model_buffer, model_buffer + rec_totlen(model_buffer));
    EXPECT_TRUE(after == before) << r.command << ": the model changed";
  }
}

// The surface verification without its checks: said so, no page, no
// progress window, no undo step.
TEST_F(MissingCores, VerifySurfacesWithoutItsChecks) {
  open_target(Target::kSurface);
  VerifySurfaces();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Verify Surfaces is not available."});
  EXPECT_TRUE(g_sheets.empty()) << ::testing::PrintToString(g_sheets);
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_EQ(GetOperationStatus(), 0);
}

}  // namespace

}  // namespace commands_missing_cores_test

#undef REQUIRE_TEST_DATA
