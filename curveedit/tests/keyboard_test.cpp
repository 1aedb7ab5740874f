#include <gtest/gtest.h>

#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_input.h"
#include "curveedit/tests/ce_fixture.h"
#include "curveedit/tool_window.h"

namespace curveedit_keyboard_test {

std::vector<BandPixel> g_warps;
uint32_t g_keys = 0;

class Keyboard : public CurveEditorTest {
 protected:
  void SetUp() override {
    CurveEditorTest::SetUp();
    g_warps.clear();
    g_keys = 0;
    editor_input_host().warp_pointer = [](EditorWindow, int x, int y) { g_warps.push_back({x, y}); };
    editor_input_host().key_state = [] { return g_keys; };
    editor_input_state() = EditorInputState{};
    open_top_view();
  }
  int key(int ch, int x = 40, int y = 50) {
    EditorEvent e;
    e.kind = EditorEventKind::Char;
    e.window = &window_;
    e.code = ch;
    e.x = x, e.y = y;
    e.modifiers = g_keys;
    return curveedit_window_proc(e);
  }
  int key_up(int code) {
    EditorEvent e;
    e.kind = EditorEventKind::KeyUp;
    e.window = &window_;
    e.code = code;
    e.modifiers = g_keys;
    return curveedit_window_proc(e);
  }
  static std::vector<SelectedPoint> selection() { return ce_state().point_selection; }
};

TEST_F(Keyboard, PlusWithTwoSelectedClearsAndWrapsToTheFirstEditableCurve) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 20, 0, 10, 20, 0}, 2), 1);
  ASSERT_EQ(add(3, 0, 0, {0, 40, 0, 10, 40, 0}), 1);
  select({{0, 0}, {1, 0}});
  EXPECT_EQ(key('+'), 1);
  EXPECT_TRUE(selection().empty());
  select({{0, 2}});
  key('+');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 2}}));
  // The last point of the last editable curve: the first point of the first.
  key('+');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{0, 0}}));
  // Nothing selected: the first editable curve.
  select({});
  key('+');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{0, 0}}));
}

TEST_F(Keyboard, MinusStepsBackAcrossCurves) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  ASSERT_EQ(add(2, 0, 0, {0, 40, 0, 10, 40, 0, 20, 40, 0}), 1);
  key('-');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{2, 1}}));
  key('-');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 1}}));
  select({{0, 1}});
  key('-');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 0}}));
}

TEST_F(Keyboard, LettersActAlikeInEitherCase) {
  ASSERT_EQ(add(1, 0, 1, {0, 0, 0, 10, 0, 0, 10, 10, 0}), 1);
  for (int ch : {'l', 'L'}) {
    const int before = curve_at(0).closed;
    key(ch);
    EXPECT_EQ(curve_at(0).closed, 1 - before) << static_cast<char>(ch);
  }
  // "e" and "E" both ask for the point values dialog.
  key('e');
  key('E');
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "Edit Points is not available.");
  EXPECT_EQ(boxes_.boxes[1].text, boxes_.boxes[0].text);
  // Characters outside the table do nothing but are taken.
  EXPECT_EQ(key('j'), 1);
  EXPECT_EQ(key('!'), 1);
  EXPECT_EQ(boxes_.boxes.size(), 2u);
}

TEST_F(Keyboard, UndoRedoAndDeleteKeys) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 20, 0, 0}), 1);
  select({{1, 0}});
  key('.');
  EXPECT_EQ(curve_at(0).count(), 2);
  key('u');
  EXPECT_EQ(curve_at(0).count(), 3);
  key('y');
  EXPECT_EQ(curve_at(0).count(), 2);
  key('z');
  EXPECT_EQ(curve_at(0).count(), 3);
}

TEST_F(Keyboard, PointerStepsGoThroughTheHost) {
  key('%');
  key('&');
  key('\'');
  key('(');
  EXPECT_EQ(g_warps, (std::vector<BandPixel>{{39, 50}, {40, 49}, {41, 50}, {40, 51}}));
}

TEST_F(Keyboard, CtrlQStepsTheSelectionWithTheKeypadWhileCtrlIsHeld) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0}), 1);
  select({{1, 0}});
  g_keys = kEditorCtrl;
  key(17);
  key('+');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 0}, {2, 0}}));
  key('+');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 0}, {2, 0}, {3, 0}}));
  key('-');
  EXPECT_EQ(selection(), (std::vector<SelectedPoint>{{1, 0}, {2, 0}}));
  // Ctrl released: '+' is the plain step again.
  key_up(kKeyControl);
  g_keys = 0;
  key('+');
  EXPECT_TRUE(selection().empty());
}

TEST_F(Keyboard, SpaceUpEndsACtrlNavigation) {
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  g_keys = kEditorCtrl;
  EXPECT_EQ(key(32, 100, 50), 1);
  EXPECT_EQ(ce_block().edit_state, kStateHostNavigation);
  g_keys = 0;
  EXPECT_EQ(key_up(32), 1);
  EXPECT_EQ(ce_block().edit_state, kStateSelect);
}

TEST_F(Keyboard, EscapeFinishesOrUndoes) {
  static std::vector<int> done;
  done.clear();
  curveedit_set_callback([](int how) {
    done.push_back(how);
    return 1;
  });
  key(27);
  EXPECT_EQ(done, std::vector<int>{1});
  ASSERT_EQ(add(1, 0, 0, {0, 0, 0, 10, 0, 0}), 1);
  curveedit_push_undo();
  ce_block().curves.clear();
  ce_block().EscUndoes = 1;
  key(27);
  EXPECT_EQ(curve_count(), 1);
  EXPECT_EQ(done, std::vector<int>{1});
}

}  // namespace curveedit_keyboard_test
