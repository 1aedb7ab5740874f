// The drag transform commands: refused without data, else the drag mode
// written, its prompt shown and the Transform state set (sticky) or pushed.
#include "app/drag_transform_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "core/shell.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "view/interaction_state.h"

namespace app_drag_transform_commands_test {

namespace {

std::vector<std::string> g_warnings;
std::string g_status;

class DragTransformCommands : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    saved_ = shell_services();
    g_warnings.clear();
    shell_services().msg_box_warn = [](const char* t) {
      g_warnings.emplace_back(t);
      return 1;
    };
    shell_services().get_lang_text = [](int id) { return "text " + std::to_string(id); };
    shell_services().set_status_text = [](const char* t) {
      g_status = t;
      return 1;
    };
    transform_state_reset();
    transform_values_reset();
    set_view_state(STATE_SELECT);
  }
  void TearDown() override {
    set_view_state(STATE_SELECT);
    transform_state_reset();
    transform_values_reset();
    shell_services_install(saved_);
    TransformModelTest::TearDown();
  }
  ShellServices saved_{};
};

TEST_F(DragTransformCommands, EachCommandStartsItsDragMode) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  struct Case {
    int command, state, sticky;
    const char* prompt;
  } cases[] = {
      {ID_TRANS_MOVE_INTER, XF_MOVE_XYZ, 1, "text 41490"},
      {ID_TRANS_MOVE_USERPLANE, XF_MOVE_USERPLANE, 0, "text 40577"},
      {ID_TRANS_SCALE_INTER, XF_SCALE, 0, "text 40578"},
      {ID_TRANS_ROTATE_INTER, XF_ROTATE, 1, "text 41494"},
      {ID_TRANS_MIRROR_INTER, XF_MIRROR, 0, "text 40580"},
  };
  for (const Case& c : cases) {
    set_view_state(STATE_SELECT);
    transform_values().sticky_transform = c.sticky;
    ASSERT_TRUE(drag_transform_command_enabled(c.command));
    ASSERT_EQ(run_drag_transform_command(c.command), 1) << c.command;
    EXPECT_EQ(transform_runtime().state, c.state);
    EXPECT_EQ(transform_runtime().active, 1);
    EXPECT_EQ(g_status, c.prompt);
    EXPECT_EQ(get_view_state(), STATE_TRANSFORM);
    // Without the sticky mode the state is pushed: the drag's end pops back
    // to Select.
    if (!c.sticky) {
      pop_view_state();
      EXPECT_EQ(get_view_state(), STATE_SELECT) << c.command;
    }
  }
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_FALSE(drag_transform_command_enabled(ID_TRANS_REPEAT));
}

TEST_F(DragTransformCommands, NothingToDrawRefusesWithAMessage) {
  current_node = nullptr;
  transform_runtime().state = XF_NONE;
  EXPECT_EQ(run_drag_transform_command(ID_TRANS_SCALE_INTER), 0);
  EXPECT_EQ(g_warnings, (std::vector<std::string>{"text 40079"}));
  EXPECT_EQ(transform_runtime().state, XF_NONE);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

}  // namespace

}  // namespace app_drag_transform_commands_test
