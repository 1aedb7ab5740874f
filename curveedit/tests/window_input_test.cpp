#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/locale_fixture.h"
#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_input.h"
#include "curveedit/painter.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_window_input_test {

// What the host's windowing did.
struct HostLog {
  int captures = 0, releases = 0;
  std::vector<BandPixel> warps;
  int cursor = -1;
  std::vector<std::string> status;
  std::vector<int> saves;
};
HostLog g_log;

void capture(EditorWindow) { ++g_log.captures; }
void release(EditorWindow) { ++g_log.releases; }
void warp(EditorWindow, int x, int y) { g_log.warps.push_back({x, y}); }
void cursor(int c) { g_log.cursor = c; }
int status(const char* text) {
  g_log.status.emplace_back(text);
  return 1;
}
int document(int how) {
  g_log.saves.push_back(how);
  return 1;
}

// The test host forwards events as the view does: a move to the pixel last
// forwarded is not sent again; a result of 2 goes to its navigation.
class WindowInputTest : public CurveEditorTest {
 protected:
  RecordingPainter painter_;
  BandPixel last_move_{-1, -1};
  int navigations_ = 0;

  void SetUp() override {
    CurveEditorTest::SetUp();
    g_log = HostLog{};
    editor_input_state() = EditorInputState{};
    EditorInputHost& h = editor_input_host();
    h.capture_mouse = capture;
    h.release_mouse = release;
    h.warp_pointer = warp;
    h.set_cursor = cursor;
    set_ce_painter(&painter_);
    open_top_view();
    curveedit_set_status_callback(status);
    curveedit_set_callback(document);
  }
  void TearDown() override {
    hide_guides();
    set_ce_painter(nullptr);
    editor_input_host_reset();
    CurveEditorTest::TearDown();
  }
  int send(EditorEventKind kind, int x, int y, uint32_t keys = 0) {
    if (kind == EditorEventKind::Move) {
      if (last_move_ == BandPixel{x, y}) return -1;
      last_move_ = {x, y};
    }
    EditorEvent e;
    e.kind = kind;
    e.window = &window_;
    e.x = x, e.y = y;
    e.modifiers = keys;
    const int r = curveedit_window_proc(e);
    if (r == 2) ++navigations_;
    return r;
  }
  // Points given as pixels of the top view.
  static int add_pixels(int key, const std::vector<BandPixel>& pixels, int type = 0, int closed = 0,
                        uint32_t flags = 6) {
    std::vector<float> xyz;
    for (BandPixel p : pixels) xyz.insert(xyz.end(), {static_cast<float>(p.x), 100.0f - static_cast<float>(p.y), 0.0f});
    return add(key, type, closed, xyz, flags);
  }
  static BandPixel pixel(int curve, int entry) {
    const EditorPoint& p = curve_at(curve).points[static_cast<std::size_t>(entry)];
    return {static_cast<int>(p.x), static_cast<int>(100.0f - p.y)};
  }
  static int state() { return ce_block().edit_state; }
  static void locks_off() { ce_block().LockOn = 0; }
};

TEST_F(WindowInputTest, ShiftPressOnNothingHandsTheDragToTheHost) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}}), 1);
  ASSERT_EQ(state(), kStateSelect);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 150, 80, kEditorShift), 2);
  EXPECT_EQ(state(), kStateHostNavigation);
  EXPECT_EQ(send(EditorEventKind::Move, 160, 80, kEditorShift), 2);
  EXPECT_EQ(send(EditorEventKind::LeftUp, 160, 80), 2);
  EXPECT_EQ(state(), kStateSelect);
  EXPECT_EQ(navigations_, 3);
}

TEST_F(WindowInputTest, CtrlPressOnASelectedPointDeselectsItWithoutADrag) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}}), 1);
  toggle_point_selection(0, 0);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 21, 20, kEditorCtrl), 1);
  EXPECT_TRUE(ce_state().point_selection.empty());
  EXPECT_EQ(state(), kStateSelect);
  EXPECT_EQ(g_log.captures, 0);
}

TEST_F(WindowInputTest, CtrlBandTogglesThePointsInside) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {40, 20}, {60, 20}, {150, 80}}), 1);
  toggle_point_selection(0, 0);
  toggle_point_selection(0, 3);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 10, 10, kEditorCtrl), 1);
  EXPECT_EQ(ce_state().band_state, 4);
  EXPECT_EQ(g_log.captures, 1);
  EXPECT_EQ(send(EditorEventKind::Move, 50, 30, kEditorCtrl), 0);
  EXPECT_EQ(send(EditorEventKind::LeftUp, 50, 30, kEditorCtrl), 1);
  EXPECT_EQ(ce_state().band_state, 0);
  EXPECT_EQ(ce_state().point_selection, (std::vector<SelectedPoint>{{3, 0}, {1, 0}}));
}

TEST_F(WindowInputTest, DrawPickTakesTheNearestEndUnlessASegmentIsNearer) {
  struct Case {
    BandPixel press;
    int state, curve;
  };
  const Case cases[] = {
      // Far from everything: the nearest open end (curve 0's last point).
      {{60, 15}, kStateDrawAppend, 0},
      // 5 pixels from curve 1's first segment: an insertion.
      {{150, 55}, kStateDragInserted, 1},
      // 12 pixels off the segment: curve 1's nearer end.
      {{180, 62}, kStateDrawPrepend, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    locks_off();
    ASSERT_EQ(add_pixels(1, {{10, 10}, {30, 10}}), 1);
    ASSERT_EQ(add_pixels(2, {{190, 50}, {100, 50}, {100, 90}}), 1);
    locks_off();
    ce_block().edit_state = kStateDrawPick;
    EXPECT_EQ(send(EditorEventKind::LeftDown, c.press.x, c.press.y), 1);
    EXPECT_EQ(state(), c.state) << c.press.x << "," << c.press.y;
    EXPECT_EQ(ce_state().current_curve, c.curve);
    TearDown();
  }
  SetUp();
}

TEST_F(WindowInputTest, DrawPickTakesAnEmptyCurveOnlyWithNothingWithinFive) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{10, 10}, {30, 10}}), 1);
  ASSERT_EQ(add_pixels(2, {}), 1);
  locks_off();
  ce_block().edit_state = kStateDrawPick;
  EXPECT_EQ(send(EditorEventKind::LeftDown, 120, 60), 1);
  EXPECT_EQ(state(), kStateDragAppended);
  EXPECT_EQ(ce_state().current_curve, 1);
  EXPECT_EQ(curve_at(1).count(), 1);
  EXPECT_EQ(send(EditorEventKind::LeftUp, 120, 60), 1);
  EXPECT_EQ(state(), kStateDrawAppend);
}

TEST_F(WindowInputTest, DrawPickPassesAnEmptyCurveWhenAnEndLiesWithinFive) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{10, 10}, {30, 10}}), 1);
  ASSERT_EQ(add_pixels(2, {}), 1);
  locks_off();
  ce_block().edit_state = kStateDrawPick;
  EXPECT_EQ(send(EditorEventKind::LeftDown, 33, 12), 1);
  EXPECT_EQ(state(), kStateDrawAppend);
  EXPECT_EQ(ce_state().current_curve, 0);
  EXPECT_EQ(ce_state().band_state, -1);
  EXPECT_EQ(curve_at(1).count(), 0);
}

TEST_F(WindowInputTest, HiddenToolsFinishOnTheRightRelease) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}, {60, 60}}, 0, 0, 2), 1);
  ASSERT_EQ(add_pixels(2, {{120, 20}, {160, 20}, {160, 60}}), 1);
  ce_block().HideTools = 1;
  ce_block().CloseOnSave = 1;
  const int before = state();
  painter_.clear();
  EXPECT_EQ(send(EditorEventKind::RightDown, 100, 50), 1);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(painter_.calls.empty());
  EXPECT_TRUE(g_log.saves.empty());
  EXPECT_EQ(send(EditorEventKind::RightUp, 100, 50), 1);
  EXPECT_EQ(g_log.saves, std::vector<int>{1});
  EXPECT_EQ(curve_at(0).closed, 0);
  EXPECT_EQ(curve_at(1).closed, 1);
}

TEST_F(WindowInputTest, PressOutsideTheActiveViewSelects) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}}), 1);
  ce_block().edit_state = kStateDrawPick;
  EXPECT_EQ(send(EditorEventKind::LeftDown, 250, 50), 1);
  EXPECT_EQ(state(), kStateSelect);
}

TEST_F(WindowInputTest, ScaleFromTheFixedPointsColumnKeepsOneAndNeverZero) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{50, 20}, {70, 30}}), 1);
  locks_off();
  ce_block().fixed_point = {50.0f, 50.0f, 0.0f};  // pixel (50, 50)
  toggle_point_selection(0, 0);
  toggle_point_selection(0, 1);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 50, 20), 1);
  EXPECT_EQ(state(), kStateDragPoints);
  EXPECT_EQ(g_log.warps.back(), (BandPixel{50, 20}));
  EXPECT_EQ(send(EditorEventKind::Move, 80, 50, kEditorCtrl), 0);
  EXPECT_EQ(g_log.cursor, kCursorScale);
  EXPECT_EQ(g_log.status.back(), "Scale  x=1.000 y=0.001");
  EXPECT_EQ(send(EditorEventKind::Move, 80, 10, kEditorCtrl), 0);
  EXPECT_EQ(g_log.status.back(), "Scale  x=1.000 y=1.333");
}

TEST_F(WindowInputTest, MoveDragShowsThePointAndReleaseEndsInSelect) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}, {60, 60}}), 1);
  locks_off();
  toggle_point_selection(0, 1);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 60, 20), 1);
  EXPECT_EQ(state(), kStateDragPoints);
  EXPECT_EQ(g_log.status.back(), "[CTRL] scale [SHIFT] rotate [ALT] disables locks");
  EXPECT_EQ(send(EditorEventKind::Move, 90, 35), 0);
  EXPECT_EQ(g_log.cursor, kCursorMove);
  EXPECT_EQ(pixel(0, 1), (BandPixel{90, 35}));
  EXPECT_EQ(g_log.status.back(), "x=90.0000 y=65.0000 z=0.0000");
  EXPECT_EQ(send(EditorEventKind::LeftUp, 90, 35), 1);
  EXPECT_EQ(state(), kStateSelect);
  EXPECT_EQ(g_log.releases, 1);
  EXPECT_EQ(g_log.status.back(), "");
  undo_step();
  EXPECT_EQ(pixel(0, 1), (BandPixel{60, 20}));
}

TEST_F(WindowInputTest, StatusTextsIgnoreTheLocale) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{80, 50}, {20, 20}}), 1);
  locks_off();
  ce_block().fixed_point = {50.0f, 50.0f, 0.0f};
  toggle_point_selection(0, 0);
  toggle_point_selection(0, 1);
  CommaLocale locale;
  ASSERT_TRUE(locale.active()) << "no comma-decimal locale could be had";
  EXPECT_EQ(send(EditorEventKind::LeftDown, 80, 50), 1);
  EXPECT_EQ(send(EditorEventKind::Move, 81, 53), 0);
  EXPECT_EQ(g_log.status.back(), "Move x=1.0000 y=-3.0000 z=0.0000");
  EXPECT_EQ(send(EditorEventKind::Move, 50, 80, kEditorShift), 0);
  EXPECT_EQ(g_log.status.back(), "Angle = 90.00");
  EXPECT_EQ(send(EditorEventKind::Move, 65, 50, kEditorCtrl), 0);
  EXPECT_EQ(g_log.status.back(), "Scale  x=0.500 y=1.000");
}

TEST_F(WindowInputTest, RotateDragTurnsTheStartTowardTheCursor) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{80, 50}, {20, 20}}), 1);
  locks_off();
  ce_block().fixed_point = {50.0f, 50.0f, 0.0f};
  toggle_point_selection(0, 0);
  toggle_point_selection(0, 1);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 80, 50), 1);
  // A quarter turn down the screen.
  EXPECT_EQ(send(EditorEventKind::Move, 50, 80, kEditorShift), 0);
  EXPECT_EQ(g_log.status.back(), "Angle = 90.00");
  const BandPixel p = pixel(0, 0);
  EXPECT_NEAR(p.x, 50, 1);
  EXPECT_NEAR(p.y, 80, 1);
}

TEST_F(WindowInputTest, SuperCountsAsAltAndMovesFreely) {
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}}), 1);
  ASSERT_EQ(add_pixels(2, {{100, 52}, {150, 80}}), 1);
  toggle_point_selection(0, 1);
  EXPECT_EQ(send(EditorEventKind::LeftDown, 60, 20), 1);
  EXPECT_EQ(send(EditorEventKind::Move, 90, 50), 0);
  EXPECT_EQ(pixel(0, 1).y, 52);
  EXPECT_EQ(send(EditorEventKind::Move, 90, 51, kEditorSuper | kEditorCtrl), 0);
  EXPECT_EQ(g_log.cursor, kCursorMove);
  EXPECT_EQ(send(EditorEventKind::Move, 90, 50, kEditorSuper), 0);
  EXPECT_EQ(pixel(0, 1).y, 50);
}

TEST_F(WindowInputTest, NoViewsTakeNothingButReleaseTheCapture) {
  curveedit_close();
  EditorEvent e;
  e.kind = EditorEventKind::LeftDown;
  EXPECT_EQ(curveedit_window_proc(e), 0);
  EXPECT_EQ(g_log.releases, 0);
  e.kind = EditorEventKind::LeftUp;
  EXPECT_EQ(curveedit_window_proc(e), 0);
  e.kind = EditorEventKind::RightUp;
  EXPECT_EQ(curveedit_window_proc(e), 0);
  EXPECT_EQ(g_log.releases, 2);
}

TEST_F(WindowInputTest, RightClickDuringALeftDragKeepsTheDragAndItsCapture) {
  struct Case {
    int start_state;
    BandPixel press;
    int drag_state;
  };
  const Case cases[] = {
      {kStateSelect, {60, 20}, kStateDragPoints},
      {kStateSelect, {50, 50}, kStateDragFixedPoint},
      {kStateDrawPick, {40, 22}, kStateDragInserted},
  };
  for (const Case& c : cases) {
    SetUp();
    locks_off();
    ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}, {60, 60}}), 1);
    locks_off();
    ce_block().OrigVis = 1;
    ce_block().fixed_point = {50.0f, 50.0f, 0.0f};  // pixel (50, 50)
    if (c.drag_state == kStateDragPoints) toggle_point_selection(0, 1);
    ce_block().edit_state = c.start_state;
    EXPECT_EQ(send(EditorEventKind::LeftDown, c.press.x, c.press.y), 1);
    EXPECT_EQ(state(), c.drag_state);
    EXPECT_EQ(g_log.captures, 1);
    EXPECT_EQ(send(EditorEventKind::RightDown, 70, 40), 1);
    send(EditorEventKind::RightUp, 70, 40);
    EXPECT_EQ(state(), c.drag_state);
    EXPECT_EQ(g_log.releases, 0);
    EXPECT_EQ(send(EditorEventKind::LeftUp, 70, 40), 1);
    EXPECT_EQ(g_log.releases, 1);
    TearDown();
  }
  SetUp();
}

TEST_F(WindowInputTest, InsertionUndoesBackToDrawPick) {
  locks_off();
  ASSERT_EQ(add_pixels(1, {{20, 20}, {60, 20}}), 1);
  locks_off();
  ce_block().edit_state = kStateDrawPick;
  EXPECT_EQ(send(EditorEventKind::LeftDown, 40, 22), 1);
  ASSERT_EQ(state(), kStateDragInserted);
  ASSERT_FALSE(ce_state().undo_stack.empty());
  EXPECT_EQ(ce_state().undo_stack.back().block.edit_state, kStateDrawPick);
}

}  // namespace curveedit_window_input_test
