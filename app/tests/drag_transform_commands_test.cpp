// The drag transform commands: refused without data, else the drag mode
// written, its prompt shown and the Transform state set (sticky) or pushed.
#include "app/drag_transform_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/pick_transform_commands.h"
#include "app/undo_history.h"
#include "model/model_list.h"
#include "core/shell.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_state.h"
#include "core/edition.h"
#include "core/records.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"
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

// Edition 2 and a scaling question that ticks the box as told, counted.
class ScaleWarning : public DragTransformCommands {
 protected:
  void SetUp() override {
    DragTransformCommands::SetUp();
    saved_edition_ = g_edition;
    g_edition.edition = 2;
    asked = 0;
    drag_transform_hooks().scale_warning = [](const std::string& question, int* dont_ask) {
      ++asked;
      EXPECT_EQ(question, "text 40327");
      *dont_ask = tick;
      return answer;
    };
  }
  void TearDown() override {
    drag_transform_hooks_reset();
    g_edition = saved_edition_;
    DragTransformCommands::TearDown();
  }
  EditionValues saved_edition_{};
  static inline int asked = 0, tick = 0, answer = 1;
};

TEST_F(DragTransformCommands, EachCommandStartsItsDragMode) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  // In User Plane waits for a user plane.
  user_plane_reset();
  EXPECT_FALSE(drag_transform_command_enabled(ID_TRANS_MOVE_USERPLANE));
  set_user_plane_from(1);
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
  part_of_cubes({0});
  const Off empty = add_group("empty");
  build_list();
  select_only(empty);
  transform_runtime().state = XF_NONE;
  EXPECT_EQ(run_drag_transform_command(ID_TRANS_SCALE_INTER), 0);
  EXPECT_EQ(g_warnings, (std::vector<std::string>{"text 40079"}));
  EXPECT_EQ(transform_runtime().state, XF_NONE);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

// The moves in the viewing plane: the current entity alone is tested, no
// prompt, the Transform state always replacing the stack.
TEST_F(DragTransformCommands, ViewingPlaneMovesReplaceTheStates) {
  const std::vector<Off> cubes = part_of_cubes({0, 3});
  transform_values().sticky_transform = 0;
  for (int command : {ID_TRANS_MOVE_UP, ID_TRANS_MOVE_SIDEW}) {
    select_all(cubes);
    EXPECT_FALSE(drag_transform_command_enabled(command));  // two selected
    select_only(cubes[1]);
    set_view_state(STATE_VIEWING);
    g_status.clear();
    ASSERT_EQ(run_drag_transform_command(command), 1);
    EXPECT_EQ(transform_runtime().state, command == ID_TRANS_MOVE_UP ? XF_MOVE_UP : XF_MOVE_SIDEW);
    EXPECT_TRUE(drag_transform_command_checked(command));
    EXPECT_TRUE(g_status.empty());
    EXPECT_EQ(pop_view_state(), STATE_SELECT) << "Transform replaced Viewing";
  }
}

TEST_F(ScaleWarning, DontAskAnymoreSilencesItUntilExit) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  struct Step {
    int tick, answer, started, asked_total;
  } steps[] = {
      {0, 0, 0, 1},  // No: nothing starts, the warning stays
      {1, 1, 1, 2},  // ticked and OK
      {0, 1, 1, 2},  // not asked again
  };
  for (const Step& s : steps) {
    tick = s.tick;
    answer = s.answer;
    transform_runtime().state = XF_NONE;
    EXPECT_EQ(run_drag_transform_command(ID_TRANS_SCALE_INTER), s.started);
    EXPECT_EQ(asked, s.asked_total);
    EXPECT_EQ(transform_runtime().state, s.started ? XF_SCALE : XF_NONE);
  }
  EXPECT_FALSE(get_scale_warning());
}

TEST_F(ScaleWarning, CurvesOnlyModelAndOtherEditionsAreNotAsked) {
  const Off g = add_group("curves");
  add_points(add_child(g, NODE, CURVESET), POLYL3, 4);
  build_list();
  select_only(g);
  EXPECT_EQ(run_drag_transform_command(ID_TRANS_SCALE_INTER), 1);
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  g_edition.edition = 3;
  EXPECT_EQ(run_drag_transform_command(ID_TRANS_SCALE_INTER), 1);
  EXPECT_EQ(asked, 0);
}

// Plane-to-Plane keeps the model in an undo step before it starts, unless
// the model is empty: then it starts without one.
TEST_F(DragTransformCommands, PlaneToPlaneOnAnEmptyModelStartsWithoutAnUndoStep) {
  build_list();
  current_node = model_node_find(model_buffer);
  ASSERT_TRUE(model_is_empty());
  const int steps = undo_history().count();
  ASSERT_TRUE(pick_transform_command_enabled(ID_TRANS_ROTATE_TRIANG));
  ASSERT_EQ(run_pick_transform_command(ID_TRANS_ROTATE_TRIANG), 1);
  EXPECT_EQ(undo_history().count(), steps);
  EXPECT_EQ(transform_runtime().state, XF_ROTATE_TRIANG);
  EXPECT_TRUE(TransformActive());
  EXPECT_EQ(get_view_state(), STATE_TRANSFORM);
  EXPECT_TRUE(g_warnings.empty());
  transform_pick_finish();
}

}  // namespace

}  // namespace app_drag_transform_commands_test
