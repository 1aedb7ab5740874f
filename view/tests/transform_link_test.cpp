// The view's side of the transform pick modes, with the hooks of the
// interaction states recorded.
#include "view/transform_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/transform_state.h"
#include "transform/view_link.h"
#include "view/interaction_state.h"
#include "view/view_mouse.h"

namespace view_transform_link_test {

namespace {

std::vector<std::string> g_calls;

class TransformLink : public ::testing::Test {
 protected:
  void SetUp() override {
    interaction_state_hooks_reset();
    view_state_stack_reset();
    view_interaction_reset();
    transform_state_reset();
    transform_view_services_reset();
    g_calls.clear();
    InteractionStateHooks& h = interaction_state_hooks();
    h.update_cursor = [] { g_calls.push_back("cursor"); };
    h.enable_user_input = [](int on) { g_calls.push_back(on ? "input on" : "input off"); };
    h.set_unfinished_text = [](const char* t) { g_calls.push_back(t); };
    h.suspend_accelerators = [] { g_calls.push_back("keys off"); };
    h.resume_accelerators = [] { g_calls.push_back("keys on"); };
    transform_link_install();
  }
  void TearDown() override {
    interaction_state_hooks_reset();
    view_state_stack_reset();
    view_interaction_reset();
    transform_state_reset();
    transform_view_services_reset();
  }
};

TEST_F(TransformLink, APickModeRunsModalAndItsEndComesBackToTheDragMode) {
  // Point to point started while the XYZ move was on.
  set_view_state(STATE_TRANSFORM);
  ASSERT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  save_transform_state();
  transform_runtime().state = XF_MOVE_PTTOPT;
  push_view_state(STATE_TRANSFORM);
  EXPECT_EQ(view_state_stack().stack().size(), 1u) << "Transform is on top already";
  push_view_state(STATE_VIEWING);
  pop_view_state();
  g_calls.clear();
  transform_pick_begin();
  EXPECT_EQ(view_interaction().pick_capture, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cursor", "input off", "Sorry, transformation operation unfinished",
                                               "keys off"}));
  g_calls.clear();
  transform_pick_key(27, 0, 0);
  EXPECT_EQ(view_interaction().pick_capture, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input on", "keys on"}));
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(get_view_state(), STATE_SELECT) << "the Transform state was popped";
}

}  // namespace

}  // namespace view_transform_link_test
