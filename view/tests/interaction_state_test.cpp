#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/interaction_state.h"

namespace view_interaction_state_test {

namespace {

std::vector<std::string> g_calls;

void log(const char* what) { g_calls.emplace_back(what); }

// Every hook writes its name into the call log.
void install_logging_hooks() {
  interaction_state_hooks_reset();
  InteractionStateHooks& h = interaction_state_hooks();
  h.kill_selection_timer = [] { log("kill_selection_timer"); };
  h.update_cursor = [] { log("update_cursor"); };
  h.box_view_mode = [] { return 1; };
  h.set_fast_drawing = [](int on) { log(on ? "fast_on" : "fast_off"); };
  h.redraw_all_views = [](const char* reason) { g_calls.push_back(std::string("redraw ") + reason); };
  h.transform_start = [] { log("transform_start"); };
  h.transform_set_inactive = [] { log("transform_inactive"); };
  h.resume_transform_state = [] { log("transform_resume"); };
  h.markup_save_state = [] { log("markup_save"); };
  h.markup_restore_state = [] { log("markup_restore"); };
  h.restart_measurement = [] { log("restart_measurement"); };
  h.show_markup_prompt = [] { log("markup_prompt"); };
  h.gl_capture_frame = [](int mode) { g_calls.push_back("capture " + std::to_string(mode)); };
  h.curve_editor_open = [] { log("curve_open"); };
  h.curve_editor_close = [] { log("curve_close"); };
  h.enable_user_input = [](int on) { g_calls.push_back("input " + std::to_string(on)); };
  h.set_unfinished_text = [](const char* t) { g_calls.push_back(std::string("text ") + t); };
  h.enable_mode_and_tree_bars = [] { log("bars"); };
  h.tools_enable_repair_buttons = [](int on) { g_calls.push_back("repair_buttons " + std::to_string(on)); };
  h.suspend_accelerators = [] { log("accel_off"); };
  h.resume_accelerators = [] { log("accel_on"); };
  h.tri_edit_reset = [] { log("tri_reset"); };
  h.scene_ensure_record = [] { log("scene_record"); };
  h.show_scene_selection_text = [] { log("scene_text"); };
  h.draw_view_overlays = [] { log("overlays"); };
  h.clear_status_info = [] { log("clear_info"); };
  h.edgeline_edit_start = [] { log("edge_start"); };
  h.edgeline_edit_pause = [] { log("edge_pause"); };
  h.edgeline_edit_resume = [] { log("edge_resume"); };
  h.edgeline_edit_stop = [] { log("edge_stop"); };
}

class InteractionState : public ::testing::Test {
 protected:
  void SetUp() override {
    view_state_stack_reset();
    install_logging_hooks();
    view_mode_queries_reset();
    view_mode = 1;
    saved_view_mode = -1;
    viewing_pushed = 0;
    drag_kind = 0;
    g_calls.clear();
  }
  void TearDown() override {
    interaction_state_hooks_reset();
    view_mode_queries_reset();
    view_state_stack_reset();
  }
  static std::vector<uint32_t> stack() { return view_state_stack().stack(); }
};

using Calls = std::vector<std::string>;

TEST_F(InteractionState, UndefinedUntilTheFirstStateIsSet) {
  EXPECT_EQ(get_view_state(), -1);
  EXPECT_EQ(set_view_state(-1), -1);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_TRUE(g_calls.empty());  // Select has no enter hook
}

TEST_F(InteractionState, TransformOverSelectAndBack) {
  set_view_state(STATE_SELECT);
  EXPECT_EQ(push_view_state(STATE_TRANSFORM), 1);
  EXPECT_EQ(g_calls, (Calls{"kill_selection_timer", "transform_start"}));
  EXPECT_EQ(get_previous_view_state(), STATE_SELECT);
  g_calls.clear();
  EXPECT_EQ(pop_view_state(), STATE_SELECT);
  EXPECT_EQ(g_calls, (Calls{"transform_inactive", "update_cursor"}));
  EXPECT_EQ(stack(), (std::vector<uint32_t>{STATE_SELECT}));
}

TEST_F(InteractionState, PushingTheTopAgainRunsNoHook) {
  set_view_state(STATE_SELECT);
  push_view_state(STATE_TRANSFORM);
  g_calls.clear();
  EXPECT_EQ(push_view_state(STATE_TRANSFORM), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(stack().size(), 2u);
  // A state lower in the stack is pushed again.
  EXPECT_EQ(push_view_state(STATE_SELECT), 1);
  EXPECT_EQ(stack(), (std::vector<uint32_t>{STATE_SELECT, STATE_TRANSFORM, STATE_SELECT}));
}

TEST_F(InteractionState, PoppingTheLastStateLeavesSelect) {
  set_view_state(STATE_VIEWING);
  EXPECT_EQ(pop_view_state(), STATE_SELECT);
  EXPECT_TRUE(stack().empty());
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(get_previous_view_state(), -1);
  EXPECT_EQ(pop_view_state(), STATE_SELECT);
}

TEST_F(InteractionState, SetStateCleansOnlyTheTop) {
  set_view_state(STATE_SELECT);
  push_view_state(STATE_ANNOTATE);
  g_calls.clear();
  EXPECT_EQ(set_view_state(STATE_TRANSFORM), STATE_ANNOTATE);
  EXPECT_EQ(g_calls, (Calls{"markup_save", "capture 2", "transform_start"}));
  EXPECT_EQ(stack(), (std::vector<uint32_t>{STATE_TRANSFORM}));
  g_calls.clear();
  EXPECT_EQ(set_view_state(STATE_TRANSFORM), STATE_TRANSFORM);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(InteractionState, StateActiveCountsTheTopAndTheOneBelow) {
  set_view_state(STATE_SELECT);
  push_view_state(STATE_CURVE_EDIT);
  push_view_state(STATE_PICK);
  EXPECT_EQ(state_active(STATE_CURVE_EDIT), 1);
  EXPECT_EQ(state_active(STATE_PICK), 1);
  EXPECT_EQ(state_active(STATE_SELECT), 0);
  EXPECT_EQ(state_active(-1), 0);
}

TEST_F(InteractionState, HooksSeeTheStateAsChanging) {
  static int seen = 0;
  interaction_state_hooks().transform_start = [] { seen = get_view_state(); };
  interaction_state_hooks().kill_selection_timer = [] { seen = get_view_state() * 10; };
  set_view_state(STATE_SELECT);
  push_view_state(STATE_TRANSFORM);
  EXPECT_EQ(seen, STATE_TRANSFORM);  // enter runs after the change
  seen = 0;
  interaction_state_hooks().transform_set_inactive = [] { seen = get_view_state(); };
  pop_view_state();
  EXPECT_EQ(seen, -1);  // clean runs inside it
}

struct HookCase {
  int state;
  Calls enter, suspend, resume, clean;
};

TEST_F(InteractionState, HooksByState) {
  const std::vector<HookCase> cases = {
      {STATE_TRIANGLE_EDIT,
       {"input 0", "text Sorry, triangle edit operation unfinished", "bars", "repair_buttons 0",
        "accel_off"},
       {},
       {},
       {"tri_reset", "accel_on", "input 1", "repair_buttons 1"}},
      {STATE_ANNOTATE,
       {"markup_save", "restart_measurement"},
       {"markup_save"},
       {"markup_restore", "markup_prompt", "update_cursor"},
       {"markup_save", "capture 2"}},
      {STATE_CURVE_EDIT, {"curve_open"}, {}, {}, {"curve_close"}},
      {STATE_SCENE_EDIT,
       {"scene_record", "scene_text", "overlays"},
       {},
       {"update_cursor"},
       {"clear_info", "redraw CleanOldState"}},
      {STATE_EDGELINE_EDITING, {"edge_start"}, {"edge_pause"}, {"edge_resume"}, {"edge_stop"}},
      {STATE_VIEWING, {}, {}, {}, {"fast_off", "redraw CShellView::OnButtonUp"}},
      {STATE_PICK, {}, {}, {}, {}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.state);
    view_state_stack_reset();
    set_view_state(STATE_LOCPOINT);  // a state without hooks below
    g_calls.clear();
    push_view_state(c.state);
    EXPECT_EQ(g_calls, c.enter);
    g_calls.clear();
    push_view_state(STATE_RUBBERBAND);
    EXPECT_EQ(g_calls, c.suspend);
    g_calls.clear();
    pop_view_state();
    EXPECT_EQ(g_calls, c.resume);
    g_calls.clear();
    pop_view_state();
    EXPECT_EQ(g_calls, c.clean);
  }
}

TEST_F(InteractionState, ViewingKeepsFastDrawingForLightDrags) {
  set_view_state(STATE_VIEWING);
  drag_kind = 8;
  g_calls.clear();
  pop_view_state();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(InteractionState, ModifierKeysDecideInEveryState) {
  for (int state : {STATE_SELECT, STATE_VIEWING, STATE_TRANSFORM, STATE_CURVE_EDIT}) {
    view_state_stack_reset();
    set_view_state(state);
    EXPECT_EQ(is_pan_drag(MK_SHIFT_FLAG, 0), 1);
    EXPECT_EQ(is_pan_drag(MK_CONTROL_FLAG, 0), 0);
    EXPECT_EQ(is_zoom_drag(MK_CONTROL_FLAG), 1);
    EXPECT_EQ(is_zoom_drag(0), 0);
    EXPECT_EQ(is_rotate_drag(MK_SHIFT_FLAG | MK_CONTROL_FLAG), 1);
  }
}

TEST_F(InteractionState, PanDragInTheViewingState) {
  static int four = 0;
  ViewModeQueries& q = view_mode_queries();
  q.four_pane_layout = [] { return four; };
  set_view_state(STATE_SELECT);
  view_mode = 4;
  EXPECT_EQ(is_pan_drag(0, 0), 0);  // not Viewing
  set_view_state(STATE_VIEWING);
  EXPECT_EQ(is_pan_drag(0, 0), 1);
  view_mode = 1;
  EXPECT_EQ(is_pan_drag(0, 0), 0);
  four = 1;  // four panes: pans everywhere but in the kind-4 pane (3 by default)
  EXPECT_EQ(is_pan_drag(0, 1), 1);
  EXPECT_EQ(is_pan_drag(0, 3), 0);
  view_mode = 2;
  EXPECT_EQ(is_pan_drag(0, 1), 0);
  four = 0;
}

TEST_F(InteractionState, RotateDrag) {
  static int nodes = 0, middle = 0, active = 0;
  ViewModeQueries& q = view_mode_queries();
  q.has_active_view = [] { return active; };
  q.model_has_nodes = [] { return nodes; };
  q.middle_down = [] { return middle; };
  EXPECT_EQ(is_rotate_drag(0), 0);  // no view
  active = 1;
  EXPECT_EQ(is_rotate_drag(0), 1);  // no model nodes
  nodes = 1;
  EXPECT_EQ(is_rotate_drag(0), 0);
  middle = 1;
  EXPECT_EQ(is_rotate_drag(0), 1);
  EXPECT_EQ(is_rotate_drag(MK_SHIFT_FLAG), 0);
  // The keyboard form never rotates over Curve edit.
  set_view_state(STATE_CURVE_EDIT);
  push_view_state(STATE_PICK);
  EXPECT_EQ(is_rotate_drag_now(), 0);
  nodes = middle = active = 0;
}

TEST_F(InteractionState, ViewingDragSavesTheModeOnce) {
  set_view_state(STATE_SELECT);
  view_mode = 1;
  EXPECT_EQ(begin_viewing_drag(4), 1);
  EXPECT_EQ(view_mode, 4);
  EXPECT_EQ(saved_view_mode, 1);
  EXPECT_EQ(get_view_state(), STATE_VIEWING);
  EXPECT_EQ(begin_viewing_drag(2), 0);
  EXPECT_EQ(view_mode, 4);
}

}  // namespace

}  // namespace view_interaction_state_test
