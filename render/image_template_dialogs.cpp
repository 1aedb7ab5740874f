#include "render/image_template_dialogs.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/glcanvas.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <filesystem>

#include "app/file_dialog.h"
#include "app/frame_commands.h"
#include "app/image_relief_command.h"
#include "app/language.h"
#include "app/number_fields.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "render/gl_previews.h"
#include "render/image_dialogs.h"
#include "util/parse_number.h"
#include "view/image_relief.h"
#include "view/image_template.h"
#include "view/redraw.h"
#include "view/scene_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNotYetImplemented = 40627;

std::string choose_with_open_dialog(wxWindow* parent, const std::string& start_folder) {
  CImageOpen_Dialog dlg(true, "*.tif", std::string(), wxFD_FILE_MUST_EXIST, MakeImageFileFilter(true), parent);
  if (!start_folder.empty()) dlg.SetDirectory(wxString::FromUTF8(start_folder));
  return dlg.DoModal() == wxID_OK ? dlg.chosen_path() : std::string();
}

std::string picture_int_text(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%d", v);
  return b;
}

wxString utf8_wx(const std::string& s) { return wxString::FromUTF8(s); }

void split_picture_path(const std::string& path, std::string* folder, std::string* file) {
  const fs::path p = fs::path(path);
  *folder = p.has_filename() ? p.parent_path().string() : std::string();
  *file = p.filename().string();
}

wxStaticText* fact_label(wxWindow* parent, int id, const char* text = "") {
  return new wxStaticText(parent, id, text, wxDefaultPosition, wxSize(80, -1));
}

}  // namespace

PictureChooser& picture_chooser() {
  static PictureChooser chooser = choose_with_open_dialog;
  return chooser;
}

std::string picture_type_text(int kind, const char* other) {
  static const char* const names[] = {"RGB", "Sun", "JPEG", "TIFF", "BMP", "PNG"};
  if (kind >= 1 && kind <= 6) return std::string(names[kind - 1]) + "\t";
  return other;
}

// ---- CImageTemplateDlg ----------------------------------------------------------------

CImageTemplateDlg::CImageTemplateDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, GetLangTextOr(IDD_IMAGE_TEMPLATE, "Image template")) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* file_row = new wxBoxSizer(wxHORIZONTAL);
  path_ = new wxTextCtrl(this, IDC_IMGTMPL_PATH, wxString(), wxDefaultPosition, wxSize(320, -1), wxTE_READONLY);
  file_row->Add(path_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  file_row->Add(new wxButton(this, IDC_IMGTMPL_BROWSE, "Browse..."), 0);
  top->Add(file_row, 0, wxEXPAND | wxALL, 8);

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  auto* facts = new wxFlexGridSizer(2, 4, 8);
  facts->Add(new wxStaticText(this, wxID_ANY, "Width:"));
  facts->Add(width_ = fact_label(this, IDC_IMGTMPL_WIDTH));
  facts->Add(new wxStaticText(this, wxID_ANY, "Height:"));
  facts->Add(height_ = fact_label(this, IDC_IMGTMPL_HEIGHT));
  facts->Add(new wxStaticText(this, wxID_ANY, "Type:"));
  facts->Add(type_ = fact_label(this, IDC_IMGTMPL_TYPE));
  auto* left = new wxBoxSizer(wxVERTICAL);
  use_ = new wxCheckBox(this, IDC_IMGTMPL_USE, "Show image template");
  left->Add(use_, 0, wxBOTTOM, 8);
  left->Add(facts, 0, wxBOTTOM, 8);
  auto* axes = new wxBoxSizer(wxHORIZONTAL);
  const int axis_ids[3] = {IDC_IMGTMPL_DIR_X, IDC_IMGTMPL_DIR_Y, IDC_IMGTMPL_DIR_Z};
  const char* axis_names[3] = {"X", "Y", "Z"};
  auto* ranges = new wxFlexGridSizer(4, 4, 6);
  for (int a = 0; a < 3; ++a) {
    axis_[a] = new wxRadioButton(this, axis_ids[a], axis_names[a], wxDefaultPosition, wxDefaultSize,
                                 a == 0 ? wxRB_GROUP : 0);
    axes->Add(axis_[a], 0, wxRIGHT, 10);
    axis_[a]->Bind(wxEVT_RADIOBUTTON, [this, a](wxCommandEvent&) { OnDirection(a); });
    extent_[a] = new wxTextCtrl(this, IDC_IMGTMPL_MIN_X + a, wxString(), wxDefaultPosition, wxSize(80, -1));
    extent_[a + 3] = new wxTextCtrl(this, IDC_IMGTMPL_MIN_X + 3 + a, wxString(), wxDefaultPosition, wxSize(80, -1));
    ranges->Add(new wxStaticText(this, wxID_ANY, axis_names[a]), 0, wxALIGN_CENTER_VERTICAL);
    ranges->Add(extent_[a]);
    ranges->Add(new wxStaticText(this, wxID_ANY, "..."), 0, wxALIGN_CENTER_VERTICAL);
    ranges->Add(extent_[a + 3]);
  }
  left->Add(axes, 0, wxBOTTOM, 8);
  left->Add(ranges, 0);
  middle->Add(left, 0, wxRIGHT, 10);
  preview_ = create_gl_preview_window(this, kPreviewTemplate, wxSize(128, 128));
  middle->Add(preview_, 0);
  top->Add(middle, 0, wxLEFT | wxRIGHT, 8);

  make_object_ = new wxButton(this, IDC_IMGTMPL_MKPLANE, "Make object");
  top->Add(make_object_, 0, wxALL, 8);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_IMGTMPL_BROWSE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMakeObject(); }, IDC_IMGTMPL_MKPLANE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  OnInitDialog();
}

CImageTemplateDlg::~CImageTemplateDlg() { set_template_picture(nullptr); }

int CImageTemplateDlg::DoModal() { return ShowModal(); }

void CImageTemplateDlg::DoDataExchange(bool save) {
  if (save) {
    show = use_->GetValue() ? 1 : 0;
    direction = -1;
    for (int a = 0; a < 3; ++a)
      if (axis_[a]->GetValue()) direction = a;
    for (int k = 0; k < 6; ++k) {
      double v = 0;
      if (parse_real(extent_[k]->GetValue().utf8_string(), &v)) extent[k] = static_cast<float>(v);
    }
    return;
  }
  path_->ChangeValue(utf8_wx(path));
  use_->SetValue(show != 0);
  for (int a = 0; a < 3; ++a) axis_[a]->SetValue(direction == a);
  for (int k = 0; k < 6; ++k) extent_[k]->ChangeValue(combo_number_text(extent[k]));
  width_->SetLabel(utf8_wx(width_text));
  height_->SetLabel(utf8_wx(height_text));
  type_->SetLabel(utf8_wx(type_text));
}

void CImageTemplateDlg::OnInitDialog() {
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_IMAGE_TEMPLATE, texts);
  make_object_->Disable();
  make_object_->Hide();
  const ImageTemplate& t = image_template();
  path = t.path;
  split_picture_path(t.path, &opened_folder, &opened_file);
  show = t.show;
  direction = t.direction;
  for (int k = 0; k < 3; ++k) {
    extent[k] = t.minimum[k];
    extent[k + 3] = t.maximum[k];
  }
  width_text.clear();
  height_text.clear();
  type_text.clear();
  set_template_picture(get_template_image());
  if (get_template_image()) show_facts();
  DoDataExchange(false);
  enable_extent();
}

void CImageTemplateDlg::show_facts() {
  width_text = picture_int_text(template_image_width());
  height_text = picture_int_text(template_image_height());
  const TextureImage* image = get_template_image();
  type_text = picture_type_text(image ? image->kind : 0, "??");
  make_object_->Enable();
}

void CImageTemplateDlg::enable_extent() {
  for (int k = 0; k < 6; ++k) extent_[k]->Enable(k % 3 != direction);
}

void CImageTemplateDlg::OnDirection(int) {
  DoDataExchange(true);
  enable_extent();
}

void CImageTemplateDlg::OnBrowse() {
  const TextureImage* image = get_template_image();
  std::string start = image ? image->folder : std::string();
  if (opened_folder.empty() && opened_file.empty()) {
    const char* textures = get_textures_folder();
    start = textures ? textures : "";
  }
  const std::string chosen = picture_chooser()(this, start);
  if (chosen.empty()) return;
  DoDataExchange(true);
  if (path.empty()) show = 1;
  path = chosen;
  std::string folder, file;
  split_picture_path(chosen, &folder, &file);
  if (load_template_image(folder, file)) {
    show_facts();
    const float w = static_cast<float>(template_image_width());
    const float h = static_cast<float>(template_image_height());
    // The picture's width along the plane's first axis, its height along the second.
    const int u = direction == 0 ? 1 : 0;
    const int v = direction == 0 || direction == 1 ? 2 : 1;
    extent[u] = 0;
    extent[u + 3] = w;
    extent[v] = 0;
    extent[v + 3] = h;
    set_template_picture(get_template_image());
    gl_preview_redraw(kPreviewTemplate, preview_);
    preview_->Refresh();
  } else {
    set_template_picture(nullptr);
  }
  DoDataExchange(false);
}

void CImageTemplateDlg::OnOK() {
  DoDataExchange(true);
  ImageTemplate& t = image_template();
  t.path = path;
  t.show = show;
  t.direction = direction;
  for (int k = 0; k < 3; ++k) {
    t.minimum[k] = extent[k];
    t.maximum[k] = extent[k + 3];
  }
  if (IsModal()) EndModal(wxID_OK);
  redraw_all_views("CImageTemplateDlg::OnOK");
}

void CImageTemplateDlg::OnCancel() {
  // A picture browsed for without one before goes again: the template keeps none.
  if (!opened_folder.empty() || !opened_file.empty()) load_template_image(opened_folder, opened_file);
  else clear_template_image();
  set_template_picture(get_template_image());
  if (IsModal()) EndModal(wxID_CANCEL);
}

void CImageTemplateDlg::OnMakeObject() { MsgBoxOk(GetLangTextOr(kNotYetImplemented, "Not yet implemented.").c_str()); }

// ---- CImg2TrDialog ---------------------------------------------------------------------

CImg2TrDialog::CImg2TrDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, GetLangTextOr(IDD_IMG2TR_DIALOG, "Image to triangles parameters")) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* file_row = new wxBoxSizer(wxHORIZONTAL);
  file_row->Add(new wxStaticText(this, wxID_ANY, "File path :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  path_ = new wxTextCtrl(this, IDC_IMG2TR_PATH, wxString(), wxDefaultPosition, wxSize(300, -1), wxTE_READONLY);
  file_row->Add(path_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  file_row->Add(new wxButton(this, IDC_BROWSE_BUTTON, "Browse"), 0);
  top->Add(file_row, 0, wxEXPAND | wxALL, 8);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  auto* facts = new wxFlexGridSizer(2, 4, 8);
  const char* names[4] = {"Width :", "Height :", "Type :", "Triangle count :"};
  const int ids[4] = {IDC_IMG2TR_WIDTH, IDC_IMG2TR_HEIGHT, IDC_IMG2TR_TYPE, IDC_IMG2TR_TRIANGLES};
  for (int k = 0; k < 4; ++k) {
    facts->Add(new wxStaticText(this, wxID_ANY, names[k]));
    facts->Add(labels_[k] = fact_label(this, ids[k]));
  }
  middle->Add(facts, 0, wxRIGHT, 10);
  preview_ = create_gl_preview_window(this, kPreviewImageTriangles, wxSize(kReliefThumbWidth, kReliefThumbHeight));
  middle->Add(preview_, 0);
  top->Add(middle, 0, wxLEFT | wxRIGHT, 8);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  ok_ = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE_BUTTON);
  OnInitDialog();
}

CImg2TrDialog::~CImg2TrDialog() = default;

int CImg2TrDialog::DoModal() { return ShowModal(); }

void CImg2TrDialog::OnInitDialog() {
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_IMG2TR_DIALOG, texts);
  std::string folder, file;
  const bool named = relief_image_name(&folder, &file) && !folder.empty() && !file.empty();
  path = named ? (fs::path(folder) / file).string() : std::string();
  path_->ChangeValue(utf8_wx(path));
  if (ok_) ok_->Enable(named);
  show_facts();
}

void CImg2TrDialog::show_facts() {
  int w = 0, h = 0, kind = 0;
  if (relief_image_info(&w, &h, &kind)) {
    width_text = picture_int_text(w);
    height_text = picture_int_text(h);
    type_text = picture_type_text(kind, "Unknown");
    triangles_text = std::to_string(relief_triangle_count(w, h));
  } else {
    width_text = height_text = triangles_text = "?";
    type_text = "Unknown";
  }
  const std::string* texts[4] = {&width_text, &height_text, &type_text, &triangles_text};
  for (int k = 0; k < 4; ++k) labels_[k]->SetLabel(utf8_wx(*texts[k]));
}

void CImg2TrDialog::OnBrowse() {
  const std::string chosen = picture_chooser()(this, std::string());
  if (chosen.empty()) return;
  std::string folder, file;
  split_picture_path(chosen, &folder, &file);
  if (!load_relief_image(folder, file)) return;
  path = chosen;
  path_->ChangeValue(utf8_wx(path));
  show_facts();
  if (ok_) ok_->Enable();
  gl_preview_redraw(kPreviewImageTriangles, preview_);
  preview_->Refresh();
}

// ---- Commands ---------------------------------------------------------------------------

void install_image_template_dialogs() {
  FrameServices& s = frame_services();
  s.image_template_dialog = [] {
    CImageTemplateDlg dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dlg.DoModal();
  };
  s.image_template_in_use = [] { return get_template_show(); };
  s.set_image_template_in_use = [](int on) { set_template_show(on); };
  image_relief_dialog() = [] {
    CImg2TrDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return dlg.DoModal() == wxID_OK && relief_image() && relief_image_info(nullptr, nullptr, nullptr) ? 1 : 0;
  };
}
