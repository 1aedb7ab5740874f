// The view's mouse and keys in the Curve edit state, with a fake window and
// a fake editor behind the hook table: what reaches the editor, what a
// declined event does, and the Curve edit command's update rule.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <memory>
#include <vector>

#include "core/operation_status.h"
#include "model/model_list.h"
#include "view/curve_edit.h"
#include "view/interaction_state.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"
#include "view/tests/fake_view_window.h"

namespace view_curve_edit_routing_test {

namespace {

std::vector<CurveEditorMessage> g_seen;
// The editor's answer to every message.
int g_answer = 1;
int g_shift = 0;
ModelNode g_node;

int fake_proc(const CurveEditorMessage& m) {
  g_seen.push_back(m);
  return g_answer;
}

class CurveEditRouting : public testing::Test {
 protected:
  void SetUp() override {
    window.pointer = {10, 20};
    view_panes_reset();
    view_camera_reset();
    view_interaction_reset();
    view_state_stack_reset();
    view_mode_queries_reset();
    interaction_state_hooks_reset();
    curve_editor_hooks_reset();
    curve_editor_hooks().curveedit_window_proc = fake_proc;
    view_mode_queries().shift_down = [] { return g_shift; };
    view_mode_queries().has_active_view = [] { return 1; };
    view_mode_queries().active_pane = get_active_pane;
    view_mode_queries().model_has_nodes = [] { return 1; };
    g_seen.clear();
    g_answer = 1;
    g_shift = 0;
    view_mode = 1;
    saved_view_mode = -1;
    drag_kind = 0;
    view = std::make_unique<CShellView>();
    view->SetWindowPort(&window);
    view->OnSize(800, 600);
    select_pane(0);
    set_view_state(STATE_CURVE_EDIT);
  }
  void TearDown() override {
    current_node = nullptr;
    view.reset();
    curve_editor_hooks_reset();
    view_mode_queries_reset();
    view_state_stack_reset();
  }
  std::vector<int> messages() const {
    std::vector<int> out;
    for (const CurveEditorMessage& m : g_seen) out.push_back(m.message);
    return out;
  }

  FakeViewWindow window;
  std::unique_ptr<CShellView> view;
};

TEST_F(CurveEditRouting, MouseEventsReachTheEditorOncePerPointWithNegativeCoordinates) {
  view->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {100, 50});
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {-5, -7});
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {-5, -7});
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {-6, -7});
  view->ButtonEvent(1, MSG_LBUTTONUP, 0, {-6, -7});
  EXPECT_EQ(messages(), (std::vector<int>{MSG_LBUTTONDOWN, MSG_MOUSEMOVE, MSG_MOUSEMOVE, MSG_LBUTTONUP}));
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[1].point, (CurveEditorPoint{-5, -7}));
  EXPECT_EQ(g_seen[3].point, (CurveEditorPoint{-6, -7}));
  EXPECT_EQ(view->m_leftDown, 0);
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
}

TEST_F(CurveEditRouting, ADeclinedMoveWithCtrlZoomsAndTheEditorSeesTheDragsEnd) {
  g_answer = 2;
  view->ButtonEvent(1, MSG_LBUTTONDOWN, MK_CONTROL_FLAG, {400, 300});
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT) << "a declined press starts nothing";
  const double before = get_pane_zoom(0);
  view->ButtonEvent(0, MSG_MOUSEMOVE, MK_CONTROL_FLAG, {400, 320});
  EXPECT_EQ(get_view_state(), STATE_VIEWING);
  EXPECT_EQ(get_previous_view_state(), STATE_CURVE_EDIT);
  view->ButtonEvent(0, MSG_MOUSEMOVE, MK_CONTROL_FLAG, {400, 360});
  EXPECT_NE(get_pane_zoom(0), before);
  const std::size_t seen = g_seen.size();
  view->ButtonEvent(1, MSG_LBUTTONUP, MK_CONTROL_FLAG, {400, 360});
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  ASSERT_EQ(g_seen.size(), seen + 1);
  EXPECT_EQ(g_seen.back().message, MSG_LBUTTONUP);
}

TEST_F(CurveEditRouting, ADeclinedPlainMoveDoesNothing) {
  g_answer = 2;
  const PaneCamera before = view_panes().camera[0];
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {300, 300});
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
}

TEST_F(CurveEditRouting, KeysGoToTheEditorAndShiftKeepsCharactersBack) {
  view->OnKeyDown('K', 1, 0);
  view->OnKeyUp('K', 1, 0);
  view->OnChar('k', 1, 0);
  g_shift = 1;
  view->OnChar('K', 1, 0);
  EXPECT_EQ(messages(), (std::vector<int>{CE_MSG_KEYDOWN, CE_MSG_KEYUP, CE_MSG_CHAR}));
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[2].code, 'k');
  EXPECT_EQ(g_seen[0].point, (CurveEditorPoint{10, 20})) << "the pointer's place";
}

TEST_F(CurveEditRouting, TheCommandIsEnabledWithANodeWhenIdleAndCheckedInCurveEdit) {
  struct Case {
    const char* what;
    ModelNode* node;
    int busy;
    int state;
    bool enabled, checked;
  } cases[] = {
      {"node, idle, in Curve edit", &g_node, 0, STATE_CURVE_EDIT, true, true},
      {"node, idle, in Select", &g_node, 0, STATE_SELECT, true, false},
      {"no node", nullptr, 0, STATE_SELECT, false, false},
      {"busy", &g_node, 1, STATE_SELECT, false, false},
  };
  for (const Case& c : cases) {
    current_node = c.node;
    SetOperationStatus(c.busy, "");
    set_view_state(c.state);
    wxUpdateUIEvent u(view_cmd::ID_CURVEEDIT_MODE);
    view->ProcessEvent(u);
    EXPECT_EQ(u.GetEnabled(), c.enabled) << c.what;
    EXPECT_EQ(u.GetChecked(), c.checked) << c.what;
  }
  SetOperationStatus(0, "");
}

}  // namespace

}  // namespace view_curve_edit_routing_test
