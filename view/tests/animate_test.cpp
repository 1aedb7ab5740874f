// The spin's step rules, its keys and its ticks on the active pane's camera,
// with the status panes and the input lock recorded.
#include "view/animate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/shell.h"
#include "view/interaction_state.h"
#include "view/scene.h"
#include "view/view_hooks.h"

namespace view_animate_test {

namespace {

std::string g_main = "?", g_info = "?";
std::vector<std::string> g_input;

class Spin : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = shell_services();
    shell_services().set_status_text = [](const char* t) {
      g_main = t ? t : "";
      return 1;
    };
    view_hooks().status_info_text = [](const char* t) { g_info = t ? t : ""; };
    InteractionStateHooks& h = interaction_state_hooks();
    h.enable_user_input = [](int on) { g_input.push_back(on ? "on" : "off"); };
    view_panes_reset();
    view_state_stack_reset();
    set_view_state(-1);
    g_main = g_info = "?";
    g_input.clear();
    a_.SetStep(1.0);
  }
  void TearDown() override {
    shell_services_install(saved_);
    view_hooks().status_info_text = nullptr;
    interaction_state_hooks_reset();
    view_panes_reset();
    view_state_stack_reset();
  }
  void chars(const char* s) {
    for (; *s; ++s) a_.Char(*s);
  }
  CAnimate a_;
  ShellServices saved_;
};

}  // namespace

TEST_F(Spin, PlusAndMinusStepByAQuarterWithinTheBounds) {
  chars("++++");
  EXPECT_DOUBLE_EQ(a_.Step(), 2.0);
  chars("--------");
  EXPECT_DOUBLE_EQ(a_.Step(), 0.25) << "the candidate 0 is refused";
  a_.SetStep(0.1);
  chars("-");
  EXPECT_NEAR(a_.Step(), -0.15, 1e-12) << "a small step crosses zero";
  chars("+");
  EXPECT_NEAR(a_.Step(), -0.4, 1e-12) << "+ moves away from zero";
  chars("--");
  EXPECT_NEAR(a_.Step(), 0.1, 1e-12) << "and back across zero";
  a_.SetStep(59.9);
  chars("+");
  EXPECT_DOUBLE_EQ(a_.Step(), 59.9) << "60.15 is refused";
  chars("x");
  EXPECT_DOUBLE_EQ(a_.Step(), 59.9);
}

TEST_F(Spin, ArrowsChooseTheDirection) {
  a_.KeyDown(39);
  EXPECT_DOUBLE_EQ(a_.Step(), -1.0);
  a_.KeyDown(39);
  EXPECT_DOUBLE_EQ(a_.Step(), -1.0);
  a_.KeyDown(37);
  EXPECT_DOUBLE_EQ(a_.Step(), 1.0);
}

TEST_F(Spin, SetStepHoldsTheMagnitude) {
  struct Case {
    double in, out;
  } cases[] = {{100, 60}, {0, -0.01}, {0.001, 0.01}, {-100, -60}, {-0.001, -0.01}, {-5, -5}, {NAN, -0.01}};
  for (const Case& c : cases) {
    a_.SetStep(c.in);
    EXPECT_DOUBLE_EQ(a_.Step(), c.out) << c.in;
  }
}

TEST_F(Spin, TicksTurnTheCameraAboutZUntilEscape) {
  PaneCamera& cam = view_panes().camera[0];
  cam.eye = {10, 0, 5};
  cam.target = {0, 0, 5};
  cam.up = {0, 0, 1};
  ASSERT_EQ(a_.Run(3), 1);
  EXPECT_EQ(a_.Run(1), 0) << "one spin at a time";
  EXPECT_EQ(get_view_state(), STATE_ANIMATION);
  EXPECT_EQ(g_main.rfind("ESC: quit, +: faster", 0), 0u) << g_main;
  EXPECT_EQ(g_info, "Step: 1.000");
  for (int i = 0; i < 90; ++i) ASSERT_EQ(a_.Tick(), 1);
  EXPECT_NEAR(cam.eye[0], 0, 1e-9);
  EXPECT_NEAR(std::abs(cam.eye[1]), 10, 1e-9);
  EXPECT_NEAR(cam.eye[2], 5, 1e-12) << "z stays";
  EXPECT_EQ(cam.target, (std::array<double, 3>{0, 0, 5}));
  EXPECT_EQ(cam.up, (std::array<double, 3>{0, 0, 1}));

  // Scroll Lock halts and resumes; Pause does the same.
  for (int key : {145, 19}) {
    a_.KeyDown(key);
    const auto eye = cam.eye;
    EXPECT_EQ(a_.Tick(), 1);
    EXPECT_EQ(cam.eye, eye) << key;
    EXPECT_EQ(g_info, "Step: 1.000") << "the texts stay";
    a_.KeyDown(key);
    a_.Tick();
    EXPECT_NE(cam.eye, eye) << key;
  }
  a_.KeyDown(27);
  EXPECT_EQ(a_.Tick(), 0);
  EXPECT_EQ(a_.IsRunning(), 0);
  EXPECT_EQ(g_main, "");
  EXPECT_EQ(g_info, "");
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(g_input, (std::vector<std::string>{"on"}));
  EXPECT_EQ(a_.Tick(), 0);
  // Stop ends a spin too; the next one starts afresh.
  ASSERT_EQ(a_.Run(1), 1);
  a_.Stop();
  EXPECT_EQ(a_.Tick(), 0);
  ASSERT_EQ(a_.Run(2), 1);
  EXPECT_EQ(a_.Tick(), 1);
  a_.Stop();
  a_.Tick();
}

TEST_F(Spin, AnEmptyModelLeavesTheCommandsDisabled) {
  EXPECT_FALSE(autorotate_enabled());
  autorotate_command(3);
  EXPECT_EQ(animate().IsRunning(), 0);
  EXPECT_TRUE(g_input.empty());
}

}  // namespace view_animate_test
