// The colour button's screen pick and the Tools Window's help pane in the
// toolkit's real widgets, under an Xvfb of the test's own.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <vector>

#include "app/owner_draw_button.h"
#include "app/tests/toolkit_in_test.h"
#include "app/tool_help_text.h"
#include "app/tools_window.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_owner_draw_button_gui_test {

namespace {

std::vector<int> g_changes;  // the red byte of each change the button reported

class ColourButtonGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = toolkit_test::start("app_owner_draw_button_gui_test", xvfb_);
    if (!started_) return;
    frame_ = new wxFrame(nullptr, wxID_ANY, "Colours", wxPoint(0, 0), wxSize(400, 700));
    wxTheApp->SetTopWindow(frame_);
    // A patch of known colour to pick from.
    patch_ = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), wxSize(100, 100));
    patch_->SetBackgroundColour(wxColour(0, 200, 0));
    button_ = new COwnerDrawButton(frame_, wxID_ANY, wxPoint(150, 20), wxSize(40, 24));
    frame_->Show();
    toolkit_test::spin_until([] { return false; }, 500);
  }
  static void TearDownTestSuite() {
    if (frame_) frame_->Destroy();
    frame_ = nullptr;
    if (started_) toolkit_test::spin_until([] { return false; }, 50);
    toolkit_test::stop(started_, xvfb_);
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb or toolkit";
    const float blue[3] = {0, 0, 1};
    button_->SetColor(blue);
    button_->SetChangeCallback([](COwnerDrawButton*, float* rgb, int) { g_changes.push_back(colour_component_byte(rgb[0])); });
    g_changes.clear();
  }
  // The pick started, the pixel in the patch's middle taken, then a key.
  void pick_then(int key) {
    button_->StartScreenPick();
    ASSERT_TRUE(button_->Picking());
    ASSERT_TRUE(button_->TakeScreenPixel(patch_->ClientToScreen(wxPoint(50, 50))));
    EXPECT_EQ(colour_component_byte(button_->GetColor()[1]), 200);
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    press.SetEventObject(button_);
    button_->GetEventHandler()->ProcessEvent(press);
    EXPECT_FALSE(button_->Picking());
  }

  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
  static inline wxFrame* frame_ = nullptr;
  static inline wxPanel* patch_ = nullptr;
  static inline COwnerDrawButton* button_ = nullptr;
};

TEST_F(ColourButtonGui, EscapeBringsTheOldColourBack) {
  pick_then(WXK_ESCAPE);
  const float* c = button_->GetColor();
  EXPECT_EQ(colour_component_byte(c[1]), 0);
  EXPECT_EQ(colour_component_byte(c[2]), 255);
  EXPECT_TRUE(g_changes.empty());
}

TEST_F(ColourButtonGui, EnterKeepsThePickedColourAndTellsTheOwner) {
  pick_then(WXK_RETURN);
  const float* c = button_->GetColor();
  EXPECT_EQ(colour_component_byte(c[0]), 0);
  EXPECT_EQ(colour_component_byte(c[1]), 200);
  EXPECT_EQ(colour_component_byte(c[2]), 0);
  EXPECT_EQ(g_changes.size(), 1u);
}

TEST_F(ColourButtonGui, WithoutAChangeRoutineARightClickPicksNothing) {
  button_->SetChangeCallback(nullptr);
  wxMouseEvent right(wxEVT_RIGHT_DOWN);
  right.SetEventObject(button_);
  button_->GetEventHandler()->ProcessEvent(right);
  EXPECT_FALSE(button_->Picking());
}

TEST_F(ColourButtonGui, ToolsWindowHelpPaneFollowsTheModesLastGroup) {
  auto* tools = new CToolsWindowDlg(frame_);
  tools->SetSize(0, 120, 260, 560);
  toolkit_test::spin_until([] { return false; }, 100);
  auto* help = dynamic_cast<wxTextCtrl*>(tools->FindWindow(tools_ids::kHelp));
  ASSERT_NE(help, nullptr);
  for (const int mode : {1, 2, 3}) {
    tools->SetMode(mode);
    const int group = mode == 1 ? tools_ids::kManualGroup : mode == 2 ? tools_ids::kPaintGroup : tools_ids::kMaterialGroup;
    wxWindow* box = tools->FindWindow(group);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(help->GetPosition().y, box->GetRect().GetBottom() + 1 + 20) << "mode " << mode;
  }
  // The pane's text stack: a pop with nothing pushed keeps the text.
  tools_set_hint("first");
  EXPECT_EQ(tools_pop_hint(), "first");
  EXPECT_EQ(tools->HelpText(), "first");
  tools_push_hint("second");
  EXPECT_EQ(tools->HelpText(), "second");
  tools_pop_hint();
  EXPECT_EQ(tools->HelpText(), "first");
  tools->Destroy();
  toolkit_test::spin_until([] { return false; }, 50);
  EXPECT_EQ(tools_window(), nullptr);
}

TEST_F(ColourButtonGui, ToolHelpTextStacksInModeOneOnly) {
  EXPECT_EQ(set_tool_help_text("none"), "") << "no tools window";
  auto* tools = new CToolsWindowDlg(frame_);
  const int mode = get_operation_mode();
  set_operation_mode(1);
  set_tool_help_text("first");
  EXPECT_EQ(push_tool_help_text("A"), "first");
  EXPECT_EQ(push_tool_help_text("B"), "A");
  EXPECT_EQ(tools->HelpText(), "B");
  EXPECT_EQ(pop_tool_help_text(), "B");
  EXPECT_EQ(tools->HelpText(), "A");
  EXPECT_EQ(pop_tool_help_text(), "A");
  EXPECT_EQ(tools->HelpText(), "first");
  // A set after two pushes empties the stack.
  push_tool_help_text("A");
  push_tool_help_text("B");
  EXPECT_EQ(set_tool_help_text("C"), "B");
  EXPECT_EQ(pop_tool_help_text(), "C");
  EXPECT_EQ(tools->HelpText(), "C");
  // Another mode: nothing changes.
  for (const int other : {2, 3}) {
    set_operation_mode(other);
    const std::string shown = tools->HelpText();
    EXPECT_EQ(set_tool_help_text("X"), "");
    EXPECT_EQ(push_tool_help_text("Y"), "");
    EXPECT_EQ(pop_tool_help_text(), "");
    EXPECT_EQ(tools->HelpText(), shown) << other;
  }
  set_operation_mode(mode);
  tools->Destroy();
  toolkit_test::spin_until([] { return false; }, 50);
}

}  // namespace

}  // namespace app_owner_draw_button_gui_test
