// The checks before an operation on real files: curves are no STL model,
// the orientation question and its answers, and the question about errors
// that a verification left.
#include "commands/operation_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/undo_history.h"
#include "commands/operation_frame.h"
#include "commands/tests/command_file_test.h"
#include "core/alloc.h"
#include "core/edition.h"
#include "core/header_fields.h"
#include "model/model_list.h"
#include "model/io/model_state.h"
#include "model/op_history.h"
#include "model/operation_values.h"
#include "model/ops/repair_drivers.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"

namespace commands_operation_checks_test {

namespace fs = std::filesystem;

namespace {

class OperationChecks : public CommandFileTest {
 protected:
  OperationChecks() : CommandFileTest("operation_checks_test", {3, 164, 313, 3047, 3301}) {}
  void services(ShellServices& s) override {
    s.msg_box_ok = record_box;
    s.msg_box_warn = record_box;
    s.msg_box_ok_cancel = [](const char*) { return 1; };
    s.msg_box_yes_no = [](const char*) { return 1; };
    s.msg_box_yes_no_cancel = scripted_answer;
  }
  void SetUp() override {
    CommandFileTest::SetUp();
    if (!std::getenv("RV_TEST_DATA")) GTEST_SKIP() << "RV_TEST_DATA not set";
    g_scripted_answers.clear();
    g_scripted_questions.clear();
    g_boxes.clear();
  }
  // The file as the model, its group selected.
  void load(const char* name) {
    int32_t* group = nullptr;
    ASSERT_TRUE(read_into_model(fs::path(std::getenv("RV_TEST_DATA")) / name, 1, &group));
    rebuild(1, 0, group, 1, 1);
    ASSERT_NE(current_node, nullptr);
  }
};

}  // namespace

// A drawing of two lines: curves only.
TEST_F(OperationChecks, CurvesAreNoStlModel) {
  const fs::path dxf = dir_ / "lines.dxf";
  std::ofstream(dxf) << "0\nSECTION\n2\nENTITIES\n"
                        "0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n0.0\n31\n0.0\n"
                        "0\nLINE\n8\n0\n10\n10.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n5.0\n31\n0.0\n"
                        "0\nENDSEC\n0\nEOF\n";
  int32_t* group = nullptr;
  ASSERT_TRUE(read_into_model(dxf, 1, &group));
  rebuild(1, 0, group, 1, 1);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(CheckSelectionHasData(ID_REPAIR), 1);
  EXPECT_EQ(CheckModelsForOperation(1, 0, ID_REPAIR), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select an STL model."});
  EXPECT_TRUE(g_scripted_questions.empty());
}

TEST_F(OperationChecks, NothingSelectedStops) {
  EXPECT_EQ(CheckSelectionHasData(ID_REPAIR), 0);
  EXPECT_EQ(CheckModelsForOperation(1, 0, ID_REPAIR), 0);
  EXPECT_TRUE(g_scripted_questions.empty());
}

// The answers to the orientation question on a model not yet verified, with
// errors stored in its group: No goes on at once, Cancel stops; without ask
// nothing is asked.
TEST_F(OperationChecks, OrientationQuestionAnswers) {
  struct Row {
    int ask;
    std::deque<int> answers;
    int result;
    std::size_t questions;
  } rows[] = {
      {1, {0}, 1, 1},  // No: at once, no error question
      {1, {2}, 0, 1},  // Cancel
      {0, {}, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ask * 10 + (r.answers.empty() ? 9 : r.answers.front()));
    load("defects/logo-holes.stl");
    set_record_counter41(icktxt_groups().at(0), 5, 3);  // intersecting triangles
    g_scripted_questions.clear();
    g_scripted_answers = r.answers;
    EXPECT_EQ(CheckModelsForOperation(r.ask, 1, ID_REPAIR), r.result);
    ASSERT_EQ(g_scripted_questions.size(), r.questions);
    if (r.questions) {
      EXPECT_EQ(g_scripted_questions[0],
                "Triangle normals may not be oriented properly.\r\nWould you like to orient the "
                "model '1. " + std::string(current_node->name) + "' first?");
    }
    free_loaded_models();
  }
}

// Yes orients (verifies) the model and checks it again: its open edges are
// errors when gaps count, and the error question follows.
TEST_F(OperationChecks, OrientationThenErrorQuestion) {
  load("defects/logo-holes.stl");
  g_scripted_answers = {1, 0};
  EXPECT_EQ(CheckModelsForOperation(1, 1, ID_REPAIR), 0);
  ASSERT_EQ(g_scripted_questions.size(), 2u) << (g_boxes.empty() ? "" : g_boxes.front());
  EXPECT_EQ(g_scripted_questions[1],
            "The model is not fully repaired yet, there are errors which may affect the result."
            "\r\n\r\nContinue command anyhow?");
  EXPECT_NE(get_group_word20(icktxt_groups().at(0)), 0);
  // Verified: no orientation question any more; Yes to the errors goes on.
  g_scripted_questions.clear();
  g_scripted_answers = {1};
  EXPECT_EQ(CheckModelsForOperation(1, 1, ID_REPAIR), 1);
  EXPECT_EQ(g_scripted_questions.size(), 1u);
}

}  // namespace commands_operation_checks_test
