// The curve commands' rows through their menu items with stand-in curve
// operations: which record kinds enable them, the mode each passes, the
// status texts after the operation, the empty model, New Curve Set's dialog
// and Offset&Edit's refusal and hand-off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/shell_doc.h"
#include "commands/curve_commands.h"
#include "commands/curve_edit_commands.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "view/view_camera.h"

namespace commands_curve_command_rows_test {

namespace {

int g_calls = 0, g_mode = -1;
int32_t* g_answer = nullptr;  // what the stand-ins return
std::vector<std::string> g_status;

int32_t* fake(int32_t*) {
  ++g_calls;
  return g_answer;
}
int32_t* fake_mode(int32_t*, int mode) {
  ++g_calls;
  g_mode = mode;
  return g_answer;
}

class CurveCommandRows : public DocumentCommandTest {
 protected:
  CurveCommandRows() : DocumentCommandTest("curve_command_rows_test", {192, 249, 2135}) {}

  void SetUp() override {
    current_view_kind = 5;
    DocumentCommandTest::SetUp();
    CurveCores& k = curve_cores();
    k.split_curve_in_two = k.set_curve_start_point = k.open_close_curve = fake;
    k.reverse_curve_direction = k.change_curve_type = k.offset_curve = fake;
    k.refine_curve = k.curve_smoothen = k.curve_representation = fake_mode;
    g_calls = 0;
    g_mode = -1;
    g_answer = nullptr;
    g_status.clear();
    saved_status_ = shell_services().set_status_text;
    shell_services().set_status_text = [](const char* t) {
      g_status.emplace_back(t);
      return 1;
    };
  }
  void TearDown() override {
    shell_services().set_status_text = saved_status_;
    curve_cores_reset();
    curve_dialog_hooks() = CurveDialogHooks{};
    DocumentCommandTest::TearDown();
  }
  bool enabled(int command) { return menu_command_enabled(handler_, command); }

  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), listtype, subtype);
    return lastinsert(parent, model_buffer, r.data());
  }
  // A part with a set of the subtype holding one curve of the list type.
  static int32_t* add_curve(int32_t listtype, int32_t set_subtype = TMPSET) {
    int32_t* group = add(model_buffer, NODE, GROUP);
    set_record_name(group, "Part");
    int32_t* set = add(group, NODE, set_subtype);
    entity_set_kind(set, 31);
    std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
    init_record(c.data(), listtype, PDATA);
    c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 3.0f, 1.0f, 0.0f})
      c.push_back(float_word(v));
    c[W_DATALEN] = 12;
    int32_t* curve = lastinsert(rec_data(rec_data(model_buffer)), model_buffer, c.data());
    current_document()->RebuildModelTree(1, 0, curve, 1, 1);
    return curve;
  }
  static int32_t* the_group() { return rec_data(model_buffer); }
  static int32_t* the_set() { return rec_data(the_group()); }
  static int32_t* the_curve() { return rec_data(the_set()); }
  static void make_current(int32_t* rec) { current_document()->RebuildModelTree(1, 0, rec, 1, 1); }

  int (*saved_status_)(const char*) = nullptr;
};

}  // namespace

// Split in Two and Offset by the curve's kind; the representation commands
// by kind and by the curve object that holds the curve.
TEST_F(CurveCommandRows, UpdateRulesFollowTheCurrentRecordsKind) {
  struct Case {
    const char* what;
    int32_t listtype;
    bool object;  // the set current, not its curve
    bool split, offset, parametric, spline, approximate;
  };
  const Case cases[] = {
      {"curve object", POLYL3, true, false, false, true, true, true},
      {"polyline (69)", POLYL3, false, true, false, true, true, true},
      {"Bezier (72)", BEZ_CURV3, false, true, true, false, false, false},
      {"B-spline (73)", BSP_CURV3, false, true, true, false, true, false},
      {"object of a B-spline", BSP_CURV3, true, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    model_block_init();
    model_list_reset();
    add_curve(c.listtype);
    if (c.object) make_current(the_set());
    EXPECT_EQ(enabled(ID_CURVE_SPLITINTWO), c.split) << c.what;
    EXPECT_EQ(enabled(ID_CURVE_CURVEREFINE), c.split) << c.what;
    EXPECT_EQ(enabled(ID_CURVE_OFFSET), c.offset) << c.what;
    EXPECT_EQ(enabled(ID_CURVEUSABLE), c.parametric) << c.what;
    EXPECT_EQ(enabled(ID_CURVEEDITABLE), c.spline) << c.what;
    EXPECT_EQ(enabled(ID_CURVE_APPROXIMATE), c.approximate) << c.what;
  }
  // Recording a macro leaves Open/Close and Offset on, the others off.
  make_current(the_curve());
  ASSERT_TRUE(enabled(ID_CURVE_SPLITINTWO));
  macro_recording = 1;
  EXPECT_TRUE(enabled(ID_CURVE_OPENCLOSE));
  EXPECT_TRUE(enabled(ID_CURVE_OFFSET));
  EXPECT_FALSE(enabled(ID_CURVE_SPLITINTWO));
  EXPECT_FALSE(enabled(ID_CURVE_CHANGEDIRECTION));
  EXPECT_FALSE(enabled(ID_CURVEEDITABLE));
  macro_recording = 0;
  EXPECT_FALSE(command_core_present(ID_CURVE_OFFSEDIT));
  EXPECT_TRUE(command_core_present(ID_CURVE_CURVESET));
}

TEST_F(CurveCommandRows, RepresentationCommandsPassTheModeOfTheCurrentKind) {
  struct Case {
    int command;
    int32_t listtype;
    bool object;
    int mode;
  };
  const Case cases[] = {
      {ID_CURVEUSABLE, POLYL3, false, 3},      {ID_CURVEUSABLE, POLYL3, true, 3},
      {ID_CURVEEDITABLE, BSP_CURV3, false, 2}, {ID_CURVEEDITABLE, POLYL3, false, 2},
      {ID_CURVE_APPROXIMATE, POLYL3, false, 1}, {ID_CURVE_REPRESENTATION, BEZ_CURV3, false, 0},
      {ID_CURVE_CURVEREFINE, POLYL3, false, 1},
  };
  for (const Case& c : cases) {
    model_block_init();
    model_list_reset();
    add_curve(c.listtype);
    if (c.object) make_current(the_set());
    g_mode = -1;
    run_menu_command(handler_, c.command);
    EXPECT_EQ(g_mode, c.mode) << c.command << " " << c.listtype;
  }
}

// A result goes into the tree with the undo step named; Reverse tells of
// the reversal only with a result, Refine tells of the refinement always.
TEST_F(CurveCommandRows, StatusTextsAfterTheOperation) {
  add_curve(POLYL3);
  struct Case {
    int command;
    bool result;
    std::string status;  // the last status text, "" for none
    const char* undo;
  };
  const Case cases[] = {
      {ID_CURVE_CHANGEDIRECTION, true, "Curve direction reversed.", "Change direction"},
      {ID_CURVE_CHANGEDIRECTION, false, "", "Change direction"},
      {ID_CURVE_CURVEREFINE, true, "Curve refined", "Refine"},
      {ID_CURVE_CURVEREFINE, false, "Curve refined", "Refine"},
      {ID_CURVE_SPLITINTWO, true, "", "Split in two"},
      {ID_CURVE_OFFSET, true, "", "Curve Offset"},
  };
  for (const Case& c : cases) {
    make_current(the_curve());
    g_status.clear();
    g_answer = c.result ? the_curve() : nullptr;
    doc_->SetModifiedFlag(0);
    run_menu_command(handler_, c.command);
    const std::string last = g_status.empty() ? "" : g_status.back();
    EXPECT_EQ(last, c.status) << c.command << " " << c.result;
    EXPECT_EQ(undo_name(), c.undo) << c.command;
    EXPECT_EQ(doc_->IsModified(), c.result) << c.command;
  }
}

// Without model data the commands record no step and call no operation.
TEST_F(CurveCommandRows, AnEmptyModelRecordsNoStepAndCallsNoOperation) {
  add_curve(POLYL3);
  ModelNode* node = current_node;
  const int commands[] = {ID_CURVE_SPLITINTWO, ID_CURVE_CHANGEDIRECTION, ID_CURVE_CURVEREFINE,
                          ID_CURVE_OFFSET,     ID_CURVEUSABLE,           ID_CURVE_REPRESENTATION,
                          ID_CURVE_CURVESET};
  int asked = 0;
  static int* asked_at = nullptr;
  asked_at = &asked;
  curve_dialog_hooks().curve_set = [](int*, bool, bool) { return ++*asked_at, 1; };
  model_block_init();  // the ROOT without data; the node stays current
  current_node = node;
  for (int command : commands) {
    run_menu_command(handler_, command);
    EXPECT_EQ(undo_name(), "") << command;
  }
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(asked, 0);
}

// New Curve Set greys the kinds the part holds, proposes the first free one
// and makes the chosen set in the part; Cancel makes nothing.
TEST_F(CurveCommandRows, NewCurveSetAsksTheKindAndMakesTheSet) {
  add_curve(POLYL3, DPROJSET);
  struct Asked {
    int type = -1;
    bool lock_profile = false, lock_section = false;
    int answer = 1;
  };
  static Asked asked;
  curve_dialog_hooks().curve_set = [](int* type, bool lp, bool ls) {
    asked.type = *type;
    asked.lock_profile = lp;
    asked.lock_section = ls;
    return asked.answer;
  };
  ASSERT_TRUE(enabled(ID_CURVE_CURVESET));
  run_menu_command(handler_, ID_CURVE_CURVESET);
  EXPECT_EQ(asked.type, 1);
  EXPECT_TRUE(asked.lock_profile);
  EXPECT_FALSE(asked.lock_section);
  ASSERT_EQ(count_child_records(the_group()), 2);
  EXPECT_EQ(rec_subtype(rec_child_at(the_group(), 0)) + rec_subtype(rec_child_at(the_group(), 1)),
            DPROJSET + SECTIONSET);
  EXPECT_EQ(undo_name(), "New curve set");
  EXPECT_TRUE(doc_->IsModified());

  // Both kinds held: General proposed; Cancel adds nothing.
  asked.answer = 0;
  for (int32_t* set : rec_children(the_group()))
    if (rec_subtype(set) == DPROJSET) make_current(rec_data(set));
  run_menu_command(handler_, ID_CURVE_CURVESET);
  EXPECT_EQ(asked.type, 2);
  EXPECT_TRUE(asked.lock_section);
  EXPECT_EQ(count_child_records(the_group()), 2);
}

TEST_F(CurveCommandRows, OffsetAndEditOnAGroupCannotOffset) {
  add_curve(BSP_CURV3);
  make_current(the_group());
  OnCurveOffsEdit();
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Can't create offset for this object."});
  EXPECT_EQ(undo_name(), "Curve Offset");
  EXPECT_EQ(g_calls, 0);
}

// With the editor's start installed the command is there and hands it the
// curve or the set, for new curves (support 0).
TEST_F(CurveCommandRows, OffsetAndEditHandsTheCurveOrItsSetToTheEditor) {
  static std::vector<std::pair<int32_t*, int>> started;
  started.clear();
  offset_edit_start() = [](int32_t* curve, int support) {
    started.emplace_back(curve, support);
    return 1;
  };
  add_curve(BSP_CURV3);
  EXPECT_TRUE(command_core_present(ID_CURVE_OFFSEDIT));
  EXPECT_TRUE(enabled(ID_CURVE_OFFSEDIT));
  OnCurveOffsEdit();
  make_current(the_set());
  OnCurveOffsEdit();
  offset_edit_start() = nullptr;
  const std::vector<std::pair<int32_t*, int>> expected = {{the_curve(), 0}, {the_set(), 0}};
  EXPECT_EQ(started, expected);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(command_core_present(ID_CURVE_OFFSEDIT));
}

}  // namespace commands_curve_command_rows_test
