#include "app/vr_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/language.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/record_types.h"
#include "core/records.h"
#include "model/ops/support_ops.h"
#include "view/display_values.h"

namespace {

constexpr int kDialogId = 10367;
constexpr int kIdPath = 32261, kIdBrowse = 30060;
constexpr int kIdLod[3] = {31398, 31402, 31406};
constexpr int kIdTol[3] = {31400, 31404, 31408};
constexpr int kIdModeView = 30544, kIdModeRender = 30553;
constexpr int kIdTextures = 31412, kIdJpeg = 30483, kIdPng = 30518;
constexpr int kIdStlColours = 32257, kIdRemoveTrims = 31410, kIdBxm = 32253, kIdBackFaces = 32364;
constexpr int kIdPreview[3] = {30082, 30101, 30118};

constexpr double kTolMin = 1e-8, kTolMax = 10000;

// A number in the C locale, the whole text taken.
bool parse_number(const std::string& text, double* out) {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  const auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}

std::string number_text(double v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

class VrTexts : public DialogTextTarget {
 public:
  explicit VrTexts(wxDialog* d) : d_(d) {}
  void SetTitle(const std::string& text) override { d_->SetLabel(wxString::FromUTF8(text)); }
  void SetItemText(int32_t id, const std::string& text) override {
    if (wxWindow* c = d_->FindWindow(id)) c->SetLabel(wxString::FromUTF8(text));
  }

 private:
  wxDialog* d_;
};

}  // namespace

bool vr_model_has_surfaces(const int32_t* model) {
  if (!model) return false;
  bool found = false;
  rec_for_each_child(model, [&](const int32_t* c) {
    const int32_t sub = rec_subtype(c);
    if (get_record_maintype(c) == SURFACE && sub != POLYHD && sub != ICSURF && sub != BFLAT && sub != BOUNDING)
      found = true;
    return !found;
  });
  return found;
}

double vr_proposed_tolerance(double longest_edge, int shading_accuracy) {
  double t = longest_edge / 400;
  if (shading_accuracy == 0) t *= 4;
  if (shading_accuracy == 2) t *= 0.25;
  const double rounded = std::round(t * 100) / 100;
  return rounded > 0 ? rounded : t;
}

std::string& VRDialog::last_export_path() {
  static std::string path;
  return path;
}

VRDialog::VRDialog(wxWindow* parent, const int32_t* model, const std::string& model_name,
                   const std::string& open_dir)
    : wxDialog(parent, wxID_ANY, "VRML Export"), open_dir_(open_dir) {
  if (!last_export_path().empty()) {
    m_path = last_export_path();
  } else {
    m_path = open_dir;
    if (!m_path.empty() && m_path.back() != '/' && m_path.back() != '\\') m_path += '/';
    m_path += model_name;
  }
  m_stl_colours = display_values().stl_colours[0] ? 1 : 0;
  m_material_mode = get_lighting_mode() == 2 ? 1 : 0;
  has_surfaces_ = vr_model_has_surfaces(model);
  if (has_surfaces_) {
    float box[6];
    if (model_record_box(const_cast<int32_t*>(model), box)) {
      const double edge = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
      if (edge > 0) proposed_tolerance_ = vr_proposed_tolerance(edge, display_values().shading_accuracy);
    }
  }

  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* file = new wxBoxSizer(wxHORIZONTAL);
  path_ = new wxTextCtrl(this, kIdPath, wxString(), wxDefaultPosition, wxSize(320, -1));
  file->Add(path_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* browse = new wxButton(this, kIdBrowse, "Browse");
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  file->Add(browse, 0);
  top->Add(file, 0, wxEXPAND | wxALL, 8);

  auto* levels = new wxStaticBoxSizer(wxVERTICAL, this, "Levels of detail");
  auto* grid = new wxFlexGridSizer(2, 6, 6);
  for (int k = 0; k < 3; ++k) {
    lod_[k] = new wxCheckBox(levels->GetStaticBox(), kIdLod[k], wxString::Format("LOD%d", k + 1));
    tol_[k] = new wxTextCtrl(levels->GetStaticBox(), kIdTol[k], wxString(), wxDefaultPosition, wxSize(100, -1));
    preview_[k] = new wxButton(levels->GetStaticBox(), kIdPreview[k], "Preview");
    preview_[k]->Hide();
    grid->Add(lod_[k], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(tol_[k], 0, wxALIGN_CENTER_VERTICAL);
  }
  levels->Add(grid, 0, wxALL, 6);
  remove_trims_ = new wxCheckBox(levels->GetStaticBox(), kIdRemoveTrims, "Remove trim curves");
  levels->Add(remove_trims_, 0, wxALL, 6);
  top->Add(levels, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

  auto* material = new wxStaticBoxSizer(wxHORIZONTAL, this, "Material");
  mode_view_ = new wxRadioButton(material->GetStaticBox(), kIdModeView, "View", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
  mode_render_ = new wxRadioButton(material->GetStaticBox(), kIdModeRender, "Render");
  material->Add(mode_view_, 0, wxALL, 6);
  material->Add(mode_render_, 0, wxALL, 6);
  top->Add(material, 0, wxEXPAND | wxALL, 8);

  auto* tex = new wxBoxSizer(wxHORIZONTAL);
  textures_ = new wxCheckBox(this, kIdTextures, "Export textures:");
  jpeg_ = new wxRadioButton(this, kIdJpeg, "JPEG", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  png_ = new wxRadioButton(this, kIdPng, "PNG");
  tex->Add(textures_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  tex->Add(jpeg_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  tex->Add(png_, 0, wxALIGN_CENTER_VERTICAL);
  top->Add(tex, 0, wxLEFT | wxRIGHT, 8);

  stl_colours_ = new wxCheckBox(this, kIdStlColours, "Export STL colors");
  bxm_ = new wxCheckBox(this, kIdBxm, "Generate BXM files only");
  back_faces_ = new wxCheckBox(this, kIdBackFaces, "Show surface back faces");
  for (wxCheckBox* c : {stl_colours_, bxm_, back_faces_}) top->Add(c, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
}

bool VRDialog::TransferDataToWindow() {
  VrTexts texts(this);
  ApplyDialogLangTexts(kDialogId, texts);
  m_tolerance[0] = has_surfaces_ ? proposed_tolerance_ : 1.0;
  for (int k = 0; k < 3; ++k) {
    lod_[k]->Enable(has_surfaces_);
    tol_[k]->Enable(has_surfaces_);
    preview_[k]->Hide();
    lod_[k]->SetValue(m_lod[k] != 0);
    tol_[k]->ChangeValue(number_text(m_tolerance[k]));
  }
  remove_trims_->Enable(has_surfaces_);
  path_->ChangeValue(wxString::FromUTF8(m_path));
  (m_material_mode == 1 ? mode_render_ : mode_view_)->SetValue(true);
  textures_->SetValue(m_export_textures != 0);
  (m_texture_format == 0 ? jpeg_ : png_)->SetValue(true);
  stl_colours_->SetValue(m_stl_colours != 0);
  remove_trims_->SetValue(m_remove_trims != 0);
  bxm_->SetValue(m_bxm_only != 0);
  back_faces_->SetValue(m_show_back_faces != 0);
  Layout();
  Fit();
  return true;
}

bool VRDialog::TransferDataFromWindow() {
  double tol[3];
  for (int k = 0; k < 3; ++k) {
    if (!parse_number(tol_[k]->GetValue().utf8_string(), &tol[k]) || tol[k] < kTolMin || tol[k] > kTolMax) {
      wxMessageBox(wxString::Format("Please enter a number between %g and %g.", kTolMin, kTolMax), GetLabel(),
                   wxOK | wxICON_WARNING, this);
      tol_[k]->SetFocus();
      tol_[k]->SelectAll();
      return false;
    }
  }
  m_path = path_->GetValue().utf8_string();
  for (int k = 0; k < 3; ++k) {
    m_lod[k] = lod_[k]->GetValue() ? 1 : 0;
    m_tolerance[k] = tol[k];
  }
  m_material_mode = mode_render_->GetValue() ? 1 : 0;
  m_export_textures = textures_->GetValue() ? 1 : 0;
  m_texture_format = jpeg_->GetValue() ? 0 : 1;
  m_stl_colours = stl_colours_->GetValue() ? 1 : 0;
  m_remove_trims = remove_trims_->GetValue() ? 1 : 0;
  m_bxm_only = bxm_->GetValue() ? 1 : 0;
  m_show_back_faces = back_faces_->GetValue() ? 1 : 0;
  return true;
}

void VRDialog::OnBrowse() {
  m_path = path_->GetValue().utf8_string();
  const std::string start =
      last_export_path().empty() ? open_dir_ : std::filesystem::path(last_export_path()).parent_path().string();
  wxFileDialog dlg(this, "Open", wxString::FromUTF8(start), wxString(), "VRML (*.wrl)|*.wrl", wxFD_OPEN);
  dlg.SetFilterIndex(0);
  if (dlg.ShowModal() != wxID_OK) return;
  m_path = dlg.GetPath().utf8_string();
  path_->ChangeValue(wxString::FromUTF8(m_path));
  last_export_path() = m_path;
}
