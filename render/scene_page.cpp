#include "render/scene_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/glcanvas.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/scene.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "render/gl_previews.h"
#include "render/image_dialogs.h"
#include "render/light_editor.h"
#include "texture/image_files.h"
#include "view/background_slots.h"
#include "view/environment_maps.h"
#include "view/redraw.h"
#include "view/scene.h"
#include "view/scene_file.h"
#include "view/scene_images.h"
#include "view/scene_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr double kCameraBound = 1000000.0;
constexpr double kPi = 3.14159;
constexpr const char* kFieldHandlers[6] = {"CLightPage::OnChangeCamposxEdit", "CLightPage::OnChangeCamposyEdit",
                                           "CLightPage::OnChangeCamposzEdit", "CLightPage::OnChangeCamtarxEdit",
                                           "CLightPage::OnChangeCamtaryEdit", "CLightPage::OnChangeCamtarzEdit"};

// At most 20 characters read as a number; what does not read is 0.
double field_number(const wxString& text) {
  std::string s = text.utf8_string().substr(0, 20);
  std::string_view v(s);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double d = 0.0;
  if (std::from_chars(v.data(), v.data() + v.size(), d).ec != std::errc()) d = 0.0;
  return d;
}

wxString three_decimals(double v) { return wxString::FromUTF8(fixed_text(v, 3)); }

// Start folders of the two image choices, filled once from the textures folder.
std::string& start_folder(bool environment) {
  static std::string folders[2];
  static bool filled[2] = {false, false};
  const int k = environment ? 1 : 0;
  if (!filled[k]) {
    filled[k] = true;
    if (const char* t = get_textures_folder()) folders[k] = std::string(t).substr(0, 259);
  }
  return folders[k];
}

}  // namespace

SceneCamera& scene_page_camera() {
  static SceneCamera camera;
  return camera;
}

double scene_camera_angle(const double eye[3], const double target[3], double view_size) {
  const double d = std::hypot(target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]);
  if (!(d > 0)) return 0.0;
  return static_cast<float>(2.0 * std::atan((view_size / 2.0) / d) * 180.0 / kPi);
}

CScenePage::CScenePage(wxWindow* parent) : wxPanel(parent, IDD_RENDERPG_SCENE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* camera = new wxStaticBoxSizer(wxVERTICAL, this, "Camera");
  auto* grid = new wxFlexGridSizer(4, 4, 4);
  for (int row = 0; row < 2; ++row) {
    grid->Add(new wxStaticText(camera->GetStaticBox(), wxID_ANY, row == 0 ? "Position :" : "Target :"), 0,
              wxALIGN_CENTER_VERTICAL);
    for (int k = 0; k < 3; ++k) {
      const int which = row * 3 + k;
      camera_[which] = new wxTextCtrl(camera->GetStaticBox(), kSceneCameraFields[which], wxString(),
                                      wxDefaultPosition, wxSize(100, -1));
      camera_[which]->SetMaxLength(20);
      camera_[which]->Bind(wxEVT_TEXT, [this, which](wxCommandEvent&) { OnCameraField(which); });
      grid->Add(camera_[which]);
    }
  }
  grid->Add(new wxStaticText(camera->GetStaticBox(), wxID_ANY, "Angle :"), 0, wxALIGN_CENTER_VERTICAL);
  angle_ = new wxTextCtrl(camera->GetStaticBox(), IDC_CAMANGLE_EDIT, wxString(), wxDefaultPosition, wxSize(100, -1));
  angle_->SetMaxLength(20);
  angle_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnAngleField(); });
  grid->Add(angle_);
  slider_ = new wxSlider(camera->GetStaticBox(), IDC_CAMANGLE_SLIDER, 0, 0, 255, wxDefaultPosition, wxSize(100, -1));
  slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSlider(); });
  grid->Add(slider_);
  perspective_ = new wxCheckBox(camera->GetStaticBox(), IDC_CAMPERSPECT_CHECK, "Perspective");
  perspective_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    scene_page_camera().perspective = e.IsChecked() ? 1 : 0;
    set_scene_perspective(scene_page_camera().perspective);
    changed_ = 1;
  });
  grid->Add(perspective_);
  camera->Add(grid, 0, wxALL, 4);
  top->Add(camera, 0, wxEXPAND | wxALL, 4);

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  auto* background = new wxStaticBoxSizer(wxVERTICAL, this, "Background");
  wxWindow* bb = background->GetStaticBox();
  const int kind_ids[3] = {IDC_PLAIN_COOR, IDC_SLIDING_COLOR, IDC_TEXTURE_IMAGE};
  const char* kind_texts[3] = {"Plain color", "Sliding color", "Texture image"};
  for (int k = 0; k < 3; ++k) {
    kind_[k] = new wxRadioButton(bb, kind_ids[k], kind_texts[k], wxDefaultPosition, wxDefaultSize,
                                 k == 0 ? wxRB_GROUP : 0);
    kind_[k]->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { OnBackgroundKind(k); });
    background->Add(kind_[k], 0, wxALL, 2);
  }
  auto* colour = new wxButton(bb, IDC_SETCOLOR_BTN, "Set color ...");
  colour->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetcolorBtn(); });
  background->Add(colour, 0, wxALL, 2);
  auto* image = new wxButton(bb, IDC_SETIMAGE_BTN, "Set image ...");
  image->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseImage(false); });
  background->Add(image, 0, wxALL, 2);
  bg_image_ = new wxTextCtrl(bb, IDC_SCENE_BGIMAGE_EDIT, wxString(), wxDefaultPosition, wxSize(160, -1),
                             wxTE_READONLY);
  bg_image_->SetMaxLength(260);
  background->Add(bg_image_, 0, wxALL | wxEXPAND, 2);
  bg_preview_ = create_gl_preview_window(bb, kPreviewBackground, wxSize(108, 108));
  bg_preview_->SetId(IDC_SCENE_BGPREVIEW);
  background->Add(bg_preview_, 0, wxALL, 2);
  middle->Add(background, 1, wxEXPAND | wxALL, 4);

  auto* environment = new wxStaticBoxSizer(wxVERTICAL, this, "Environment");
  wxWindow* eb = environment->GetStaticBox();
  environment->Add(new wxStaticText(eb, wxID_ANY, "Texture image :"), 0, wxALL, 2);
  env_image_ = new wxTextCtrl(eb, IDC_SCENE_ENVIMAGE_EDIT, wxString(), wxDefaultPosition, wxSize(160, -1),
                              wxTE_READONLY);
  env_image_->SetMaxLength(260);
  environment->Add(env_image_, 0, wxALL | wxEXPAND, 2);
  auto* env = new wxButton(eb, IDC_SETENVIMG_BTN, "Set image ...");
  env->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseImage(true); });
  environment->Add(env, 0, wxALL, 2);
  env_preview_ = create_gl_preview_window(eb, kPreviewEnvironment, wxSize(108, 108));
  env_preview_->SetId(IDC_SCENE_ENVPREVIEW);
  environment->Add(env_preview_, 0, wxALL, 2);
  envmap_ = new wxCheckBox(eb, IDC_ENABLE_ENVMAP, "Enable environment mapping");
  envmap_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    set_envmap_enabled(e.IsChecked() ? 1 : 0);
    Redraw("CScenePage::OnEnableEnvmap");
    changed_ = 1;
  });
  environment->Add(envmap_, 0, wxALL, 2);
  middle->Add(environment, 1, wxEXPAND | wxALL, 4);
  top->Add(middle, 0, wxEXPAND);

  auto* defaults = new wxBoxSizer(wxHORIZONTAL);
  load_default_ = new wxButton(this, IDC_LOADDEF_BUTTON, "Load default scene");
  load_default_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadDefault(); });
  defaults->Add(load_default_, 0, wxALL, 4);
  auto* save = new wxButton(this, IDC_SAVEDEF_BUTTON, "Save as default scene");
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveDefault(); });
  defaults->Add(save, 0, wxALL, 4);
  top->Add(defaults);
  SetSizer(top);
  Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    e.Skip();
    RedrawPreviews();
  });
}

CScenePage::~CScenePage() = default;

void CScenePage::OnInitDialog() {
  changed_ = 0;
  backup_scene_settings();
  backup_background_slots();
  images_saved_ = true;
  ShowKind();
  ShowImages();
  envmap_->SetValue(get_envmap_enabled() != 0);
  gl_preview_set_up(kPreviewBackground, bg_preview_);
  gl_preview_set_up(kPreviewEnvironment, env_preview_);
  scene_draw_hold(1);
  ReadCamera();
  scene_draw_hold(0);
  load_default_->Enable(!model_is_empty());
}

void CScenePage::ShowKind() {
  const int kind = get_background_type();
  kind_[kind == 1 ? 1 : kind == 2 ? 2 : 0]->SetValue(true);
}

void CScenePage::ShowImages() {
  wxBusyCursor wait;
  const std::string bg = get_background_image(), bg_dir = get_background_image_dir();
  bg_image_->ChangeValue(wxString::FromUTF8(bg));
  if (!bg.empty()) load_background_image(bg_dir, bg);
  const std::string env = get_envmap_image(), env_dir = get_envmap_dir();
  env_image_->ChangeValue(wxString::FromUTF8(env));
  if (!env.empty()) load_environment_map(env_dir, env);
}

void CScenePage::ReadCamera() {
  SceneCamera& c = scene_page_camera();
  c = SceneCamera{};
  int32_t* model = model_is_empty() ? nullptr : model_buffer;
  if (model) {
    if (!find_scene_record(model)) {
      const ViewPanes& p = view_panes();
      const PaneCamera& vc = p.camera[static_cast<std::size_t>(p.active_pane)];
      const float d[3] = {static_cast<float>(vc.eye[0] - vc.target[0]), static_cast<float>(vc.eye[1] - vc.target[1]),
                          static_cast<float>(vc.eye[2] - vc.target[2])};
      create_scene_record(model, d);
      add_scene_light(model);
    }
    float e[3] = {0, 0, 0}, t[3] = {0, 0, 0}, size = 0;
    get_scene_eye(model, e);
    get_scene_target(model, t);
    get_scene_view_size(model, &size);
    for (int k = 0; k < 3; ++k) {
      c.eye[k] = e[k];
      c.target[k] = t[k];
    }
    c.angle = scene_camera_angle(c.eye, c.target, size);
  }
  // Shown without applying them again.
  for (int k = 0; k < 3; ++k) {
    camera_[k]->ChangeValue(three_decimals(c.eye[k]));
    camera_[k + 3]->ChangeValue(three_decimals(c.target[k]));
  }
  angle_->ChangeValue(three_decimals(c.angle));
  slider_->SetValue(static_cast<int>((c.angle - 1.0) / 179.0 * 255.0));
  perspective_->SetValue(c.perspective != 0);
  perspective_->Enable(false);
}

void CScenePage::OnSetActive() {
  int32_t* model = model_is_empty() ? nullptr : model_buffer;
  load_materials_from_model();
  if (model && find_scene_record(model) && count_scene_lights(model) > 0) {
    clear_render_lights();
    for (int n = 1; n <= count_scene_lights(model); ++n) {
      RenderLight* e = new_render_light();
      if (!e) break;
      scene_light_to_render_light(model, n, e);
      append_render_light(e);
    }
  }
}

void CScenePage::OnOK() {
  if (ok_hook) ok_hook();
  commit_scene_settings();
  if (images_saved_) drop_background_backup();
  images_saved_ = false;
  if (!model_is_empty()) scene_settings_to_model(model_buffer);
  set_render_auto_apply(auto_apply_);
  if (changed_)
    if (CShellDoc* doc = current_document()) doc->SetModifiedFlag(1);
}

void CScenePage::OnCancel() {
  if (cancel_hook) cancel_hook();
  restore_scene_settings();
  if (images_saved_) restore_background_slots();
  images_saved_ = false;
  changed_ = 0;
}

void CScenePage::Redraw(const char* reason) {
  if (auto_apply_) redraw_all_views(reason);
}

void CScenePage::RedrawPreviews() {
  gl_preview_redraw(kPreviewBackground, bg_preview_);
  gl_preview_redraw(kPreviewEnvironment, env_preview_);
}

void CScenePage::RecomputeViewSize() {
  int32_t* model = model_buffer;
  float e[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  get_scene_eye(model, e);
  get_scene_target(model, t);
  const double eye[3] = {e[0], e[1], e[2]}, target[3] = {t[0], t[1], t[2]};
  set_scene_view_size(model, static_cast<float>(scene_view_size(eye, target, scene_page_camera().angle)));
}

void CScenePage::OnCameraField(int which) {
  wxTextCtrl* field = camera_[which];
  const double v = field_number(field->GetValue());
  if (v < -kCameraBound || v > kCameraBound) {
    field->SetValue(three_decimals(v < 0 ? -kCameraBound : kCameraBound));
    return;
  }
  SceneCamera& c = scene_page_camera();
  double* point = which < 3 ? c.eye : c.target;
  point[which % 3] = v;
  if (which < 3) set_scene_camera_eye(c.eye[0], c.eye[1], c.eye[2]);
  else set_scene_camera_target(c.target[0], c.target[1], c.target[2]);
  if (model_is_empty()) return;
  int32_t* model = model_buffer;
  const float x = static_cast<float>(point[0]), y = static_cast<float>(point[1]), z = static_cast<float>(point[2]);
  if (which < 3) set_scene_eye(model, x, y, z);
  else set_scene_target(model, x, y, z);
  RecomputeViewSize();
  Redraw(kFieldHandlers[which]);
  changed_ = 1;
}

void CScenePage::OnAngleField() {
  const double v = field_number(angle_->GetValue());
  if (v < 1.0 || v > 180.0) {
    angle_->SetValue(three_decimals(v < 1.0 ? 1.0 : 180.0));
    return;
  }
  scene_page_camera().angle = v;
  set_scene_view_angle(v);
  if (model_is_empty()) return;
  RecomputeViewSize();
  Redraw("CLightPage::OnChangeCamangleEdit");
  if (!from_slider_) {
    from_field_ = true;
    slider_->SetValue(static_cast<int>((v - 1.0) / 179.0 * 255.0));
    from_field_ = false;
  }
  changed_ = 1;
}

void CScenePage::OnSlider() {
  if (from_field_) return;
  const double angle = std::clamp(slider_->GetValue() / 255.0 * 179.0 + 1.0, 1.0, 180.0);
  from_slider_ = true;
  angle_->SetValue(three_decimals(angle));
  from_slider_ = false;
}

void CScenePage::OnBackgroundKind(int kind) {
  set_background_type(kind);
  gl_preview_redraw(kPreviewBackground, bg_preview_);
  static constexpr const char* kReasons[3] = {"CScenePage::OnPlainColor", "CScenePage::OnSlidingColor",
                                              "CScenePage::OnTextureImage"};
  Redraw(kReasons[kind < 0 || kind > 2 ? 0 : kind]);
  changed_ = 1;
}

void CScenePage::OnSetcolorBtn() {
  double c[3];
  if (get_background_color(&c[0], &c[1], &c[2])) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(wxColour(static_cast<unsigned char>(c[0] * 255), static_cast<unsigned char>(c[1] * 255),
                            static_cast<unsigned char>(c[2] * 255)));
    wxColourDialog dlg(this, &data);
    if (dlg.ShowModal() == wxID_OK) {
      const wxColour chosen = dlg.GetColourData().GetColour();
      const unsigned char rgb[3] = {chosen.Red(), chosen.Green(), chosen.Blue()};
      SetBackgroundColour(rgb);
      return;
    }
  }
  SetBackgroundColour(nullptr);
}

void CScenePage::SetBackgroundColour(const unsigned char* rgb) {
  if (rgb) {
    if (get_background_type() == 2) {
      kind_[0]->SetValue(true);
      set_background_type(0);
    }
    set_background_color(std::clamp(rgb[0] / 255.0, 0.0, 1.0), std::clamp(rgb[1] / 255.0, 0.0, 1.0),
                         std::clamp(rgb[2] / 255.0, 0.0, 1.0));
    gl_preview_redraw(kPreviewBackground, bg_preview_);
    Redraw("CScenePage::OnSetcolorBtn");
  }
  changed_ = 1;
}

void CScenePage::ChooseImage(bool environment) {
  std::string& folder = start_folder(environment);
  CImageOpen_Dialog dlg(true, "*.tif", std::string(), wxFD_FILE_MUST_EXIST, MakeImageFileFilter(true), this);
  if (!folder.empty()) dlg.SetDirectory(wxString::FromUTF8(folder));
  if (dlg.DoModal() != wxID_OK) return;
  if (environment) OnSetenvimgBtn(dlg.chosen_path());
  else OnSetimageBtn(dlg.chosen_path());
}

void CScenePage::OnSetimageBtn(const std::string& path) { SetImage(false, path); }

void CScenePage::OnSetenvimgBtn(const std::string& path) { SetImage(true, path); }

void CScenePage::SetImage(bool environment, const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty()) return;
  wxBusyCursor wait;
  if (!take_scene_image(environment ? 1 : 0, p)) return;
  (environment ? env_image_ : bg_image_)->ChangeValue(wxString::FromUTF8(name));
  gl_preview_redraw(environment ? kPreviewEnvironment : kPreviewBackground, environment ? env_preview_ : bg_preview_);
  Redraw(environment ? "CScenePage::OnSetenvimgBtn" : "CScenePage::OnSetimageBtn");
  changed_ = 1;
}

void CScenePage::OnSaveDefault() { save_scene_as_default(); }

void CScenePage::OnLoadDefault() {
  load_default_scene();
  reset_scene_to_default();
  if (!model_is_empty()) rebuild_scene_record(model_buffer);
  scene_draw_hold(1);
  ReadCamera();
  scene_draw_hold(0);
  ShowKind();
  ShowImages();
  RedrawPreviews();
  envmap_->SetValue(get_envmap_enabled() != 0);
}
