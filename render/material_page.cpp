#include "render/material_page.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/colordlg.h>
#include <wx/docview.h>
#include <wx/glcanvas.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/message_boxes.h"
#include "app/rename_dlg.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/materials.h"
#include "model/model_list.h"
#include "render/material_library.h"
#include "render/material_preview.h"
#include "view/material_swatch.h"
#include "view/redraw.h"
#include "view/scene_settings.h"
#include "view/shell_view.h"

namespace {

// The factor rows in the page's order: field, slider (0 none), label.
struct FactorRow {
  int factor, field, slider;
  const char* label;
};
constexpr FactorRow kRows[] = {
    {kMatAmbient, 31117, 31124, "Ambient"},         {kMatDiffuse, 31118, 31127, "Diffuse"},
    {kMatSpecular, 31119, 31129, "Specular"},       {kMatShininess, 31120, 31130, "Hardness"},
    {kMatMirroring, 31122, 31126, "Mirroring"},     {kMatTransparency, 31123, 31128, "Transparency"},
    {kMatRefraction, 31132, 0, "Refraction index"}, {kMatBump, 31138, 31140, "Random bump"},
};
// The rows whose change redraws the swatch.
constexpr std::size_t kSwatchRows = 6;

constexpr int kSwatchW = 108, kSwatchH = 107;

std::string five(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

double number_of(const std::string& s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '+')) ++a;
  double d = 0.0;
  const auto r = std::from_chars(s.data() + a, s.data() + s.size(), d);
  return r.ec == std::errc() ? d : 0.0;
}

int (*const kSetFactor[kMaterialFactors])(double) = {
    set_current_material_ambient,    set_current_material_diffuse,      set_current_material_specular,
    set_current_material_shininess,  set_current_material_emission,     set_current_material_mirroring,
    set_current_material_transparency, set_current_material_refraction, set_current_material_bump};

std::size_t row_of(int factor) {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].factor == factor) return i;
  return std::size(kRows);
}

bool is_default(const std::string& name) { return name == kDefaultMaterialName; }

void name_objects(int32_t* rec, const char* name, int depth) {
  if (!rec || depth > 64) return;
  if (is_surface_like_record(rec)) {
    set_record_material_name(rec, name);
    return;
  }
  if (rec_listtype(rec) != NODE) return;
  rec_for_each_child(rec, [&](int32_t* c) {
    name_objects(c, name, depth + 1);
    return true;
  });
}

}  // namespace

std::string copy_material_name(const std::vector<std::string>& listed, const std::string& name) {
  for (int k = 1;; ++k) {
    std::string candidate = "Copy" + std::to_string(k) + "of_" + name;
    if (candidate.size() > kMaterialNameMax) candidate.resize(kMaterialNameMax);
    if (!material_name_listed(listed, candidate) || k > 100000) return candidate;
  }
}

bool hold_material_factor(int factor, double& value) {
  const double lo = factor == kMatRefraction ? 0.01 : 0.0;
  const double hi = factor == kMatRefraction ? HUGE_VAL : 1.0;
  if (std::isnan(value)) {
    value = lo;
    return false;
  }
  if (value < lo || value > hi) {
    value = std::clamp(value, lo, hi);
    return false;
  }
  return true;
}

void assign_material_to_selection(const char* name) {
  if (!model_buffer || !name) return;
  for (ModelNode* n = model_list_head; n; n = n->next)
    if (n->selected > 0) name_objects(model_node_entity(n), name, 0);
}

CMaterialPage::CMaterialPage(wxWindow* parent) : wxPanel(parent, IDD_RENDERPG_MATERIAL) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "Loaded"));
  loaded_ = new wxListBox(this, IDC_MATLOADED_LIST, wxDefaultPosition, wxSize(170, 130), 0, nullptr,
                          wxLB_SINGLE | wxLB_SORT);
  left->Add(loaded_, 0, wxEXPAND | wxBOTTOM, 4);
  auto* edit = new wxGridSizer(2, 2, 2);
  for (const auto& [id, text] : {std::pair{IDC_MATDELETE_BTN, "Delete"}, std::pair{IDC_MATCOPY_BTN, "Copy"},
                                 std::pair{IDC_MATRENAME_BTN, "Rename"}, std::pair{IDC_ASSIGN_BUTTON, "Assign"}})
    edit->Add(new wxButton(this, id, text), 0, wxEXPAND);
  left->Add(edit, 0, wxEXPAND | wxBOTTOM, 6);
  left->Add(new wxStaticText(this, wxID_ANY, "Library"));
  library_list_ = new wxListBox(this, IDC_MATLIBRARY_LIST, wxDefaultPosition, wxSize(170, 110), 0, nullptr,
                                wxLB_SINGLE | wxLB_SORT);
  left->Add(library_list_, 0, wxEXPAND | wxBOTTOM, 4);
  auto* lib = new wxBoxSizer(wxHORIZONTAL);
  lib->Add(new wxButton(this, IDC_LOADBUTTON, "Load"), 1);
  lib->Add(new wxButton(this, IDC_SAVEBUTTON, "Save"), 1);
  left->Add(lib, 0, wxEXPAND);
  top->Add(left, 0, wxALL, 4);

  auto* right = new wxBoxSizer(wxVERTICAL);
  name_ = new wxTextCtrl(this, IDC_MATNAME_EDIT, "", wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
  right->Add(name_, 0, wxEXPAND | wxBOTTOM, 4);
  auto* colour_row = new wxBoxSizer(wxHORIZONTAL);
  colour_row->Add(new wxButton(this, IDC_MATCOL_BTN, "Color ..."), 0, wxRIGHT, 4);
  colour_ = new wxPanel(this, 31134, wxDefaultPosition, wxSize(24, 24), wxBORDER_SIMPLE);
  colour_row->Add(colour_, 0, wxRIGHT, 4);
  for (int k = 0; k < 3; ++k) {
    colour_row->Add(new wxStaticText(this, wxID_ANY, k == 0 ? "R" : k == 1 ? "G" : "B"), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    rgb_[k] = new wxTextCtrl(this, 31114 + k, "", wxDefaultPosition, wxSize(44, -1), wxTE_READONLY);
    colour_row->Add(rgb_[k], 0, wxRIGHT, 4);
  }
  right->Add(colour_row, 0, wxBOTTOM, 4);
  auto* views = new wxBoxSizer(wxHORIZONTAL);
  auto* swatch_box = new wxStaticBoxSizer(wxVERTICAL, this, "Render mode");
  swatch_ = create_material_swatch_window(swatch_box->GetStaticBox(), kSwatchW, kSwatchH);
  swatch_->SetId(IDC_MATSWATCH_WINDOW);
  swatch_box->Add(swatch_, 0, wxALL, 2);
  views->Add(swatch_box, 0, wxRIGHT, 6);
  auto* preview_box = new wxStaticBoxSizer(wxVERTICAL, this, "Raylune");
  wxImage black(130, 110);
  preview_control_ = new wxStaticBitmap(preview_box->GetStaticBox(), IDC_MATPREVIEW, wxBitmap(black),
                                        wxDefaultPosition, wxSize(130, 110));
  preview_control_->SetMinSize(wxSize(130, 110));
  preview_box->Add(preview_control_, 0, wxALL, 2);
  auto* preview_buttons = new wxBoxSizer(wxHORIZONTAL);
  preview_buttons->Add(new wxButton(preview_box->GetStaticBox(), IDC_SHOW_BUTTON, "Show"), 1);
  preview_buttons->Add(new wxButton(preview_box->GetStaticBox(), IDC_STOP_BUTTON, "Stop"), 1);
  preview_box->Add(preview_buttons, 0, wxEXPAND);
  views->Add(preview_box, 0, wxRIGHT, 6);
  advanced_button_ = new wxButton(this, IDC_MAT_ADVANCED, "Show Advanced>>");
  views->Add(advanced_button_, 0, wxALIGN_BOTTOM);
  right->Add(views, 0, wxBOTTOM, 4);
  factors_ = new wxStaticBoxSizer(wxVERTICAL, this, "");
  factors_->GetStaticBox()->SetId(31232);
  auto* grid = new wxFlexGridSizer(3, 2, 4);
  for (const FactorRow& r : kRows) {
    wxWindow* box = factors_->GetStaticBox();
    grid->Add(new wxStaticText(box, wxID_ANY, r.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(box, r.field, "", wxDefaultPosition, wxSize(80, -1));
    field->SetMaxLength(20);
    fields_.push_back(field);
    grid->Add(field);
    wxSlider* slider = nullptr;
    if (r.slider) slider = new wxSlider(box, r.slider, 0, 0, 255, wxDefaultPosition, wxSize(130, -1));
    sliders_.push_back(slider);
    if (slider)
      grid->Add(slider);
    else
      grid->AddSpacer(1);
  }
  factors_->Add(grid, 0, wxALL, 2);
  right->Add(factors_, 0, wxEXPAND);
  top->Add(right, 1, wxALL, 4);
  SetSizer(top);

  loaded_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowMaterial(); });
  library_list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    FindWindow(IDC_LOADBUTTON)->Enable(library_list_->GetSelection() != wxNOT_FOUND);
  });
  library_list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
    if (library_list_->GetSelection() != wxNOT_FOUND) Load(library_list_->GetStringSelection().utf8_string());
  });
  auto on = [this](int id, void (CMaterialPage::*fn)()) {
    FindWindow(id)->Bind(wxEVT_BUTTON, [this, fn](wxCommandEvent&) { (this->*fn)(); });
  };
  on(IDC_MATDELETE_BTN, &CMaterialPage::Delete);
  on(IDC_MATCOPY_BTN, &CMaterialPage::Copy);
  on(IDC_ASSIGN_BUTTON, &CMaterialPage::Assign);
  on(IDC_MATCOL_BTN, &CMaterialPage::Colour);
  FindWindow(IDC_SAVEBUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); });
  FindWindow(IDC_LOADBUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (library_list_->GetSelection() != wxNOT_FOUND) Load(library_list_->GetStringSelection().utf8_string());
  });
  FindWindow(IDC_MATRENAME_BTN)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const std::string old = Selected();
    if (old.empty() || is_default(old)) return;
    CRenameDlg dlg(this);
    dlg.title = GetLangTextOr(40843, "Material name");
    dlg.question = GetLangTextOr(40844, "New name for the material ?");
    dlg.name = old;
    if (dlg.DoModal() == wxID_OK) Rename(dlg.name);
  });
  advanced_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowAdvanced(!advanced_); });
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    fields_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { FactorTyped(i); });
    if (sliders_[i]) sliders_[i]->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) { SliderMoved(i); });
  }
  colour_->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    const MaterialEntry* m = Selected().empty() ? nullptr : get_current_material();
    colour_->SetBackgroundColour(m ? wxColour(static_cast<unsigned char>(std::clamp(m->r, 0.0f, 1.0f) * 255),
                                              static_cast<unsigned char>(std::clamp(m->g, 0.0f, 1.0f) * 255),
                                              static_cast<unsigned char>(std::clamp(m->b, 0.0f, 1.0f) * 255))
                                   : *wxBLACK);
    e.Skip();
  });
  FindWindow(IDC_SHOW_BUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowPreview(); });
  FindWindow(IDC_STOP_BUTTON)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StopPreview(); });
  // Esc during a render ends it (and leaves the sheet open).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE && preview_ && preview_->busy()) {
      StopPreview();
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    if (e.IsShown() && opened_) CallAfter([this] { paint_material_swatch(swatch_, !Selected().empty()); });
    e.Skip();
  });
}

CMaterialPage::~CMaterialPage() {
  preview_.reset();
  release_material_swatch(swatch_);
  filled_ = false;
}

std::vector<std::string> CMaterialPage::LoadedNames() const {
  std::vector<std::string> out;
  for (unsigned i = 0; i < loaded_->GetCount(); ++i) out.push_back(loaded_->GetString(i).utf8_string());
  return out;
}

std::vector<std::string> CMaterialPage::LibraryNames() const {
  std::vector<std::string> out;
  for (unsigned i = 0; i < library_list_->GetCount(); ++i) out.push_back(library_list_->GetString(i).utf8_string());
  return out;
}

std::string CMaterialPage::Selected() const {
  const int s = loaded_->GetSelection();
  return s == wxNOT_FOUND ? std::string() : loaded_->GetString(static_cast<unsigned>(s)).utf8_string();
}

void CMaterialPage::Fill() {
  if (!opened_) {
    // Once per opening: the list from the model and the snapshot for Cancel.
    load_materials_from_model();
    if (!get_material_list()) {
      const MaterialEntry d = default_material_entry();
      add_material(d.name, d.r, d.g, d.b, d.factor);
    }
    snapshot_material_list();
    opened_ = true;
  }
  std::vector<std::string> listed = LoadedNames();
  for (const MaterialEntry* e = get_material_list(); e; e = e->next)
    if (!material_name_listed(listed, e->name)) {
      loaded_->Append(wxString::FromUTF8(e->name));
      listed.emplace_back(e->name);
    }
  ShowMaterial();
  filled_ = true;
}

void CMaterialPage::OnInitDialog() {
  modified_ = 0;
  if (!filled_) Fill();
  for (int id : {IDC_MATDELETE_BTN, IDC_MATCOPY_BTN, IDC_MATRENAME_BTN, IDC_MATCOL_BTN, IDC_LOADBUTTON,
                 IDC_SAVEBUTTON, IDC_SHOW_BUTTON, IDC_STOP_BUTTON})
    FindWindow(id)->Disable();
  library_ = get_materials_dir();
  library_list_->Clear();
  for (const std::string& f : list_material_library(library_)) library_list_->Append(wxString::FromUTF8(f));
  advanced_ = get_material_panel_state();
  ShowAdvanced(advanced_ != 0);
  Select(loaded_->FindString(kDefaultMaterialName) != wxNOT_FOUND ? kDefaultMaterialName : "");
  // The scene of the preview is sent once; a page without POV-Ray keeps
  // Show disabled.
  preview_ = std::make_unique<MaterialPreview>(preview_control_);
  if (!preview_->loaded()) preview_.reset();
  FindWindow(IDC_SHOW_BUTTON)->Enable(preview_ && !Selected().empty());
}

void CMaterialPage::ShowPreview() {
  if (!preview_ || Selected().empty()) return;
  FindWindow(IDC_SHOW_BUTTON)->Disable();
  FindWindow(IDC_STOP_BUTTON)->Enable();
  // The end of the render comes back to the UI thread through the page's
  // queue, which goes with the page.
  const bool started = preview_->Show(get_current_material(), [this] {
    CallAfter([this] {
      FindWindow(IDC_SHOW_BUTTON)->Enable();
      FindWindow(IDC_STOP_BUTTON)->Disable();
      if (preview_) preview_->Paint();
    });
  });
  if (!started) {
    FindWindow(IDC_SHOW_BUTTON)->Enable();
    FindWindow(IDC_STOP_BUTTON)->Disable();
  }
}

void CMaterialPage::StopPreview() {
  FindWindow(IDC_SHOW_BUTTON)->Enable(preview_ != nullptr);
  FindWindow(IDC_STOP_BUTTON)->Disable();
  if (preview_) preview_->Stop();
}

void CMaterialPage::OnSetActive() {
  if (!filled_) Fill();
}

void CMaterialPage::OnKillActive() { filled_ = false; }

void CMaterialPage::Select(const std::string& name) {
  const int i = loaded_->FindString(wxString::FromUTF8(name));
  if (i == wxNOT_FOUND && loaded_->GetCount() == 0) return;
  loaded_->SetSelection(i == wxNOT_FOUND ? 0 : i);
  ShowMaterial();
}

void CMaterialPage::ShowMaterial() {
  const std::string name = Selected();
  if (name.empty()) return;
  select_current_material(name.c_str());
  std::string n;
  float rgb[3];
  double f[kMaterialFactors];
  if (!get_current_material_values(n, rgb, f)) return;
  showing_ = true;
  name_->ChangeValue(wxString::FromUTF8(n));
  for (int k = 0; k < 3; ++k) rgb_[k]->ChangeValue(std::to_string(static_cast<int>(rgb[k] * 255)));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const double v = f[kRows[i].factor];
    fields_[i]->ChangeValue(five(v));
    if (sliders_[i]) sliders_[i]->SetValue(static_cast<int>(std::clamp(v, 0.0, 1.0) * 255));
  }
  showing_ = false;
  colour_->Refresh();
  paint_material_swatch(swatch_, true);
  FindWindow(IDC_MATDELETE_BTN)->Enable(!is_default(name));
  FindWindow(IDC_MATRENAME_BTN)->Enable(!is_default(name));
  for (int id : {IDC_MATCOPY_BTN, IDC_MATCOL_BTN, IDC_SAVEBUTTON}) FindWindow(id)->Enable();
  FindWindow(IDC_SHOW_BUTTON)->Enable(preview_ && !preview_->busy());
}

void CMaterialPage::ShowAdvanced(bool on) {
  advanced_ = on ? 1 : 0;
  factors_->GetStaticBox()->Show(on);
  advanced_button_->SetLabel(on ? GetLangTextOr(40833, "<<Hide Advanced") : GetLangTextOr(40834, "Show Advanced>>"));
  Layout();
  if (GetParent()) GetParent()->Layout();
}

void CMaterialPage::Redraw() {
  if (auto_apply_) redraw_all_views("CMaterialPage");
}

void CMaterialPage::Changed(bool redraw_swatch) {
  modified_ = 1;
  if (redraw_swatch) {
    paint_material_swatch(swatch_, !Selected().empty());
    Redraw();
  }
}

void CMaterialPage::FactorTyped(std::size_t row) {
  if (showing_ || row >= fields_.size()) return;
  double v = number_of(fields_[row]->GetValue().utf8_string());
  if (!hold_material_factor(kRows[row].factor, v)) {
    // The bound replaces the text, which comes back here in range.
    fields_[row]->SetValue(five(v));
    return;
  }
  if (Selected().empty()) return;
  kSetFactor[kRows[row].factor](v);
  if (sliders_[row]) {
    showing_ = true;
    sliders_[row]->SetValue(static_cast<int>(v * 255));
    showing_ = false;
  }
  Changed(row < kSwatchRows);
}

void CMaterialPage::SliderMoved(std::size_t row) {
  if (showing_ || !sliders_[row]) return;
  fields_[row]->SetValue(five(sliders_[row]->GetValue() / 255.0));
}

void CMaterialPage::TypeFactor(int factor, const std::string& text) {
  const std::size_t row = row_of(factor);
  if (row < fields_.size()) fields_[row]->SetValue(wxString::FromUTF8(text));
}

std::string CMaterialPage::FactorText(int factor) const {
  const std::size_t row = row_of(factor);
  return row < fields_.size() ? fields_[row]->GetValue().utf8_string() : std::string();
}

void CMaterialPage::Colour() {
  double rgb[3];
  if (Selected().empty() || !get_current_material_colour(rgb)) return;
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(wxColour(static_cast<unsigned char>(std::clamp(rgb[0], 0.0, 1.0) * 255),
                          static_cast<unsigned char>(std::clamp(rgb[1], 0.0, 1.0) * 255),
                          static_cast<unsigned char>(std::clamp(rgb[2], 0.0, 1.0) * 255)));
  wxColourDialog dlg(this, &data);
  if (dlg.ShowModal() != wxID_OK) return;
  const wxColour c = dlg.GetColourData().GetColour();
  set_current_material_colour(c.Red() / 255.0, c.Green() / 255.0, c.Blue() / 255.0);
  ShowMaterial();
  Changed(true);
}

void CMaterialPage::Delete() {
  const std::string name = Selected();
  if (name.empty() || is_default(name)) return;
  const int at = loaded_->GetSelection();
  delete_material(name.c_str());
  loaded_->Delete(static_cast<unsigned>(at));
  if (loaded_->GetCount()) loaded_->SetSelection(std::max(at - 1, 0));
  ShowMaterial();
  modified_ = 1;
  Redraw();
}

void CMaterialPage::Copy() {
  const std::string name = Selected();
  std::string n;
  float rgb[3];
  double f[kMaterialFactors];
  if (name.empty() || !get_current_material_values(n, rgb, f)) return;
  const std::string copy = copy_material_name(LoadedNames(), n);
  if (!add_material(copy.c_str(), rgb[0], rgb[1], rgb[2], f)) return;
  loaded_->Append(wxString::FromUTF8(copy));
  select_current_material(name.c_str());
  modified_ = 1;
}

bool CMaterialPage::Rename(const std::string& to) {
  const std::string old = Selected();
  if (old.empty() || is_default(old) || to.empty() || material_name_listed(LoadedNames(), to)) return false;
  const std::string name = to.substr(0, kMaterialNameMax);
  loaded_->Delete(static_cast<unsigned>(loaded_->GetSelection()));
  loaded_->Append(wxString::FromUTF8(name));
  select_current_material(old.c_str());
  rename_current_material(name.c_str());
  Select(name);
  modified_ = 1;
  Redraw();
  return true;
}

void CMaterialPage::Assign() {
  const std::string name = Selected();
  if (name.empty()) return;
  assign_material_to_selection(name.c_str());
  modified_ = 1;
  Redraw();
}

bool CMaterialPage::Load(const std::string& file) {
  MaterialValues v;
  if (!load_material_library_entry(library_, file, v)) return false;
  const std::string name = free_material_name(LoadedNames(), v.name);
  if (!add_material(name.c_str(), static_cast<float>(v.rgb[0]), static_cast<float>(v.rgb[1]),
                    static_cast<float>(v.rgb[2]), v.factor))
    return false;
  loaded_->Append(wxString::FromUTF8(name));
  Select(name);
  modified_ = 1;
  return true;
}

bool CMaterialPage::Save() {
  MaterialValues v;
  float rgb[3];
  if (Selected().empty() || !get_current_material_values(v.name, rgb, v.factor)) return false;
  for (int k = 0; k < 3; ++k) v.rgb[k] = rgb[k];
  const std::string file = material_file_name(v.name);
  const std::vector<std::string> files = LibraryNames();
  const bool listed = material_name_listed(files, file);
  if (listed && MsgBoxQuestion(GetLangTextOr(40628, "Material already exists. Overwrite ?").c_str(), 1) != IDYES)
    return false;
  std::error_code ec;
  std::filesystem::create_directories(library_, ec);
  // An overwrite keeps the listed file's own spelling.
  std::string target = file;
  for (const std::string& f : files)
    if (material_names_equal(f, file)) target = f;
  if (!write_material_file(library_, target, v)) return false;
  if (!listed) library_list_->Append(wxString::FromUTF8(target));
  return true;
}

void CMaterialPage::OnOK() {
  if (ok_hook) ok_hook();
  drop_material_snapshot();
  rebuild_material_display_lists();
  write_materials_record();
  set_material_panel_state(advanced_);
  set_render_auto_apply(auto_apply_);
  if (modified_)
    if (wxDocument* doc = get_active_document()) doc->Modify(true);
}

void CMaterialPage::OnCancel() {
  if (cancel_hook) cancel_hook();
  restore_material_list();
  modified_ = 0;
}
