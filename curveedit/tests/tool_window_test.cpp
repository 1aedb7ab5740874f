#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_input.h"
#include "curveedit/tests/ce_fixture.h"
#include "curveedit/tool_window.h"

namespace curveedit_tool_window_test {

struct Log {
  std::vector<int> documents;
  std::vector<std::string> questions;
  bool answer = false;
};
Log g_log;

int document(int how) {
  g_log.documents.push_back(how);
  return 1;
}
bool ask(const char* text) {
  g_log.questions.emplace_back(text);
  return g_log.answer;
}

class ToolWindow : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    g_log = Log{};
    tool_window_host().ask = ask;
    open_top_view();
  }
  static bool enabled(int id) { return tool_window_state().look.buttons[static_cast<std::size_t>(tool_button_row(id))].enabled; }
  static bool greyed(int id) {
    return tool_window_state().look.buttons[static_cast<std::size_t>(tool_button_row(id))].disabled_look;
  }
  static void expect(std::initializer_list<int> ids, bool on, const char* what) {
    for (int id : ids) {
      EXPECT_EQ(enabled(id), on) << what << " " << id;
      if (id != 5022) {
        EXPECT_EQ(greyed(id), !on) << what << " " << id;
      }
    }
  }
  // A left press in the view's window.
  void press(int x, int y) {
    EditorEvent e;
    e.kind = EditorEventKind::LeftDown;
    e.window = &window_;
    e.x = x, e.y = y;
    e.buttons = 1;
    curveedit_window_proc(e);
  }
};

TEST_F(ToolWindow, WithNoCurvesOnlyTheGeneralButtonsWork) {
  refresh_tool_buttons();
  expect({5153, 5021, 5023, 5033}, false, "no curves");
  EXPECT_FALSE(enabled(5217));
  expect({5037}, true, "no curves");
  EXPECT_TRUE(enabled(5022));
  EXPECT_TRUE(enabled(5029));
  EXPECT_TRUE(enabled(5214));
  // Save and Cancel show only with a document callback.
  EXPECT_FALSE(tool_window_state().look.buttons[static_cast<std::size_t>(tool_button_row(5035))].shown);
  curveedit_set_callback(document);
  EXPECT_TRUE(tool_window_state().look.buttons[static_cast<std::size_t>(tool_button_row(5035))].shown);
}

TEST_F(ToolWindow, OnePointOfAnUnlockedCurveInOneView) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 10, 0, 90, 10, 0}), 1);
  select({{1, 0}});
  refresh_tool_buttons();
  expect({5028, 5031, 5030, 5032, 5027, 5020}, true, "one point");
  expect({5017, 5019, 5018, 5024, 5025, 5215}, false, "one point");
  select({{1, 0}, {2, 0}});
  refresh_tool_buttons();
  expect({5017, 5019, 5018, 5024, 5025, 5215}, true, "two points");
}

TEST_F(ToolWindow, FourViewsNeverTransformIn2D) {
  const EditorWindow w[4] = {&window_, &window_, &window_, &window_};
  curveedit_open(4, w, 1, 1, 1, 10, 0, 0);
  for (int v = 0; v < 4; ++v) set_top_view(v);
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 10, 0}), 1);
  select({{1, 0}});
  refresh_tool_buttons();
  expect({5028}, false, "four views");
  expect({5031}, true, "four views");
}

TEST_F(ToolWindow, LockedCurvesDisableTheEditingButtons) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 10, 0, 90, 10, 0}, 6 | 8), 1);
  select({{0, 0}, {1, 0}});
  refresh_tool_buttons();
  expect({5032, 5027, 5020, 5023, 5215}, false, "locked");
  expect({5030, 5021}, true, "locked");
}

TEST_F(ToolWindow, SelectDrawShowsThePenWhileDrawing) {
  ASSERT_EQ(add(1, 0, 0, {}), 1);
  EXPECT_EQ(ce_block().edit_state, kStateDrawAppend);
  refresh_tool_buttons();
  EXPECT_FALSE(greyed(5022));
  press_tool_button(5022);
  EXPECT_EQ(ce_block().edit_state, kStateSelect);
  EXPECT_TRUE(greyed(5022));
  // Back to drawing the one empty editable curve, after a checkpoint.
  press_tool_button(5022);
  EXPECT_EQ(ce_block().edit_state, kStateDrawAppend);
  EXPECT_EQ(ce_state().current_curve, 0);
  EXPECT_EQ(ce_state().undo_count, 1);
}

TEST_F(ToolWindow, CancelAsksOnlyAfterACheckpoint) {
  curveedit_set_callback(document);
  press_tool_button(5036);
  EXPECT_EQ(g_log.documents, std::vector<int>{0});
  EXPECT_TRUE(g_log.questions.empty());
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 10, 0}), 1);
  curveedit_push_undo();
  press_tool_button(5036);
  EXPECT_EQ(g_log.questions, std::vector<std::string>{"Do you really want to discard\nany changes to the curve(s)?"});
  EXPECT_EQ(g_log.documents, std::vector<int>{0});
  EXPECT_EQ(curve_count(), 1);
  g_log.answer = true;
  press_tool_button(5036);
  EXPECT_EQ(g_log.documents, (std::vector<int>{0, 0}));
  press_tool_button(5035);
  EXPECT_EQ(g_log.documents, (std::vector<int>{0, 0, 1}));
}

TEST_F(ToolWindow, ConsecutivePointsInDescendingOrderPassTheArcChecks) {
  ASSERT_EQ(add(1, 1, 0, clamped({0, 0, 0, 10, 10, 0, 20, 0, 0, 30, 10, 0, 40, 0, 0})), 1);
  // Entries: 0 (weight 3), 3, 4, 5, 6 (weight 3).
  select({{5, 0}, {4, 0}, {3, 0}});
  press_tool_button(5215);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  // The checks passed: the arc dialog, which is not built, answered.
  EXPECT_EQ(boxes_.boxes[0].text, "Arc is not available.");
  EXPECT_EQ(ce_state().undo_count, 1);
  select({{3, 0}, {5, 0}});
  press_tool_button(5215);
  EXPECT_EQ(boxes_.boxes.back().text, "All selected points\nmust be consecutive");
}

TEST_F(ToolWindow, TwoCurvesGiveTheCurveMessage) {
  ASSERT_EQ(add(1, 1, 0, {0, 0, 0, 10, 10, 0, 20, 0, 0}), 1);
  ASSERT_EQ(add(2, 1, 0, {0, 50, 0, 10, 60, 0, 20, 50, 0}), 1);
  select({{1, 0}, {1, 1}});
  press_tool_button(5215);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "All selected points must\nbe in the same curve");
  EXPECT_EQ(ce_state().undo_count, 0);
}

TEST_F(ToolWindow, APickOutsideTheViewsLeavesOneUndoStepAndNoChange) {
  ASSERT_EQ(add(1, 0, 0, {10, 60, 0, 30, 70, 0, 12, 40, 0, 28, 45, 0}), 1);
  ce_block().fixed_point = {0, 50, 0};
  select({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const std::vector<float> before = xy(0);
  press_tool_button(5024);
  EXPECT_EQ(ce_block().edit_state, kStatePickReference);
  press(500, 500);
  EXPECT_EQ(ce_block().edit_state, kStateSelect);
  EXPECT_EQ(tool_window_state().pick_view, -1);
  EXPECT_EQ(xy(0), before);
  EXPECT_EQ(ce_state().undo_count, 1);
}

TEST_F(ToolWindow, APickInTheViewTakesTheNearestSelectedPoint) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 20, 0, 90, 30, 0}), 1);
  select({{0, 0}, {1, 0}, {2, 0}});
  press_tool_button(5017);
  // (50, 20) is the pixel (50, 80).
  press(52, 79);
  EXPECT_EQ(tool_window_state().pick_view, 0);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 20, 50, 20, 90, 20}));
}

TEST_F(ToolWindow, EscapeEndsAPickWithNothingPicked) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 20, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {10, 50, 0, 50, 60, 0}), 1);
  press_tool_button(5021);
  EXPECT_EQ(ce_block().edit_state, kStatePickReference);
  EditorEvent e;
  e.kind = EditorEventKind::Char;
  e.window = &window_;
  e.code = 27;
  curveedit_window_proc(e);
  EXPECT_EQ(ce_block().edit_state, kStateSelect);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 10, 50, 20}));
  EXPECT_EQ(xy(1), (std::vector<float>{10, 50, 50, 60}));
  // Picked in the view: the nearer curve is reversed.
  press_tool_button(5021);
  press(30, 45);
  EXPECT_EQ(xy(1), (std::vector<float>{50, 60, 10, 50}));
  EXPECT_EQ(xy(0), (std::vector<float>{10, 10, 50, 20}));
}

TEST_F(ToolWindow, ClosingTheEditorEndsAPickUnderWay) {
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 20, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {10, 50, 0, 50, 60, 0}), 1);
  press_tool_button(5021);
  ASSERT_EQ(ce_block().edit_state, kStatePickReference);
  curveedit_close();
  EXPECT_FALSE(tool_window_state().pick_done);
  open_top_view();
  ASSERT_EQ(add(1, 0, 0, {10, 50, 0, 50, 60, 0}), 1);
  press(30, 45);
  EXPECT_EQ(xy(0), (std::vector<float>{10, 50, 50, 60}));
}

TEST_F(ToolWindow, ShowHideAdvancedFlipsTheLayoutAndRestoresHideTools) {
  static std::vector<int> shows;
  shows.clear();
  tool_window_host().show = [](bool on) { shows.push_back(on ? 1 : 0); };
  ce_block().HideTools = 1;
  press_tool_button(5192);
  EXPECT_EQ(ce_block().advanced_tools, 1);
  EXPECT_EQ(ce_block().HideTools, 0);
  press_tool_button(5192);
  EXPECT_EQ(ce_block().advanced_tools, 0);
  EXPECT_EQ(ce_block().HideTools, 1);
  EXPECT_EQ(shows, (std::vector<int>{0, 1, 0}));
}

TEST_F(ToolWindow, TheWindowOpensAtTheViewsTopRightAndStaysOnTheDesktop) {
  struct Case {
    const char* what;
    int saved_left, saved_top, right, top, desktop_right, desktop_bottom;
    int left_after, top_after;
  };
  const Case cases[] = {
      {"first opening", 9999, 0, 1200, 80, 1280, 1024, 1100, 80},
      {"where it was", 300, 200, 1200, 80, 1280, 1024, 300, 200},
      {"pushed left of the views", 1150, 200, 1200, 80, 1280, 1024, 1100, 200},
      {"below the views' top", 300, 10, 1200, 80, 1280, 1024, 300, 80},
      {"a smaller display", 9999, 0, 1900, 80, 800, 600, 700, 80},
      {"saved below the display", 300, 2000, 1200, 80, 1280, 600, 300, 500},
  };
  for (const Case& c : cases) {
    ToolWindowState& s = tool_window_state();
    s.rect_left = c.saved_left;
    s.rect_top = c.saved_top;
    place_tool_window(c.right, c.top, 100, 100, 0, 0, c.desktop_right, c.desktop_bottom);
    EXPECT_EQ(s.rect_left, c.left_after) << c.what;
    EXPECT_EQ(s.rect_top, c.top_after) << c.what;
    EXPECT_EQ(s.rect_right, c.left_after + 100) << c.what;
  }
}

TEST_F(ToolWindow, TheFieldsShowTheDragUnderWay) {
  static uint32_t keys = 0;
  editor_input_host().key_state = [] { return keys; };
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 50, 10, 0, 90, 10, 0}), 1);
  select({{0, 0}, {1, 0}});
  ce_block().edit_state = kStateDragPoints;
  ToolWindowState& s = tool_window_state();
  s.drag_move = {1.5f, -2.0f, 0.0f};
  s.drag_angle_or_scale = 1.25f;
  s.drag_vertical_scale = 0.5f;
  refresh_tool_fields();
  EXPECT_EQ(s.look.field_text[kFieldX], "1.500");
  EXPECT_EQ(s.look.field_text[kFieldY], "-2.000");
  EXPECT_FALSE(s.look.field_enabled[kFieldA]);
  keys = kEditorCtrl;
  refresh_tool_fields();
  EXPECT_EQ(s.look.field_text[kFieldA], "1.2500");
  EXPECT_EQ(s.look.field_text[kFieldL], "0.5000");
  EXPECT_EQ(s.look.label_a, "Sh");
  EXPECT_EQ(s.look.label_l, "Sv");
  keys = kEditorShift;
  refresh_tool_fields();
  EXPECT_EQ(s.look.field_text[kFieldA], "1.25");
  EXPECT_EQ(s.look.label_a, "A");
  EXPECT_TRUE(s.look.field_text[kFieldX].empty());
  editor_input_host().key_state = nullptr;
}

}  // namespace curveedit_tool_window_test
