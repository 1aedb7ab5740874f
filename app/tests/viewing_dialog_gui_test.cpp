// The Clipping page in the toolkit's real widgets, under an Xvfb of its own,
// over the view's real clip state and a model read from a file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/tests/toolkit_in_test.h"
#include "app/viewing_dialog.h"
#include "core/alloc.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/model_init.h"
#include "model/temp_files.h"
#include "app/display_options_sheet.h"
#include "app/range_slider.h"
#include "view/clip_state.h"
#include "view/display_values.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_viewing_dialog_gui_test {

namespace fs = std::filesystem;

namespace {

class ClippingPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = toolkit_test::start("app_viewing_dialog_gui_test", xvfb_);
    if (!started_) return;
    model_init();
    // The settings' defaults, with no file of the user's.
    config_ = fs::temp_directory_path() / ("viewing_page_config" + std::to_string(::getpid()));
    fs::create_directories(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    settings_init("settingsMVP80.rvp");
    frame_ = new wxFrame(nullptr, wxID_ANY, "Clipping", wxPoint(0, 0), wxSize(300, 200));
    wxTheApp->SetTopWindow(frame_);
    frame_->Show();
  }
  static void TearDownTestSuite() {
    destroy_display_options_sheet();
    if (frame_) frame_->Destroy();
    frame_ = nullptr;
    if (started_) toolkit_test::spin_until([] { return false; }, 50);
    toolkit_test::stop(started_, xvfb_);
    if (!config_.empty()) fs::remove_all(config_);
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb or toolkit";
    view_clip_state_reset();
    display_values_reset();
    g_clip_sliders = kClipSliderDefaults;
    if (!ViewingPage) {
      create_display_options_sheet(frame_);
      toggle_display_options_sheet();
    }
    ASSERT_NE(ViewingPage, nullptr);
    ASSERT_TRUE(display_options_sheet_shown());
    page_ = ViewingPage;
  }
  void TearDown() override {
    if (model_buffer) {
      free_contexts(model_buffer);
      model_block_init();
    }
    if (tmp_.empty()) return;
    fs::remove_all(tmp_);
    temp_files_reset();
    for (std::size_t i = 0; i < 3; ++i) {
      if (saved_temp_[i].empty())
        ::unsetenv(kTempVars[i]);
      else
        ::setenv(kTempVars[i], saved_temp_[i].c_str(), 1);
    }
  }
  // LetterBlock as the whole model; false without the test data.
  bool load_model() {
    const char* data = std::getenv("RV_TEST_DATA");
    if (!data) return false;
    // temp_dir_set points the temporary-folder variables at tmp_: kept to go back.
    for (std::size_t i = 0; i < 3; ++i) {
      const char* value = std::getenv(kTempVars[i]);
      saved_temp_[i] = value ? value : "";
    }
    tmp_ = base_ / ("viewing_page_test" + std::to_string(::getpid()));
    fs::create_directories(tmp_);
    EXPECT_TRUE(temp_dir_set(tmp_));
    model_block_init();
    int result = 0;
    std::string short_name, base_name;
    int32_t* records = nullptr;
    const fs::path path = fs::path(data) / "openscad" / "LetterBlock.stl";
    if (!processfile(path, &result, &short_name, &base_name, &records)) return false;
    return merge_input_into_model(0, result, nullptr, short_name, base_name, "", "", records) != nullptr;
  }
  void set_field(int id, const char* text) {
    auto* field = dynamic_cast<wxTextCtrl*>(page_->FindWindow(id));
    ASSERT_NE(field, nullptr);
    field->ChangeValue(text);
  }
  std::string field(int id) {
    auto* f = dynamic_cast<wxTextCtrl*>(page_->FindWindow(id));
    return f ? f->GetValue().utf8_string() : std::string("?");
  }
  // The page's sliders and switch against the defaults, and the view's state.
  void expect_defaults(int clipping) {
    EXPECT_EQ(page_->view_slider()->GetValue(), 0);
    EXPECT_EQ(page_->slice_slider()->GetValue(), 50);
    for (int a = 0; a < 3; ++a) {
      int low = -1, high = -1;
      EXPECT_TRUE(page_->axis_slider(a)->GetRangeSelection(low, high));
      EXPECT_EQ(low, 0) << a;
      EXPECT_EQ(high, 100) << a;
    }
    EXPECT_EQ(page_->slice_choice, 0);
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICENONE))->GetValue());
    EXPECT_EQ(page_->clipping_enabled, clipping);
    EXPECT_EQ(dynamic_cast<wxCheckBox*>(page_->FindWindow(IDC_CLIP_ONOFF))->GetValue(), clipping != 0);
    const ViewClipState& s = view_clip_state();
    EXPECT_EQ(s.enabled, clipping);
    EXPECT_EQ(display_values().use_clipping, clipping);
    EXPECT_EQ(s.view_plane, 0.0f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.axis[i], i < 3 ? 0.0f : 100.0f) << i;
    EXPECT_EQ(s.slice_axis, -1);
    EXPECT_EQ(s.slice_percent, 50.0f);
    EXPECT_EQ(g_clip_sliders.view_plane, 0);
    EXPECT_EQ(g_clip_sliders.slice, 50);
    int stored = -1;
    settings_get_int(stg::STG_VIEW_USECLIPPING, stored);
    EXPECT_EQ(stored, clipping);
  }
  // Everything away from the defaults, clipping switched off.
  void move_everything() {
    page_->view_slider()->SetValue(40);
    page_->OnHScrollView();
    page_->axis_slider(0)->InitSelection(20, 60);
    page_->OnHScrollAxis(0);
    dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICEY))->SetValue(true);
    page_->OnRadioSlice(2);
    page_->slice_slider()->SetValue(70);
    page_->OnHScrollSlice();
    EXPECT_EQ(view_clip_state().slice_axis, 1);
    EXPECT_EQ(view_clip_state().axis[0], 20.0f);
    EXPECT_EQ(view_clip_state().view_plane, 40.0f);
    dynamic_cast<wxCheckBox*>(page_->FindWindow(IDC_CLIP_ONOFF))->SetValue(false);
    page_->OnViewClipping();
    EXPECT_EQ(view_clip_state().enabled, 0);
  }

  static inline bool started_ = false;
  static inline pid_t xvfb_ = -1;
  static inline wxFrame* frame_ = nullptr;
  static inline fs::path config_;
  static inline const fs::path base_ = fs::temp_directory_path();
  static constexpr const char* kTempVars[3] = {"TMP", "TEMP", "TMPDIR"};
  std::string saved_temp_[3];
  CViewingDialog* page_ = nullptr;
  fs::path tmp_;
};

// With the clip curves shown, each axis slider's moved end remakes its own
// plane's slot: -X slot 1, +X slot 2, ... +Z slot 6; the slice plane slot 0.
TEST_F(ClippingPage, EachPlaneMakesTheCurvesOfItsOwnSlot) {
  ASSERT_TRUE(load_model());
  static std::vector<std::pair<int, int>> made;  // slot, axis
  made.clear();
  ClipCurveHooks kept = clip_curve_hooks();
  clip_curve_hooks().get_show_clip_curves = [] { return 1; };
  clip_curve_hooks().make_clip_curves = [](int slot, int axis, double) {
    made.emplace_back(slot, axis);
    return 1;
  };
  page_->axis_slider(0)->InitSelection(20, 100);
  page_->OnHScrollAxis(0);
  page_->axis_slider(0)->InitSelection(20, 60);
  page_->OnHScrollAxis(0);
  page_->axis_slider(2)->InitSelection(10, 90);
  page_->OnHScrollAxis(2);
  dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICEY))->SetValue(true);
  page_->OnRadioSlice(2);
  clip_curve_hooks() = kept;
  const std::vector<std::pair<int, int>> want = {{1, 0}, {2, 0}, {5, 2}, {6, 2}, {0, 1}};
  EXPECT_EQ(made, want);
}

TEST_F(ClippingPage, ResetGivesTheDefaultsWithClippingOnAndResetsOncePerClick) {
  move_everything();
  // The push-like box not set: the curves go, nothing else changes.
  page_->OnViewclipReset();
  EXPECT_EQ(view_clip_state().view_plane, 40.0f);
  page_->reset_button()->SetValue(true);
  page_->OnViewclipReset();
  EXPECT_FALSE(page_->reset_button()->GetValue());
  expect_defaults(1);
}

TEST_F(ClippingPage, ANewDocumentResetsWithClippingOff) {
  move_everything();
  dynamic_cast<wxCheckBox*>(page_->FindWindow(IDC_CLIP_ONOFF))->SetValue(true);
  page_->OnViewClipping();
  viewing_page_reset_for_new_document();
  expect_defaults(0);
  // Moving the viewing-plane slider switches clipping on and checks the box.
  page_->view_slider()->SetValue(10);
  page_->OnHScrollView();
  EXPECT_EQ(view_clip_state().enabled, 1);
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(page_->FindWindow(IDC_CLIP_ONOFF))->GetValue());
  EXPECT_EQ(view_clip_state().view_plane, 10.0f);
}

// "+" with step 2 at level 10 gives 12 in the field and the slice plane at
// 12, the slice slider where it was; "--" goes back.
TEST_F(ClippingPage, StepButtonsMoveTheSliceLevelButNotTheSlider) {
  if (!load_model()) GTEST_SKIP() << "RV_TEST_DATA not set";
  dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICEX))->SetValue(true);
  page_->OnRadioSlice(1);
  ASSERT_EQ(get_clip_axis(), 0);
  ASSERT_TRUE(clip_plane_position_valid());
  const ViewClipState& s = view_clip_state();
  ASSERT_LT(s.box[0], 10.0f);
  ASSERT_GT(s.box[3], 14.0f);
  const int slider = page_->slice_slider()->GetValue();
  set_field(IDC_CLIP_VAL, "10");
  set_field(IDC_CLIP_STEP, "2");
  page_->OnClipStepUp();
  EXPECT_EQ(field(IDC_CLIP_VAL), "12");
  EXPECT_NEAR(clip_plane_position(), 12.0, 1e-4);
  EXPECT_EQ(page_->slice_slider()->GetValue(), slider);
  page_->OnClipStepDown();
  page_->OnClipStepDown();
  EXPECT_EQ(field(IDC_CLIP_VAL), "8");
  EXPECT_NEAR(clip_plane_position(), 8.0, 1e-4);
  EXPECT_EQ(page_->slice_slider()->GetValue(), slider);
  // A level typed outside the box is used unchanged.
  set_field(IDC_CLIP_VAL, "-1000");
  page_->OnKillfocusClipVal();
  EXPECT_LT(s.slice_percent, 0.0f);
  EXPECT_NEAR(clip_plane_position(), -1000.0, 1e-2);
  // Text that is no number keeps the level.
  set_field(IDC_CLIP_VAL, "abc");
  page_->OnKillfocusClipVal();
  EXPECT_EQ(field(IDC_CLIP_VAL), "-1000");
}

// With the slice axis "None" the steps change the field only; the slice
// percent stays and nothing becomes NaN.
TEST_F(ClippingPage, WithoutSliceAxisTheStepsKeepThePercent) {
  if (!load_model()) GTEST_SKIP() << "RV_TEST_DATA not set";
  page_->OnRadioSlice(0);
  set_field(IDC_CLIP_VAL, "10");
  set_field(IDC_CLIP_STEP, "2");
  page_->OnClipStepUp();
  EXPECT_EQ(field(IDC_CLIP_VAL), "12");
  EXPECT_EQ(view_clip_state().slice_percent, 50.0f);
  EXPECT_FALSE(clip_plane_position_valid());
  EXPECT_TRUE(std::isfinite(clip_plane_position()));
}

// After undo the sliders and the switch follow the view's clip state; the
// slice controls stay.
TEST_F(ClippingPage, UpdateClipControlsReadsTheClipStateButNotTheSlice) {
  page_->reset_button()->SetValue(true);
  page_->OnViewclipReset();
  dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICEZ))->SetValue(true);
  page_->OnRadioSlice(3);
  page_->slice_slider()->SetValue(80);
  set_axis_clip_range(0, 15, 85);
  set_axis_clip_range(2, 0, 30);
  set_view_plane_clip(25);
  set_slice_plane(-1, 10);
  set_clipping_enabled(0);
  viewing_page_update_clip_controls();
  int low = -1, high = -1;
  page_->axis_slider(0)->GetRangeSelection(low, high);
  EXPECT_EQ(low, 15);
  EXPECT_EQ(high, 85);
  page_->axis_slider(2)->GetRangeSelection(low, high);
  EXPECT_EQ(high, 30);
  EXPECT_EQ(page_->view_slider()->GetValue(), 25);
  EXPECT_EQ(g_clip_sliders.high[2], 30);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(page_->FindWindow(IDC_CLIP_ONOFF))->GetValue());
  EXPECT_EQ(display_values().use_clipping, 0);
  EXPECT_EQ(page_->slice_slider()->GetValue(), 80);
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page_->FindWindow(IDC_RADIO_SLICEZ))->GetValue());
}

// The screen as a PNG under gui-test/ in the working folder.
void save_screen(const char* name) {
  toolkit_test::spin_until([] { return false; }, 300);
  wxScreenDC screen;
  const wxSize size = screen.GetSize();
  wxBitmap shot(size.x, size.y);
  wxMemoryDC mem(shot);
  mem.Blit(0, 0, size.x, size.y, &screen, 0, 0);
  mem.SelectObject(wxNullBitmap);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  fs::create_directories("gui-test");
  shot.ConvertToImage().SaveFile((fs::path("gui-test") / name).string(), wxBITMAP_TYPE_PNG);
}

TEST_F(ClippingPage, TheWindowHidesAndShowsAgainWithThePageKept) {
  page_->axis_slider(0)->InitSelection(10, 70);
  page_->OnHScrollAxis(0);
  save_screen("clipping-page.png");
  CViewingDialog* page = ViewingPage;
  toggle_display_options_sheet();
  EXPECT_FALSE(display_options_sheet_shown());
  EXPECT_EQ(ViewingPage, page);
  toggle_display_options_sheet();
  EXPECT_TRUE(display_options_sheet_shown());
  EXPECT_EQ(ViewingPage, page);
}

}  // namespace

}  // namespace app_viewing_dialog_gui_test
