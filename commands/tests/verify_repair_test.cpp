#include "commands/verify_repair.h"
#include "app/fix_dialogs.h"
#include "commands/command_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/core_values.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/number_fields.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/undo_history.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/option_values.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tree_edit.h"
#include "curves/triangulation_values.h"
#include "formats/export_options.h"
#include "mesh/mesh_state.h"
#include "mesh/shells.h"
#include "model/io/file_input.h"
#include "model/io/entity_names.h"
#include "model/io/input_merge.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/io/tool_runner.h"
#include "select/selection_mode.h"
#include "texture/marker_values.h"
#include "transform/transform_values.h"
#include "view/display_values.h"
#include "view/repair_colours.h"
#include "view/scene.h"
#include "view/view_settings.h"

namespace commands_verify_repair_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

std::vector<std::string> g_oks;        // information boxes
std::vector<std::string> g_questions;  // OK/Cancel and Yes/No questions
int g_answer = 1;
int g_modified = 0;
int g_rebuilds = 0;
int g_polls = 0;    // progress polls of the run
int g_stop_at = 0;  // Stop is pressed at this poll (0: never)

ModelNode* add_node(ModelNode* after, int32_t* rec, const char* name) {
  ModelNode* n = model_node_create(rec, name);
  model_node_link(n, after);
  return n;
}

// The document's tree: one node for the ROOT and one per ROOT child; the
// result's node selected and current.
void counted_rebuild(int, int, int32_t* result, int, int) {
  ++g_rebuilds;
  selection_rebuild_top_level(result);
}

class Commands : public CommandFileTest {
 protected:
  Commands() : CommandFileTest("verify_repair_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_ok_cancel = [](const char* t) {
      g_questions.emplace_back(t);
      return g_answer;
    };
    s.msg_box_yes_no = s.msg_box_ok_cancel;
    // The progress window's Stop, as its button sets it.
    s.progress_poll = [] {
      if (++g_polls != g_stop_at) return progress_stop_flag ? 0 : 1;
      progress_stop_flag = 1;
      return 0;
    };
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    document_services().rebuild_model_tree = counted_rebuild;
    document_services().set_modified_flag = [](int m) { g_modified = m; };
    g_oks.clear();
    g_questions.clear();
    g_answer = 1;
    g_modified = 0;
    g_rebuilds = 0;
    g_polls = 0;
    g_stop_at = 0;
  }
  void TearDown() override {
    macro_state_reset();
    CommandFileTest::TearDown();
  }

  // Opens the file as File > Open does, its group current.
  int32_t* open(const fs::path& p, int replace = 1) {
    if (!read_into_model(p, replace)) return nullptr;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return nullptr;
    counted_rebuild(1, 0, all.back(), 1, 1);
    return all.back();
  }
  static fs::path data(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    return d ? fs::path(d) / name : fs::path();
  }
};

bool contains(const std::vector<std::string>& v, const std::string& part) {
  for (const std::string& s : v)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(Commands, VerifyRepairVerifyOnTheHoles) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  OnVerify();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_GT(open_triangles(icktxt_groups()[0]), 0);
  EXPECT_EQ(get_group_word20(icktxt_groups()[0]), 2);
  EXPECT_TRUE(contains(g_oks, "Errors found in the model")) << ::testing::PrintToString(g_oks);
  // The report names the kinds with their counts, the holes' open edges among them.
  EXPECT_TRUE(contains(g_oks, "\n - triangles at open edges (gaps): "))
      << ::testing::PrintToString(g_oks);
  EXPECT_TRUE(contains(g_questions, "Repair color mode"));
  EXPECT_EQ(get_colour_display_mode(), kRepairColourMode);
  EXPECT_EQ(get_scene_repair_colours(), 1);
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Verify Shells");

  g_oks.clear();
  OnRepair();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), 0);
  EXPECT_EQ(get_group_word20(icktxt_groups()[0]), 1);
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Repair Shells");

  g_oks.clear();
  OnVerify();
  EXPECT_TRUE(contains(g_oks, "The STL model is correct.")) << ::testing::PrintToString(g_oks);
  EXPECT_EQ(GetOperationStatus(), 0);
}

TEST_F(Commands, RepairWithItsSwitchesOffAsksAndCancelLeavesAll) {
  REQUIRE_TEST_DATA();
  int32_t* g = open(data("defects/logo-holes.stl"));
  ASSERT_NE(g, nullptr);
  // The size query keeps the parts' boxes in their records: taken first.
  double size = 0;
  selection_mesh_size(g, &size);
  const std::vector<int32_t> before(g, g + rec_totlen(g));
  document_services().run_settings_sheet = [](int) {
    RepairValues& rv = operation_values().repair;
    rv.fix_gap_fill = rv.fix_gap_stitch = rv.fix_minimize = rv.fix_intersections = 0;
    return 1;
  };
  const int steps = undo_history().count();
  g_answer = 0;
  OnRepair();
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Your settings do not repair anything."), std::string::npos);
  EXPECT_EQ(undo_history().count(), steps);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  const std::vector<int32_t> after(icktxt_groups()[0], icktxt_groups()[0] + rec_totlen(icktxt_groups()[0]));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << "word " << i;
  EXPECT_EQ(g_modified, 0);
}

// A repaired shell asks before it is repaired again; Cancel leaves it.
TEST_F(Commands, RepairOfARepairedShellAsksFirst) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  OnRepair();
  for (const std::string& q : g_questions) EXPECT_EQ(q.find("prepared for printing"), std::string::npos);
  g_questions.clear();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(group_is_prepared(icktxt_groups()[0]), 1);
  const int steps = undo_history().count();
  g_answer = 0;
  OnRepair();
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("prepared for printing"), std::string::npos);
  EXPECT_EQ(undo_history().count(), steps);
  g_answer = 1;
  g_questions.clear();
  OnRepair();
  EXPECT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(undo_history().count(), steps + 1);
}

TEST_F(Commands, ReplayedVerifyStillReportsIntersections) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  macro_playing = 1;
  current_macro_line().command = ID_VERIFY;
  current_macro_line().parameters = "VerifyReportInter=0,";
  OnVerify();
  EXPECT_EQ(operation_values().repair.repair_intersections, 1);
  EXPECT_EQ(macro_params().last_results().empty(), false);
  // A played macro with hidden dialogs shows no boxes.
  EXPECT_TRUE(g_oks.empty());
}

TEST_F(Commands, VerifySeparatePartsRunsOncePerPart) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  for (int separate : {1, 0}) {
    selection_clear();
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (model_node_entity(n) != model_buffer) selection_add(n);
    current_node = model_list_tail();
    operation_values().repair.verify_separate_parts = separate;
    g_rebuilds = 0;
    // The tool names itself on the error stream once per run.
    ::testing::internal::CaptureStderr();
    DoVerify(1, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    int runs = 0;
    for (std::size_t at = log.find("MESHMEND version"); at != std::string::npos;
         at = log.find("MESHMEND version", at + 1))
      ++runs;
    EXPECT_EQ(icktxt_groups().size(), 3u);
    EXPECT_EQ(runs, separate ? 3 : 1) << separate;
    EXPECT_EQ(g_rebuilds, 1);
  }
}

// With the ROOT the one selection Verify works on every model of the tree.
TEST_F(Commands, VerifyOnTheRootVerifiesEveryModel) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 2; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  select_root_for_every_model();
  DoVerify(1, 0);
  for (const std::string& q : g_questions) EXPECT_EQ(q.find("Verify Shells \""), std::string::npos) << q;
  ASSERT_FALSE(icktxt_groups().empty());
  for (int32_t* g : icktxt_groups()) EXPECT_NE(get_group_word20(g), 0);
  EXPECT_GT(selection_count(), 0);
}

// The source file's names the groups hold.
std::vector<std::string> group_file_names() {
  std::vector<std::string> out;
  for (int32_t* g : icktxt_groups())
    if (std::string f = entity_get_filename(g); !f.empty()) out.push_back(f);
  return out;
}

// A model Verify makes into several groups keeps its source file's record
// through the next Verify (parts apart or together) and Repair of them all.
TEST_F(Commands, RunsOnTheGroupsAVerifyMadeKeepTheSourceFile) {
  REQUIRE_TEST_DATA();
  enum Run { kVerifyApart, kVerifyTogether, kRepair };
  for (Run run : {kVerifyApart, kVerifyTogether, kRepair}) {
    ASSERT_NE(open(data("admesh/block-remove-unconnected-bad.stl")), nullptr);
    const std::vector<std::string> opened = group_file_names();
    ASSERT_EQ(opened.size(), 1u);
    ::testing::internal::CaptureStderr();
    select_root_for_every_model();
    DoVerify(0, 0);
    ASSERT_GT(icktxt_groups().size(), 1u);
    EXPECT_EQ(group_file_names(), opened);
    select_root_for_every_model();
    operation_values().repair.verify_separate_parts = run == kVerifyApart ? 1 : 0;
    if (run == kRepair)
      DoRepair();
    else
      DoVerify(0, 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_GT(icktxt_groups().size(), 1u) << run;
    EXPECT_EQ(group_file_names(), opened) << run;
  }
}

TEST_F(Commands, SuggestGroupLevelOnAnObject) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 3; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  int32_t* third = icktxt_groups()[2];
  int32_t* object = nullptr;
  rec_for_each_child(third, [&](int32_t* c) {
    object = c;
    return false;
  });
  ASSERT_NE(object, nullptr);
  ModelNode* last = model_list_tail();
  ModelNode* node = add_node(last, object, "object");
  selection_clear();
  selection_add(node);
  current_node = node;
  g_answer = 0;
  EXPECT_EQ(SuggestGroupLevel(40073, 1), 0);
  ASSERT_EQ(g_questions.size(), 1u);
  int position = 0, n = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    ++n;
    if (c == third) position = n;
    return true;
  });
  EXPECT_EQ(g_questions[0], "Verify Shells \"" + std::to_string(position) + ". " +
                                std::string(get_record_name(third)) + "\"?");
  EXPECT_EQ(current_node, node);
  g_answer = 1;
  EXPECT_EQ(SuggestGroupLevel(40073, 1), 1);
  EXPECT_EQ(model_node_entity(current_node), third);

  // Several groups selected, one of them an object.
  selection_clear();
  selection_add(model_list_head->next);
  selection_add(node);
  g_oks.clear();
  EXPECT_EQ(SuggestGroupLevel(40073, 1), 0);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Please select shell!"});
}

// The tree lists the mesh groups, not the project record before them: the
// ROOT's group is the first listed one, numbered as the tree numbers it.
TEST_F(Commands, SuggestGroupLevelOnTheRootSkipsUnlistedRecords) {
  REQUIRE_TEST_DATA();
  for (int i = 0; i < 2; ++i) ASSERT_NE(open(data("openscad/LetterBlock.stl"), i == 0), nullptr);
  const std::vector<int32_t*> groups = icktxt_groups();
  ASSERT_EQ(groups.size(), 2u);
  int unlisted = 0;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (rec_subtype(c) != ICKTXT)
      if (ModelNode* n = model_node_find(c)) {
        model_node_unlink(n);
        model_node_free(n);
        ++unlisted;
      }
    return true;
  });
  ASSERT_GT(unlisted, 0);
  selection_clear();
  selection_add(model_list_head);
  current_node = model_list_head;
  EXPECT_EQ(SuggestGroupLevel(40073, 1), 1);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(g_questions[0], "Verify Shells \"1. " + std::string(get_record_name(groups[0])) + "\"?");
  EXPECT_EQ(model_node_entity(current_node), groups[0]);
  // A command named by its menu text is asked about without the mnemonic.
  current_node = model_list_head;
  selection_clear();
  selection_add(model_list_head);
  EXPECT_EQ(SuggestGroupLevel(ID_REDUCE_TRIANGLES, 1), 1);
  ASSERT_EQ(g_questions.size(), 2u);
  EXPECT_EQ(g_questions[1], "Reduce... \"1. " + std::string(get_record_name(groups[0])) + "\"?");
}

TEST_F(Commands, RepairInPartModeSwitchesToShell) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("openscad/LetterBlock.stl")), nullptr);
  current_node = model_list_head;  // the ROOT: no shell
  EXPECT_EQ(SetCommandSelectionLevel(ID_REPAIR), 1);
  EXPECT_EQ(get_selection_mode(), SELECTION_MODE_SHELL);
  ASSERT_EQ(g_oks.size(), 1u);
  EXPECT_NE(g_oks[0].find("'shell'"), std::string::npos);
  g_oks.clear();
  EXPECT_EQ(SetCommandSelectionLevel(ID_REPAIR), 1);
  EXPECT_TRUE(g_oks.empty());
}

// Auto Repair marks the document modified whatever its result; without a
// result the model stays as it was after the undo step (the Verify that
// counted its errors first taken back).
TEST_F(Commands, AutoRepairWithoutResult) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  const int open_before = open_triangles(icktxt_groups()[0]);
  const int32_t status_before = get_group_word20(icktxt_groups()[0]);
  static int calls = 0;
  calls = 0;
  repair_core_hooks().repair_via_tool = [](int32_t*, int, int mode, const char*, int32_t*,
                                           int32_t* const*, int) -> int32_t* {
    ++calls;
    EXPECT_EQ(mode, 2);
    return nullptr;
  };
  OnAutoRepair();
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), open_before);
  EXPECT_EQ(get_group_word20(icktxt_groups()[0]), status_before);
  EXPECT_TRUE(g_oks.empty());
  EXPECT_EQ(GetOperationStatus(), 0);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Auto Repair");
}

// Auto Repair is its own command of the table: the orientation check and a
// recorded macro line name it.
TEST_F(Commands, AutoRepairRecordsItsOwnCommand) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  static int checked = 0;
  checked = 0;
  document_services().check_orientation = [](int, int, int command) {
    checked = command;
    return 1;
  };
  repair_core_hooks().repair_via_tool = [](int32_t*, int, int, const char*, int32_t*,
                                           int32_t* const*, int) -> int32_t* { return nullptr; };
  macro_recording = 1;
  OnAutoRepair();
  macro_recording = 0;
  EXPECT_EQ(checked, ID_EASY_REPAIR);
  EXPECT_EQ(current_macro_line().command, ID_EASY_REPAIR);
  EXPECT_EQ(command_pick_levels(ID_EASY_REPAIR), 0);
  EXPECT_EQ(command_selection_levels(ID_EASY_REPAIR), 0);
}

#ifdef RV_TOOLS_DIR
// Auto Repair with the real meshmend in the program folder closes the holes
// of the block; Verify's checks of the result find nothing, and the message
// says so.
TEST_F(Commands, AutoRepairWithTheTool) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("admesh/block-fill-holes-bad.stl")), nullptr);
  ASSERT_GT(open_triangles(icktxt_groups()[0]), 0);
  ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
  OnAutoRepair();
  set_system_dir(nullptr);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Congratulations, the model is correct and can be \nsaved and printed."});
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), 0);
  EXPECT_EQ(get_group_word20(icktxt_groups()[0]), 1);
  EXPECT_EQ(g_modified, 1);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Auto Repair");
  // Nothing of the run stays in the temporary folder.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("RVrepair", 0), std::string::npos) << e.path();
}

// The lines of a report that name an error kind.
std::vector<std::string> error_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; (at = text.find("\n - ", at)) != std::string::npos;) {
    const std::size_t end = text.find('\n', at + 1);
    out.push_back(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
    at = end == std::string::npos ? text.size() : end;
  }
  return out;
}

// Auto Repair with the real meshmend on models made by other programs: its
// message is what the next Verify reports; a repair that would leave more
// errors of a kind (the slit's cuts give intersections) is taken back, the
// model and its undo list as they were.
TEST_F(Commands, AutoRepairSaysWhatTheNextVerifyFinds) {
  REQUIRE_TEST_DATA();
  struct Case {
    const char* file;
    bool applied;
  };
  // logo-overlap: two solids that cross each other, which a repair of one
  // of them leaves; Verify counts the crossings between the shells.
  const Case cases[] = {{"defects/logo-holes.stl", true},
                        {"defects/logo-dups.stl", true},
                        {"defects/logo-overlap.stl", true},
                        {"defects/example010-slit.stl", false}};
  // Verify of the whole model, as from its ROOT.
  const auto verify_whole_model = [] {
    select_root_for_every_model();
    OnVerify();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(open(data(c.file)), nullptr);
    OnVerify();
    ASSERT_FALSE(g_oks.empty());
    const std::string first = g_oks.front();
    std::string undo_before;
    undo_history().UndoName(&undo_before);
    g_oks.clear();
    // The model's first triangle model, as a user selects it.
    counted_rebuild(1, 0, icktxt_groups().front(), 1, 1);
    ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
    OnAutoRepair();
    set_system_dir(nullptr);
    ASSERT_EQ(g_oks.size(), 1u) << ::testing::PrintToString(g_oks);
    const std::string verdict = g_oks.front();
    std::string undo;
    undo_history().UndoName(&undo);
    EXPECT_EQ(undo, c.applied ? "Auto Repair" : undo_before);
    g_oks.clear();
    verify_whole_model();
    ASSERT_FALSE(g_oks.empty());
    const std::string report = g_oks.front();
    if (!c.applied) {
      EXPECT_EQ(verdict.rfind("Auto Repair was not applied", 0), 0u) << verdict;
      EXPECT_EQ(error_lines(report), error_lines(first)) << report;
    } else if (error_lines(report).empty()) {
      EXPECT_NE(verdict.find("Congratulations"), std::string::npos) << verdict;
    } else {
      EXPECT_EQ(error_lines(verdict), error_lines(report)) << verdict << "\n" << report;
    }
    g_oks.clear();
  }
}

// A shell of a floating triangle only: the repair keeps none of it, so the
// shell goes (one undo brings it back) and the message says so and what the
// other shells still hold.
TEST_F(Commands, AutoRepairOfAFloatingTriangleRemovesItsShell) {
  const fs::path file = dir_ / "floating.stl";
  {
    std::ofstream out(file);
    out << "solid f\n";
    for (int i = 0; i < 2; ++i)
      out << "facet normal 0 0 1\nouter loop\nvertex " << 5 * i << " 0 0\nvertex " << 5 * i + 1
          << " 0 0\nvertex " << 5 * i << " 1 0\nendloop\nendfacet\n";
    out << "endsolid f\n";
  }
  ASSERT_NE(open(file), nullptr);
  OnVerify();
  ASSERT_EQ(icktxt_groups().size(), 2u);
  g_oks.clear();
  counted_rebuild(1, 0, icktxt_groups().front(), 1, 1);
  ASSERT_EQ(set_system_dir(RV_TOOLS_DIR), 1);
  OnAutoRepair();
  set_system_dir(nullptr);
  ASSERT_EQ(g_oks.size(), 1u) << ::testing::PrintToString(g_oks);
  EXPECT_EQ(g_oks[0].rfind("Auto Repair removed the model", 0), 0u) << g_oks[0];
  EXPECT_EQ(error_lines(g_oks[0]), std::vector<std::string>{" - floating triangles: 1"}) << g_oks[0];
  EXPECT_EQ(icktxt_groups().size(), 1u);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Auto Repair");
  int32_t* back = nullptr;
  ASSERT_EQ(undo_history().Undo(&back), 1);
  EXPECT_EQ(icktxt_groups().size(), 2u);
}

// Without meshmend in the program folder the model stays as it was.
TEST_F(Commands, AutoRepairWithoutTheTool) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("admesh/block-fill-holes-bad.stl")), nullptr);
  const int before = open_triangles(icktxt_groups()[0]);
  const fs::path empty = dir_ / "no-tools";
  fs::create_directories(empty);
  ASSERT_EQ(set_system_dir(empty.c_str()), 1);
  OnAutoRepair();
  set_system_dir(nullptr);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Background process: File or path is not found"});
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), before);
}
#endif

TEST_F(Commands, GapCommandsRefuseOtherRecords) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("openscad/LetterBlock.stl")), nullptr);
  repair_core_hooks().fill_gap_polygons = [](int32_t* rec) { return rec; };
  repair_core_hooks().extrude_gap_to_level = [](int32_t* rec) { return rec; };
  repair_core_hooks().ensure_icktxt = [](int32_t*, int32_t*, int, int) { return 1; };
  OnFillGap();
  OnDropGap();
  ASSERT_EQ(g_oks.size(), 2u);
  EXPECT_NE(g_oks[0].find("Select one gap curve or a curve set"), std::string::npos);
  EXPECT_NE(g_oks[1].find("Select one gap curve from the Model Tree"), std::string::npos);
  EXPECT_EQ(undo_history().count(), 0);
}

// The first record of list type 32 (a gap curve) and its curve set, after a
// verification that reports gaps.
int32_t* find_gap_curve(int32_t* rec, int32_t** set) {
  int32_t* found = nullptr;
  rec_for_each_child(rec, [&](int32_t* c) {
    if (rec_listtype(c) == 32) {
      found = c;
      *set = rec;
    } else {
      found = find_gap_curve(c, set);
    }
    return found == nullptr;
  });
  return found;
}

ModelNode* make_current(int32_t* rec) {
  ModelNode* n = add_node(model_list_tail(), rec, "gap");
  selection_clear();
  selection_add(n);
  current_node = n;
  return n;
}

TEST_F(Commands, FillGapWithAndWithoutACoreResult) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  operation_values().repair.repair_gaps = 1;
  OnVerify();
  int32_t* set = nullptr;
  int32_t* gap = find_gap_curve(model_buffer, &set);
  ASSERT_NE(gap, nullptr);
  make_current(gap);
  g_modified = 0;
  g_rebuilds = 0;
  g_oks.clear();

  // The core fills nothing: no tree rebuild, no modified mark, no message,
  // input enabled again; the undo step has its name.
  repair_core_hooks().fill_gap_polygons = [](int32_t*) -> int32_t* { return nullptr; };
  repair_core_hooks().ensure_icktxt = [](int32_t*, int32_t*, int, int) { return 1; };
  OnFillGap();
  EXPECT_EQ(g_rebuilds, 0);
  EXPECT_EQ(g_modified, 0);
  EXPECT_TRUE(g_oks.empty());
  EXPECT_EQ(GetOperationStatus(), 0);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Fill Gap");

  // With a result the group's last child is selected.
  repair_core_hooks().fill_gap_polygons = [](int32_t* rec) -> int32_t* { return rec; };
  OnFillGap();
  EXPECT_EQ(g_rebuilds, 1);
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);

  // Extrude Gap takes a single gap curve only.
  int32_t* set2 = nullptr;
  find_gap_curve(model_buffer, &set2);
  ASSERT_NE(set2, nullptr);
  make_current(set2);
  g_oks.clear();
  repair_core_hooks().extrude_gap_to_level = [](int32_t* rec) { return rec; };
  OnDropGap();
  ASSERT_EQ(g_oks.size(), 1u);
  EXPECT_NE(g_oks[0].find("Select one gap curve from the Model Tree"), std::string::npos);
}

// Fill Gap with the program's own gap tools, on every gap curve the
// verification found, one after the other as a user picks them: each fill
// becomes a face of the model and takes its gap curve away; Verify Shells
// then finds no open edge.
TEST_F(Commands, FillGapOnEveryGapClosesTheModel) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  operation_values().repair.repair_gaps = 1;
  OnVerify();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  const int open_before = open_triangles(icktxt_groups()[0]);
  EXPECT_GT(open_before, 0);
  const int faces_before = static_cast<int>(count_children_of_subtype(icktxt_groups()[0], ICSURF));
  repair_core_hooks_reset();
  ASSERT_TRUE(repair_core_present(ID_FILL_GAP));
  ASSERT_TRUE(repair_core_present(ID_DROP_GAP));
  static std::string status;
  shell_services().set_status_text = [](const char* t) {
    status = t;
    return 1;
  };
  int fills = 0;
  for (int32_t* set = nullptr; int32_t* gap = find_gap_curve(model_buffer, &set); ++fills) {
    ASSERT_LT(fills, 100) << "a gap stays";
    make_current(gap);
    g_modified = 0;
    status.clear();
    OnFillGap();
    EXPECT_EQ(g_modified, 1);
    // The status bar tells what was filled.
    EXPECT_EQ(status.rfind("Fill Gap: 1 gap filled with ", 0), 0u) << status;
    EXPECT_EQ(status.find(" with 0 "), std::string::npos) << status;
  }
  EXPECT_GT(fills, 0);
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(open_triangles(icktxt_groups()[0]), 0);
  EXPECT_EQ(count_children_of_subtype(icktxt_groups()[0], ICSURF), faces_before + fills);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Fill Gap");
  // The model picked again and verified: no error of any kind.
  counted_rebuild(1, 0, icktxt_groups()[0], 1, 1);
  g_oks.clear();
  OnVerify();
  EXPECT_TRUE(contains(g_oks, "The STL model is correct.")) << ::testing::PrintToString(g_oks);
}

// The gap curves of the model's triangle models, as word offsets.
std::vector<std::ptrdiff_t> gap_curves() {
  std::vector<std::ptrdiff_t> out;
  for (int32_t* g : icktxt_groups())
    rec_for_each_child(g, [&](int32_t* set) {
      rec_for_each_child(set, [&](int32_t* c) {
        if (rec_listtype(c) == 32) out.push_back(c - model_buffer);
        return true;
      });
      return true;
    });
  return out;
}

// Triangles of the model lying on an earlier one with the same three corners,
// whichever way round.
int stacked_triangles() {
  std::map<std::array<float, 9>, int> seen;
  int stacked = 0;
  for (const OrientedTriangle& t : model_triangles()) {
    std::array<std::array<float, 3>, 3> c{};
    for (int i = 0; i < 3; ++i) c[i] = {t[3 * i], t[3 * i + 1], t[3 * i + 2]};
    std::sort(c.begin(), c.end());
    std::array<float, 9> key{};
    for (int i = 0; i < 9; ++i) key[i] = c[i / 3][i % 3];
    if (seen[key]++ > 0) ++stacked;
  }
  return stacked;
}

// A gap curve that runs round triangles of its own model (the outline of a
// duplicate facet; a crack whose border zigzags round triangles of its side)
// is no hole: Fill Gap leaves the model as it was instead of laying triangles
// on top of others, and marks nothing modified. The slit's other side is
// capped. Each gap curve is tried once, as a user would.
TEST_F(Commands, FillGapLaysNoTriangleOnAnother) {
  REQUIRE_TEST_DATA();
  struct Case {
    const char* file;
    int filled;
  };
  const Case cases[] = {
      {"defects/logo-dups.stl", 0}, {"defects/example010-dups.stl", 0}, {"defects/example010-slit.stl", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(open(data(c.file)), nullptr);
    operation_values().repair.repair_gaps = 1;
    OnVerify();
    repair_core_hooks_reset();
    const int stacked = stacked_triangles();
    const std::size_t triangles = model_triangles().size();
    const std::size_t gaps = gap_curves().size();
    ASSERT_GT(gaps, 0u);
    int filled = 0;
    std::size_t passed = 0;
    for (std::size_t tries = 0; tries < gaps; ++tries) {
      const std::vector<std::ptrdiff_t> left = gap_curves();
      if (left.size() <= passed) break;
      make_current(model_buffer + left[passed]);
      g_modified = 0;
      OnFillGap();
      if (g_modified)
        ++filled;
      else
        ++passed;
    }
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(stacked_triangles(), stacked);
    EXPECT_EQ(gap_curves().size(), gaps - static_cast<std::size_t>(filled));
    if (filled == 0) {
      EXPECT_EQ(model_triangles().size(), triangles);
    }
  }
}

// Surface verification refuses a model without surfaces before any check.
TEST_F(Commands, SurfaceVerifyNeedsASurfaceModel) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  static int checks = 0;
  checks = 0;
  repair_core_hooks().verify_surface_duplicates = [](int32_t*, const char*, int32_t* counters,
                                                     const char*, const char*) {
    ++checks;
    counters[0] = 2;
    return 1;
  };
  repair_core_hooks().verify_surface_gaps = [](int32_t*, const char*, int32_t*, int32_t**) {
    ++checks;
    return 1;
  };
  // Not a surface model.
  VerifySurfaces();
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(g_oks, std::vector<std::string>{"Please select a surface model."});
}

// Verify of a surface model runs the surface checks: the second of two
// identical surfaces goes into the duplicates group right after the model,
// the gaps round both become the model's last child, and the report names
// both kinds.
TEST_F(Commands, VerifyOfASurfaceModelFindsDuplicatesAndGaps) {
  const fs::path p = dir_ / "twin.vda";
  const std::string surf = " = SURF / 1, 1, 0., 1., 0., 1., 2, 2,\n";
  std::ofstream(p) << "TAPE     = HEADER / 1\nWRITTEN BY HAND\n"
                   << "S1      " << surf << " 0., 10., 0., 0., 0., 0., 10., 0., 0., 0., 0., 0.\n"
                   << "S2      " << surf << " 0., 10., 0., 0., 0., 0., 10., 0., 0., 0., 0., 0.\n"
                   << "S3      " << surf << " 20., 10., 0., 0., 0., 0., 10., 0., 0., 0., 0., 0.\n"
                   << "E        = END\n";
  const auto surfaces = [](int32_t* list) {
    int n = 0;
    rec_for_each_child(list, [&](const int32_t* c) {
      n += get_record_maintype(c) == SURFACE;
      return true;
    });
    return n;
  };
  surface_input_settings.check = 0;  // the input leaves the duplicate in place
  ASSERT_TRUE(read_into_model(p, 1));
  int32_t* g = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (surfaces(c) > 0 && !g) g = c;
    return true;
  });
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(surfaces(g), 3);
  const std::ptrdiff_t at = g - model_buffer;
  counted_rebuild(1, 0, g, 1, 1);
  OnVerify();
  g = model_buffer + at;
  int32_t* dup = rec_end(g);
  EXPECT_EQ(surfaces(g), 2);
  EXPECT_EQ(surfaces(dup), 1);
  EXPECT_EQ(get_group_word20(dup), 2);
  EXPECT_EQ(get_group_word20(g), 2);
  EXPECT_EQ(rec_subtype(get_last_child(g)), INTERSET3);
  ASSERT_FALSE(g_oks.empty());
  EXPECT_TRUE(contains(g_oks, "Errors found")) << ::testing::PrintToString(g_oks);
}

// The program's settings as start-up copies them into the core values, in
// the Morvel Pro variant (error filter 4, factor 1000, shell repair type).
class ProgramSettings : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    g_edition.edition = 2;
    g_edition.mvp_flag = 1;
    settings_copy_to_core();
    ASSERT_TRUE(temp_dir_set(dir_));
    undo_history().SetOptions(1, 20);
  }
  void TearDown() override {
    Commands::TearDown();
    shell_values_reset();
    number_fields_reset();
    display_values_reset();
    transform_values_reset();
    grid_settings_reset();
    triangulation_values_reset();
    export_options_reset();
    marker_values_reset();
    option_values_reset();
    mesh_state_reset();
  }

  // The model's groups in tree order: subtype and name.
  static std::vector<std::string> groups() {
    std::vector<std::string> out;
    rec_for_each_child(model_buffer, [&](int32_t* c) {
      const char* name = get_record_name(c);
      out.push_back(std::to_string(rec_subtype(c)) + " " + (name ? name : ""));
      return true;
    });
    return out;
  }
};

// The report lines of a box: " - <kind>: <count>".
std::vector<std::string> report_lines(const std::string& box) {
  std::vector<std::string> lines;
  for (std::size_t at = box.find("\n - "); at != std::string::npos; at = box.find("\n - ", at + 1))
    lines.push_back(box.substr(at + 1, box.find('\n', at + 1) - at - 1));
  return lines;
}

// Fix Model > Verify Shells of each model as opened: the box names every
// kind of error the check found with its count, says "correct" only when
// nothing counts, and the triangles stay as they were (reversed facets too).
TEST_F(ProgramSettings, VerifyReportsEveryErrorAndKeepsTheTriangles) {
  REQUIRE_TEST_DATA();
  constexpr const char* kCorrect = "The STL model is correct.";
  struct Case {
    const char* file;
    std::vector<std::string> lines;  // whole lines, or a kind's start for any count
    bool only;                       // no other line
  };
  const std::vector<Case> cases = {
      {"defects/logo-flipped.stl", {" - inverted normals: 812"}, true},
      {"defects/example010-flipped.stl", {" - inverted normals: 955"}, true},
      {"admesh/block-normal-directions-bad.stl", {" - inverted normals: 1"}, true},
      {"defects/logo-holes.stl",
       {" - triangles at open edges (gaps): 15", " - holes (closed gap outlines): 5"},
       true},
      // Crossings and contacts shallower than the minimum depth (at the
      // error-size factor 1000) are named apart: with the intersecting
      // triangles they make up the triangles of CGAL's self-intersecting
      // pairs (1080; 1359 with the overlaps).
      {"defects/logo-overlap.stl",
       {" - intersecting triangles between shells: 1056", " - 24 shallow crossings below 0.0762"},
       true},
      {"defects/example010-overlap.stl",
       {" - overlapping triangles between shells: 56",
        " - intersecting triangles between shells: 907", " - 396 shallow crossings below 0.0775"},
       true},
      // The slit's sides touch along it: no crossing, 29 triangles in contact.
      {"defects/example010-slit.stl",
       {" - triangles at open edges (gaps): 213", " - holes (closed gap outlines): 2",
        " - 29 shallow crossings below 0.0671"},
       true},
      {"defects/logo-dups.stl",
       {" - duplicate triangles between shells: ", " - duplicate triangles: "},
       false},
      {"admesh/block-remove-unconnected-bad.stl", {" - floating triangles: 1"}, true},
      {"admesh/block.stl", {}, true},
      {"openscad/logo.stl", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(open(data(c.file)), nullptr);
    const std::multiset<OrientedTriangle> before = model_triangles();
    g_oks.clear();
    testing::internal::CaptureStderr();
    OnVerify();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(model_triangles() == before) << "the triangles changed";
    ASSERT_FALSE(g_oks.empty());
    const std::string& box = g_oks[0];
    if (c.lines.empty()) {
      EXPECT_EQ(box, kCorrect);
      continue;
    }
    EXPECT_EQ(box.rfind("Errors found in the model:", 0), 0u) << box;
    const std::vector<std::string> lines = report_lines(box);
    for (const std::string& want : c.lines) {
      bool found = false;
      for (const std::string& line : lines)
        if (want.back() == ' ' ? line.rfind(want, 0) == 0 && std::atoi(line.c_str() + want.size()) > 0
                               : line == want)
          found = true;
      EXPECT_TRUE(found) << want << " in\n" << box;
    }
    if (c.only) {
      EXPECT_EQ(lines.size(), c.lines.size()) << box;
    }
  }
}

// The program's wiring lets the runs and the commands hold the scene's
// drawing (doc_draw_hold) and let it go.
TEST(DocumentWiring, DrawHoldReachesTheScene) {
  install_document_services();
  ASSERT_NE(repair_driver_hooks().scene_draw_hold, nullptr);
  const int before = scene_draw_hold(-1);
  doc_draw_hold(1);
  EXPECT_EQ(scene_draw_hold(-1), before + 1);
  doc_draw_hold(0);
  EXPECT_EQ(scene_draw_hold(-1), before);
  document_services_reset();
  repair_drivers_reset();
}

// Scene holds less releases, as the repair drivers' hook counts them.
int g_draw_holds = 0;

// Fix Model > Fill Gap with the program's settings, on the first gap curve
// of the verified model each time, one command per gap, while progress polls
// let the views draw: each fill takes one gap curve away and leaves the
// others; Verify Shells then finds the model correct.

TEST_F(ProgramSettings, FillGapOneAtATimeKeepsTheOtherGaps) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  testing::internal::CaptureStderr();
  OnVerify();
  testing::internal::GetCapturedStderr();
  // A poll of the progress window lets the views draw unless the scene is
  // held: each drawing walks the triangles of the model's meshes.
  g_draw_holds = 0;
  repair_driver_hooks().scene_draw_hold = [](int hold) { g_draw_holds += hold ? 1 : -1; };
  shell_services().progress_poll = [] {
    if (g_draw_holds == 0)
      for (int32_t* g : icktxt_groups()) {
        MeshContext* ctx = context_of(g);
        if (!ctx || !ctx->tree) continue;
        TriCell* list = nullptr;
        ++ctx->visit_stamp;
        tree_collect_all(ctx->tree, &list, nullptr, ctx);
        trilist_free(&list, ctx);
      }
    return 1;
  };
  ASSERT_EQ(icktxt_groups().size(), 1u);
  const std::ptrdiff_t at = icktxt_groups()[0] - model_buffer;
  const int gaps = count_closed_polygons(model_buffer + at);
  ASSERT_EQ(gaps, 5);
  for (int filled = 1; filled <= gaps; ++filled) {
    SCOPED_TRACE(filled);
    int32_t* set = nullptr;
    int32_t* gap = find_gap_curve(model_buffer, &set);
    ASSERT_NE(gap, nullptr);
    make_current(gap);
    OnFillGap();
    ASSERT_EQ(icktxt_groups().size(), 1u);
    EXPECT_EQ(count_closed_polygons(model_buffer + at), gaps - filled);
  }
  EXPECT_EQ(open_triangles(model_buffer + at), 0);
  EXPECT_EQ(g_draw_holds, 0);
  counted_rebuild(1, 0, model_buffer + at, 1, 1);
  g_oks.clear();
  testing::internal::CaptureStderr();
  OnVerify();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(g_oks.empty());
  EXPECT_EQ(g_oks[0], "The STL model is correct.");
}

// Repair turns the facets Verify reported as inverted: the model is then the
// solid the defect was made from, and Verify finds it correct.
TEST_F(ProgramSettings, RepairTurnsWhatVerifyFoundInverted) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("openscad/logo.stl")), nullptr);
  const std::multiset<OrientedTriangle> solid = model_triangles();
  ASSERT_NE(open(data("defects/logo-flipped.stl")), nullptr);
  testing::internal::CaptureStderr();
  OnVerify();
  ASSERT_FALSE(g_oks.empty());
  EXPECT_NE(g_oks[0].find("\n - inverted normals: 812\n"), std::string::npos) << g_oks[0];
  OnRepair();
  EXPECT_TRUE(model_triangles() == solid);
  g_oks.clear();
  OnVerify();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(g_oks.empty());
  EXPECT_EQ(g_oks[0], "The STL model is correct.");
}

// Stop in the progress window, at any point of a Verify or Repair run, with
// the undo history on or off: the model stays as it was before the command
// (its groups, their names, places and triangles, the current group), no
// undo step is left and the document is not marked modified.
TEST_F(ProgramSettings, StopLeavesTheModelAsItWas) {
  REQUIRE_TEST_DATA();
  const fs::path file = data("defects/logo-flipped.stl");
  struct Case {
    const char* command;
    void (*run)();
    bool undo;
  };
  const Case cases[] = {
      {"Verify", OnVerify, true},
      {"Verify", OnVerify, false},
      {"Repair", OnRepair, true},
      {"Repair", OnRepair, false},
  };
  for (const Case& c : cases) {
    // The polls of a whole run.
    ASSERT_NE(open(file), nullptr);
    testing::internal::CaptureStderr();
    g_polls = 0;
    c.run();
    testing::internal::GetCapturedStderr();
    const int polls = g_polls;
    ASSERT_GT(polls, 8) << c.command;
    for (int at : {1, polls / 8, polls / 4, polls / 2, 3 * polls / 4, polls - 4}) {
      SCOPED_TRACE(std::string(c.command) + (c.undo ? " with undo" : " without undo") +
                   ", Stop at poll " + std::to_string(at) + " of " + std::to_string(polls));
      undo_history().SetOptions(c.undo ? 1 : 0, 20);
      ASSERT_NE(open(file), nullptr);
      const std::vector<std::string> before = groups();
      const std::multiset<OrientedTriangle> triangles = model_triangles();
      const int32_t* current = current_record();
      const std::string current_name = get_record_name(current);
      const int steps = undo_history().count();
      g_oks.clear();
      g_modified = 0;
      g_polls = 0;
      g_stop_at = at;
      testing::internal::CaptureStderr();
      c.run();
      testing::internal::GetCapturedStderr();
      g_stop_at = 0;
      EXPECT_EQ(progress_stop_flag, 0);
      EXPECT_EQ(groups(), before);
      EXPECT_TRUE(model_triangles() == triangles) << "the triangles changed";
      ASSERT_NE(current_record(), nullptr);
      EXPECT_EQ(get_record_name(current_record()), current_name);
      EXPECT_EQ(undo_history().count(), steps);
      EXPECT_EQ(g_modified, 0);
      EXPECT_EQ(g_oks, std::vector<std::string>{"Command stopped by the user.\n"
                                                "The model is left as it was before the command."});
    }
  }
}

// ---- Join Gaps, Merge Parts, Remove Self-intersections, Extrude from gap ----

// The records selected together, the first current.
void select_records(const std::vector<int32_t*>& recs) {
  selection_clear();
  ModelNode* first = nullptr;
  for (int32_t* r : recs) {
    ModelNode* n = add_node(model_list_tail(), r, "picked");
    selection_add(n);
    if (!first) first = n;
  }
  current_node = first;
}

std::string undo_name() {
  std::string name;
  return undo_history().UndoName(&name) == 1 ? name : std::string();
}

// A gap curve of the shell, or null.
int32_t* gap_of(int32_t* shell) {
  int32_t* set = nullptr;
  return find_gap_curve(shell, &set);
}

// The triangles of every triangle model.
int model_triangle_count() {
  int n = 0;
  for (int32_t* g : icktxt_groups()) n += icktxt_triangle_count(g);
  return n;
}

// Join Gaps adds the band between the two gaps to the later curve's shell,
// merges the shells when the curves lie in two, and repairs the result: a
// shell stays one; of two shells the merged one is repaired into the shells
// its triangles make, which hold every triangle of both and the band.
TEST_F(Commands, JoinGapsOfOneShellAndOfTwo) {
  REQUIRE_TEST_DATA();
  for (int shells : {1, 2}) {
    SCOPED_TRACE(shells);
    ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
    if (shells == 2) {
      ASSERT_NE(open(data("defects/example010-holes.stl"), 0), nullptr);
    }
    operation_values().repair.repair_gaps = 1;
    operation_values().repair.verify_separate_parts = 1;  // each shell on its own
    select_root_for_every_model();
    OnVerify();
    const std::vector<int32_t*> groups = icktxt_groups();
    ASSERT_EQ(groups.size(), static_cast<std::size_t>(shells));
    int32_t* a = gap_of(groups[0]);
    int32_t* b = nullptr;
    if (shells == 2) {
      b = gap_of(groups[1]);
    } else {
      const std::vector<std::ptrdiff_t> gaps = gap_curves();
      ASSERT_GE(gaps.size(), 2u);
      a = model_buffer + gaps[0];
      b = model_buffer + gaps[1];
    }
    ASSERT_TRUE(a && b);
    const int triangles_before = model_triangle_count();
    select_records({a, b});
    undo_history().ClearAll();
    g_rebuilds = 0;
    g_modified = 0;
    g_oks.clear();
    DoJoinGaps();
    if (shells == 1) {
      EXPECT_EQ(icktxt_groups().size(), 1u);
    }
    EXPECT_GT(model_triangle_count(), triangles_before);
    EXPECT_EQ(g_rebuilds, 1);
    EXPECT_EQ(g_modified, 1);
    EXPECT_EQ(undo_name(), "Fill Gap");
    EXPECT_EQ(GetOperationStatus(), 0);
  }
}

TEST_F(Commands, JoinAndMergeWantTwoOfTheirKind) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  ASSERT_NE(open(data("defects/logo-holes.stl"), 0), nullptr);
  static std::vector<std::string> texts;
  texts.clear();
  document_services().show_text_message = [](const std::string& t) { texts.push_back(t); };
  const std::vector<int32_t*> groups = icktxt_groups();
  int32_t* object = groups[0] + rec_headlen(groups[0]);
  const int32_t words = rec_totlen(model_buffer);
  struct Case {
    void (*run)();
    std::vector<int32_t*> picked;
    std::vector<std::string> oks;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {DoJoinGaps, {groups[0]}, {}, {"Select two gap curves using multiselection."}},
      {DoJoinGaps, {groups[0], groups[1]},
       {"Select one gap curve or a curve set from the Model Tree or \none gap curve from the graphics area."},
       {}},
      {OnSolidMergeParts, {groups[0]}, {"Select two shells using multiselection."}, {}},
      {OnSolidMergeParts, {groups[0], object}, {"Parts to be merged must be groups!"}, {}},
  };
  for (const Case& c : cases) {
    g_oks.clear();
    texts.clear();
    select_records(c.picked);
    c.run();
    EXPECT_EQ(g_oks, c.oks);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(rec_totlen(model_buffer), words);
    EXPECT_EQ(undo_history().count(), 0);
  }

  // Two shells: one, with the triangles of both.
  const int triangles = icktxt_triangle_count(groups[0]) + icktxt_triangle_count(groups[1]);
  select_records({groups[1], groups[0]});
  OnSolidMergeParts();
  ASSERT_EQ(icktxt_groups().size(), 1u);
  EXPECT_EQ(icktxt_triangle_count(icktxt_groups()[0]), triangles);
  EXPECT_EQ(undo_name(), "Merge Parts...");
  EXPECT_EQ(g_modified, 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// Remove Self-intersections runs the repair with gap filling and stitching
// off and self-cut on, and puts them back however the repair ends.
TEST_F(Commands, RemoveSelfIntersectionsPutsTheGapSettingsBack) {
  make_current(model_buffer);
  RepairValues& rv = operation_values().repair;
  rv.fix_gap_fill = 1;
  rv.fix_gap_stitch = 1;
  rv.gap_stitch_tolerance = 0.25f;
  static std::vector<int> seen;
  static bool fail = false;
  document_services().check_orientation = [](int, int, int) -> int {
    const RepairValues& v = operation_values().repair;
    seen = {v.fix_gap_fill, v.fix_gap_stitch, repair_run_values().cut_self_intersections,
            operation_frame().self_intersection_mode};
    if (fail) throw std::runtime_error("repair failed");
    return 0;
  };
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    fail = throws;
    seen.clear();
    if (throws) {
      EXPECT_THROW(OnSolidRemoveself(), std::runtime_error);
    } else {
      OnSolidRemoveself();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(rv.fix_gap_fill, 1);
    EXPECT_EQ(rv.fix_gap_stitch, 1);
    EXPECT_FLOAT_EQ(rv.gap_stitch_tolerance, 0.25f);
    EXPECT_EQ(repair_run_values().cut_self_intersections, 0);
    EXPECT_EQ(operation_frame().self_intersection_mode, 0);
  }
}

// Extrude from gap hands every selected gap to the repair tool's gap
// extrusion and rebuilds the tree even when the tool gives nothing back.
TEST_F(Commands, ExtrudeFromGapPassesEveryGapToTheTool) {
  REQUIRE_TEST_DATA();
  ASSERT_NE(open(data("defects/logo-holes.stl")), nullptr);
  operation_values().repair.repair_gaps = 1;
  OnVerify();
  const std::vector<std::ptrdiff_t> gaps = gap_curves();
  ASSERT_GE(gaps.size(), 2u);
  EXPECT_FALSE(command_core_present(ID_STL_EXTRUDE));  // no dialog yet
  fix_dialog_hooks().stl_extrude = [](float* d) {
    EXPECT_FLOAT_EQ(*d, 1.0f);
    *d = 2.5f;
    return 1;
  };
  EXPECT_TRUE(command_core_present(ID_STL_EXTRUDE));
  static std::vector<std::string> log;
  log.clear();
  repair_core_hooks().repair_via_tool = [](int32_t* rec, int flag, int mode, const char*, int32_t*,
                                           int32_t* const* list, int count) -> int32_t* {
    std::string line = std::to_string(flag) + " " + std::to_string(mode) + " " +
                       std::to_string(operation_values().print.extrude_distance);
    for (int i = 0; i < count; ++i) line += " " + std::to_string(list[i] - model_buffer);
    log.push_back(line);
    EXPECT_EQ(rec, current_record());
    return nullptr;
  };
  select_records({model_buffer + gaps[0], model_buffer + gaps[1]});
  g_rebuilds = 0;
  OnStlExtrude();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "1 5 2.500000 " + std::to_string(gaps[0]) + " " + std::to_string(gaps[1]));
  EXPECT_EQ(g_rebuilds, 1);
  EXPECT_EQ(undo_name(), "STL Extrude");
  fix_dialog_hooks_reset();
}

}  // namespace

}  // namespace commands_verify_repair_test

#undef REQUIRE_TEST_DATA
