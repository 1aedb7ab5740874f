// Curve Support... through its menu row: the checks before the profile, the
// profile marked in place, and the steps the editor's callbacks drive.
#include "commands/curve_support_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/operation_status.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/io/tests/group_contexts.h"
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

// The editor as the command opens it: the offset edit through the view's
// curve edit, its end callback the command's; the shape goes to a section
// set.
void open_editor_for_the_run() {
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
}

// The editor's points of a drawn spline as it hands them back: an open one
// with its ends tripled, a closed one with its first three points again at
// the end.
std::vector<float> clamped(const std::vector<float>& xyz) {
  std::vector<float> out;
  for (int k = 0; k < 2; ++k) out.insert(out.end(), xyz.begin(), xyz.begin() + 3);
  out.insert(out.end(), xyz.begin(), xyz.end());
  for (int k = 0; k < 2; ++k) out.insert(out.end(), xyz.end() - 3, xyz.end());
  return out;
}
std::vector<float> closed_spline(const std::vector<float>& xyz) {
  std::vector<float> out = xyz;
  out.insert(out.end(), xyz.begin(), xyz.begin() + 9);
  return out;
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

// The whole run as the editor drives it, its curves handed back as the
// editor keeps them: the offset drawn higher comes back at the profile's
// height in its place, the shape goes into a section set with its first
// point as reference, and the support built ends the run.
TEST_F(CurveSupport, TheCallbacksCarryTheRunToTheBuild) {
  add_part_with_set({kSquare});
  open_editor_for_the_run();
  g_scripted_answers = {1, 1};
  run();
  ASSERT_EQ(g_editor.done, &SupportOffsetDone);
  EXPECT_EQ(curve_support_flags().editing, 1);

  g_editor.points = closed_spline({1, 1, 7, 9, 1, 7, 9, 9, 7, 1, 9, 7});
  EXPECT_EQ(g_editor.done(1), 1);
  int32_t* profile = the_set();
  EXPECT_EQ(rec_subtype(profile), DPROJSET);
  ASSERT_EQ(count_child_records(profile), 1);
  const int32_t* curve = rec_data(profile);
  EXPECT_EQ(rec_datalen(curve), 21);
  EXPECT_EQ(word_float(curve[rec_headlen(curve)]), 1.0f);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(word_float(curve[rec_headlen(curve) + 3 * k + 2]), 5.0f);
  // The shape question came and the shape is being drawn.
  ASSERT_EQ(g_scripted_questions.size(), 2u);
  EXPECT_EQ(g_scripted_questions[1].rfind("Now you will create support shape.", 0), 0u);
  ASSERT_EQ(g_editor.done, &SupportShapeDone);
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);

  g_editor.points = clamped({5, 0, 5, 5, 0, 4, 5.5f, 0, 3, 6, 0, 2.5f, 7, 0, 2});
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
  EXPECT_EQ(g_boxes.back().rfind("A triangular Curve Support surface has been created.", 0), 0u)
      << g_boxes.back();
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

namespace {

// The block of another program, loaded as File > Open does: its part, with
// a closed footprint curve drawn round its base in a curve set of the part,
// the set current. The block spans -1.96851 to 1.96851 each way.
constexpr float kBase = -1.96851f;

class CurveSupportOnBlock : public CurveSupport {
 protected:
  void TearDown() override {
    free_loaded_models();
    CurveSupport::TearDown();
  }
  static int32_t* block_with_footprint();
  // A fresh block with its footprint, the run started and the offset drawn
  // wider and higher taken: the editor takes the shape next. The part's
  // offset and its records' subtypes before the run; -1 when a step failed.
  std::ptrdiff_t run_to_the_shape(std::vector<int32_t>* before);
};

int32_t* CurveSupportOnBlock::block_with_footprint() {
  int32_t* current = nullptr;
  if (!read_into_model("/work/shared/data/admesh/block.stl", 1, &current)) return nullptr;
  int32_t* part = nullptr;
  rec_for_each_child(model_buffer, [&](int32_t* g) {
    if (std::string(get_record_name(g)) == "block") part = g;
    return !part;
  });
  if (!part) return nullptr;
  const std::vector<float> foot = {-2.5f, -2.5f, kBase, 2.5f, -2.5f, kBase, 2.5f, 2.5f, kBase, -2.5f, 2.5f, kBase};
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(TMPSET)) + 4);
  init_record(set.data(), NODE, TMPSET);
  int32_t* s = lastinsert(part, model_buffer, set.data());
  if (!s) return nullptr;
  entity_set_kind(s, 31);
  std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
  init_record(c.data(), POLYG3, PDATA);
  c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
  for (float v : foot) c.push_back(float_word(v));
  c[W_DATALEN] = static_cast<int32_t>(foot.size());
  if (!lastinsert(s, model_buffer, c.data())) return nullptr;
  current_document()->RebuildModelTree(1, 0, s, 1, 1);
  return part;
}

// The part's records by subtype, in order.
std::vector<int32_t> subtypes_in(const int32_t* part) {
  std::vector<int32_t> out;
  rec_for_each_child(part, [&](const int32_t* c) {
    out.push_back(rec_subtype(c));
    return true;
  });
  return out;
}

std::ptrdiff_t CurveSupportOnBlock::run_to_the_shape(std::vector<int32_t>* before) {
  free_loaded_models();
  model_list_free();
  model_block_init();
  undo_history().ClearAll();
  curve_support_reset();
  curve_support_queue() = [](void (*step)()) { step(); };
  int32_t* part = block_with_footprint();
  if (!part) return -1;
  if (before) *before = subtypes_in(part);
  const std::ptrdiff_t part_at = part - model_buffer;
  open_editor_for_the_run();
  g_scripted_answers = {1, 1};
  run();
  if (g_editor.done != &SupportOffsetDone) return -1;
  g_editor.points = closed_spline({-3, -3, 0, 3, -3, 0, 3, 3, 0, -3, 3, 0});
  if (g_editor.done(1) != 1 || g_editor.done != &SupportShapeDone) return -1;
  g_boxes.clear();
  return part_at;
}


std::array<float, 6> box_of(int32_t* rec) {
  std::array<float, 6> b{};
  set_bbox_force_recompute(1);
  get_record_bbox3d(rec, b.data(), 0);
  set_bbox_force_recompute(0);
  return b;
}

}  // namespace

// The run on a real model: the footprint round the block's base is the
// profile, its offset drawn wider and higher comes back at the base's
// height, and each shape drawn from the front, starting on the offset, hangs
// a triangle surface from the base down, placed in the block's part after
// its curve sets.
TEST_F(CurveSupportOnBlock, OnARealModelTheSupportSurfaceHangsUnderIt) {
  struct Case {
    const char* what;
    std::vector<float> shape;  // the points clicked, first on the offset
    float depth;
  };
  const Case cases[] = {
      {"an upright wall", {-3, -3, kBase, -3, -3, kBase - 1, -3, -3, kBase - 2}, 2},
      {"a slanted strut", {-3, -3, kBase, -3.6f, -3, kBase - 3}, 3},
      {"a flared skirt", {-3, -3, kBase, -3.3f, -3, kBase - 1, -3.6f, -3, kBase - 2, -3.6f, -3, kBase - 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> before;
    const std::ptrdiff_t part_at = run_to_the_shape(&before);
    ASSERT_GE(part_at, 0);
    g_editor.points = clamped(c.shape);
    EXPECT_EQ(g_editor.done(1), 1);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back().rfind("A triangular Curve Support surface has been created.", 0), 0u) << g_boxes.back();

    // The part: the block, the profile, the shape's section set, the support.
    int32_t* part = model_buffer + part_at;
    std::vector<int32_t> want = before;
    want.back() = DPROJSET;
    want.push_back(SECTIONSET);
    want.push_back(POLYHD);
    EXPECT_EQ(subtypes_in(part), want);
    int32_t* support = get_nth_child(part, count_child_records(part));
    ASSERT_NE(current_node, nullptr);
    EXPECT_EQ(model_node_entity(current_node), support);
    EXPECT_EQ(entity_get_kind(support), 2);
    EXPECT_GT(count_child_records(support), 50);
    const auto box = box_of(support);
    EXPECT_NEAR(box[5], kBase, 1e-3);  // up to the block's base
    EXPECT_NEAR(box[2], kBase - c.depth, 1e-3);
    EXPECT_LT(box[0], -2.5f);  // round the footprint
    EXPECT_GT(box[3], 2.5f);
    EXPECT_LT(box[1], -2.5f);
    EXPECT_GT(box[4], 2.5f);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(curve_support_flags().running, 0);
    EXPECT_EQ(GetOperationStatus(), 0);
    EXPECT_EQ(undo_history().count(), 1);
  }
}

// Shapes that cannot carry a support: one of single points (its ends not
// tripled) is a spline of one span across the support, too short for the
// surface through its patch corners; one drawn on a single spot sweeps into
// no area. The build makes nothing and says so; the curves stay for another
// try.
TEST_F(CurveSupportOnBlock, ShapesThatCannotCarryASupportBuildNothing) {
  struct Case {
    const char* what;
    std::vector<float> shape;  // as the editor hands it back
  };
  const Case cases[] = {
      {"one span", {-3, -3, kBase, -3.3f, -3, kBase - 1, -3.6f, -3, kBase - 2, -3.6f, -3, kBase - 3}},
      {"one spot", clamped({-3, -3, kBase, -3, -3, kBase})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::ptrdiff_t part_at = run_to_the_shape(nullptr);
    ASSERT_GE(part_at, 0);
    g_editor.points = c.shape;
    EXPECT_EQ(g_editor.done(1), 1);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "Curve Support generation failed, redefine Profile and Section curves.");
    int32_t* part = model_buffer + part_at;
    const std::vector<int32_t> kinds = subtypes_in(part);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[kinds.size() - 2], DPROJSET);
    EXPECT_EQ(kinds.back(), SECTIONSET);
    EXPECT_EQ(curve_support_flags().running, 0);
    EXPECT_EQ(GetOperationStatus(), 0);
    EXPECT_NE(get_view_state(), STATE_CURVE_EDIT);
  }
}

}  // namespace commands_curve_support_command_test
