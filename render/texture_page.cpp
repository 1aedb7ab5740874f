#include "render/texture_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/glcanvas.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "app/model_bar.h"
#include "app/shell_doc.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "render/texture_picks.h"
#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_placement.h"
#include "texture/texture_records.h"
#include "view/current_texture_areas.h"
#include "view/display_values.h"
#include "view/object_display.h"
#include "view/redraw.h"
#include "view/texture_pick_markers.h"
#include "view/texture_preview.h"
#include "view/textured_drawing.h"

namespace {

constexpr const char* kTypeTexts[5] = {"color image", "bump map", "material", "solid texture",
                                       "bounding surface"};
constexpr const char* kPatternTexts[7] = {"marble", "wood", "cork", "checkboard", "squares", "stripes",
                                          "bump"};
constexpr int kProjectionIds[7] = {IDC_PROJ_VERTZ_RADIO,  IDC_PROJ_HORX_RADIO,    IDC_PROJ_HORY_RADIO,
                                   IDC_PROJ_REFLECT_RADIO, IDC_PROJ_CENTER_RADIO, IDC_PROJ_CNT_HOR_RADIO,
                                   IDC_PROJ_NORMAL_RADIO};
constexpr const char* kNotDefined = "not defined";

// ---- Number edits -----------------------------------------------------------

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// atoi and atof in the C locale: the leading number, 0 when there is none.
int read_int(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return static_cast<int>(std::clamp<long long>(v, -1000000000LL, 1000000000LL));
}

double read_real(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

struct NumberEdit {
  int id;
  bool integer;
  double max;
  int follower;  // its spin or slider, 0 none
};
constexpr NumberEdit kNumberEdits[] = {
    {IDC_TEXREPSIDEW_EDIT, true, 100, IDC_TEXREPSIDEW_SPIN},
    {IDC_TEXREPBOTUP_EDIT, true, 100, IDC_TEXREPBOTUP_SPIN},
    {IDC_TEXBUMP_EDIT, false, 100, IDC_TEXBUMP_SLIDER},
    {IDC_TEXDENSITYX_EDIT, false, 10, 0},
    {IDC_TEXDENSITYY_EDIT, false, 10, 0},
    {IDC_TEXDENSITYZ_EDIT, false, 10, 0},
    {IDC_TEXPATREP_EDIT, true, 100, IDC_TEXPATREP_SPIN},
    {IDC_TEXPATSCA_EDIT, false, 100, 0},
};

const NumberEdit* number_edit(int id) {
  for (const NumberEdit& n : kNumberEdits)
    if (n.id == id) return &n;
  return nullptr;
}

// ---- Choosing an image file -------------------------------------------------

struct ImagePaths {
  std::filesystem::path folder;
  std::string file;
  std::filesystem::path start;
  ImageFileChooser chooser;
};
ImagePaths& image_paths() {
  static ImagePaths p;
  return p;
}

// The wildcard of the file dialog: the filter without its closing bars.
wxString image_wildcard() {
  std::string f = MakeImageFileFilter(true);
  while (!f.empty() && f.back() == '|') f.pop_back();
  return wxString::FromUTF8(f);
}

bool file_dialog_chooser(const std::filesystem::path& start, std::filesystem::path* chosen) {
  wxFileDialog dlg(nullptr, "Open", wxString::FromUTF8(start.string()), wxString(), image_wildcard(),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return false;
  *chosen = std::filesystem::path(dlg.GetPath().utf8_string());
  return true;
}

std::filesystem::path document_dir() {
  return std::filesystem::path(get_view_document_path()).parent_path();
}

int32_t* root_record() { return model_buffer; }

}  // namespace

void set_image_file_chooser(ImageFileChooser chooser) { image_paths().chooser = std::move(chooser); }

int choose_texture_image_file(std::filesystem::path* folder, std::string* file) {
  ImagePaths& p = image_paths();
  if (p.start.empty()) p.start = p.folder;
  if (p.folder.empty()) p.folder = get_textures_dir();
  std::filesystem::path chosen;
  const bool ok = p.chooser ? p.chooser(p.start, &chosen) : file_dialog_chooser(p.start, &chosen);
  if (!ok || chosen.empty()) return 0;
  const std::filesystem::path from = chosen.parent_path();
  const std::filesystem::path cached = copy_texture_to_cache(1, &from, chosen.filename().string());
  // A copy that failed chooses nothing.
  if (cached.empty()) return 0;
  p.start = from;
  p.folder = get_texture_cache_dir();
  p.file = cached.filename().string();
  if (folder) *folder = p.folder;
  if (file) *file = p.file;
  return 1;
}

int bump_slider_position(double depth) { return static_cast<int>(depth / 100.0 * 255.0); }

double bump_depth_of_slider(int position) {
  return std::clamp(static_cast<double>(position) / 255.0 * 100.0, 0.0, 100.0);
}

// ---- The page -----------------------------------------------------------------

CTexturePage::CTexturePage(wxWindow* parent) : wxPanel(parent, wxID_ANY) { Build(); }

CTexturePage::~CTexturePage() {
  TexturePageState& s = texture_page_state();
  s.current = nullptr;
  s.current_area = nullptr;
  entries_.clear();
  if (preview_) preview_delete_gl_context();
}

int CTexturePage::mode() const { return texture_page_state().mode; }
bool CTexturePage::Selection() const { return mode() == TEXPAGE_SELECTION; }
TextureAreaInfo* CTexturePage::Current() const { return texture_page_state().current; }

void CTexturePage::Build() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const auto label = [&](Group g, const char* text, int id = wxID_ANY) {
    auto* t = new wxStaticText(this, id, text);
    if (g != kGroups) AddToGroup(g, t);
    return t;
  };
  const auto button = [&](Group g, int id, const char* text) {
    auto* b = new wxButton(this, id, text);
    if (g != kGroups) AddToGroup(g, b);
    controls_[id] = b;
    return b;
  };
  const auto radio = [&](Group g, int id, const char* text, bool first) {
    auto* r = new wxRadioButton(this, id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
    AddToGroup(g, r);
    controls_[id] = r;
    return r;
  };
  const auto check = [&](Group g, int id, const char* text) {
    auto* c = new wxCheckBox(this, id, text);
    AddToGroup(g, c);
    controls_[id] = c;
    c->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnCheck(id); });
    return c;
  };
  const auto edit = [&](Group g, int id) {
    auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(70, -1));
    e->SetMaxLength(20);
    AddToGroup(g, e);
    controls_[id] = e;
    e->Bind(wxEVT_TEXT, [this, id](wxCommandEvent&) { OnNumberEdit(id); });
    return e;
  };
  const auto spin = [&](Group g, int id) {
    auto* s = new wxSpinButton(this, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    s->SetRange(0, 100);
    AddToGroup(g, s);
    controls_[id] = s;
    s->Bind(wxEVT_SPIN, [this, id](wxSpinEvent&) { OnSpin(id); });
    return s;
  };
  const auto box = [&](Group g, const char* text) {
    auto* sb = new wxStaticBoxSizer(wxHORIZONTAL, this, text);
    AddToGroup(g, sb->GetStaticBox());
    return sb;
  };
  const auto choice = [&](Group g, int id, long style) {
    auto* c = new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, style);
    if (g != kGroups) AddToGroup(g, c);
    controls_[id] = c;
    return c;
  };

  // Texture areas.
  auto* areas = new wxStaticBoxSizer(wxVERTICAL, this, "Texture areas");
  list_ = new wxListCtrl(this, IDC_TEXAREA_LISTCTL, wxDefaultPosition, wxSize(500, 110),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  areas->Add(list_, 1, wxEXPAND);
  auto* area_buttons = new wxBoxSizer(wxHORIZONTAL);
  new_ = button(kGroups, IDC_TEXNEW_BTN, "New");
  delete_ = button(kGroups, IDC_TEXDELETE_BTN, "Delete");
  copy_ = button(kGroups, IDC_TEXCOPY_BTN, "Copy");
  for (wxButton* b : {new_, delete_, copy_}) area_buttons->Add(b, 0, wxRIGHT, 4);
  areas->Add(area_buttons, 0, wxTOP, 4);
  top->Add(areas, 0, wxEXPAND | wxALL, 4);

  // Properties: type and material.
  auto* props = box(kProperties, "Properties");
  props->Add(label(kProperties, "Type :"), 0, wxALIGN_CENTER_VERTICAL);
  type_ = choice(kProperties, IDC_TEXTYPE_COMBO, 0);
  props->Add(type_, 0, wxLEFT | wxRIGHT, 4);
  material_label_ = label(kMaterialPlacement, "Material :");
  props->Add(material_label_, 0, wxALIGN_CENTER_VERTICAL);
  material_ = choice(kMaterialPlacement, IDC_TEXMAT_COMBO, wxCB_SORT);
  props->Add(material_, 0, wxLEFT, 4);
  top->Add(props, 0, wxEXPAND | wxALL, 4);

  // Wrapping and placement.
  auto* row1 = new wxBoxSizer(wxHORIZONTAL);
  auto* wrap = box(kMaterialPlacement, "Wrapping");
  wrap->Add(radio(kMaterialPlacement, IDC_TEXWRAP_BOTUP, "Vertical", true));
  wrap->Add(radio(kMaterialPlacement, IDC_TEXWRAP_SIDEW, "Horizontal", false));
  wrap->Add(button(kMaterialPlacement, IDC_TEXWRAPEXEC_BTN, "Execute"));
  row1->Add(wrap, 0, wxRIGHT, 4);
  auto* place = box(kMaterialPlacement, "Placement :");
  place->Add(button(kMaterialPlacement, IDC_TEXCORNERS_BTN, "Corners ..."));
  place->Add(button(kMaterialPlacement, IDC_TEXCENTER_BTN, "Center ..."));
  place->Add(button(kMaterialPlacement, IDC_TEXAROUND_BTN, "Around ..."));
  place->Add(button(kMaterialPlacement, IDC_TEXWHOLE_BTN, "Whole surface"));
  row1->Add(place);
  top->Add(row1, 0, wxALL, 4);

  // Image file and preview.
  auto* row2 = new wxBoxSizer(wxHORIZONTAL);
  auto* image = box(kImage, "Image file");
  auto* image_edit = new wxTextCtrl(this, IDC_TEXIMAGE_EDIT, wxString(), wxDefaultPosition, wxSize(140, -1),
                                    wxTE_READONLY);
  image_edit->SetMaxLength(20);
  AddToGroup(kImage, image_edit);
  controls_[IDC_TEXIMAGE_EDIT] = image_edit;
  image->Add(image_edit);
  image_label_ = label(kImage, "200x100x24 jpeg", IDC_TEXIMAGE_LABEL);
  image->Add(image_label_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
  image->Add(button(kImage, IDC_TEXSETIMAGE_BTN, "Set image ..."), 0, wxLEFT, 4);
  row2->Add(image);
  preview_ = create_texture_preview_window(this, 86, 86);
  if (preview_) {
    preview_->SetId(IDC_TEXIMAGE_PREVIEW);
    AddToGroup(kImage, preview_);
    row2->Add(preview_, 0, wxLEFT, 4);
  }
  top->Add(row2, 0, wxALL, 4);

  // Mirror, rotation, adaptive mapping.
  auto* row3 = new wxBoxSizer(wxHORIZONTAL);
  auto* mirror = box(kImage, "Mirror");
  mirror->Add(radio(kImage, IDC_TEXMIRVERT_RADIO, "vertical", true));
  mirror->Add(radio(kImage, IDC_TEXMIRHOR_RADIO, "horizontal", false));
  mirror->Add(button(kImage, IDC_TEXMIREXEC_BTN, "Execute"));
  row3->Add(mirror, 0, wxRIGHT, 4);
  auto* rotate = box(kImage, "Rotate");
  rotate->Add(radio(kImage, IDC_TEXROT90_RADIO, "90", true));
  rotate->Add(radio(kImage, IDC_TEXROT180_RADIO, "180", false));
  rotate->Add(radio(kImage, IDC_TEXROT270_RADIO, "270", false));
  rotate->Add(button(kImage, IDC_TEXROTEXEC_BTN, "Execute"));
  row3->Add(rotate, 0, wxRIGHT, 4);
  row3->Add(check(kImage, IDC_TEXADAPT_CHECK, "Adaptive mapping"), 0, wxALIGN_CENTER_VERTICAL);
  top->Add(row3, 0, wxALL, 4);

  // Replications, size, transparency.
  auto* row4 = new wxBoxSizer(wxHORIZONTAL);
  auto* reps = box(kImage, "Replications");
  reps->Add(label(kImage, "Sideways"), 0, wxALIGN_CENTER_VERTICAL);
  reps->Add(edit(kImage, IDC_TEXREPSIDEW_EDIT));
  reps->Add(spin(kImage, IDC_TEXREPSIDEW_SPIN));
  reps->Add(label(kImage, "Bottomup"), 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
  reps->Add(edit(kImage, IDC_TEXREPBOTUP_EDIT));
  reps->Add(spin(kImage, IDC_TEXREPBOTUP_SPIN));
  row4->Add(reps, 0, wxRIGHT, 4);
  auto* size = box(kSize, "Size/Ratio");
  size->Add(label(kSize, "Width"), 0, wxALIGN_CENTER_VERTICAL);
  for (int id : {IDC_TEXWID_EDIT, IDC_TEXHEI_EDIT}) {
    auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(60, -1));
    e->SetMaxLength(20);
    AddToGroup(kSize, e);
    controls_[id] = e;
    size->Add(e);
    if (id == IDC_TEXWID_EDIT) size->Add(label(kSize, "Height"), 0, wxALIGN_CENTER_VERTICAL);
  }
  size->Add(button(kSize, IDC_TEXSIZECHANGE_BTN, "Change"));
  row4->Add(size, 0, wxRIGHT, 4);
  auto* checks = new wxBoxSizer(wxVERTICAL);
  checks->Add(check(kTransparency, IDC_TEXTRANSP_CHECK, "Transparent background"));
  checks->Add(check(kTransparency, IDC_TEXBLUR_CHECK, "Blurring"));
  row4->Add(checks);
  top->Add(row4, 0, wxALL, 4);

  // Bump depth.
  auto* bump = new wxBoxSizer(wxHORIZONTAL);
  bump->Add(label(kBump, "Bump depth :"), 0, wxALIGN_CENTER_VERTICAL);
  bump->Add(edit(kBump, IDC_TEXBUMP_EDIT), 0, wxLEFT, 4);
  auto* slider = new wxSlider(this, IDC_TEXBUMP_SLIDER, 0, 0, 255, wxDefaultPosition, wxSize(160, -1));
  AddToGroup(kBump, slider);
  controls_[IDC_TEXBUMP_SLIDER] = slider;
  slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnSlider(); });
  bump->Add(slider, 0, wxLEFT, 4);
  top->Add(bump, 0, wxALL, 4);

  // Solid texture.
  auto* solid = new wxBoxSizer(wxHORIZONTAL);
  solid->Add(label(kPattern, "Procedural pattern :"), 0, wxALIGN_CENTER_VERTICAL);
  pattern_ = choice(kPattern, IDC_TEXPATTERN_COMBO, 0);
  solid->Add(pattern_, 0, wxLEFT | wxRIGHT, 4);
  vein_label_ = label(kPatternDetails, "Vein material :", IDC_TEXVEINMAT_LABEL);
  solid->Add(vein_label_, 0, wxALIGN_CENTER_VERTICAL);
  vein_ = choice(kPatternDetails, IDC_TEXVEINMAT_COMBO, wxCB_SORT);
  solid->Add(vein_, 0, wxLEFT, 4);
  top->Add(solid, 0, wxALL, 4);
  auto* details = new wxBoxSizer(wxHORIZONTAL);
  controls_[-IDC_TEXDENSITYX_EDIT] = label(kPatternDetails, "Density :");
  details->Add(controls_[-IDC_TEXDENSITYX_EDIT], 0, wxALIGN_CENTER_VERTICAL);
  const char* axis[3] = {"X :", "Y :", "Z :"};
  const int density_ids[3] = {IDC_TEXDENSITYX_EDIT, IDC_TEXDENSITYY_EDIT, IDC_TEXDENSITYZ_EDIT};
  for (int k = 0; k < 3; ++k) {
    auto* t = label(kPatternDetails, axis[k]);
    controls_[-density_ids[k] - 1] = t;
    details->Add(t, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    details->Add(edit(kPatternDetails, density_ids[k]));
  }
  controls_[-IDC_TEXPATREP_EDIT] = label(kPatternDetails, "Replications :");
  details->Add(controls_[-IDC_TEXPATREP_EDIT], 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
  details->Add(edit(kPatternDetails, IDC_TEXPATREP_EDIT));
  details->Add(spin(kPatternDetails, IDC_TEXPATREP_SPIN));
  controls_[-IDC_TEXPATSCA_EDIT] = label(kPatternDetails, "Scale :");
  details->Add(controls_[-IDC_TEXPATSCA_EDIT], 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 8);
  details->Add(edit(kPatternDetails, IDC_TEXPATSCA_EDIT));
  top->Add(details, 0, wxALL, 4);

  // Bounding surface.
  auto* bnd = new wxBoxSizer(wxHORIZONTAL);
  bnd->Add(label(kBounding, "Name of the bounding surface :"), 0, wxALIGN_CENTER_VERTICAL);
  bounding_ = choice(kBounding, IDC_BNDOBJ_COMBO, wxCB_SORT);
  bnd->Add(bounding_, 0, wxLEFT, 4);
  top->Add(bnd, 0, wxALL, 4);
  auto* proj = new wxStaticBoxSizer(wxVERTICAL, this, "Projection method");
  AddToGroup(kBounding, proj->GetStaticBox());
  const char* methods[7] = {"Vertical ( Z-axis )",         "Horizontal ( X-axis )",
                            "Horizontal ( Y-axis )",       "Reflection direction",
                            "To object center (vertical)", "To object center (horizontal)",
                            "Normal direction"};
  for (int k = 0; k < 7; ++k) {
    proj->Add(radio(kBounding, kProjectionIds[k], methods[k], k == 0));
    controls_[kProjectionIds[k]]->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { OnProjection(k); });
  }
  top->Add(proj, 0, wxALL, 4);
  SetSizerAndFit(top);

  // Handlers.
  list_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([this] { OnListClick(); });
  });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnListClick(); });
  new_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNew(); });
  copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ApplyType(type_->GetSelection()); });
  material_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMaterialCombo(material_, &TextureAreaInfo::material); });
  vein_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMaterialCombo(vein_, &TextureAreaInfo::vein_material); });
  pattern_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ApplyPattern(pattern_->GetSelection()); });
  bounding_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnBounding(); });
  const auto on_radio = [this](int id, std::function<void()> f) {
    controls_[id]->Bind(wxEVT_RADIOBUTTON, [f](wxCommandEvent&) { f(); });
  };
  on_radio(IDC_TEXWRAP_SIDEW, [this] { OnRadio(&TextureAreaInfo::wrap, 0); });
  on_radio(IDC_TEXWRAP_BOTUP, [this] { OnRadio(&TextureAreaInfo::wrap, 1); });
  on_radio(IDC_TEXMIRVERT_RADIO, [this] { OnRadio(&TextureAreaInfo::mirror, 0); });
  on_radio(IDC_TEXMIRHOR_RADIO, [this] { OnRadio(&TextureAreaInfo::mirror, 1); });
  on_radio(IDC_TEXROT90_RADIO, [this] { OnRadio(&TextureAreaInfo::rotation, 0); });
  on_radio(IDC_TEXROT180_RADIO, [this] { OnRadio(&TextureAreaInfo::rotation, 1); });
  on_radio(IDC_TEXROT270_RADIO, [this] { OnRadio(&TextureAreaInfo::rotation, 2); });
  const auto on_button = [this](int id, std::function<void()> f) {
    controls_[id]->Bind(wxEVT_BUTTON, [f](wxCommandEvent&) { f(); });
  };
  on_button(IDC_TEXWRAPEXEC_BTN, [this] {
    OnExecute(&TextureAreaInfo::wrap, selection_wrap_texture, page_wrap_texture_area, nullptr);
  });
  on_button(IDC_TEXMIREXEC_BTN, [this] {
    OnExecute(&TextureAreaInfo::mirror, selection_mirror_texture, page_mirror_texture_area, "OnTexmirexecBtn");
  });
  on_button(IDC_TEXROTEXEC_BTN, [this] {
    OnExecute(&TextureAreaInfo::rotation, selection_rotate_texture, page_rotate_texture_area, "OnTexrotexecBtn");
  });
  on_button(IDC_TEXSETIMAGE_BTN, [this] { OnSetImage(); });
  on_button(IDC_TEXWHOLE_BTN, [this] { OnWhole(); });
  for (int id : {IDC_TEXCORNERS_BTN, IDC_TEXAROUND_BTN, IDC_TEXCENTER_BTN})
    on_button(id, [this, id] { OnPlace(id); });
  if (preview_) preview_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(preview_);
    preview_paint(preview_);
  });
}

void CTexturePage::ShowGroup(Group g, bool show) {
  for (wxWindow* w : groups_[g]) w->Show(show);
}

void CTexturePage::HideAll() {
  for (int g = 0; g < kGroups; ++g) ShowGroup(static_cast<Group>(g), false);
  Layout();
}

bool CTexturePage::Shown(int id) const {
  const auto it = controls_.find(id);
  if (it != controls_.end()) return it->second->IsShown();
  wxWindow* w = FindWindow(id);
  return w && w->IsShown();
}

void CTexturePage::SetText(int id, const std::string& text) {
  auto* e = wxDynamicCast(controls_[id], wxTextCtrl);
  if (!e) return;
  // The handler runs as a change notification would run it.
  e->ChangeValue(wxString::FromUTF8(text));
  if (number_edit(id)) OnNumberEdit(id);
}

// ---- Opening ----------------------------------------------------------------

void CTexturePage::OnInitDialog() {
  m_modified = 0;
  TexturePageState& s = texture_page_state();
  s = TexturePageState{};
  if (selection_is_multiple())
    s.mode = texture_page_applicable() ? TEXPAGE_SELECTION : TEXPAGE_NONE;
  else if (texture_page_applicable())
    s.mode = TEXPAGE_SELECTION;
  else if (current_is_texturable_surface())
    s.mode = TEXPAGE_SURFACE;
  else if (current_is_texture_area())
    s.mode = TEXPAGE_AREA;
  else
    s.mode = TEXPAGE_NONE;
  reset_texture_pick_markers();
  m_count = 0;
  m_current = -1;
  m_boundingCount = 0;
  entries_.clear();

  list_->ClearAll();
  const std::pair<const char*, int> columns[5] = {
      {"Index", 40}, {"Type", 100}, {"Name", 80}, {"Material", 80}, {"Placement", 200}};
  for (int c = 0; c < 5; ++c) list_->InsertColumn(c, columns[c].first, wxLIST_FORMAT_LEFT, columns[c].second);

  type_->Clear();
  for (int k = 0; k < 4; ++k) type_->Append(kTypeTexts[k]);
  if (!selection_has_bounding_surface()) type_->Append(kTypeTexts[4]);
  m_kind = 0;
  type_->SetSelection(0);
  FillMaterialCombos();

  pattern_->Clear();
  for (const char* p : kPatternTexts) pattern_->Append(p);
  m_pattern = 0;
  pattern_->SetSelection(0);

  bounding_->Clear();
  bounding_->Append(kNotDefined);
  m_boundingCount = count_bounding_surfaces();
  if (m_boundingCount > 0) {
    std::vector<const char*> names(static_cast<std::size_t>(m_boundingCount), nullptr);
    const int n = list_bounding_surface_names(names.data(), m_boundingCount);
    for (int i = 0; i < n; ++i)
      if (names[static_cast<std::size_t>(i)]) bounding_->Append(names[static_cast<std::size_t>(i)]);
  }

  new_->Enable(s.mode != TEXPAGE_NONE);
  if (s.mode == TEXPAGE_SURFACE || s.mode == TEXPAGE_AREA) {
    const int n = count_current_texture_areas();
    const std::filesystem::path dir = document_dir();
    for (int i = 0; i < n; ++i) {
      TextureAreaInfo e = default_texture_area_info();
      get_current_texture_area_info(i, &e, dir);
      if (e.image.empty()) e.image = e.file = "rvlogo.bmp";
      entries_.push_back(std::move(e));
      AddRow(entries_.back());
      ++m_count;
    }
  }
  EnableEntryButtons(false);
  HideAll();
  if (preview_) preview_create_gl_context(preview_);

  if (s.mode == TEXPAGE_SURFACE || s.mode == TEXPAGE_AREA) {
    int32_t* e = model_node_entity(current_node);
    int32_t* edited = s.mode == TEXPAGE_SURFACE ? e : texture_area_surface(e);
    s.edited_object = edited;
    edited_offset_ = edited ? model_offset_of(edited) : -1;
    if (edited) save_texture_list(edited);
  }
}

void CTexturePage::FillCombo(wxChoice* combo, const std::string& select) {
  combo->Clear();
  for (const MaterialEntry* m = get_material_list(); m; m = m->next)
    if (m->name[0] && combo->FindString(wxString::FromUTF8(m->name), true) == wxNOT_FOUND)
      combo->Append(wxString::FromUTF8(m->name));
  if (combo->IsEmpty()) combo->Append("default");
  int at = combo->FindString(wxString::FromUTF8(select), true);
  if (at == wxNOT_FOUND) at = combo->FindString("default", true);
  combo->SetSelection(at);
}

void CTexturePage::FillMaterialCombos() {
  const TextureAreaInfo* e = Current();
  FillCombo(material_, e ? e->material : std::string("default"));
  FillCombo(vein_, e ? e->vein_material : std::string("default"));
}

// ---- List rows ----------------------------------------------------------------

namespace {
std::string name_column(const TextureAreaInfo& e) {
  if (e.kind == 0 || e.kind == 1) return e.image;
  if (e.kind == 4) return e.bounding_name;
  return "-";
}
}  // namespace

void CTexturePage::AddRow(const TextureAreaInfo& e) {
  const long row = list_->GetItemCount();
  list_->InsertItem(row, std::to_string(row + 1));
  UpdateRow(static_cast<int>(row), e);
}

void CTexturePage::UpdateRow(int row, const TextureAreaInfo& e) {
  if (row < 0 || row >= list_->GetItemCount()) return;
  list_->SetItem(row, 1, kTypeTexts[std::clamp(e.kind, 0, 4)]);
  list_->SetItem(row, 2, wxString::FromUTF8(name_column(e)));
  list_->SetItem(row, 3, wxString::FromUTF8(e.material));
  list_->SetItem(row, 4, texture_placement_text(e.u_from, e.u_to, e.v_from, e.v_to));
}

void CTexturePage::Renumber(int from) {
  for (int r = std::max(from, 0); r < list_->GetItemCount(); ++r) list_->SetItem(r, 0, std::to_string(r + 1));
}

std::string CTexturePage::RowText(int row, int column) const {
  if (row < 0 || row >= list_->GetItemCount()) return {};
  return list_->GetItemText(row, column).utf8_string();
}

void CTexturePage::EnableEntryButtons(bool on) {
  delete_->Enable(on);
  copy_->Enable(on);
}

void CTexturePage::UpdateImageLabel() {
  int w = 0, h = 0;
  if (preview_has_image() && preview_image_size(&w, &h))
    image_label_->SetLabel(std::to_string(w) + "x" + std::to_string(h) + " pixels");
  else
    image_label_->SetLabel("Unknown");
}

void CTexturePage::LoadPreview(const std::filesystem::path& folder, const std::string& file) {
  preview_set_folder(folder.string().c_str());
  preview_set_file(file.c_str());
  BeginBusyCursor();
  preview_load_image(folder, file, document_dir());
  EndBusyCursor();
  if (preview_) preview_redraw(preview_);
  UpdateImageLabel();
}

// ---- Showing an entry -----------------------------------------------------------

void CTexturePage::ClickRow(int row) {
  for (int r = 0; r < list_->GetItemCount(); ++r)
    list_->SetItemState(r, r == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
  OnListClick();
}

void CTexturePage::OnListClick() {
  TexturePageState& s = texture_page_state();
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  m_current = row < 0 || row >= m_count ? -1 : static_cast<int>(row);
  if (m_current < 0) {
    s.current = nullptr;
    s.current_area = nullptr;
    EnableEntryButtons(false);
    HideAll();
    return;
  }
  s.current = &*std::next(entries_.begin(), m_current);
  s.current_area = Selection() ? nullptr : get_current_texture_area(m_current);
  EnableEntryButtons(true);
  TextureAreaInfo& e = *s.current;
  LoadPreview(e.folder, e.file);
  type_->SetSelection(std::min(e.kind, static_cast<int>(type_->GetCount()) - 1));
  ApplyType(type_->GetSelection());
  FillCombo(material_, e.material);
  static_cast<wxRadioButton*>(controls_[e.wrap == 0 ? IDC_TEXWRAP_SIDEW : IDC_TEXWRAP_BOTUP])->SetValue(true);
  ShowGroup(kProperties, true);
  ShowKind();
}

void CTexturePage::ApplyType(int row) {
  if (row < 0 || row > 4) return;
  m_kind = row;
  TexturePageState& s = texture_page_state();
  if (TextureAreaInfo* e = Current()) {
    e->kind = m_kind;
    const bool sel = Selection();
    if (sel) selection_set_texture_kind(m_current, m_count, m_kind);
    else set_texture_area_kind(s.current_area, m_kind);
    const std::string image = row <= 1 ? e->image : row == 4 ? e->bounding_name : std::string();
    if (sel) selection_set_texture_image(m_current, m_count, image);
    else set_texture_area_image(s.current_area, image);
    if (row == 4) {
      if (sel) selection_set_texture_projection(m_current, m_count, e->projection);
      else set_texture_area_projection(s.current_area, e->projection);
    }
    UpdateRow(m_current, *e);
  }
  FillKind();
  ShowKind();
  m_modified = 1;
}

void CTexturePage::FillKind() {
  TextureAreaInfo* e = Current();
  if (!e) return;
  const auto set_radio = [this](int id) { static_cast<wxRadioButton*>(controls_[id])->SetValue(true); };
  const auto set_check = [this](int id, int v) { static_cast<wxCheckBox*>(controls_[id])->SetValue(v != 0); };
  switch (m_kind) {
    case 0:
    case 1: {
      static_cast<wxTextCtrl*>(controls_[IDC_TEXIMAGE_EDIT])->ChangeValue(wxString::FromUTF8(e->file));
      UpdateImageLabel();
      set_radio(e->mirror == 0 ? IDC_TEXMIRVERT_RADIO : IDC_TEXMIRHOR_RADIO);
      set_radio(e->rotation == 0 ? IDC_TEXROT90_RADIO : e->rotation == 1 ? IDC_TEXROT180_RADIO : IDC_TEXROT270_RADIO);
      set_check(IDC_TEXADAPT_CHECK, e->adaptive);
      const int sideways = e->repeats_sideways, bottom_up = e->repeats_bottom_up;
      SetText(IDC_TEXREPSIDEW_EDIT, std::to_string(sideways));
      SetText(IDC_TEXREPBOTUP_EDIT, std::to_string(bottom_up));
      static_cast<wxTextCtrl*>(controls_[IDC_TEXWID_EDIT])->ChangeValue(texture_fixed3(e->width));
      static_cast<wxTextCtrl*>(controls_[IDC_TEXHEI_EDIT])->ChangeValue(texture_fixed3(e->height));
      if (m_kind == 0) {
        set_check(IDC_TEXTRANSP_CHECK, e->transparent);
        set_check(IDC_TEXBLUR_CHECK, e->blurring);
      } else {
        SetText(IDC_TEXBUMP_EDIT, texture_fixed3(e->bump_depth));
      }
      break;
    }
    case 3:
      pattern_->SetSelection(std::clamp(e->pattern, 0, 6));
      ApplyPattern(pattern_->GetSelection());
      break;
    case 4: {
      const wxString name = wxString::FromUTF8(e->bounding_name);
      if (bounding_->FindString(name, true) == wxNOT_FOUND) bounding_->Append(name);
      bounding_->SetSelection(bounding_->FindString(name, true));
      set_radio(kProjectionIds[std::clamp(e->projection, 0, 6)]);
      break;
    }
    default:
      break;
  }
}

void CTexturePage::ShowKind() {
  for (Group g : {kMaterialPlacement, kImage, kSize, kTransparency, kBump, kPattern, kPatternDetails, kBounding})
    ShowGroup(g, false);
  switch (m_kind) {
    case 0:
      ShowGroup(kMaterialPlacement, true);
      ShowGroup(kImage, true);
      ShowGroup(kTransparency, true);
      break;
    case 1:
      ShowGroup(kMaterialPlacement, true);
      ShowGroup(kImage, true);
      ShowGroup(kBump, true);
      break;
    case 2:
      ShowGroup(kMaterialPlacement, true);
      break;
    case 3:
      ShowGroup(kMaterialPlacement, true);
      material_label_->Hide();
      material_->Hide();
      ShowGroup(kPattern, true);
      ShowPatternDetails();
      break;
    case 4:
      ShowGroup(kBounding, true);
      break;
    default:
      break;
  }
  Layout();
}

void CTexturePage::ApplyPattern(int row) {
  if (row < 0 || row > 6) return;
  m_pattern = row;
  if (TextureAreaInfo* e = Current()) {
    e->pattern = m_pattern;
    if (Selection()) selection_set_texture_pattern(m_current, m_count, m_pattern);
    else set_texture_area_pattern(texture_page_state().current_area, m_pattern);
    if (m_pattern <= 5) FillCombo(vein_, e->vein_material);
    if (m_pattern <= 2 || m_pattern == 6) {
      SetText(IDC_TEXDENSITYX_EDIT, texture_fixed3(e->density_x));
      SetText(IDC_TEXDENSITYY_EDIT, texture_fixed3(e->density_y));
      SetText(IDC_TEXDENSITYZ_EDIT, texture_fixed3(e->density_z));
    } else {
      const double scale = e->pattern_scale;
      SetText(IDC_TEXPATREP_EDIT, std::to_string(e->pattern_replications));
      SetText(IDC_TEXPATSCA_EDIT, texture_fixed3(scale));
    }
  }
  if (m_pattern <= 2) vein_label_->SetLabel("Vein material:");
  else if (m_pattern <= 5) vein_label_->SetLabel("Square material :");
  ShowPatternDetails();
  m_modified = 1;
}

void CTexturePage::ShowPatternDetails() {
  ShowGroup(kPatternDetails, false);
  if (m_kind != 3) return;
  const auto show = [this](std::initializer_list<int> ids) {
    for (int id : ids)
      if (wxWindow* w = controls_[id]) w->Show();
  };
  const int density[] = {-IDC_TEXDENSITYX_EDIT, -IDC_TEXDENSITYX_EDIT - 1, IDC_TEXDENSITYX_EDIT,
                         -IDC_TEXDENSITYY_EDIT - 1, IDC_TEXDENSITYY_EDIT, -IDC_TEXDENSITYZ_EDIT - 1,
                         IDC_TEXDENSITYZ_EDIT};
  if (m_pattern <= 5) {
    vein_label_->Show();
    vein_->Show();
  }
  if (m_pattern <= 2 || m_pattern == 6)
    for (int id : density) show({id});
  else
    show({-IDC_TEXPATREP_EDIT, IDC_TEXPATREP_EDIT, IDC_TEXPATREP_SPIN, -IDC_TEXPATSCA_EDIT, IDC_TEXPATSCA_EDIT});
  Layout();
}

// ---- New, Copy, Delete ------------------------------------------------------------

void CTexturePage::OnNew() {
  TextureAreaInfo e = default_texture_area_info();
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  const bool sel = Selection();
  if (sel ? selection_texture_domain(&umin, &umax, &vmin, &vmax) : get_current_surface_domain(&umin, &umax, &vmin, &vmax)) {
    e.u_from = umin, e.u_to = umax, e.v_from = vmin, e.v_to = vmax;
  }
  entries_.push_back(std::move(e));
  AddRow(entries_.back());
  ++m_count;
  if (sel) {
    add_texture_area_to_selection();
    put_texture_area_info_to_selection(m_count - 1, m_count, &entries_.back(), 1);
  } else {
    add_current_texture_area();
    put_current_texture_area_info(m_count - 1, &entries_.back());
    // The records moved: the current entry's area is found again.
    if (m_current >= 0) texture_page_state().current_area = get_current_texture_area(m_current);
    CModelDialogBar::ShowNodeStatus(current_node);
  }
  redraw_all_views("CTexturePage::OnTexnewBtn");
  m_modified = 1;
}

void CTexturePage::OnCopy() {
  TextureAreaInfo* cur = Current();
  if (!cur || m_current < 0) return;
  entries_.push_back(*cur);
  AddRow(entries_.back());
  ++m_count;
  if (Selection()) {
    add_texture_area_to_selection();
    put_texture_area_info_to_selection(m_count - 1, m_count, &entries_.back(), 0);
  } else {
    add_current_texture_area();
    put_current_texture_area_info(m_count - 1, &entries_.back());
    texture_page_state().current_area = get_current_texture_area(m_current);
    CModelDialogBar::ShowNodeStatus(current_node);
  }
  redraw_all_views("OnTexcopyBtn");
  m_modified = 1;
}

void CTexturePage::OnDelete() {
  TexturePageState& s = texture_page_state();
  if (!s.current || m_current < 0) return;
  if (m_current < list_->GetItemCount()) list_->DeleteItem(m_current);
  entries_.erase(std::next(entries_.begin(), m_current));
  if (Selection()) {
    delete_texture_area_of_selection(m_current, m_count);
  } else {
    delete_current_texture_area(m_current);
    CModelDialogBar::ShowNodeStatus(current_node);
  }
  Renumber(m_current);
  --m_count;
  EnableEntryButtons(false);
  m_current = -1;
  s.current = nullptr;
  s.current_area = nullptr;
  redraw_all_views("OnTexdeleteBtn");
  m_modified = 1;
  HideAll();
}

// ---- Property handlers ------------------------------------------------------------

void CTexturePage::OnMaterialCombo(wxChoice* combo, std::string TextureAreaInfo::*field) {
  const int row = combo->GetSelection();
  if (row == wxNOT_FOUND) return;
  const std::string name = combo->GetString(static_cast<unsigned>(row)).utf8_string();
  if (TextureAreaInfo* e = Current()) {
    // The vein material is the area's material too.
    e->*field = name;
    if (Selection()) selection_set_texture_material(m_current, m_count, name);
    else set_texture_area_material(texture_page_state().current_area, name);
    UpdateRow(m_current, *e);
  }
  m_modified = 1;
}

void CTexturePage::OnRadio(int TextureAreaInfo::*field, int value) {
  if (TextureAreaInfo* e = Current()) {
    e->*field = value;
    m_modified = 1;
  }
}

void CTexturePage::OnExecute(int TextureAreaInfo::*field, int (*on_selection)(int, int, int),
                             int (*on_area)(int32_t*, int), const char* reason) {
  TextureAreaInfo* e = Current();
  if (!e) return;
  if (Selection()) on_selection(m_current, m_count, e->*field);
  else on_area(texture_page_state().current_area, e->*field);
  if (reason) redraw_all_views(reason);
  m_modified = 1;
}

void CTexturePage::OnCheck(int id) {
  TextureAreaInfo* e = Current();
  if (!e) return;
  const int v = static_cast<wxCheckBox*>(controls_[id])->GetValue() ? 1 : 0;
  int32_t* area = texture_page_state().current_area;
  const bool sel = Selection();
  if (id == IDC_TEXADAPT_CHECK) {
    e->adaptive = v;
    if (sel) selection_set_adaptive_mapping(m_current, m_count, v);
    else set_current_adaptive_mapping(area, v);
  } else if (id == IDC_TEXTRANSP_CHECK) {
    e->transparent = v;
    if (sel) selection_set_texture_transparent(m_current, m_count, v);
    else set_texture_area_transparent(area, v);
  } else if (id == IDC_TEXBLUR_CHECK) {
    e->blurring = v;
    if (sel) selection_set_texture_blurring(m_current, m_count, v);
    else set_texture_area_blurring(area, v);
  }
  m_modified = 1;
}

void CTexturePage::OnNumberEdit(int id) {
  const NumberEdit* n = number_edit(id);
  auto* edit = n ? wxDynamicCast(controls_[id], wxTextCtrl) : nullptr;
  if (!edit) return;
  const std::string text = edit->GetValue().utf8_string().substr(0, 19);
  const double value = n->integer ? read_int(text) : read_real(text);
  if (value < 0 || value > n->max) {
    // The bound it crossed, stored by the change it makes.
    const double bound = value < 0 ? 0 : n->max;
    SetText(id, n->integer ? std::to_string(static_cast<int>(bound)) : texture_fixed3(bound));
    return;
  }
  TextureAreaInfo* e = Current();
  int32_t* area = texture_page_state().current_area;
  const bool sel = Selection();
  const int iv = static_cast<int>(value);
  TextureAreaInfo none;
  TextureAreaInfo& t = e ? *e : none;
  switch (id) {
    case IDC_TEXREPSIDEW_EDIT:
    case IDC_TEXREPBOTUP_EDIT:
      (id == IDC_TEXREPSIDEW_EDIT ? t.repeats_sideways : t.repeats_bottom_up) = iv;
      if (sel) selection_set_texture_repeats(m_current, m_count, t.repeats_sideways, t.repeats_bottom_up);
      else set_texture_area_repeats(area, t.repeats_sideways, t.repeats_bottom_up);
      break;
    case IDC_TEXBUMP_EDIT:
      t.bump_depth = value;
      if (sel) selection_set_texture_bump_depth(m_current, m_count, value);
      else set_texture_area_bump_depth(area, value);
      break;
    case IDC_TEXDENSITYX_EDIT:
    case IDC_TEXDENSITYY_EDIT:
    case IDC_TEXDENSITYZ_EDIT:
      (id == IDC_TEXDENSITYX_EDIT ? t.density_x : id == IDC_TEXDENSITYY_EDIT ? t.density_y : t.density_z) = value;
      if (sel) selection_set_texture_density(m_current, m_count, t.density_x, t.density_y, t.density_z);
      else set_texture_area_density(area, t.density_x, t.density_y, t.density_z);
      break;
    case IDC_TEXPATREP_EDIT:
      t.pattern_replications = iv;
      if (sel) selection_set_texture_replications(m_current, m_count, iv);
      else set_texture_area_replications(area, iv);
      break;
    case IDC_TEXPATSCA_EDIT:
      t.pattern_scale = value;
      if (sel) selection_set_texture_pattern_scale(m_current, m_count, value);
      else set_texture_area_pattern_scale(area, value);
      break;
    default:
      break;
  }
  m_modified = 1;
  // Setting a spin or slider sends no notification here, so no guard is
  // needed against its handler writing the edit back.
  if (n->follower == IDC_TEXBUMP_SLIDER)
    static_cast<wxSlider*>(controls_[n->follower])->SetValue(bump_slider_position(value));
  else if (n->follower)
    static_cast<wxSpinButton*>(controls_[n->follower])->SetValue(iv);
}

void CTexturePage::OnSpin(int id) {
  const int pos = std::clamp(static_cast<wxSpinButton*>(controls_[id])->GetValue(), 0, 100);
  const int edit = id == IDC_TEXREPBOTUP_SPIN ? IDC_TEXREPBOTUP_EDIT
                   : id == IDC_TEXREPSIDEW_SPIN ? IDC_TEXREPSIDEW_EDIT
                                                : IDC_TEXPATREP_EDIT;
  SetText(edit, std::to_string(pos));
}

void CTexturePage::OnSlider() {
  const int pos = static_cast<wxSlider*>(controls_[IDC_TEXBUMP_SLIDER])->GetValue();
  SetText(IDC_TEXBUMP_EDIT, texture_fixed3(bump_depth_of_slider(pos)));
}

void CTexturePage::OnBounding() {
  TextureAreaInfo* e = Current();
  const int row = bounding_->GetSelection();
  if (!e || row == wxNOT_FOUND) return;
  e->bounding_name = cut_texture_name(bounding_->GetString(static_cast<unsigned>(row)).utf8_string());
  if (Selection()) selection_set_bounding_name(m_current, m_count, e->bounding_name);
  else set_current_bounding_name(texture_page_state().current_area, e->bounding_name);
  UpdateRow(m_current, *e);
  m_modified = 1;
}

void CTexturePage::OnProjection(int method) {
  TextureAreaInfo* e = Current();
  if (!e) return;
  e->projection = method;
  if (Selection()) selection_set_texture_projection(m_current, m_count, method);
  else set_texture_area_projection(texture_page_state().current_area, method);
  m_modified = 1;
}

void CTexturePage::OnSetImage() {
  std::filesystem::path folder;
  std::string file;
  if (!choose_texture_image_file(&folder, &file)) {
    m_modified = 1;
    return;
  }
  preview_set_folder(folder.string().c_str());
  preview_set_file(file.c_str());
  static_cast<wxTextCtrl*>(controls_[IDC_TEXIMAGE_EDIT])->ChangeValue(wxString::FromUTF8(file));
  UpdateImageLabel();
  if (TextureAreaInfo* e = Current()) {
    e->folder = folder;
    e->file = e->image = file;
    if (Selection()) selection_set_texture_image(m_current, m_count, file);
    else set_texture_area_image(texture_page_state().current_area, file);
    UpdateRow(m_current, *e);
  }
  LoadPreview(folder, file);
  m_modified = 1;
}

void CTexturePage::OnPlace(int id) {
  double box[4] = {0, 0, 0, 0};
  int ok = 0;
  {
    // The sheet steps aside while the view takes the clicks, and comes back
    // whatever the outcome.
    wxTopLevelWindow* sheet = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow);
    struct Aside {
      wxTopLevelWindow* w;
      explicit Aside(wxTopLevelWindow* t) : w(t) {
        if (w) w->Iconize(true);
      }
      ~Aside() {
        if (!w) return;
        w->Iconize(false);
        w->Show();
      }
      Aside(const Aside&) = delete;
      Aside& operator=(const Aside&) = delete;
    } aside(sheet);
    if (id == IDC_TEXCORNERS_BTN) ok = pick_area_corners(this, &box[0], &box[1], &box[2], &box[3]);
    else if (id == IDC_TEXAROUND_BTN) ok = pick_area_around(this, &box[0], &box[1], &box[2], &box[3]);
    else ok = pick_area_centre(this, &box[0], &box[1], &box[2], &box[3]);
  }
  if (!ok) return;
  if (TextureAreaInfo* e = Current()) {
    e->u_from = box[0], e->u_to = box[1], e->v_from = box[2], e->v_to = box[3];
    if (!Selection())
      set_texture_area_box(texture_page_state().current_area, box[0], box[1], box[2], box[3]);
    else if (id == IDC_TEXCORNERS_BTN)
      selection_set_texture_box(m_current, m_count, 0, box[0], box[1], box[2], box[3]);
    else if (id == IDC_TEXAROUND_BTN)
      selection_place_texture_around(m_current, m_count, box[0], box[2], box[3], 0);
    else
      selection_place_texture_centre(m_current, m_count, box[0], box[1], box[2], box[3], 0);
    UpdateRow(m_current, *e);
    redraw_all_views(id == IDC_TEXCORNERS_BTN ? "OnTexcornersBtn"
                     : id == IDC_TEXAROUND_BTN ? "OnTexaroundBtn"
                                               : "OnTexcenterBtn");
  }
  m_modified = 1;
}

void CTexturePage::OnWhole() {
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  const bool sel = Selection();
  if (!(sel ? selection_texture_domain(&umin, &umax, &vmin, &vmax) : get_current_surface_domain(&umin, &umax, &vmin, &vmax)))
    return;
  if (TextureAreaInfo* e = Current()) {
    erase_texture_pick_markers();
    e->u_from = umin, e->u_to = umax, e->v_from = vmin, e->v_to = vmax;
    if (sel) selection_set_texture_box(m_current, m_count, 1, umin, umax, vmin, vmax);
    else set_texture_area_box(texture_page_state().current_area, umin, umax, vmin, vmax);
    UpdateRow(m_current, *e);
    redraw_all_views("OnTexwholeBtn");
  }
  m_modified = 1;
}

// ---- Closing and activation ---------------------------------------------------------

namespace {

// Rebuilds the tree from the record, fits the view, refreshes the textured
// display and marks the document changed.
void finish_changes(int mode, int32_t* edited) {
  int32_t* record = mode == TEXPAGE_SELECTION || !edited ? root_record() : edited;
  CShellDoc* doc = current_document();
  if (doc) doc->RebuildModelTree(1, 0, record, 1, 1);
  view_fit_to_objects();
  if (mode == TEXPAGE_SELECTION) refresh_all_textured_nodes();
  else refresh_textured_selection();
  if (doc) doc->Modify(true);
}

}  // namespace

int32_t* CTexturePage::Edited() const {
  // Kept as an offset: adding areas may move the model's buffer.
  TexturePageState& s = texture_page_state();
  s.edited_object = edited_offset_ >= 0 ? model_record_at(edited_offset_) : nullptr;
  return s.edited_object;
}

void CTexturePage::OnOK() {
  std::vector<std::string> names;
  if (m_boundingCount > 0) {
    std::vector<const char*> raw(static_cast<std::size_t>(m_boundingCount), nullptr);
    const int n = list_bounding_surface_names(raw.data(), m_boundingCount);
    for (int i = 0; i < n; ++i)
      if (raw[static_cast<std::size_t>(i)]) names.emplace_back(raw[static_cast<std::size_t>(i)]);
  }
  for (const TextureAreaInfo& e : entries_) {
    if (e.kind != 4) continue;
    if (e.bounding_name == kNotDefined) {
      MsgBoxWarn("Bounding surface name not defined for some of the texture areas.");
      break;
    }
    if (std::find(names.begin(), names.end(), e.bounding_name) == names.end()) {
      MsgBoxWarn("Bounding surface with the given name not found for some of the texture areas.");
      break;
    }
  }
  if (ok_hook) ok_hook();
  const TexturePageState& s = texture_page_state();
  if (m_modified && s.mode != TEXPAGE_NONE) finish_changes(s.mode, Edited());
  CModelDialogBar::ShowNodeStatus(current_node);
}

void CTexturePage::OnCancel() {
  if (cancel_hook) cancel_hook();
  TexturePageState& s = texture_page_state();
  if (m_modified && s.mode != TEXPAGE_NONE) {
    int32_t* edited = Edited();
    if (s.mode == TEXPAGE_AREA && edited) selection_clear();
    if ((s.mode == TEXPAGE_SURFACE || s.mode == TEXPAGE_AREA) && edited) {
      restore_texture_list(edited);
      s.current = nullptr;
      s.current_area = nullptr;
    }
    finish_changes(s.mode, Edited());
  }
  CModelDialogBar::ShowNodeStatus(current_node);
  m_modified = 0;
}

void CTexturePage::OnSetActive() {
  FillMaterialCombos();
  if (texture_markers_shown == 0 && get_view_setting13() != 0) {
    texture_markers_shown = 1;
    redraw_all_views("CTexturePage::OnSetActive");
  }
}
