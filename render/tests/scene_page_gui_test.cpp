// The Scene page and the JPG quality question on the toolkit's real widgets
// under an Xvfb of their own: the camera fields' bounds and the angle's,
// Set color over an image background, Cancel putting the scene back, and a
// camera edit without a model leaving the page unchanged.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

#include "app/tests/toolkit_in_test.h"
#include "core/alloc.h"
#include "core/scene.h"
#include "render/image_dialogs.h"
#include "render/light_editor.h"
#include "render/scene_page.h"
#include "texture/image_files.h"
#include "transform/tests/transform_fixture.h"
#include "view/background_slots.h"
#include "view/scene_settings.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace render_scene_page_gui_test {

namespace {

namespace fs = std::filesystem;

class ScenePageGui : public TransformModelTest {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("render_scene_page_gui_test", xvfb_, started_, wxSize(900, 700));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    TransformModelTest::SetUp();
    scene_settings_reset();
    init_current_scene();
    reset_background_slots();
  }
  void TearDown() override {
    if (!started_) return;
    delete page_;
    page_ = nullptr;
    TransformModelTest::TearDown();
  }
  void with_model() {
    const Off g = add_group("Cube");
    add_cube(g, -10, 20);
    build_list();
  }
  CScenePage* open() {
    page_ = new CScenePage(frame_);
    frame_->Layout();
    page_->OnInitDialog();
    page_->OnSetActive();
    return page_;
  }
  wxTextCtrl* field(int id) { return wxDynamicCast(page_->FindWindow(id), wxTextCtrl); }
  std::string text(int id) { return field(id)->GetValue().utf8_string(); }
  void type(int id, const char* value) { field(id)->SetValue(value); }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
  CScenePage* page_ = nullptr;
};

bool ScenePageGui::started_ = false;
pid_t ScenePageGui::xvfb_ = 0;
wxFrame* ScenePageGui::frame_ = nullptr;

}  // namespace

TEST_F(ScenePageGui, CameraFieldsShowTheSceneAndHoldTheirBounds) {
  with_model();
  open();
  // The page made the model's SCENE; its camera is shown with three decimals.
  float eye[3] = {0, 0, 0};
  ASSERT_TRUE(get_scene_eye(model_buffer, eye));
  EXPECT_EQ(text(kSceneCameraFields[0]), fixed_text(eye[0], 3));

  type(kSceneCameraFields[1], "2000000");
  EXPECT_EQ(text(kSceneCameraFields[1]), "1000000.000");
  EXPECT_DOUBLE_EQ(current_scene_settings().eye[1], 1000000.0);
  ASSERT_TRUE(get_scene_eye(model_buffer, eye));
  EXPECT_EQ(eye[1], 1000000.0f);
  type(kSceneCameraFields[5], "-3e7");
  EXPECT_EQ(text(kSceneCameraFields[5]), "-1000000.000");
  EXPECT_TRUE(page_->changed());

  type(IDC_CAMANGLE_EDIT, "0.5");
  EXPECT_EQ(text(IDC_CAMANGLE_EDIT), "1.000");
  EXPECT_DOUBLE_EQ(current_scene_settings().view_angle, 1.0);
  auto* slider = wxDynamicCast(page_->FindWindow(IDC_CAMANGLE_SLIDER), wxSlider);
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->GetValue(), 0);
  slider->SetValue(255);
  wxCommandEvent moved(wxEVT_SLIDER, IDC_CAMANGLE_SLIDER);
  moved.SetEventObject(slider);
  slider->ProcessWindowEvent(moved);
  EXPECT_EQ(text(IDC_CAMANGLE_EDIT), "180.000");
  EXPECT_DOUBLE_EQ(current_scene_settings().view_angle, 180.0);
}

TEST_F(ScenePageGui, WithoutAModelACameraEditLeavesThePageUnchanged) {
  open();
  EXPECT_EQ(text(kSceneCameraFields[0]), "100.000");
  type(kSceneCameraFields[0], "12.5");
  EXPECT_DOUBLE_EQ(current_scene_settings().eye[0], 12.5);
  EXPECT_FALSE(page_->changed());
}

TEST_F(ScenePageGui, SetColorOverAnImageSwitchesToPlainAndCancelPutsAllBack) {
  with_model();
  const fs::path dir = fs::temp_directory_path() / ("scene_page_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> red(8 * 8 * 3, 200);
  ASSERT_EQ(write_png_file(red.data(), 8, 8, 3, dir / "back.png"), 1);
  set_background_type(1);
  set_background_color(0.1, 0.5, 0.9);
  open();
  EXPECT_TRUE(wxDynamicCast(page_->FindWindow(IDC_SLIDING_COLOR), wxRadioButton)->GetValue());

  page_->OnSetimageBtn((dir / "back.png").string());
  EXPECT_STREQ(get_background_image(), "back.png");
  EXPECT_EQ(texture_image_present(), 1);
  page_->OnBackgroundKind(2);
  const unsigned char white[3] = {255, 255, 255};
  page_->SetBackgroundColour(white);
  EXPECT_EQ(get_background_type(), 0);
  EXPECT_TRUE(wxDynamicCast(page_->FindWindow(IDC_PLAIN_COOR), wxRadioButton)->GetValue());
  double c[3];
  ASSERT_TRUE(get_background_color(&c[0], &c[1], &c[2]));
  EXPECT_DOUBLE_EQ(c[0], 1.0);

  page_->OnCancel();
  EXPECT_EQ(get_background_type(), 1);
  ASSERT_TRUE(get_background_color(&c[0], &c[1], &c[2]));
  EXPECT_DOUBLE_EQ(c[0], 0.1);
  EXPECT_DOUBLE_EQ(c[2], 0.9);
  EXPECT_STREQ(get_background_image(), "");
  EXPECT_EQ(texture_image_present(), 0);
  EXPECT_FALSE(page_->changed());
  fs::remove_all(dir);
}

TEST_F(ScenePageGui, JpegQualityOutsideItsRangeIsRefused) {
  C3DImageDlg dlg(frame_);
  dlg.quality = 50;
  ASSERT_TRUE(dlg.TransferDataToWindow());
  EXPECT_EQ(dlg.field()->GetValue(), "50");
  dlg.field()->ChangeValue("150");
  EXPECT_FALSE(dlg.Validate());
  dlg.field()->ChangeValue("80");
  ASSERT_TRUE(dlg.Validate());
  ASSERT_TRUE(dlg.TransferDataFromWindow());
  EXPECT_EQ(dlg.quality, 80);
}

}  // namespace render_scene_page_gui_test
