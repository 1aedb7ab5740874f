// The transform state machine headless: the view's states, the status line
// and the modes are recorded by fakes.
#include "transform/transform_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"
#include "transform/transform_values.h"
#include "transform/view_link.h"

namespace transform_transform_state_test {

namespace {

std::vector<std::string> g_log;
std::string g_status;

void log(const std::string& s) { g_log.push_back(s); }

class TransformStateMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = shell_services();
    shell_services().get_lang_text = [](int id) { return "text " + std::to_string(id); };
    shell_services().set_status_text = [](const char* t) {
      g_status = t;
      return 1;
    };
    transform_state_reset();
    transform_values_reset();
    transform_view_services_reset();
    g_log.clear();
    g_status = "?";
    TransformViewServices& v = transform_view_services();
    v.set_view_state = [](int s) {
      log("set " + std::to_string(s));
      return 0;
    };
    v.pop_view_state = [] {
      log("pop");
      return 0;
    };
    v.begin_interactive_operation = [] { log("begin"); };
    v.end_interactive_operation = [] { log("end"); };
    TransformModeHooks& h = transform_mode_hooks();
    h.drag_begin = [](int s, int alt, int x, int y) {
      log("down " + std::to_string(s) + " " + std::to_string(alt) + " " + std::to_string(x) + "," +
          std::to_string(y));
    };
    h.drag_end = [](int s, int alt, int, int) { log("up " + std::to_string(s) + " " + std::to_string(alt)); };
    h.pick = [](int s, int step, int, int) {
      log("pick " + std::to_string(s) + " " + std::to_string(step));
      return 1;
    };
    h.back = [](int s, int step) { log("back " + std::to_string(s) + " " + std::to_string(step)); };
    h.escape = [](int s) { log("escape " + std::to_string(s)); };
    h.resume = [](int s) { log("resume " + std::to_string(s)); };
    h.hide_bar = [](int s) { log("hide " + std::to_string(s)); };
    h.run_command = [](int id) { log("command " + std::to_string(id)); };
    h.pin_cancel = [] { log("pin cancel"); };
  }
  void TearDown() override {
    shell_services_install(saved_);
    transform_state_reset();
    transform_view_services_reset();
    transform_values_reset();
  }
  ShellServices saved_{};
};

TEST_F(TransformStateMachine, EnteringWithNoModeStartsTheXyzMove) {
  for (int sticky : {0, 1}) {
    transform_state_reset();
    transform_values().sticky_transform = sticky;
    enter_transform_state();
    EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
    EXPECT_EQ(transform_runtime().active, 1);
    EXPECT_EQ(g_status, sticky ? "text 41490" : "text 40575");
    suspend_transform_state();
    EXPECT_EQ(transform_runtime().active, 0);
    transform_runtime().state = 0;
    resume_transform_state();
    EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
    EXPECT_EQ(transform_runtime().active, 1);
  }
}

TEST_F(TransformStateMachine, EscCancelsByTheStickyMode) {
  struct Case {
    int sticky, ctrl_or_shift;
    std::vector<std::string> log;
    std::string status;
  } cases[] = {
      {1, 0, {"set 40216"}, ""},
      {0, 0, {"pop"}, "Cancelled."},
      {1, 1, {}, "?"},
      {0, 1, {}, "?"},
  };
  for (const Case& c : cases) {
    transform_values().sticky_transform = c.sticky;
    transform_runtime().state = XF_MOVE_XYZ;
    g_log.clear();
    g_status = "?";
    EXPECT_EQ(transform_key(27, c.ctrl_or_shift, 0, 0), c.ctrl_or_shift ? 0 : 1);
    EXPECT_EQ(g_log, c.log) << c.sticky << c.ctrl_or_shift;
    EXPECT_EQ(g_status, c.status);
  }
}

TEST_F(TransformStateMachine, CancelByState) {
  struct Case {
    int state;
    std::vector<std::string> log;
    int state_after;
  } cases[] = {
      {XF_SCALE, {"pop"}, XF_SCALE},   {XF_MOVE_PLANE, {}, 0},          {XF_PIN, {"pin cancel"}, XF_PIN},
      {XF_MOVE_PTTOPT, {}, XF_MOVE_PTTOPT}, {XF_SCALE_NUMERIC, {}, XF_SCALE_NUMERIC},
      {XF_MOVE_UP, {}, XF_MOVE_UP},    {XF_MOVE_SIDEW, {}, XF_MOVE_SIDEW}, {XF_FIXP_NUMERIC, {}, XF_FIXP_NUMERIC},
  };
  transform_values().sticky_transform = 0;
  for (const Case& c : cases) {
    transform_runtime().state = c.state;
    transform_runtime().active = 1;
    g_log.clear();
    cancel_transform_state();
    EXPECT_EQ(g_log, c.log) << c.state;
    EXPECT_EQ(transform_runtime().state, c.state_after) << c.state;
  }
}

TEST_F(TransformStateMachine, KeysOpenTheNumericDialogOfTheDragMode) {
  struct Case {
    int state, key, ctrl_or_shift;
    std::vector<std::string> log;
  } cases[] = {
      {XF_MOVE_XYZ, 'a', 0, {"command 20199"}},   {XF_SCALE, 8, 0, {"command 20211"}},
      {XF_ROTATE, 32, 0, {"command 20212"}},      {XF_MIRROR, 'm', 0, {"command 20214"}},
      {XF_MOVE_USERPLANE, 'a', 0, {}},            {XF_MOVE_XYZ, 'a', 1, {}},
      {XF_FIXP_INTER, 'a', 0, {"end", "command 20393"}}, {XF_FIXP_INTER, 8, 0, {"end"}},
  };
  for (const Case& c : cases) {
    transform_runtime().state = c.state;
    transform_runtime().active = 1;
    g_log.clear();
    transform_key(c.key, c.ctrl_or_shift, 0, 0);
    EXPECT_EQ(g_log, c.log) << c.state << " " << c.key;
  }
}

TEST_F(TransformStateMachine, DragEventsGoToTheDragModeWithTheAltState) {
  transform_runtime().state = XF_SCALE;
  transform_button_down(1, 1, 5, 6);
  EXPECT_EQ(transform_runtime().alt_scale, 1);
  transform_button_up(1, 7, 8);
  EXPECT_EQ(transform_runtime().alt_scale, 0);
  transform_runtime().state = XF_MOVE_PTTOPT;
  transform_button_down(1, 0, 5, 6);
  EXPECT_EQ(g_log, (std::vector<std::string>{"down 8 1 5,6", "up 8 1"}));
}

TEST_F(TransformStateMachine, PickModesStepConfirmAndComeBack) {
  // Plane to plane started from the XYZ move: three points, a confirmation,
  // and the move is back.
  TransformRuntime& rt = transform_runtime();
  rt.state = XF_MOVE_XYZ;
  save_transform_state();
  rt.state = XF_ROTATE_TRIANG;
  transform_pick_begin();
  EXPECT_EQ(g_status, "text 40581");
  transform_pick_button_up(1, 0, 0);
  transform_pick_button_up(3, 0, 0);
  EXPECT_EQ(get_rotateontr_step(), 3);
  EXPECT_EQ(transform_pick_key(8, 0, 0), 1);
  EXPECT_EQ(get_rotateontr_step(), 2);
  transform_pick_key(32, 0, 0);
  transform_pick_key(32, 0, 0);
  EXPECT_EQ(get_rotateontr_step(), 4);
  EXPECT_EQ(g_status, "text 40582");
  transform_pick_button_up(1, 0, 0);
  EXPECT_EQ(get_rotateontr_step(), 1);
  EXPECT_EQ(rt.state, XF_MOVE_XYZ);
  EXPECT_EQ(g_log, (std::vector<std::string>{"begin", "pick 11 1", "pick 11 2", "back 11 3", "pick 11 2",
                                             "pick 11 3", "pick 11 4", "end"}));
}

TEST_F(TransformStateMachine, PickModeExitsAndTheirPrompts) {
  TransformRuntime& rt = transform_runtime();
  // The right button up picks in every pick mode but the fix-point selection.
  rt.state = XF_FIXP_SELECT;
  transform_pick_button_up(3, 0, 0);
  EXPECT_TRUE(g_log.empty());
  transform_pick_button_up(1, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"pick 20 1", "end"}));
  // Point to point: start, end, Backspace back to 2, Esc erases and ends.
  rt.state = XF_MOVE_PTTOPT;
  g_log.clear();
  transform_pick_button_up(1, 0, 0);
  transform_pick_button_up(1, 0, 0);
  EXPECT_EQ(get_pttopt_step(), 4);
  transform_pick_key(8, 0, 0);
  EXPECT_EQ(get_pttopt_step(), 2);
  EXPECT_EQ(g_status, "text 40581");
  EXPECT_EQ(transform_pick_key('x', 0, 0), 0);
  transform_pick_key(27, 0, 0);
  EXPECT_EQ(get_pttopt_step(), 1);
  EXPECT_EQ(g_status, "");
  EXPECT_EQ(g_log, (std::vector<std::string>{"pick 3 1", "pick 3 2", "back 3 4", "escape 3", "end"}));
  // Triangle to plane: Backspace at the first step leaves the mode, with its
  // dialog bar.
  rt.state = XF_ROTATE_FACET;
  g_log.clear();
  transform_pick_prompt();
  EXPECT_EQ(g_status, "text 40583");
  transform_pick_button_up(1, 0, 0);
  EXPECT_EQ(g_status, "text 40584");
  transform_pick_key(8, 0, 0);
  EXPECT_EQ(get_rotonfa_step(), 1);
  rt.state = XF_ROTATE_FACET;
  transform_pick_key(8, 0, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"pick 19 1", "back 19 4", "end", "hide 19"}));
}

TEST_F(TransformStateMachine, ResumeRedrawsThePickModesMarks) {
  struct Case {
    int state;
    std::vector<std::string> log;
    std::string status;
  } cases[] = {
      {XF_MOVE_PTTOPT, {"resume 3"}, "?"},   {XF_REFPL_POINTS, {"resume 14"}, "?"},
      {XF_FIXP_INTER, {"resume 21"}, "?"},   {XF_REFPL_TRIANGLE, {}, "?"},
      {XF_MIRROR, {}, "text 41495"},         {XF_MOVE_PLANE, {}, "text 40576"},
  };
  for (const Case& c : cases) {
    transform_runtime().state = c.state;
    g_log.clear();
    g_status = "?";
    resume_transform_state();
    EXPECT_EQ(g_log, c.log) << c.state;
    EXPECT_EQ(g_status, c.status) << c.state;
  }
}

}  // namespace

}  // namespace transform_transform_state_test
