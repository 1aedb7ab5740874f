// Command entry through the main frame: the target pick, the selection
// level, the reset of the interaction state, the remote-control entry and
// the check before the frame closes.
#include "app/frame_commands.h"
#include "app/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "view/interaction_state.h"
#include "view/scene.h"

namespace app_frame_commands_test {

namespace {

constexpr int kKeep = kKeepState;

struct StateCase {
  const char* name;
  int state;
  int command;
  int expected;
};

class StateForCommand : public testing::TestWithParam<StateCase> {};

TEST_P(StateForCommand, Table) {
  const StateCase& c = GetParam();
  EXPECT_EQ(state_for_command(c.command, c.state), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateForCommand,
    testing::Values(
        StateCase{"CurveEditOpenKeeps", frame_ids::IDS_STATE_CURVEEDIT, ::ID_FILE_OPEN, kKeep},
        StateCase{"CurveEditVerifyResets", frame_ids::IDS_STATE_CURVEEDIT, ::ID_VERIFY, -1},
        StateCase{"TransformOpenResets", frame_ids::IDS_STATE_XFORM, ::ID_FILE_OPEN, -1},
        StateCase{"TransformVerifyResets", frame_ids::IDS_STATE_XFORM, ::ID_VERIFY, -1},
        StateCase{"SelectOpenKeeps", frame_ids::IDS_STATE_SELECT, ::ID_FILE_OPEN, kKeep},
        StateCase{"SelectVerifyKeeps", frame_ids::IDS_STATE_SELECT, ::ID_VERIFY, kKeep},
        StateCase{"ViewingVerifyKeeps", frame_ids::IDS_STATE_VIEWING, ::ID_VERIFY, kKeep},
        StateCase{"AnnotateUndoResets", frame_ids::IDS_STATE_ANNOTATE, ::ID_EDIT_UNDO, -1},
        StateCase{"CurveEditUndoKeeps", frame_ids::IDS_STATE_CURVEEDIT, ::ID_EDIT_UNDO, kKeep},
        StateCase{"AnnotateRecentFileResets", frame_ids::IDS_STATE_ANNOTATE,
                  frame_ids::ID_FILE_MRU_FILE1, -1},
        StateCase{"CurveEditLastRecentFileResets", frame_ids::IDS_STATE_CURVEEDIT,
                  frame_ids::ID_FILE_MRU_FILE16, -1},
        StateCase{"CurveEditAfterRecentFilesKeeps", frame_ids::IDS_STATE_CURVEEDIT,
                  frame_ids::ID_FILE_MRU_FILE16 + 1, kKeep},
        StateCase{"CurveEditNumberedCommandResets", frame_ids::IDS_STATE_CURVEEDIT, 20375, -1},
        StateCase{"CurveEditReduceTrianglesResets", frame_ids::IDS_STATE_CURVEEDIT,
                  frame_ids::ID_REDUCE_TRIANGLES, -1},
        StateCase{"TransformOtherCommandKeeps", frame_ids::IDS_STATE_XFORM, ::ID_VIEW_TB_X, kKeep},
        StateCase{"BooleanFromSelect", frame_ids::IDS_STATE_SELECT, frame_ids::ID_BOOLEAN,
                  frame_ids::IDS_STATE_SELECT},
        StateCase{"BooleanFromViewing", frame_ids::IDS_STATE_VIEWING, frame_ids::ID_BOOLEAN,
                  frame_ids::IDS_STATE_SELECT},
        StateCase{"BooleanFromTriangleEdit", frame_ids::IDS_STATE_TRIANGLEEDIT,
                  frame_ids::ID_BOOLEAN, frame_ids::IDS_STATE_SELECT},
        StateCase{"AddPinFromCurveEdit", frame_ids::IDS_STATE_CURVEEDIT, frame_ids::ID_ADD_PIN,
                  frame_ids::IDS_STATE_SELECT}),
    [](const auto& info) { return std::string(info.param.name); });

// The document and view services as doubles that record their calls.
class FrameEntry : public testing::Test {
 protected:
  void SetUp() override {
    frame_services_reset();
    FrameServices& s = frame_services();
    s.has_active_view = [this] { return view_; };
    s.command_needs_target = [this](int) { return needs_target_; };
    s.select_command_target = [this](int c) {
      calls_.push_back("pick " + std::to_string(c));
      return pick_ok_;
    };
    s.set_command_selection_level = [this](int c) {
      calls_.push_back("level " + std::to_string(c));
      return 1;
    };
    s.get_view_state = [this] { return state_; };
    s.set_view_state = [this](int st) {
      calls_.push_back("state " + std::to_string(st));
      state_ = st == -1 ? frame_ids::IDS_STATE_SELECT : st;
      return state_;
    };
  }
  void TearDown() override {
    frame_services_reset();
    g_switches = CommandSwitches{};
  }

  bool view_ = true;
  int needs_target_ = 0;
  int pick_ok_ = 1;
  int state_ = frame_ids::IDS_STATE_CURVEEDIT;
  std::vector<std::string> calls_;
};

TEST_F(FrameEntry, CancelledTargetPickDropsTheCommand) {
  needs_target_ = 1;
  pick_ok_ = 0;
  EXPECT_FALSE(frame_command_entry(::ID_VERIFY));
  EXPECT_EQ(calls_, (std::vector<std::string>{"pick 20098"}));
  EXPECT_EQ(state_, frame_ids::IDS_STATE_CURVEEDIT);
}

TEST_F(FrameEntry, PickedTargetSetsTheLevelThenTheState) {
  needs_target_ = 1;
  EXPECT_TRUE(frame_command_entry(::ID_VERIFY));
  EXPECT_EQ(calls_, (std::vector<std::string>{"pick 20098", "level 20098", "state -1"}));
  EXPECT_EQ(state_, frame_ids::IDS_STATE_SELECT);
}

TEST_F(FrameEntry, ACommandMarkedToRunOnTheSelectionAsksNoPick) {
  needs_target_ = 1;
  pick_ok_ = 0;
  EXPECT_TRUE(frame_command_entry(::ID_OFFSET, false));
  EXPECT_EQ(calls_, (std::vector<std::string>{"level 20276", "state -1"}));
}

TEST_F(FrameEntry, CommandWithoutTargetAsksNoPick) {
  EXPECT_TRUE(frame_command_entry(::ID_FILE_OPEN));
  EXPECT_EQ(calls_, (std::vector<std::string>{"level 57601"}));
  EXPECT_EQ(state_, frame_ids::IDS_STATE_CURVEEDIT);
}

// A command whose core is missing goes no further, also from a shortcut.
TEST_F(FrameEntry, CommandWithoutItsCoreIsDropped) {
  frame_services().command_core_present = [](int c) { return c == ::ID_VERIFY ? 0 : 1; };
  needs_target_ = 1;
  EXPECT_FALSE(frame_command_entry(::ID_VERIFY));
  EXPECT_TRUE(calls_.empty()) << ::testing::PrintToString(calls_);
  EXPECT_EQ(state_, frame_ids::IDS_STATE_CURVEEDIT);
  EXPECT_TRUE(frame_command_entry(frame_ids::ID_BOOLEAN));
}

TEST_F(FrameEntry, WithoutViewOnlyTheStateFollows) {
  view_ = false;
  needs_target_ = 1;
  pick_ok_ = 0;
  EXPECT_TRUE(frame_command_entry(frame_ids::ID_BOOLEAN));
  EXPECT_EQ(calls_, (std::vector<std::string>{"state 40216"}));
}

TEST_F(FrameEntry, RemoteRequestsOnlyInQuietMode) {
  int asked = 0;
  frame_services().remote_request = [&](const std::string& request, std::string& reply) {
    ++asked;
    reply = "done " + request;
    return 1;
  };
  std::string reply = "stale";
  g_switches.quiet_mode_flag = 0;
  EXPECT_EQ(frame_remote_request("VERIFY", reply), 0);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(reply, "");

  g_switches.quiet_mode_flag = 1;
  EXPECT_EQ(frame_remote_request("VERIFY", reply), 1);
  EXPECT_EQ(reply, "done VERIFY");

  // Nothing listens until a remote control is installed.
  frame_services_reset();
  EXPECT_EQ(frame_remote_request("VERIFY", reply), 0);
  EXPECT_EQ(reply, "");
}

// Without doubles the commands act on the view's interaction state stack.
TEST(FrameEntryOnTheStateStack, VerifyLeavesCurveEditOpenDoesNot) {
  frame_services_reset();
  view_state_stack_reset();
  set_view_state(STATE_SELECT);
  push_view_state(STATE_CURVE_EDIT);
  EXPECT_TRUE(frame_command_entry(::ID_FILE_OPEN));
  EXPECT_EQ(get_view_state(), STATE_CURVE_EDIT);
  EXPECT_TRUE(frame_command_entry(::ID_VERIFY));
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(view_state_stack().stack().size(), 1u);
  view_mode = 0x12;
  EXPECT_EQ(frame_services().view_mouse_mode(), 0x12);
  view_mode = 0;
  view_state_stack_reset();
}

std::vector<std::string> g_boxes;

TEST(FrameClose, RefusedWithTheUnfinishedOperationText) {
  ShellServices saved = shell_services();
  shell_services().msg_box_ok = [](const char* text) {
    g_boxes.emplace_back(text);
    return 1;
  };
  g_boxes.clear();
  SetOperationStatus(kOperationBusy, "Sorry, repair operation unfinished");
  EXPECT_EQ(frame_services().can_close_frame(), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"Sorry, repair operation unfinished"}));

  SetOperationStatus(0, nullptr);
  EXPECT_EQ(frame_services().can_close_frame(), 1);
  EXPECT_EQ(g_boxes.size(), 1u);
  shell_services_install(saved);
}

TEST(FrameViewCommands, QuadViewTogglesAndRedraws) {
  frame_services_reset();
  std::vector<std::string> reasons;
  int playing = 0;
  FrameServices& s = frame_services();
  s.redraw_all_views = [&](const char* reason) { reasons.emplace_back(reason); };
  s.macro_playing = [&] { return playing; };

  EXPECT_FALSE(unify_quad_view_ui().enabled);
  frame_toggle_quad_view();
  EXPECT_EQ(s.quad_view(), 1);
  EXPECT_EQ(view_panes().four_view, 1) << "the view's panes, not a flag of the frame's";
  EXPECT_TRUE(quad_view_ui().checked);
  EXPECT_TRUE(unify_quad_view_ui().enabled);
  frame_unify_quad_view();
  frame_toggle_quad_view();
  EXPECT_EQ(s.quad_view(), 0);
  EXPECT_EQ(reasons, (std::vector<std::string>{"CMainFrame::OnViewProjections",
                                               "CMainFrame::OnFourviewsUnify",
                                               "CMainFrame::OnViewProjections"}));
  playing = 1;
  EXPECT_FALSE(quad_view_ui().enabled);
  frame_services_reset();
}

TEST(FrameViewCommands, MacroPlaybackDisablesTheViewCommands) {
  frame_services_reset();
  macro_playing = 1;
  EXPECT_FALSE(quad_view_ui().enabled);
  EXPECT_FALSE(image_template_ui(3).enabled);
  macro_playing = 0;
  EXPECT_TRUE(quad_view_ui().enabled);
}

TEST(FrameViewCommands, ImageTemplateOnlyInEditionsThreeAndFour) {
  frame_services_reset();
  for (int edition : {1, 2, 5}) EXPECT_FALSE(image_template_ui(edition).enabled) << edition;
  EXPECT_TRUE(image_template_ui(3).enabled);
  EXPECT_FALSE(image_template_ui(4).checked);
  frame_toggle_image_template_use();
  EXPECT_TRUE(image_template_ui(4).checked);
  frame_services().macro_playing = [] { return 1; };
  EXPECT_FALSE(image_template_ui(4).enabled);
  frame_services_reset();
}

}  // namespace

}  // namespace app_frame_commands_test
