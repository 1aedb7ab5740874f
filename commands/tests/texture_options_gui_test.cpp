// The advanced texture options window, the mesh texture mapping window and
// the painted form's image, with the real widgets on an Xvfb of the test's
// own: what each state shows, the options the controls write, the edits'
// corrections, the window's place, its texts after a language change; OK
// with unapplied changes, a cancelled area pick, the advanced part, the
// up-downs, "RTS", the image preview and the view's keys; a circle's and an
// arrow's image with its transparent background.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/tests/toolkit_in_test.h"
#include "commands/pick_loop.h"
#include "commands/stl_texture_dialog.h"
#include "commands/texture_form_commands.h"
#include "commands/texture_options_dialog.h"
#include "core/shell.h"
#include "texture/image_files.h"
#include "texture/marker_values.h"
#include "texture/texture_apply.h"
#include "texture/texture_forms.h"
#include "view/clip_state.h"
#include "view/texture_preview.h"
#include "view/view_hooks.h"

extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace commands_texture_options_gui_test {

namespace fs = std::filesystem;
using toolkit_test::spin_until;

bool started_ = false;
pid_t xvfb_ = 0;
class Toolkit : public testing::Environment {
 public:
  void SetUp() override { started_ = toolkit_test::start("commands_texture_options_gui_test", xvfb_); }
  void TearDown() override {
    toolkit_test::stop(started_, xvfb_);
    started_ = false;
  }
};
testing::Environment* const g_toolkit = testing::AddGlobalTestEnvironment(new Toolkit);

int g_width = 6;
int width_get() { return g_width; }
int width_set(int w) {
  const int old = g_width;
  g_width = w;
  return old;
}

class TextureOptions : public testing::Test {
 protected:
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb";
    texture_apply_reset();
    g_width = 6;
    create_texture_options_dialog();
    dlg_ = activeTextureOptionsDlg;
    ASSERT_NE(dlg_, nullptr);
    dlg_->Show();
    spin_until([&] { return dlg_->IsShownOnScreen(); }, 3000);
  }
  void TearDown() override {
    if (activeTextureOptionsDlg) destroy_texture_options_dialog();
    spin_until([] { return false; }, 50);
    texture_apply_reset();
  }
  wxWindow* win(int id) const { return dlg_->Item(id); }
  bool shown(int id) const { return win(id)->IsShown(); }
  bool enabled(int id) const { return win(id)->IsThisEnabled(); }
  wxTextCtrl* edit(int id) const { return static_cast<wxTextCtrl*>(win(id)); }
  void click_radio(int id) {
    auto* r = static_cast<wxRadioButton*>(win(id));
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, r->GetId());
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
  }
  void press(int id) {
    wxCommandEvent e(wxEVT_BUTTON, win(id)->GetId());
    e.SetEventObject(win(id));
    win(id)->GetEventHandler()->ProcessEvent(e);
  }
  // Types over the whole text as a user does; the edit settles after.
  void type_over(int id, const char* text) {
    edit(id)->SetFocus();
    edit(id)->SelectAll();
    edit(id)->WriteText(text);
    spin_until([] { return false; }, 100);
  }
  CTextureOptionsDlg* dlg_ = nullptr;
};

TEST_F(TextureOptions, WithoutFlagsOnlyTheNoOptionsTextAndCloseShow) {
  dlg_->SetStateFlags(0);
  for (const int id : {IDC_TXO_PROJ_PLANE, IDC_TXO_PROJ_CYL, IDC_TXO_VISIBLEONLY, IDC_TXO_CUTOFF_ANGLE,
                       IDC_TXO_WRAP_NONE, IDC_FORMOPT_LINEWID, IDC_TXO_FORM_APPLY, IDC_TXO_PROJECTION_FRAME})
    EXPECT_FALSE(shown(id)) << id;
  EXPECT_TRUE(shown(IDC_TXO_NONE_HEADER));
  EXPECT_TRUE(shown(IDC_TXO_CLOSE));
  EXPECT_EQ(dlg_->GetTitle(), "Advanced Texture Mapping Options");
}

TEST_F(TextureOptions, AMappingShowsTheStraightOptionsAndCylinderWritesItsOwn) {
  dlg_->SetStateFlags(kTxoMapping);
  for (const int id : {IDC_TXO_PROJ_PLANE, IDC_TXO_PROJ_CYL, IDC_TXO_VISIBLEONLY, IDC_TXO_USE_CUTOFF,
                       IDC_TXO_CUTOFF_ANGLE, IDC_TXO_STATIC_ANGLE, IDC_TXO_TILE}) {
    EXPECT_TRUE(shown(id)) << id;
    EXPECT_TRUE(enabled(id)) << id;
  }
  EXPECT_FALSE(shown(IDC_TXO_WRAP_NONE));
  EXPECT_FALSE(shown(IDC_TXO_NONE_HEADER));
  EXPECT_EQ(get_texmap_projection(), kProjectStraight);
  // The wrap and keep buttons start as No and Proportions, whatever the
  // options were.
  set_texmap_wrap(1, 360.0);
  click_radio(IDC_TXO_PROJ_CYL);
  EXPECT_EQ(get_texmap_projection(), kProjectCylinder);
  EXPECT_EQ(get_texmap_wrap(nullptr), 0);
  EXPECT_EQ(get_texmap_keep(), 2);
  EXPECT_TRUE(shown(IDC_TXO_WRAP_FIT));
  EXPECT_FALSE(shown(IDC_TXO_TILE));
  struct Case {
    int wrap_id;
    int wrap;
    bool keep_enabled;
  };
  for (const Case c : {Case{IDC_TXO_WRAP_NONE, 0, false}, Case{IDC_TXO_WRAP_360, 1, true},
                       Case{IDC_TXO_WRAP_180, 2, true}, Case{IDC_TXO_WRAP_FIT, 3, false}}) {
    click_radio(c.wrap_id);
    EXPECT_EQ(get_texmap_wrap(nullptr), c.wrap);
    for (const int id : {IDC_TXO_WRAP_KEEPHEIGHT, IDC_TXO_WRAP_KEEPPROPORTIONS, IDC_TXO_CYL_KEEPHDR})
      EXPECT_EQ(enabled(id), c.keep_enabled) << c.wrap_id << " " << id;
  }
}

TEST_F(TextureOptions, ACircleAloneShowsItsLineWidthEnabledOverDisabledOptions) {
  texture_options_set_form({width_get, width_set, nullptr, nullptr, 1953, 0}, kTxoCircle);
  EXPECT_TRUE(shown(IDC_FORMOPT_LINEWID));
  EXPECT_TRUE(enabled(IDC_FORMOPT_LINEWID));
  EXPECT_EQ(edit(IDC_FORMOPT_LINEWID)->GetValue(), "6");
  EXPECT_FALSE(shown(IDC_FORMOPT_HEADLEN));
  EXPECT_TRUE(shown(IDC_TXO_FORM_APPLY));
  EXPECT_FALSE(enabled(IDC_TXO_FORM_APPLY));
  EXPECT_TRUE(shown(IDC_TXO_VISIBLEONLY));
  EXPECT_FALSE(enabled(IDC_TXO_VISIBLEONLY));
  EXPECT_EQ(dlg_->m_lineWidthSettingId, 1953);
}

TEST_F(TextureOptions, ALineWidthThatIsNoPositiveNumberGivesTheOldOneBack) {
  texture_options_set_form({width_get, width_set, nullptr, nullptr, 1953, 0}, kTxoCircle);
  for (const char* bad : {"0", "-5", "x"}) {
    type_over(IDC_FORMOPT_LINEWID, bad);
    EXPECT_EQ(edit(IDC_FORMOPT_LINEWID)->GetValue(), "6") << bad;
    EXPECT_FALSE(enabled(IDC_TXO_FORM_APPLY)) << bad;
  }
  type_over(IDC_FORMOPT_LINEWID, "6");
  EXPECT_FALSE(enabled(IDC_TXO_FORM_APPLY));
  type_over(IDC_FORMOPT_LINEWID, "9");
  EXPECT_TRUE(enabled(IDC_TXO_FORM_APPLY));
  press(IDC_TXO_FORM_APPLY);
  EXPECT_EQ(g_width, 9);
  EXPECT_FALSE(enabled(IDC_TXO_FORM_APPLY));
}

TEST_F(TextureOptions, TypingOverTheCutoffAngleStoresItAndShowsFourDecimals) {
  dlg_->SetStateFlags(kTxoMapping);
  EXPECT_EQ(edit(IDC_TXO_CUTOFF_ANGLE)->GetValue(), "80.0000");
  type_over(IDC_TXO_CUTOFF_ANGLE, "1");
  EXPECT_DOUBLE_EQ(get_texmap_cutoff_angle(), 1.0);
  EXPECT_EQ(edit(IDC_TXO_CUTOFF_ANGLE)->GetValue(), "1.0000");
  long from = -1, to = -1;
  edit(IDC_TXO_CUTOFF_ANGLE)->GetSelection(&from, &to);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 1);
}

TEST_F(TextureOptions, TheWindowOpensAtItsStoredPlaceAndKeepsItsLastOne) {
  destroy_texture_options_dialog();
  spin_until([] { return false; }, 50);
  // The built-in defaults: 800, 200 on a first run.
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  int x = 0, y = 0;
  settings_get_int(1990, x);
  settings_get_int(1991, y);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 200);
  create_texture_options_dialog();
  dlg_ = activeTextureOptionsDlg;
  const wxPoint p = dlg_->GetPosition();
  EXPECT_EQ(p.x, 800);
  EXPECT_EQ(p.y, 200);
  EXPECT_FALSE(dlg_->IsShown());
  dlg_->Move(120, 130);
  destroy_texture_options_dialog();
  EXPECT_EQ(activeTextureOptionsDlg, nullptr);
  settings_get_int(1990, x);
  settings_get_int(1991, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 130);
}

TEST_F(TextureOptions, CloseOnlyHidesTheWindow) {
  press(IDC_TXO_CLOSE);
  EXPECT_FALSE(dlg_->IsShown());
  EXPECT_EQ(activeTextureOptionsDlg, dlg_);
  show_texture_options_dialog();
  EXPECT_TRUE(dlg_->IsShown());
}

TEST_F(TextureOptions, ALanguageChangeAppliesItsTextsAndKeepsTheTitle) {
  dlg_->SetStateFlags(kTxoMapping);
  const fs::path file = fs::temp_directory_path() / ("texture_options_" + std::to_string(::getpid()) + ".lng");
  {
    std::ofstream out(file);
    out << "RVLANGUAGE 5.2 0407 x\nSET DIALOGSTRINGS\nDIALOG IDD_TEXTURE_OPTIONS_DLG\n"
           "IDD_TEXTURE_OPTIONS_DLG \"Erweiterte Optionen\"\nIDC_TXO_PROJ_CYL \"Zylinder\"\n"
           "IDC_TXO_CLOSE \"Schliessen\"\nIDC_TXO_FORM_FRAME \"Kreis / Pfeil\"\nENDDIALOG\nENDSET\n";
  }
  ASSERT_EQ(language_strings().ReadLanguageFile(file, "0407"), 1);
  fs::remove(file);
  EXPECT_EQ(win(IDC_TXO_PROJ_CYL)->GetLabel(), "Cylinder");  // until the language changes
  language_strings().SetLanguage(1031);
  spin_until([&] { return win(IDC_TXO_PROJ_CYL)->GetLabel() == "Zylinder"; }, 2000);
  EXPECT_EQ(win(IDC_TXO_PROJ_CYL)->GetLabel(), "Zylinder");
  EXPECT_EQ(win(IDC_TXO_CLOSE)->GetLabel(), "Schliessen");
  EXPECT_EQ(win(IDC_TXO_FORM_FRAME)->GetLabel(), "Kreis / Pfeil");  // an id moved for the toolkit
  EXPECT_EQ(win(IDC_TXO_PROJ_PLANE)->GetLabel(), "Straight");        // untranslated
  EXPECT_EQ(dlg_->GetTitle(), "Advanced Texture Mapping Options");
  dlg_->Hide();
  dlg_->Show();
  spin_until([] { return false; }, 100);
  EXPECT_EQ(dlg_->GetTitle(), "Advanced Texture Mapping Options");
}

int g_answer = 2, g_asked = 0;
int scripted_answer(const char*) { return ++g_asked, g_answer; }

class StlTextureWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb";
    saved_ = shell_services();
    ShellServices s = saved_;
    s.msg_box_yes_no_cancel = scripted_answer;
    s.msg_box_ok = [](const char*) { return 1; };
    shell_services_install(s);
    settings_build(settings_catalogue());
    g_asked = 0;
    dlg_ = new CStlTextureDialog(nullptr);
    dlg_->Show();
    spin_until([&] { return dlg_->IsShownOnScreen(); }, 3000);
  }
  void TearDown() override {
    if (stl_texture_dialog()) stl_texture_dialog()->OnCancelButton();
    spin_until([] { return false; }, 50);
    shell_services_install(saved_);
  }
  // A plane from the view, an image of 2 x 1 and an area over 0..2 by 0..1.
  void set_all() {
    dlg_->OnFixViewDir();
    StlTextureMapping& m = dlg_->Mapping();
    m.image_set = 1, m.image_width = 2, m.image_height = 1, m.plane_set = 1;
    m.change_bits |= kStlChangePlane;
    m.plane[0] = 0, m.plane[1] = 0, m.plane[2] = 1, m.plane[3] = 0;
    const float p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};
    ASSERT_TRUE(stl_set_area(m, p0, p1));
  }
  ShellServices saved_;
  CStlTextureDialog* dlg_ = nullptr;
};

TEST_F(StlTextureWindow, OkWithUnappliedChangesAsksCancelKeepsItOpenNoClosesAndStores) {
  set_all();
  dlg_->Mapping().invert = 1;
  g_answer = 2;  // Cancel
  dlg_->OnOkButton();
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(stl_texture_dialog(), dlg_);
  EXPECT_TRUE(dlg_->IsShown());
  g_answer = 0;  // No: closed without applying, the settings stored
  dlg_->OnOkButton();
  EXPECT_EQ(g_asked, 2);
  EXPECT_EQ(stl_texture_dialog(), nullptr);
  int invert = 0;
  settings_get_int(1544, invert);
  EXPECT_EQ(invert, 1);
}

TEST_F(StlTextureWindow, EscapeDuringTheAreaPickLeavesTheAreaAsItWas) {
  set_all();
  float before[4][3];
  std::copy(&dlg_->Mapping().corners[0][0], &dlg_->Mapping().corners[0][0] + 12, &before[0][0]);
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { cancel_pick_loop(); });
  timer.StartOnce(300);
  dlg_->OnPickArea();
  EXPECT_EQ(dlg_->Mapping().area_set, 1);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(dlg_->Mapping().corners[i][k], before[i][k]);
}

TEST_F(StlTextureWindow, AdvancedShowsAndHidesItsPartAndNamesTheOther) {
  wxWindow* limits = dlg_->FindWindow(IDC_STLTEX_DMIN);
  for (int i = 0; i < 2; ++i) {
    const bool shown_before = dlg_->AdvancedShown();
    EXPECT_EQ(limits->IsShown(), shown_before);
    dlg_->OnAdvanced();
    EXPECT_NE(dlg_->AdvancedShown(), shown_before);
    EXPECT_EQ(limits->IsShown(), !shown_before);
    EXPECT_EQ(dlg_->FindWindow(IDC_STLTEX_SPINMAX)->IsShown(), !shown_before);
    EXPECT_EQ(dlg_->FindWindow(IDC_STLTEX_RTSMIN)->IsShown(), !shown_before);
    EXPECT_FALSE(dlg_->FindWindow(IDC_STLTEX_CLIPPLANES)->IsShown());
    EXPECT_EQ(dlg_->FindWindow(IDC_STLTEX_ADVANCED)->GetLabel(),
              shown_before ? "Show Advanced>>" : "<<Hide Advanced");
  }
}

TEST_F(StlTextureWindow, TheUpDownsStepTheirLimitAndTheEditShowsIt) {
  set_all();
  // Without an area the limits' controls are off.
  StlTextureMapping& m = dlg_->Mapping();
  dlg_->UpdateControls(true);
  EXPECT_TRUE(dlg_->FindWindow(IDC_STLTEX_SPINMIN)->IsThisEnabled());
  for (int k = 0; k < 3; ++k) m.box_min[k] = 0, m.box_max[k] = 10;  // a hundredth: 0.1
  m.d_min = -1, m.d_max = 1;
  m.change_bits = 0;
  auto* spin = static_cast<wxSpinButton*>(dlg_->FindWindow(IDC_STLTEX_SPINMIN));
  wxSpinEvent up(wxEVT_SPIN_UP, spin->GetId());
  up.SetEventObject(spin);
  spin->GetEventHandler()->ProcessEvent(up);
  EXPECT_FLOAT_EQ(m.d_min, -0.9f);
  EXPECT_EQ(static_cast<wxTextCtrl*>(dlg_->FindWindow(IDC_STLTEX_DMIN))->GetValue(), "-0.900");
  EXPECT_EQ(m.change_bits, kStlChangeDLimits);
  dlg_->OnSpin(1, false);
  dlg_->OnSpin(1, false);
  EXPECT_EQ(static_cast<wxTextCtrl*>(dlg_->FindWindow(IDC_STLTEX_DMAX))->GetValue(), "0.800");
  m.area_set = 0;
  dlg_->UpdateControls(true);
  EXPECT_FALSE(dlg_->FindWindow(IDC_STLTEX_SPINMIN)->IsThisEnabled());
  EXPECT_FALSE(dlg_->FindWindow(IDC_STLTEX_RTSMAX)->IsThisEnabled());
}

TEST_F(StlTextureWindow, RtsTakesTheSlicePlaneOnlyAlongTheNormal) {
  set_all();  // the plane z = 0
  StlTextureMapping& m = dlg_->Mapping();
  m.d_min = -1, m.d_max = 1;
  ViewClipState& c = view_clip_state();
  const ViewClipState saved = c;
  const float box[6] = {0, 0, 0, 10, 10, 20};
  std::copy(box, box + 6, c.box);
  c.box_valid = 1;
  c.slice_axis = -1;
  dlg_->OnRts(0);  // no slice plane: nothing
  EXPECT_FLOAT_EQ(m.d_min, -1);
  c.slice_axis = 0, c.slice_percent = 50;
  dlg_->OnRts(0);  // along x: the plane is not across it
  EXPECT_FLOAT_EQ(m.d_min, -1);
  c.slice_axis = 2, c.slice_percent = 25;  // z = 5
  dlg_->OnRts(1);
  EXPECT_FLOAT_EQ(m.d_max, 5);
  EXPECT_EQ(static_cast<wxTextCtrl*>(dlg_->FindWindow(IDC_STLTEX_DMAX))->GetValue(), "5.000");
  EXPECT_FLOAT_EQ(m.d_min, -1);
  c = saved;
}

fs::path g_image;
int choose_test_image(fs::path* p) {
  *p = g_image;
  return 1;
}

TEST_F(StlTextureWindow, SetImageShowsItInThePreviewWithItsSize) {
  g_image = fs::temp_directory_path() / ("stltex_" + std::to_string(::getpid()) + ".png");
  std::vector<uint8_t> px(40 * 20 * 3, 200);
  ASSERT_NE(write_png_file(px.data(), 40, 20, 3, g_image), 0);
  const auto saved = stl_texture_dialog_hooks();
  stl_texture_dialog_hooks().choose_image = choose_test_image;
  dlg_->Mapping().plane_set = 1;
  dlg_->OnSetImage();
  stl_texture_dialog_hooks() = saved;
  fs::remove(g_image);
  const StlTextureMapping& m = dlg_->Mapping();
  EXPECT_EQ(m.image_set, 1);
  EXPECT_EQ(m.image_width, 40);
  EXPECT_EQ(m.image_height, 20);
  EXPECT_EQ(m.image_name, g_image.filename().string());
  EXPECT_EQ(preview_has_image(), 1);
  EXPECT_TRUE(dlg_->FindWindow(IDC_STLTEX_PREVIEW)->IsShown());
  EXPECT_TRUE(dlg_->FindWindow(IDC_STLTEX_PICKAREA)->IsThisEnabled());
  EXPECT_EQ(static_cast<wxTextCtrl*>(dlg_->FindWindow(IDC_STLTEX_IMAGENAME))->GetValue(),
            g_image.filename().string());
}

TEST_F(StlTextureWindow, TheViewHandsItTheArrowsButNotSpace) {
  install_stl_texture_dialog();
  auto key = view_hooks().texture_dialog_key;
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key(39, 1, 10, 10), 0);  // no area yet
  set_all();
  const float before = dlg_->Mapping().corners[2][0] - dlg_->Mapping().corners[0][0];
  EXPECT_EQ(key(39, 1, 10, 10), 1);  // Shift Right: larger
  EXPECT_NEAR(dlg_->Mapping().corners[2][0] - dlg_->Mapping().corners[0][0], before * 1.01, 1e-5);
  EXPECT_EQ(key(32, 0, 10, 10), 0);  // Space moves the centre, the view still has it
  EXPECT_EQ(key(65, 0, 10, 10), 0);
  dlg_->OnCancelButton();
  EXPECT_EQ(key(39, 1, 10, 10), 0);  // closed
}

class FormImage : public testing::Test {
 protected:
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no Xvfb";
    texture_form_state() = TextureFormState{};
    marker_values_reset();
    dir_ = fs::temp_directory_path() / ("texture_options_gui_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    texture_form_state() = TextureFormState{};
  }
  static ImagePixels read(const fs::path& p) {
    std::vector<uint8_t> bytes;
    ImagePixels img;
    if (read_image_bytes(p, &bytes)) decode_png(bytes, &img);
    return img;
  }
  fs::path dir_;
};

TEST_F(FormImage, ABlackCircleHasATransparentBackgroundAndOpaqueOutline) {
  TextureFormState& f = texture_form_state();
  f.kind = kFormCircle;
  set_circle_line_width(4);
  const int a[2] = {10, 10}, b[2] = {50, 50};
  f.box[0] = 10, f.box[1] = 10, f.box[2] = 50, f.box[3] = 50;
  const fs::path p = render_form_image(dir_ / "circle.png", a, b, 1);
  ASSERT_EQ(p, dir_ / "circle.png");
  const ImagePixels img = read(p);
  ASSERT_EQ(img.width, 48);
  ASSERT_EQ(img.height, 48);
  ASSERT_EQ(img.channels, 4);
  const auto alpha = [&](int x, int y) { return img.pixels[static_cast<std::size_t>(4 * (y * img.width + x) + 3)]; };
  EXPECT_EQ(alpha(0, 0), 0);         // corner outside
  EXPECT_EQ(alpha(24, 24), 0);       // centre inside the ring
  int opaque = 0;
  for (int x = 0; x < img.width; ++x) opaque += alpha(x, 24) == 255 ? 1 : 0;
  EXPECT_GE(opaque, 4);  // the ring crosses the middle row twice
  for (int x = 0; x < img.width; ++x)
    if (alpha(x, 24) == 255) {
      EXPECT_EQ(img.pixels[static_cast<std::size_t>(4 * (24 * img.width + x))], 0);
    }
}

TEST_F(FormImage, AnArrowIsFilledAndOneWithoutLengthHasNoImage) {
  TextureFormState& f = texture_form_state();
  f.kind = kFormArrow;
  f.colour[0] = 1;
  const int a[2] = {10, 50}, b[2] = {110, 50};
  const fs::path p = render_form_image(dir_ / "arrow.png", a, b, 1);
  ASSERT_FALSE(p.empty());
  const ImagePixels img = read(p);
  ASSERT_EQ(img.width, 101);
  const auto px = [&](int x, int y) { return &img.pixels[static_cast<std::size_t>(4 * (y * img.width + x))]; };
  EXPECT_EQ(px(40, 6)[3], 255);  // on the shaft
  EXPECT_EQ(px(40, 6)[0], 255);
  EXPECT_EQ(px(40, 0)[3], 0);    // beside the shaft
  EXPECT_TRUE(render_form_image(dir_ / "none.png", a, a, 1).empty());
  EXPECT_FALSE(fs::exists(dir_ / "none.png"));
}

}  // namespace commands_texture_options_gui_test
