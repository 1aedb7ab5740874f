// The placement and Split windows on the toolkit's real widgets under an
// Xvfb of their own: each made once and hidden until opened, OK following
// the positions, Sphere greying Length, the diameter moving the pick radius,
// Cancel storing nothing, and the Split window's Bounded box and depth label.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/placement_tools.h"
#include "app/tests/toolkit_in_test.h"
#include "core/records.h"
#include "dialogs/placement_dialogs.h"
#include "dialogs/split_tool.h"
#include "model/operation_values.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "view/cutter_curves.h"
#include "view/scene.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace dialogs_placement_windows_gui_test {

namespace {

int g_loop_ends = 0;

class PlacementWindows : public ModelTreeTest {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("dialogs_placement_windows_gui_test", xvfb_, started_, wxSize(600, 400));
  }
  static void TearDownTestSuite() {
    for (int kind : {kPlaceConnectors, kPlaceDrainHoles})
      if (started_) placement_window(kind)->Destroy();
    if (started_) split_tool_window()->Destroy();
    toolkit_test::stop_with_frame(frame_, started_, xvfb_);
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    ModelTreeTest::SetUp();
    saved_ = operation_values().print;
    view_panes_reset();
    install_placement_dialogs();
    install_split_tool();
    placement_tool_hooks().end_picking = [] { ++g_loop_ends; };
    g_loop_ends = 0;
  }
  void TearDown() override {
    if (!started_) return;
    PlacementToolHooks& h = placement_tool_hooks();
    for (int kind : {kPlaceConnectors, kPlaceDrainHoles}) h.destroy(kind);
    split_end(false);
    selection_clear();
    operation_values().print = saved_;
    placement_tool_hooks_reset();
    view_panes_reset();
    ModelTreeTest::TearDown();
  }
  template <class T>
  static T* control(wxWindow* w, int id) {
    auto* c = dynamic_cast<T*>(w->FindWindow(id));
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  static void send(wxWindow* c, wxEventType type) {
    wxCommandEvent e(type, c->GetId());
    e.SetEventObject(c);
    c->ProcessWindowEvent(e);
    toolkit_test::spin_until([] { return false; }, 20);
  }
  static void click(wxWindow* c) { send(c, wxEVT_BUTTON); }
  static int toggle(int kind, double x) {
    const double v[6] = {x, 0, 0, 0, 0, 1};
    return placement_tool_hooks().toggle_position(kind, v);
  }

  static inline wxFrame* frame_ = nullptr;
  static inline pid_t xvfb_ = 0;
  static inline bool started_ = false;
  PrintPrepValues saved_;
};

TEST_F(PlacementWindows, EachWindowIsMadeOnceHiddenAndShownByCreate) {
  for (int kind : {kPlaceConnectors, kPlaceDrainHoles}) {
    wxDialog* w = placement_window(kind);
    EXPECT_EQ(w, placement_window(kind));
    EXPECT_EQ(w->GetParent(), nullptr);
    ASSERT_TRUE(placement_tool_hooks().create(kind));
    EXPECT_TRUE(w->IsShown());
    EXPECT_TRUE(IsPlacementDialogOpen(kind));
    placement_tool_hooks().destroy(kind);
    EXPECT_FALSE(w->IsShown());
    EXPECT_FALSE(IsPlacementDialogOpen(kind));
    EXPECT_EQ(w, placement_window(kind));
  }
  EXPECT_EQ(placement_window(kPlaceConnectors)->GetTitle(), "Connect models");
  EXPECT_EQ(placement_window(kPlaceDrainHoles)->GetTitle(), "Drain Hole");
}

TEST_F(PlacementWindows, OkFollowsThePositionsAndSphereGreysLength) {
  PlacementToolHooks& h = placement_tool_hooks();
  h.set_size_text(kPlaceConnectors, "Extents:   X: 1.0000 mm");
  ASSERT_TRUE(h.create(kPlaceConnectors));
  wxWindow* w = placement_window(kPlaceConnectors);
  auto* ok = control<wxButton>(w, wxID_OK);
  auto* length = control<wxComboBox>(w, IDC_CONNECT_LEN);
  ASSERT_TRUE(ok && length);
  EXPECT_EQ(control<wxTextCtrl>(w, IDC_CONNECT_SIZE)->GetValue(), "Extents:   X: 1.0000 mm");
  EXPECT_FALSE(ok->IsEnabled());
  toggle(kPlaceConnectors, 0);
  EXPECT_TRUE(ok->IsEnabled());
  toggle(kPlaceConnectors, 0);
  EXPECT_FALSE(ok->IsEnabled());
  EXPECT_EQ(h.first_position(kPlaceConnectors), nullptr);
  auto* sphere = control<wxRadioButton>(w, IDC_CONNECT_SPHERE);
  sphere->SetValue(true);
  send(sphere, wxEVT_RADIOBUTTON);
  EXPECT_FALSE(length->IsEnabled());
  auto* cone = control<wxRadioButton>(w, IDC_CONNECT_CONE);
  cone->SetValue(true);
  send(cone, wxEVT_RADIOBUTTON);
  EXPECT_TRUE(length->IsEnabled());
}

// A click refills the combos from the state: their fields keep the
// proposed sizes, and OK stores them.
TEST_F(PlacementWindows, AConnectorClickKeepsTheProposedSizes) {
  PlacementToolHooks& h = placement_tool_hooks();
  h.propose_size(kPlaceConnectors, 2.5f);
  ASSERT_TRUE(h.create(kPlaceConnectors));
  wxWindow* w = placement_window(kPlaceConnectors);
  auto* diameter = control<wxComboBox>(w, IDC_CONNECT_DIA);
  auto* length = control<wxComboBox>(w, IDC_CONNECT_LEN);
  ASSERT_TRUE(diameter && length);
  EXPECT_EQ(diameter->GetValue(), "2.5");
  toggle(kPlaceConnectors, 0);
  toolkit_test::spin_until([] { return false; }, 20);
  EXPECT_EQ(diameter->GetValue(), "2.5");
  EXPECT_EQ(length->GetValue(), "2.5");
  click(control<wxButton>(w, wxID_OK));
  EXPECT_EQ(operation_values().print.connect_diameter, 2.5f);
  EXPECT_EQ(operation_values().print.connect_length, 2.5f);
}

TEST_F(PlacementWindows, ATypedDiameterIsThePickRadiusAtOnce) {
  ASSERT_TRUE(placement_tool_hooks().create(kPlaceDrainHoles));
  wxWindow* w = placement_window(kPlaceDrainHoles);
  control<wxTextCtrl>(w, IDC_DRAIN_DIA)->SetValue("2");  // sends its edit
  toggle(kPlaceDrainHoles, 0);
  toggle(kPlaceDrainHoles, 3);
  EXPECT_EQ(placement_count(kPlaceDrainHoles), 2);
  control<wxTextCtrl>(w, IDC_DRAIN_DIA)->SetValue("8");
  EXPECT_EQ(placement_state(kPlaceDrainHoles).marker_size, 8.0);
  toggle(kPlaceDrainHoles, 1);
  EXPECT_EQ(placement_count(kPlaceDrainHoles), 1);
}

TEST_F(PlacementWindows, DrainHoleCancelStoresNothingAndOkStoresTheFields) {
  PrintPrepValues& pp = operation_values().print;
  pp.drain_diameter = 7.0f;
  PlacementToolHooks& h = placement_tool_hooks();
  ASSERT_TRUE(h.create(kPlaceDrainHoles));
  wxWindow* w = placement_window(kPlaceDrainHoles);
  EXPECT_EQ(control<wxTextCtrl>(w, IDC_DRAIN_DIA)->GetValue(), "0.");  // no selection
  EXPECT_FALSE(control<wxCheckBox>(w, IDC_DRAIN_SCALE)->IsShown());
  click(control<wxButton>(w, wxID_CANCEL));
  EXPECT_EQ(h.end_state(kPlaceDrainHoles), kPlacementCancel);
  EXPECT_EQ(pp.drain_diameter, 7.0f);
  EXPECT_EQ(g_loop_ends, 1);
  h.destroy(kPlaceDrainHoles);
  ASSERT_TRUE(h.create(kPlaceDrainHoles));
  EXPECT_EQ(h.end_state(kPlaceDrainHoles), kPlacementRunning);
  control<wxTextCtrl>(w, IDC_DRAIN_DIA)->SetValue("3.5");
  click(control<wxButton>(w, wxID_OK));
  EXPECT_EQ(h.end_state(kPlaceDrainHoles), kPlacementOk);
  EXPECT_EQ(pp.drain_diameter, 3.5f);
}

TEST_F(PlacementWindows, TheSplitWindowShowsTheBoundsAndTheSliderMovesTheDepthLabel) {
  const Off g = add_group("M");
  add_polyhd(g, 2);
  std::vector<int32_t> outline(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(outline.data(), POLYG3, PDATA);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f}) outline.push_back(float_word(v));
  outline[W_DATALEN] = 9;
  std::vector<int32_t> rec = cutter_curve_record(outline.data());
  ASSERT_FALSE(rec.empty());
  set_cutter_depths(rec.data(), true, -0.1f, 0.1f);
  ASSERT_NE(lastinsert(at(g), model_buffer, rec.data()), nullptr);
  build_list();
  current_node = model_node_find(at(g));
  placement_tool_hooks().start_split();
  wxWindow* w = split_tool_window();
  EXPECT_TRUE(w->IsShown());
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_TRUE(control<wxCheckBox>(w, IDC_CUTTER_DEPTH)->GetValue());
  auto* low = control<wxSlider>(w, IDC_CUTTER_SLIDER);
  EXPECT_EQ(low->GetValue(), split_slider_of_depth(-0.1f));
  EXPECT_TRUE(low->IsEnabled());
  auto* label = control<wxStaticText>(w, IDC_CUTTER_DEPTH_V);
  const wxString before = label->GetLabel();
  EXPECT_FALSE(before.empty());
  low->SetValue(200);
  send(low, wxEVT_SLIDER);
  EXPECT_NE(label->GetLabel(), before);
  click(control<wxButton>(w, wxID_CANCEL));
  EXPECT_FALSE(w->IsShown());
  EXPECT_FALSE(IsSplitToolRunning());
}

}  // namespace

}  // namespace dialogs_placement_windows_gui_test
