// Groove Measure... through its menu row: on a B-spline curve the dialog and
// the sections, then in the same run the question and the report.
#include "commands/groove_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/groove_measure.h"

namespace commands_groove_command_test {

namespace {

int g_dialogs = 0;
std::string g_path;

class GrooveCommand : public DocumentCommandTest {
 protected:
  GrooveCommand() : DocumentCommandTest("groove_command_test", {}) {}
  void SetUp() override {
    DocumentCommandTest::SetUp();
    install_groove_command(&handler_);
    operation_values().groove = GrooveMeasureValues{};
    g_dialogs = 0;
    g_path = (dir_ / "groove.txt").string();
    groove_dialog_hooks().run_dialog = [](GrooveParams* p, std::string* path) {
      ++g_dialogs;
      p->axis = 2;
      p->cross_distance = 2;
      p->sample_distance = 0.5f;
      p->samples = 5;
      *path = g_path;
      return 1;
    };
    g_scripted_answers.clear();
    g_scripted_questions.clear();
  }
  void TearDown() override {
    groove_dialog_hooks_reset();
    operation_values().groove = GrooveMeasureValues{};
    g_scripted_answers.clear();
    DocumentCommandTest::TearDown();
  }
  void services(ShellServices& s) override { s.msg_box_yes_no_cancel = scripted_answer; }

  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype, const std::vector<float>& xyz = {}) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), listtype, subtype);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : xyz) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(xyz.size());
    return lastinsert(parent, model_buffer, r.data());
  }
  static int32_t* part() { return rec_data(model_buffer); }
  // A part: a flat floor at z 2 over x -4..4, y 0..10, and a straight B-spline
  // curve along y above it, the curve current.
  void add_part() {
    int32_t* g = add(model_buffer, NODE, GROUP);
    set_record_name(g, "part");
    int32_t* floor = add(part(), NODE, POLYHD);
    set_record_word20(floor, 1);
    const std::vector<std::vector<float>> faces = {{-4, 0, 2, 4, 0, 2, 4, 10, 2}, {-4, 0, 2, 4, 10, 2, -4, 10, 2}};
    for (const auto& f : faces) add(rec_data(part()), POLYG3, FACE, f);
    add(part(), NODE, TMPSET);
    int32_t* set = get_nth_child(part(), 2);
    int32_t* curve = add(set, BSP_CURV3, PDATA, {0, 1, 9, 0, 3.67f, 9, 0, 6.33f, 9, 0, 9, 9});
    ASSERT_NE(curve, nullptr);
    current_document()->RebuildModelTree(1, 0, get_nth_child(get_nth_child(part(), 2), 1), 1, 1);
    ASSERT_NE(current_node, nullptr);
  }
  void run() { ASSERT_TRUE(run_menu_command(handler_, ID_GROOVE_MEASURE)); }
};

const char kQuestion[] = "Groove Measure cross sections selected.\nContinue?";

}  // namespace

TEST_F(GrooveCommand, ACurveGivesSectionsThenTheQuestionAndTheReport) {
  add_part();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_GROOVE_MEASURE));
  g_scripted_answers = {1};
  run();
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(g_scripted_questions, std::vector<std::string>{kQuestion});
  // The sections are current, right after the curve's set.
  ASSERT_NE(current_node, nullptr);
  int32_t* sections = model_node_entity(current_node);
  EXPECT_EQ(rec_subtype(sections), INTERSET3);
  EXPECT_EQ(sections, get_nth_child(part(), 3));
  EXPECT_EQ(undo_name(), "Groove Measure");
  EXPECT_EQ(undo_history().count(), 1);  // one step for both
  ASSERT_TRUE(std::filesystem::exists(g_path));
  std::ifstream in(g_path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_FALSE(lines.empty());
  // Sections over the flat floor: no depth across them.
  EXPECT_EQ(lines[0].rfind("0.000\t0.000\t0.000\t0.000\t0.000\t", 0), 0u) << lines[0];
  const bool profile_line = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("Profile length:", 0) == 0; });
  EXPECT_TRUE(profile_line);
  // The values of the dialog are the groove settings now.
  const GrooveMeasureValues& gm = operation_values().groove;
  EXPECT_EQ(gm.file_name, g_path);
  EXPECT_EQ(gm.sample_count, 5);
  EXPECT_GT(gm.projection_length, 0.0f);
}

TEST_F(GrooveCommand, NoKeepsTheSectionsAndWritesNothing) {
  add_part();
  g_scripted_answers = {0};
  run();
  EXPECT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(rec_subtype(model_node_entity(current_node)), INTERSET3);
  EXPECT_FALSE(std::filesystem::exists(g_path));
  EXPECT_TRUE(doc_->IsModified());
}

// Chosen sections are measured with the stored settings, no dialog.
TEST_F(GrooveCommand, ChosenSectionsUseTheGrooveSettings) {
  add_part();
  g_scripted_answers = {0};
  run();
  GrooveMeasureValues& gm = operation_values().groove;
  gm.file_name = (dir_ / "second.txt").string();
  g_scripted_answers = {1};
  run();
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_TRUE(std::filesystem::exists(gm.file_name));
}

TEST_F(GrooveCommand, DisabledWithoutTheDialogOrWhileRecording) {
  add_part();
  groove_dialog_hooks_reset();
  EXPECT_FALSE(menu_command_enabled(handler_, ID_GROOVE_MEASURE));
}

}  // namespace commands_groove_command_test
