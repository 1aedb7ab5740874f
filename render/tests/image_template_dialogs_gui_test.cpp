// The image template and image-to-triangles dialogs on the toolkit's real
// widgets under an Xvfb of their own: the extent a chosen picture sets, Cancel
// bringing the former picture back, OK storing the template, and the facts
// and triangle count of the image-to-triangles picture.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tests/toolkit_in_test.h"
#include "render/image_template_dialogs.h"
#include "texture/image_files.h"
#include "view/image_relief.h"
#include "view/image_template.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace render_image_template_dialogs_gui_test {

namespace {

namespace fs = std::filesystem;

class PictureDialogsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame_ = toolkit_test::start_with_frame("render_image_template_dialogs_gui_test", xvfb_, started_,
                                            wxSize(600, 400));
  }
  static void TearDownTestSuite() { toolkit_test::stop_with_frame(frame_, started_, xvfb_); }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "Xvfb is not available";
    dir_ = fs::temp_directory_path() / ("rv_picture_dialogs_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    reset_image_template();
    free_relief_image();
    picture_chooser() = [this](wxWindow*, const std::string& start) {
      asked_in_ = start;
      return next_choice_;
    };
  }
  void TearDown() override {
    if (!started_) return;
    reset_image_template();
    free_relief_image();
    fs::remove_all(dir_);
  }
  std::string picture(const char* name, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
    const fs::path p = dir_ / name;
    EXPECT_EQ(write_png_file(px.data(), w, h, 3, p), 1);
    return p.string();
  }
  static std::string text(wxWindow* dlg, int id) {
    wxWindow* w = dlg->FindWindow(id);
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().utf8_string();
    return w ? w->GetLabel().utf8_string() : std::string("(none)");
  }

  static bool started_;
  static pid_t xvfb_;
  static wxFrame* frame_;
  fs::path dir_;
  std::string next_choice_, asked_in_;
};

bool PictureDialogsGui::started_ = false;
pid_t PictureDialogsGui::xvfb_ = 0;
wxFrame* PictureDialogsGui::frame_ = nullptr;

}  // namespace

TEST_F(PictureDialogsGui, APictureWithDirectionYSpansXAndZAndKeepsY) {
  ImageTemplate& t = image_template();
  t.direction = 1;
  t.minimum[1] = -3;
  t.maximum[1] = 7;
  CImageTemplateDlg dlg(frame_);
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_WIDTH), "");
  EXPECT_FALSE(dlg.FindWindow(IDC_IMGTMPL_MIN_Y)->IsEnabled());
  EXPECT_FALSE(dlg.FindWindow(IDC_IMGTMPL_MAX_Y)->IsEnabled());
  EXPECT_TRUE(dlg.FindWindow(IDC_IMGTMPL_MIN_X)->IsEnabled());
  next_choice_ = picture("photo.png", 640, 480);
  dlg.OnBrowse();
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_PATH), next_choice_);
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_WIDTH), "640");
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_HEIGHT), "480");
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_TYPE), "PNG\t");
  const char* expected[6] = {"0.", "-3.", "0.", "640.", "7.", "480."};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(text(&dlg, IDC_IMGTMPL_MIN_X + k), expected[k]) << k;
  // The first picture turns the show box on.
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dlg.FindWindow(IDC_IMGTMPL_USE))->GetValue());
  dlg.OnOK();
  EXPECT_EQ(t.path, next_choice_);
  EXPECT_EQ(t.show, 1);
  EXPECT_EQ(t.direction, 1);
  EXPECT_FLOAT_EQ(t.maximum[0], 640);
  EXPECT_FLOAT_EQ(t.minimum[1], -3);
  EXPECT_FLOAT_EQ(t.maximum[2], 480);
}

TEST_F(PictureDialogsGui, CancelAfterBrowseBringsTheFormerPictureBack) {
  const std::string former = picture("former.png", 4, 2);
  const fs::path p(former);
  ASSERT_EQ(load_template_image(p.parent_path(), p.filename().string()), 1);
  ImageTemplate& t = image_template();
  t.path = former;
  t.direction = 2;
  t.maximum[0] = 4;
  {
    CImageTemplateDlg dlg(frame_);
    EXPECT_EQ(text(&dlg, IDC_IMGTMPL_WIDTH), "4");
    next_choice_ = picture("other.png", 8, 8);
    dlg.OnBrowse();
    // Browse starts in the former picture's folder.
    EXPECT_EQ(fs::path(asked_in_), dir_);
    EXPECT_EQ(template_image_width(), 8);
    dlg.OnCancel();
  }
  ASSERT_NE(get_template_image(), nullptr);
  EXPECT_EQ(template_image_width(), 4);
  EXPECT_EQ(template_image_height(), 2);
  EXPECT_EQ(t.path, former);
  EXPECT_FLOAT_EQ(t.maximum[0], 4);
}

TEST_F(PictureDialogsGui, CancelWithoutAFormerPictureLeavesNone) {
  image_template().show = 1;
  {
    CImageTemplateDlg dlg(frame_);
    next_choice_ = picture("new.png", 8, 8);
    dlg.OnBrowse();
    EXPECT_NE(get_template_image(), nullptr);
    dlg.OnCancel();
  }
  EXPECT_EQ(get_template_image(), nullptr);
  EXPECT_EQ(image_template().path, "");
}

TEST_F(PictureDialogsGui, APictureThatDoesNotLoadLeavesTheFacts) {
  CImageTemplateDlg dlg(frame_);
  const fs::path bad = dir_ / "bad.png";
  { std::ofstream(bad) << "not a picture"; }
  next_choice_ = bad.string();
  dlg.OnBrowse();
  EXPECT_EQ(get_template_image(), nullptr);
  EXPECT_EQ(text(&dlg, IDC_IMGTMPL_WIDTH), "");
}

TEST_F(PictureDialogsGui, ImageToTrianglesShowsTheFactsAndCount) {
  CImg2TrDialog dlg(frame_);
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_WIDTH), "?");
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_TYPE), "Unknown");
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_TRIANGLES), "?");
  EXPECT_FALSE(dlg.FindWindow(wxID_OK)->IsEnabled());
  next_choice_ = picture("relief.png", 256, 128);
  dlg.OnBrowse();
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_PATH), next_choice_);
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_WIDTH), "256");
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_HEIGHT), "128");
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_TYPE), "PNG\t");
  EXPECT_EQ(text(&dlg, IDC_IMG2TR_TRIANGLES), "64770");
  EXPECT_TRUE(dlg.FindWindow(wxID_OK)->IsEnabled());
  // A second opening shows the loaded picture at once.
  CImg2TrDialog again(frame_);
  EXPECT_EQ(text(&again, IDC_IMG2TR_PATH), next_choice_);
  EXPECT_TRUE(again.FindWindow(wxID_OK)->IsEnabled());
}

}  // namespace render_image_template_dialogs_gui_test
