#include "app/operation_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/undo_history.h"
#include "commands/document_wiring.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "commands/verify_repair.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "mesh/mesh_state.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/ops/repair_status.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "model/io/tool_runner.h"
#include "select/selection_mode.h"
#include "view/display_values.h"

namespace commands_operation_mode_test {

namespace fs = std::filesystem;

#define REQUIRE_TEST_DATA() \
  if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set"

namespace {

std::vector<std::string> g_oks;        // information boxes
std::vector<std::string> g_questions;  // Yes/No questions
std::vector<int> g_tool_sets;          // tool sets shown
int g_verifies = 0;
int g_auto_repair_answer = 0;  // the answer to "Do you want to run Auto Repair?"
int g_polls = 0;
int g_stop_at = 0;  // Stop is pressed at this poll (0: never)

bool contains(const std::vector<std::string>& v, const std::string& part) {
  for (const std::string& s : v)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

class OperationMode : public CommandFileTest {
 protected:
  OperationMode() : CommandFileTest("operation_mode_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = [](const char* t) {
      g_oks.emplace_back(t);
      return 1;
    };
    s.msg_box_warn = s.msg_box_ok;
    s.msg_box_yes_no = [](const char* t) {
      g_questions.emplace_back(t);
      return std::string(t).find("Auto Repair") != std::string::npos ? g_auto_repair_answer : 1;
    };
    s.msg_box_ok_cancel = s.msg_box_yes_no;
    s.progress_poll = [] {
      if (++g_polls != g_stop_at) return progress_stop_flag ? 0 : 1;
      progress_stop_flag = 1;
      return 0;
    };
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    operation_mode_hooks_reset();
    install_operation_mode_hooks();
    operation_mode_hooks().verify_selection = [] {
      ++g_verifies;
      DoVerify(0, 1);
    };
    operation_mode_hooks().show_tool_set = [](int mode) { g_tool_sets.push_back(mode); };
    g_repair_question_asked = 0;
    g_oks.clear();
    g_questions.clear();
    g_tool_sets.clear();
    g_verifies = 0;
    g_auto_repair_answer = 0;
    g_polls = 0;
    g_stop_at = 0;
  }
  void TearDown() override {
    operation_mode_hooks_reset();
    display_values_reset();
    CommandFileTest::TearDown();
  }

  bool open(const char* name) {
    const char* d = std::getenv("RV_TEST_DATA");
    if (!d || !read_into_model(fs::path(d) / name, 1)) return false;
    std::vector<int32_t*> all = icktxt_groups();
    if (all.empty()) return false;
    rebuild(1, 0, all.back(), 1, 1);
    return true;
  }
};

struct Case {
  const char* name;
  const char* file;      // null: no model
  bool verified_first;   // the groups verified before the switch
  int mode;
  int from_button;
  int colour_mode;       // the colour display mode before
  int mvp;               // full-product edition
  int hide_fix_question; // the hidable fix-model box hidden
  int stop_at;           // Stop pressed at this progress poll
  // Expected:
  int result;
  int verifies;
  std::vector<int> tool_sets;
  bool status_shown;     // the error status text in an OK box
  bool auto_repair_asked;
  bool colour_asked;
  bool stop_message;
  bool fix_asked = false;  // "Fix Model mode?" asked
};

const Case kCases[] = {
    // All groups verified: straight to the mode, no question.
    {"verified_print_mode", "openscad/LetterBlock.stl", true, 3, 0, 1, 1, 0, 0,
     1, 0, {3}, false, false, false, false},
    {"verified_from_button", "defects/logo-holes.stl", true, 3, 1, 1, 1, 0, 0,
     1, 0, {3}, false, false, false, false},
    // Mode 1 with errors: status text, Auto Repair offered, colour question
    // only outside the repair colours.
    {"fix_mode_errors_other_colours", "defects/logo-holes.stl", false, 1, 0, 3, 1, 0, 0,
     1, 1, {1}, true, true, true, false},
    {"fix_mode_errors_repair_colours", "defects/logo-holes.stl", false, 1, 0, 1, 1, 0, 0,
     1, 1, {1}, true, true, false, false},
    // The hidden fix-model box counts as No: the paint tools, no repair.
    {"paint_mode_hidden_question", "defects/logo-holes.stl", false, 2, 0, 3, 0, 1, 0,
     1, 1, {2}, false, false, false, false},
    // Yes to the fix-model question after opening in another mode: fix model.
    {"paint_mode_fix_question_yes", "defects/logo-holes.stl", false, 2, 0, 3, 1, 0, 0,
     1, 1, {1}, true, true, true, false, true},
    // No model: only the tool set.
    {"no_model", nullptr, false, 1, 1, 3, 1, 0, 0, 1, 0, {1}, false, false, false, false},
    {"no_model_paint", nullptr, false, 2, 0, 3, 1, 0, 0, 1, 0, {2}, false, false, false, false},
    // A stopped verification: the stop message and 0.
    {"stopped_verify", "defects/logo-holes.stl", false, 1, 0, 3, 1, 0, 1,
     0, 1, {}, false, false, false, true},
};

class OperationModeTable : public OperationMode, public ::testing::WithParamInterface<Case> {};

TEST_P(OperationModeTable, SwitchesAsTheCaseSays) {
  const Case& c = GetParam();
  if (c.file) {
    REQUIRE_TEST_DATA();
    ASSERT_TRUE(open(c.file));
    if (c.verified_first) {
      DoVerify(0, 1);
      int unverified = -1;
      model_check_status(&unverified);
      ASSERT_EQ(unverified, 0);
      g_oks.clear();
      g_questions.clear();
    }
  }
  g_edition.mvp_flag = c.mvp;
  settings_set_int(stg::STG_HD_RUN_FIX_MODEL_MODE, c.hide_fix_question);
  set_colour_display_mode(c.colour_mode);
  g_polls = 0;
  g_stop_at = c.stop_at;

  EXPECT_EQ(SetOperationTabs(c.mode, c.from_button), c.result);
  EXPECT_EQ(g_verifies, c.verifies);
  EXPECT_EQ(g_tool_sets, c.tool_sets);
  EXPECT_EQ(contains(g_oks, "Errors found in the model"), c.status_shown)
      << ::testing::PrintToString(g_oks);
  EXPECT_EQ(contains(g_questions, "Do you want to run Auto Repair?"), c.auto_repair_asked)
      << ::testing::PrintToString(g_questions);
  EXPECT_EQ(contains(g_questions, "Change to Repair color mode?"), c.colour_asked)
      << ::testing::PrintToString(g_questions);
  EXPECT_EQ(contains(g_oks, "Command stopped by the user, you may try 'Edit>Undo'"),
            c.stop_message)
      << ::testing::PrintToString(g_oks);
  if (!c.file) {
    EXPECT_TRUE(g_oks.empty());
    EXPECT_TRUE(g_questions.empty());
  }
  EXPECT_EQ(contains(g_questions, "Do you want to fix the model in \nFix Model mode?"), c.fix_asked)
      << ::testing::PrintToString(g_questions);
  EXPECT_EQ(progress_stop_flag, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationModeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Auto Repair after opening repairs the model with forced options and puts
// every user option back, the stitch tolerance too.
TEST_F(OperationMode, AutoRepairRestoresTheUserOptions) {
  REQUIRE_TEST_DATA();
  ASSERT_TRUE(open("defects/logo-holes.stl"));
  RepairValues& rv = operation_values().repair;
  rv.gap_stitch_tolerance = 0.25f;
  rv.fix_gap_fill = 0;
  rv.separate_parts = 0;
  rv.separate_faces_angle = 30.0f;
  rv.verify_separate_parts = 1;
  const RepairValues before = rv;
  g_auto_repair_answer = 1;
  // The repair colours are asked for and answered Yes.
  set_colour_display_mode(0);

  EXPECT_EQ(SetOperationTabs(1, 0), 1);
  EXPECT_EQ(rv.gap_stitch_tolerance, before.gap_stitch_tolerance);
  EXPECT_EQ(rv.fix_gap_fill, before.fix_gap_fill);
  EXPECT_EQ(rv.separate_parts, before.separate_parts);
  EXPECT_EQ(rv.separate_faces_angle, before.separate_faces_angle);
  EXPECT_EQ(rv.verify_separate_parts, before.verify_separate_parts);
  EXPECT_EQ(g_repair_question_asked, 1);
  // The repair left a correct model; the report tells Auto Repair ran.
  int unverified = -1;
  EXPECT_EQ(model_check_status(&unverified), 0);
  EXPECT_EQ(unverified, 0);
  EXPECT_TRUE(contains(g_oks, "Congratulations, the model is correct")) << ::testing::PrintToString(g_oks);
  EXPECT_TRUE(contains(g_oks, "You have run Auto Repair on the input data."));
  // The guide counts the model's one shell, not the scene's record the
  // colour answer added.
  EXPECT_TRUE(contains(g_oks, "Window now contains 1 new separate shells"))
      << ::testing::PrintToString(g_oks);
  std::string undo;
  ASSERT_EQ(undo_history().UndoName(&undo), 1);
  EXPECT_EQ(undo, "Auto Repair");
  EXPECT_TRUE(all_error_kinds_displayed());
}

TEST_F(OperationMode, InputReportCountsTheShells) {
  const std::string verify = input_report_text(0, 3);
  EXPECT_EQ(verify.rfind("You have run Verify Shells on the input data. The Model Tree\nnow contains 3 new", 0), 0u)
      << verify;
  EXPECT_NE(input_report_text(1, 12).find("Window now contains 12 new separate shells"),
            std::string::npos);
  EXPECT_NE(verify.find("\n\nTips:\n\n"), std::string::npos);
}

// The one "show all errors" switch: every kind on and stored, undercuts off
// and unstored in the full-product edition.
TEST_F(OperationMode, AllErrorsDisplayPerEdition) {
  for (int mvp : {0, 1}) {
    display_values_reset();
    g_edition.mvp_flag = mvp;
    settings_set_int(stg::STG_VIEW_SHOW_UNDERCUTS, 0);
    DisplayValues& d = display_values();
    d.show_gaps = d.show_thin_walls = d.show_undercuts = 0;
    EXPECT_FALSE(all_error_kinds_displayed());
    InitDisplayTrAllErrors();
    EXPECT_TRUE(all_error_kinds_displayed()) << mvp;
    EXPECT_EQ(d.show_undercuts, mvp ? 0 : 1);
    int stored = -1;
    ASSERT_EQ(settings_get_int(stg::STG_VIEW_SHOW_GAPS, stored), 1);
    EXPECT_EQ(stored, 1);
    ASSERT_EQ(settings_get_int(stg::STG_VIEW_SHOW_UNDERCUTS, stored), 1);
    EXPECT_EQ(stored, mvp ? 0 : 1);
  }
}

}  // namespace

}  // namespace commands_operation_mode_test

#undef REQUIRE_TEST_DATA
