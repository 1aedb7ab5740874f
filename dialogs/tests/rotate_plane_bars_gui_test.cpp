// The plane rotations' bars on the toolkit's real widgets under an Xvfb of
// their own: the work plane shown and set by the radio buttons, "User" only
// with a user plane, Cancel ending the running mode as Esc does.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/radiobut.h>

#include <string>
#include <vector>

#include "app/rotate_bars.h"
#include "app/tests/toolkit_in_test.h"
#include "dialogs/rotate_plane_bars.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_rotate_plane_bars_gui_test {

namespace {

std::vector<int> g_escapes;

constexpr int kXY = 30529, kYZ = 30642, kZX = 30615, kViewing = 30644, kUser = 30723;

class RotateBars : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_rotate_plane_bars_gui_test", xvfb_, started_, wxSize(400, 300));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    user_plane_reset();
    install_rotate_plane_bars();
    reset_modes();
  }
  // The transform state afresh, with the modes' Esc step recorded and their
  // end hiding the bar.
  static void reset_modes() {
    transform_state_reset();
    transform_mode_hooks().escape = [](int state) { g_escapes.push_back(state); };
    transform_mode_hooks().hide_bar = rotate_bar_hooks().hide;
    g_escapes.clear();
  }
  void TearDown() override {
    if (!started_) return;
    for (int state : {XF_ROTATE_FACET, XF_ROTATE_TRIANG}) rotate_bar_hooks().hide(state);
    spin();
    rotate_bar_hooks_reset();
    transform_state_reset();
    user_plane_reset();
  }
  static void spin() { toolkit_test::spin_until([] { return false; }, 30); }
  static wxRadioButton* radio(wxWindow* w, int id) {
    auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
    EXPECT_NE(r, nullptr) << id;
    return r;
  }
  static void click(wxWindow* c, wxEventType type) {
    wxCommandEvent e(type, c->GetId());
    e.SetEventObject(c);
    if (auto* r = dynamic_cast<wxRadioButton*>(c)) r->SetValue(true);
    c->ProcessWindowEvent(e);
    spin();
  }
  static wxDialog* open(int state) {
    rotate_bar_hooks().show(state);
    spin();
    return rotate_plane_bar(state);
  }

  static inline wxFrame* frame_ = nullptr;
  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
};

}  // namespace

TEST_F(RotateBars, PlaneCodesAndRadioIndices) {
  const int planes[] = {1, 2, 3, 4, 5};
  const int indices[] = {0, 2, 1, 3, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rotate_bar_index_of_plane(planes[i]), indices[i]);
    EXPECT_EQ(rotate_bar_plane_of_index(indices[i]), planes[i]);
  }
  EXPECT_EQ(rotate_bar_index_of_plane(0), -1);
  EXPECT_EQ(rotate_bar_plane_of_index(5), 0);
}

TEST_F(RotateBars, EachBarShowsTheWorkPlaneAndSetsItOnClick) {
  struct Case {
    int state;
    const char* title;
  } cases[] = {{XF_ROTATE_FACET, "Rotate triangle-to-plane"}, {XF_ROTATE_TRIANG, "Rotate plane-to-plane"}};
  for (const Case& c : cases) {
    set_work_plane(3);
    wxDialog* bar = open(c.state);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(bar->GetParent(), nullptr);
    EXPECT_EQ(bar->GetTitle(), c.title);
    EXPECT_TRUE(radio(bar, kYZ)->GetValue());
    EXPECT_FALSE(radio(bar, kXY)->GetValue());
    EXPECT_FALSE(radio(bar, kUser)->IsEnabled()) << "no user plane";
    click(radio(bar, kZX), wxEVT_RADIOBUTTON);
    EXPECT_EQ(get_work_plane(), 2);
    click(radio(bar, kViewing), wxEVT_RADIOBUTTON);
    EXPECT_EQ(get_work_plane(), 4);
    click(radio(bar, kZX), wxEVT_RADIOBUTTON);
    rotate_bar_hooks().hide(c.state);
    spin();
    EXPECT_EQ(rotate_plane_bar(c.state), nullptr);
    bar = open(c.state);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(radio(bar, kZX)->GetValue()) << c.title << " reopened";
    rotate_bar_hooks().hide(c.state);
    spin();
  }
  // With a user plane, User is offered and sets code 5.
  set_user_plane_from(1);
  wxDialog* bar = open(XF_ROTATE_FACET);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(radio(bar, kUser)->IsEnabled());
  click(radio(bar, kUser), wxEVT_RADIOBUTTON);
  EXPECT_EQ(get_work_plane(), 5);
}

TEST_F(RotateBars, CancelEndsTheRunningModeAndClosesItsBar) {
  struct Case {
    int state, cancel_id;
  } cases[] = {{XF_ROTATE_FACET, 30763}, {XF_ROTATE_TRIANG, 30728}};
  for (const Case& c : cases) {
    reset_modes();
    transform_runtime().state = c.state;
    wxDialog* bar = open(c.state);
    ASSERT_NE(bar, nullptr);
    auto* cancel = dynamic_cast<wxButton*>(bar->FindWindow(c.cancel_id));
    ASSERT_NE(cancel, nullptr);
    click(cancel, wxEVT_BUTTON);
    // The mode's Esc step (which erases the picked points' markers) ran,
    // and its end hid the bar.
    EXPECT_EQ(g_escapes, (std::vector<int>{c.state}));
    EXPECT_EQ(rotate_plane_bar(c.state), nullptr);
  }
}

}  // namespace dialogs_rotate_plane_bars_gui_test
