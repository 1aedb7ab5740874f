// Curve Support... through its menu row: the checks before the profile, the
// profile marked in place, and the steps the editor's callbacks drive.
#include "commands/curve_support_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/shell_doc.h"
#include "app/undo_history.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"

namespace commands_curve_support_command_test {

namespace {

struct OffsetStart {
  int calls = 0;
  int support = -1;
  int answer = 1;
};
OffsetStart g_start;

class CurveSupport : public DocumentCommandTest {
 protected:
  CurveSupport() : DocumentCommandTest("curve_support_command_test", {199}) {}
  void SetUp() override {
    DocumentCommandTest::SetUp();
    curve_support_reset();
    curve_support_queue() = [](void (*step)()) { step(); };
    g_start = OffsetStart{};
    offset_edit_start() = [](int32_t*, int support) {
      ++g_start.calls;
      g_start.support = support;
      return g_start.answer;
    };
    g_scripted_answers.clear();
    g_scripted_questions.clear();
  }
  void TearDown() override {
    curve_editor_hooks() = CurveEditorHooks{};
    curve_dialog_hooks() = CurveDialogHooks{};
    curve_edit_reset();
    offset_edit_start() = nullptr;
    curve_support_reset();
    g_scripted_answers.clear();
    DocumentCommandTest::TearDown();
  }
  void services(ShellServices& s) override { s.msg_box_yes_no_cancel = scripted_answer; }

  // A part "Part" holding a curve set of closed polygons, the set current.
  static void add_part_with_set(const std::vector<std::vector<float>>& curves) {
    int32_t* group = add(model_buffer, NODE, GROUP);
    set_record_name(group, "Part");
    int32_t* set = add(group, NODE, TMPSET);
    entity_set_kind(set, 31);
    for (const auto& xyz : curves) {
      std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
      init_record(c.data(), POLYG3, PDATA);
      c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
      for (float v : xyz) c.push_back(float_word(v));
      c[W_DATALEN] = static_cast<int32_t>(xyz.size());
      ASSERT_NE(lastinsert(the_set(), model_buffer, c.data()), nullptr);
    }
    current_document()->RebuildModelTree(1, 0, the_set(), 1, 1);
  }
  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), listtype, subtype);
    return lastinsert(parent, model_buffer, r.data());
  }
  static int32_t* the_set() { return rec_data(rec_data(model_buffer)); }
  static std::vector<int32_t> model_words() { return {model_buffer, model_buffer + rec_totlen(model_buffer)}; }
  void run() { ASSERT_TRUE(run_menu_command(handler_, ID_FFCURVE_SUPPORT)); }
};

// A stand-in for the curve editor: the new curve of an edit comes back with
// the points given; the end callback is kept.
struct FakeEditor {
  std::vector<float> points;
  int (*done)(int) = nullptr;
};
FakeEditor g_editor;

void install_fake_editor() {
  g_editor = FakeEditor{};
  CurveEditorHooks& h = curve_editor_hooks();
  h.curveedit_set_callback = [](int (*f)(int)) { g_editor.done = f; };
  h.curveedit_get_curve = [](int key, int* count, float*, float*, float*, int* closed, float* points) {
    for (const CurveEditEntry& e : curve_edit_state().entries)
      if (e.key == key && e.owned) {
        *count = static_cast<int>(g_editor.points.size() / 3);
        if (closed) *closed = 0;
        if (points) std::copy(g_editor.points.begin(), g_editor.points.end(), points);
        return 1;
      }
    return 0;
  };
}

const std::vector<float> kSquare = {0, 0, 5, 10, 0, 5, 10, 10, 5, 0, 10, 5};
const std::vector<float> kFarSquare = {50, 0, 5, 60, 0, 5, 60, 10, 5, 50, 10, 5};

}  // namespace

TEST_F(CurveSupport, TwoCurvesAreRefusedWithOnlyTheUndoStepLeft) {
  add_part_with_set({kSquare, kFarSquare});
  const std::vector<int32_t> before = model_words();
  ASSERT_TRUE(menu_command_enabled(handler_, ID_FFCURVE_SUPPORT));
  run();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Only one curve accepted, please delete extra curves\nfrom the profile", 0), 0u)
      << g_boxes[0];
  EXPECT_EQ(model_words(), before);
  EXPECT_EQ(undo_name(), "Curve Support");
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_TRUE(g_scripted_questions.empty());
  EXPECT_EQ(g_start.calls, 0);
  EXPECT_EQ(curve_support_flags().running, 0);
}

TEST_F(CurveSupport, ARecordThatIsNoCurveSetIsRefused) {
  add_part_with_set({kSquare});
  current_document()->RebuildModelTree(1, 0, rec_data(model_buffer), 1, 1);  // the part
  run();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Please select a curve set."});
  EXPECT_EQ(undo_name(), "");
  EXPECT_EQ(curve_support_flags().running, 0);
}

TEST_F(CurveSupport, NoToTheOffsetLeavesTheMarkedProfileSelected) {
  add_part_with_set({kSquare});
  g_scripted_answers = {0};
  run();
  ASSERT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(g_scripted_questions[0].rfind("Now you will create an offset curve", 0), 0u);
  int32_t* set = the_set();
  EXPECT_EQ(rec_subtype(set), DPROJSET);
  EXPECT_EQ(entity_get_kind(set), 78);
  EXPECT_EQ(rec_subtype(rec_data(set)), DPROJ);
  ASSERT_NE(current_node, nullptr);
  EXPECT_EQ(model_node_entity(current_node), set);
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(g_start.calls, 0);
  EXPECT_EQ(curve_support_flags().running, 0);
  EXPECT_EQ(GetOperationStatus(), 0);
}

// The command returns with the editor open; the cancelled edit's callback
// ends it: no shape question, the profile kept.
TEST_F(CurveSupport, TheOffsetCallbackEndsACancelledRun) {
  add_part_with_set({kSquare});
  g_scripted_answers = {1};
  run();
  EXPECT_EQ(g_start.calls, 1);
  EXPECT_EQ(g_start.support, 1);
  EXPECT_EQ(curve_support_flags().running, 1);
  EXPECT_EQ(curve_support_flags().editing, 1);
  EXPECT_FALSE(menu_command_enabled(handler_, ID_FFCURVE_SUPPORT));
  EXPECT_EQ(SupportOffsetDone(0), 1);
  EXPECT_EQ(curve_support_flags().go_on, 0);
  EXPECT_EQ(curve_support_flags().running, 0);
  EXPECT_EQ(curve_support_flags().editing, 0);
  EXPECT_EQ(g_scripted_questions.size(), 1u);
  EXPECT_EQ(rec_subtype(the_set()), DPROJSET);
  EXPECT_EQ(model_node_entity(current_node), the_set());
  EXPECT_TRUE(menu_command_enabled(handler_, ID_FFCURVE_SUPPORT));
}

// The whole run as the editor drives it: the offset drawn higher comes back
// at the profile's height in its place, the shape goes into a section set
// with its first point as reference, and the build ends the run.
TEST_F(CurveSupport, TheCallbacksCarryTheRunToTheBuild) {
  add_part_with_set({kSquare});
  install_fake_editor();
  offset_edit_start() = [](int32_t* curve, int support) {
    push_view_state(STATE_CURVE_EDIT);
    if (!start_edit_curve(kEditNewCurve, nullptr, curve, 1)) return 0;
    curve_editor_hooks().curveedit_set_callback(support ? support_offset_done() : nullptr);
    return 1;
  };
  curve_dialog_hooks().new_curve = [](const int32_t*, int* type, int*, int*) {
    *type = 1;  // a section set
    return 1;
  };
  g_scripted_answers = {1, 1};
  run();
  ASSERT_EQ(g_editor.done, &SupportOffsetDone);
  EXPECT_EQ(curve_support_flags().editing, 1);

  g_editor.points = {1, 1, 7, 9, 1, 7, 9, 9, 7, 1, 9, 7};
  EXPECT_EQ(g_editor.done(1), 1);
  int32_t* profile = the_set();
  EXPECT_EQ(rec_subtype(profile), DPROJSET);
  ASSERT_EQ(count_child_records(profile), 1);
  const int32_t* curve = rec_data(profile);
  EXPECT_EQ(rec_datalen(curve), 12);
  EXPECT_EQ(word_float(curve[rec_headlen(curve)]), 1.0f);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(word_float(curve[rec_headlen(curve) + 3 * k + 2]), 5.0f);
  // The shape question came and the shape is being drawn.
  ASSERT_EQ(g_scripted_questions.size(), 2u);
  EXPECT_EQ(g_scripted_questions[1].rfind("Now you will create support shape.", 0), 0u);
  ASSERT_EQ(g_editor.done, &SupportShapeDone);
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);

  g_editor.points = {5, 0, 5, 5, 0, 4, 5.5f, 0, 3, 6, 0, 2.5f, 7, 0, 2};
  g_boxes.clear();
  EXPECT_EQ(g_editor.done(1), 1);
  int32_t* sections = nullptr;
  rec_for_each_child(rec_data(model_buffer), [&](int32_t* c) {
    if (rec_subtype(c) == SECTIONSET) sections = c;
    return true;
  });
  ASSERT_NE(sections, nullptr);
  float start[3] = {0, 0, 0};
  ASSERT_TRUE(get_record_vector23(rec_data(sections), start, 3));
  EXPECT_EQ(start[0], 5.0f);
  EXPECT_EQ(start[2], 5.0f);
  ASSERT_FALSE(g_boxes.empty());
  const std::string& last = g_boxes.back();
  EXPECT_TRUE(last.rfind("A triangular Curve Support surface has been created.", 0) == 0 ||
              last.rfind("Curve Support generation failed", 0) == 0)
      << last;
  EXPECT_EQ(curve_support_flags().running, 0);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(undo_history().count(), 1);
}

TEST_F(CurveSupport, AnEditorThatDoesNotStartEndsTheRun) {
  add_part_with_set({kSquare});
  g_start.answer = 0;
  g_scripted_answers = {1};
  run();
  EXPECT_EQ(g_start.calls, 1);
  EXPECT_EQ(curve_support_flags().running, 0);
  EXPECT_EQ(curve_support_flags().editing, 0);
}

TEST_F(CurveSupport, DisabledWithoutTheCurveEditor) {
  add_part_with_set({kSquare});
  offset_edit_start() = nullptr;
  EXPECT_FALSE(menu_command_enabled(handler_, ID_FFCURVE_SUPPORT));
}

}  // namespace commands_curve_support_command_test
