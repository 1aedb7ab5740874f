#include "prefs/preference_sheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/core_values.h"
#include "app/file_settings_cmd.h"
#include "app/input_lock.h"
#include "app/language.h"
#include "app/settings_ids.h"
#include "core/shell.h"
#include "app/program_folders.h"
#include "model/front_utils.h"
#include "model/selection.h"
#include "transform/units.h"
#include "core/edition.h"
#include "model/model_list.h"
#include "model/ops/surface_slice.h"
#include "prefs/number_text.h"
#include "prefs/operation_pages.h"
#include "prefs/platforms.h"
#include "prefs/tool_pages.h"
#include "prefs/tooling_pages.h"
#include "model/operation_values.h"

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }
std::string text_of(const wxString& s) { return std::string(s.utf8_str()); }

class WindowTexts : public DialogTextTarget {
 public:
  explicit WindowTexts(wxWindow* w) : w_(w) {}
  void SetTitle(const std::string&) override {}
  void SetItemText(int32_t id, const std::string& text) override {
    if (wxWindow* c = w_->FindWindow(id)) c->SetLabel(wx(text));
  }

 private:
  wxWindow* w_;
};

// The advanced state of each page class, for the run.
bool g_verify_advanced = false;
bool g_repair_advanced = false;

std::string advanced_label(bool shown) {
  return shown ? interface_text(40833, "<<Hide Advanced") : interface_text(40834, "Show Advanced>>");
}

// The sheet sized again around a page whose controls were shown or hidden.
void fit_sheet(wxWindow* page) {
  page->InvalidateBestSize();
  if (wxWindow* book = page->GetParent()) book->InvalidateBestSize();
  if (wxWindow* top = wxGetTopLevelParent(page)) {
    top->Layout();
    top->Fit();
  }
}

// The toolkit takes window ids below 32767: controls with higher ids go
// without one.
int window_id(int control) { return control < 32767 ? control : wxID_ANY; }

// Small builders of the pages' rows.
struct Rows {
  wxWindow* page;
  wxBoxSizer* column;
  wxCheckBox* check(int id, const char* label) {
    auto* c = new wxCheckBox(page, window_id(id), label);
    column->Add(c, 0, wxALL, 3);
    return c;
  }
  wxTextCtrl* text(int id, int label_id, const char* label) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* t = new wxTextCtrl(page, id, "", wxDefaultPosition, wxSize(90, -1));
    row->Add(t, 0, wxRIGHT, 5);
    row->Add(new wxStaticText(page, label_id, label), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 0, wxLEFT | wxALL, 3);
    return t;
  }
  wxComboBox* combo(int id, int label_id, const char* label) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* c = new wxComboBox(page, id, "", wxDefaultPosition, wxSize(110, -1));
    row->Add(c, 0, wxRIGHT, 5);
    row->Add(new wxStaticText(page, label_id, label), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(row, 0, wxALL, 3);
    return c;
  }
  void heading(int id, const char* label) {
    column->Add(new wxStaticText(page, id, label), 0, wxTOP | wxLEFT, 6);
  }
};

void fill_combo(wxComboBox* c, const PageNumber& n) {
  c->Clear();
  for (const std::string& s : n.list) c->Append(wx(s));
  c->SetValue(wx(n.text));
}

void show_error(wxWindow* page, const PageCheckError& e) {
  MsgBoxWarn(e.message.c_str());
  if (wxWindow* c = page->FindWindow(e.control)) c->SetFocus();
}

class VerifyPage : public PreferencePage {
 public:
  VerifyPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kVerifyNew, slot) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(32338, "Errors");
    inter_ = r.check(IDC_STL_CHECK_INTERSECTIONS, "Check for triangle errors");
    gaps_ = r.check(IDC_STL_REPORT_GAPS, "Report gaps");
    parts_ = r.check(IDC_STL_SEPARATE_PARTS, "Multiselected shells form separate parts");
    more_ = new wxButton(this, window_id(IDC_BUTTON_MORE_VERIFY), "");
    col->Add(more_, 0, wxALL, 3);
    r.heading(32335, "Advanced options");
    faces_ = r.check(IDC_STL_SEPARATE_FACES, "Separate faces");
    faces_tol_ = r.text(IDC_STL_SEPARATE_TOL, 32337, "deg, smooth angle limit (0-90)");
    coherent_ = r.check(IDC_STL_CHECK_COHERENT, "Connect error triangles last");
    normal_ = r.text(IDC_STL_EQUAL_NORMAL, 32354, "deg, overlapping normall limit (0-20)");
    coeff_ = r.text(IDC_STL_MERGE_COEFF, 32356, "error distance coefficient");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_PREFPG_VERIFY_NEW, texts);
    verify_page_load(data_);
    Show();
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      g_verify_advanced = !g_verify_advanced;
      Advanced();
      fit_sheet(this);
    });
  }
  void Show() {
    inter_->SetValue(data_.check_intersections);
    gaps_->SetValue(data_.report_gaps);
    parts_->SetValue(data_.separate_parts);
    faces_->SetValue(data_.separate_faces);
    faces_tol_->SetValue(wx(data_.separate_tol));
    coherent_->SetValue(data_.coherent);
    normal_->SetValue(wx(data_.overlap_limit));
    coeff_->SetValue(wx(data_.merge_coeff));
    Enabling();
    Advanced();
  }
  void Take() {
    data_.check_intersections = inter_->GetValue();
    data_.report_gaps = gaps_->GetValue();
    data_.separate_parts = parts_->GetValue();
    data_.separate_faces = faces_->GetValue();
    data_.separate_tol = text_of(faces_tol_->GetValue());
    data_.coherent = coherent_->GetValue();
    data_.overlap_limit = text_of(normal_->GetValue());
    data_.merge_coeff = text_of(coeff_->GetValue());
  }
  void Enabling() {
    faces_tol_->Enable(faces_->GetValue());
    coherent_->Enable(inter_->GetValue());
    const bool coeff = inter_->GetValue() && coherent_->GetValue();
    coeff_->Enable(coeff);
    if (wxWindow* l = FindWindow(32356)) l->Enable(coeff);
    normal_->Enable(inter_->GetValue());
    if (wxWindow* l = FindWindow(32354)) l->Enable(inter_->GetValue());
  }
  void Advanced() {
    for (int id : {32335, 32329, 32336, 32337, 32331, 32353, 32354, 32355, 32356})
      if (wxWindow* w = FindWindow(id)) w->Show(g_verify_advanced);
    more_->SetLabel(wx(advanced_label(g_verify_advanced)));
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    Take();
    return verify_page_store(data_, error);
  }
  void RestoreDefaults() override {
    Take();
    verify_page_defaults(data_);
    Show();
  }

 private:
  VerifyPageData data_;
  wxCheckBox *inter_, *gaps_, *parts_, *faces_, *coherent_;
  wxTextCtrl *faces_tol_, *normal_, *coeff_;
  wxButton* more_;
};

class RepairPage : public PreferencePage {
 public:
  RepairPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kRepairNew, slot) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(32339, "Errors");
    inter_ = r.check(IDC_REPAIR_INTER, "Check for triangle errors");
    parts_ = r.check(IDC_STL_REP_SEPARATE_PARTS, "Multiselected shells form separate parts");
    flat_ = r.check(IDC_REPAIR_FLAT_OPEN, "Repair flat/open shells too");
    stitch_ = r.check(IDC_STICHGAP, "Stitch gaps smaller than");
    stitch_tol_ = r.combo(IDC_STICHGAPTOL, 32006, "units");
    fill_ = r.check(IDC_FILLGAP, "Fill gaps smaller than");
    fill_size_ = r.combo(IDC_FILLGAPTOL, 32023, "units");
    texture_ = r.check(IDC_FILL_TEXTURE,
                       "Use surrounding texture on fill triangles when filling gaps");
    cut_ = r.check(IDC_REPAIR_CUT_INTER, "Cut self intersecting triangles");
    more_ = new wxButton(this, window_id(IDC_BUTTON_MORE_REPAIR), "");
    col->Add(more_, 0, wxALL, 3);
    r.heading(32340, "Advanced");
    faces_ = r.check(IDC_STL_SEPARATE_FACES, "Separate faces");
    faces_tol_ = r.text(IDC_STL_SEPARATE_TOL, 32337, "deg, smooth angle limit (0-90)");
    coherent_ = r.check(IDC_REPAIR_COHERENT, "Connect error triangles last");
    minimize_ = r.check(IDC_MINIMIZE_OFFEND2, "Minimize error triangles");
    normal_ = r.text(IDC_EQUAL_NORMAL, 32358, "deg, ovelapping normal limit (0-20)");
    coeff_ = r.text(IDC_MERGE_COEFF, 32356, "error distance coefficient");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_PREFPG_REPAIR_NEW, texts);
    repair_page_load(data_);
    cut_->Hide();
    const std::pair<int, const char*> tips[] = {
        {IDC_FILLGAP, "Fill round or large gaps with given maximum diameter"},
        {IDC_STICHGAP, "Connect open triangle edges with given maximum distance"},
        {IDC_FILLGAPTOL, "Maximum diameter for gaps to fill"},
        {IDC_STICHGAPTOL, "Maximum distance for open triangle edges to stitch"},
        {IDC_REPAIR_INTER, "Triangle-triangle errors like intersections and overlaps are reported"},
        {IDC_REPAIR_COHERENT, "Topology generation connects error triangles to neighbors last"},
        {IDC_STL_REP_SEPARATE_PARTS, "The command is run separately on each selected shell"}};
    for (const auto& [id, tip] : tips)
      if (wxWindow* w = FindWindow(id)) w->SetToolTip(wx(interface_text(id, tip)));
    if (int32_t* first = model_list_head ? model_node_entity(model_list_head) : nullptr) {
      const char* unit = unit_label(get_object_units(first));
      for (int id : {32006, 32023})
        if (wxWindow* l = FindWindow(id)) l->SetLabel(unit);
    }
    Show();
    fill_combo(stitch_tol_, data_.stitch_tol);
    fill_combo(fill_size_, data_.fill_size);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      g_repair_advanced = !g_repair_advanced;
      Advanced();
      fit_sheet(this);
    });
  }
  void Show() {
    inter_->SetValue(data_.check_intersections);
    parts_->SetValue(data_.separate_parts);
    flat_->SetValue(data_.repair_flat_open);
    stitch_->SetValue(data_.stitch);
    stitch_tol_->SetValue(wx(data_.stitch_tol.text));
    fill_->SetValue(data_.fill);
    fill_size_->SetValue(wx(data_.fill_size.text));
    texture_->SetValue(data_.fill_texture);
    cut_->SetValue(data_.cut_intersections);
    faces_->SetValue(data_.separate_faces);
    faces_tol_->SetValue(wx(data_.separate_tol));
    coherent_->SetValue(data_.coherent);
    minimize_->SetValue(data_.minimize);
    normal_->SetValue(wx(data_.overlap_limit));
    coeff_->SetValue(wx(data_.merge_coeff));
    Enabling();
    Advanced();
  }
  void Take() {
    data_.check_intersections = inter_->GetValue();
    data_.separate_parts = parts_->GetValue();
    data_.repair_flat_open = flat_->GetValue();
    data_.stitch = stitch_->GetValue();
    data_.stitch_tol.text = text_of(stitch_tol_->GetValue());
    data_.fill = fill_->GetValue();
    data_.fill_size.text = text_of(fill_size_->GetValue());
    data_.fill_texture = texture_->GetValue();
    data_.cut_intersections = cut_->GetValue();
    data_.separate_faces = faces_->GetValue();
    data_.separate_tol = text_of(faces_tol_->GetValue());
    data_.coherent = coherent_->GetValue();
    data_.minimize = minimize_->GetValue();
    data_.overlap_limit = text_of(normal_->GetValue());
    data_.merge_coeff = text_of(coeff_->GetValue());
  }
  void Enabling() {
    const bool inter = inter_->GetValue();
    minimize_->Enable(inter);
    normal_->Enable(inter);
    if (wxWindow* l = FindWindow(32358)) l->Enable(inter);
    const bool coeff = inter && coherent_->GetValue();
    coeff_->Enable(coeff);
    if (wxWindow* l = FindWindow(32356)) l->Enable(coeff);
    coherent_->Enable(inter);
    fill_size_->Enable(fill_->GetValue());
    stitch_tol_->Enable(stitch_->GetValue());
    faces_tol_->Enable(faces_->GetValue());
    const bool several = selection_count() > 1;
    parts_->Enable(several);
    flat_->Enable(several);
  }
  void Advanced() {
    for (int id : {32340, 32329, 32336, 32337, 30725, 32363, 32357, 32358, 32359, 32356})
      if (wxWindow* w = FindWindow(id)) w->Show(g_repair_advanced);
    if (IsMvpEdition()) {
      flat_->Hide();
      minimize_->Hide();
    }
    more_->SetLabel(wx(advanced_label(g_repair_advanced)));
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    Take();
    return repair_page_store(data_, selection_count(), error);
  }
  void RestoreDefaults() override {
    Take();
    repair_page_defaults(data_);
    Show();
  }

 private:
  RepairPageData data_;
  wxCheckBox *inter_, *parts_, *flat_, *stitch_, *fill_, *texture_, *cut_, *faces_, *coherent_,
      *minimize_;
  wxComboBox *stitch_tol_, *fill_size_;
  wxTextCtrl *faces_tol_, *normal_, *coeff_;
  wxButton* more_;
};

class SurfaceVerifyPage : public PreferencePage {
 public:
  SurfaceVerifyPage(wxWindow* parent, int slot)
      : PreferencePage(parent, PrefPage::kSrfVerify, slot) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(31819, "Report errors larger than");
    errors_ = r.check(IDC_SRF_ERRORS, "Report                           Larger than");
    error_tol_ = r.combo(IDC_SRF_ERROR_TOL, 31821, "units");
    r.heading(31825, "Accuracy along boundaries");
    accuracy_ = r.combo(IDC_SRF_ACCURACY, 31822, "units");
    r.heading(31820, "Duplicates");
    dups_ = r.check(IDC_CHECK_DUPLICATES, "Separate if difference ");
    dup_tol_ = r.combo(IDC_SRF_DUPLICATE_TOL, 31823, "units");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_PREFPG_SRF_VERIFY, texts);
    surface_verify_page_load(data_);
    errors_->SetValue(data_.report_errors);
    dups_->SetValue(data_.report_duplicates);
    fill_combo(error_tol_, data_.error_tol);
    fill_combo(accuracy_, data_.accuracy);
    fill_combo(dup_tol_, data_.duplicate_tol);
    Enabling();
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() {
    error_tol_->Enable(errors_->GetValue());
    accuracy_->Enable(errors_->GetValue());
    dup_tol_->Enable(dups_->GetValue());
  }
  bool StorePage(PageCheckError* error) override {
    data_.report_errors = errors_->GetValue();
    data_.report_duplicates = dups_->GetValue();
    data_.error_tol.text = text_of(error_tol_->GetValue());
    data_.accuracy.text = text_of(accuracy_->GetValue());
    data_.duplicate_tol.text = text_of(dup_tol_->GetValue());
    return surface_verify_page_store(data_, error);
  }

 private:
  SurfaceVerifyPageData data_;
  wxCheckBox *errors_, *dups_;
  wxComboBox *error_tol_, *accuracy_, *dup_tol_;
};


// A page of the support generator's parameter block, built from its table.
class SupportBlockPage : public PreferencePage {
 public:
  SupportBlockPage(wxWindow* parent, const SupportPageSpec& spec)
      : PreferencePage(parent, spec.page, spec.slot), spec_(spec) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    if (spec_.generate_code >= 0) {
      r.heading(wxID_ANY, "Generate");
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      yes_ = new wxRadioButton(this, spec_.yes_id, "Yes", wxDefaultPosition, wxDefaultSize,
                               wxRB_GROUP);
      no_ = new wxRadioButton(this, spec_.no_id, "No");
      row->Add(yes_, 0, wxALL, 3);
      row->Add(no_, 0, wxALL, 3);
      col->Add(row);
    }
    for (const SupportCheck& c : spec_.checks) checks_[c.control] = r.check(c.control, c.label);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    for (const SupportField& f : spec_.fields) {
      grid->Add(new wxStaticText(this, wxID_ANY, f.label), 0, wxALIGN_CENTER_VERTICAL);
      auto* c = new wxComboBox(this, f.control, "", wxDefaultPosition, wxSize(110, -1));
      grid->Add(c);
      fields_[f.control] = c;
    }
    col->Add(grid, 0, wxALL, 5);
    if (spec_.page == PrefPage::kSuppGen) {
      r.heading(wxID_ANY, "Parameter file");
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      file_ = new wxTextCtrl(this, IDC_SUPP_PARAM_FILE, wx(support_file_default_name()), wxDefaultPosition,
                             wxSize(180, -1));
      row->Add(file_, 1, wxRIGHT, 4);
      row->Add(new wxButton(this, IDC_SUPP_PARAM_BROWSE, "Open..."), 0, wxRIGHT, 4);
      row->Add(new wxButton(this, IDC_SUPP_PARAM_SAVE, "Save..."));
      col->Add(row, 0, wxEXPAND | wxALL, 5);
      Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenFile(); }, IDC_SUPP_PARAM_BROWSE);
      Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveFile(); }, IDC_SUPP_PARAM_SAVE);
    }
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(spec_.template_id, texts);
    Reload();
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enabling(); });
  }
  void Reload() {
    data_ = support_page_load(spec_, support_params);
    if (yes_) (data_.generate ? yes_ : no_)->SetValue(true);
    for (auto& [id, c] : checks_) c->SetValue(data_.checks[id] != 0);
    for (auto& [id, c] : fields_) c->SetValue(wx(data_.texts[id]));
    Enabling();
  }
  SupportPageData Take() {
    SupportPageData d;
    d.generate = yes_ && yes_->GetValue() ? 1 : 0;
    for (auto& [id, c] : checks_) d.checks[id] = c->GetValue() ? 1 : 0;
    for (auto& [id, c] : fields_) d.texts[id] = text_of(c->GetValue());
    return d;
  }
  void Enabling() {
    data_ = Take();
    for (auto& [id, c] : checks_) c->Enable(support_control_enabled(spec_, data_, id));
    for (auto& [id, c] : fields_) c->Enable(support_control_enabled(spec_, data_, id));
  }
  bool StorePage(PageCheckError*) override {
    support_page_store(spec_, Take(), support_params);
    return true;
  }
  const SupportPageSpec& Spec() const { return spec_; }

 private:
  std::filesystem::path ChooseFile(bool save) {
    std::string folder;
    core_value_get(stg::STG_HATCH_DIRECTORY, folder);
    wxFileDialog dlg(this, "", wx(folder), file_->GetValue(), "SUPP.PAR (.par)|*.par",
                     save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
    if (dlg.ShowModal() != wxID_OK) return {};
    const std::filesystem::path chosen(std::string(dlg.GetPath().utf8_str()));
    core_value_set(stg::STG_HATCH_DIRECTORY, chosen.parent_path().string());
    std::filesystem::path name = chosen.filename();
    name.replace_extension(".par");
    file_->SetValue(wx(name.string()));
    return chosen;
  }
  void OpenFile();
  void SaveFile();

  const SupportPageSpec& spec_;
  SupportPageData data_;
  wxRadioButton* yes_ = nullptr;
  wxRadioButton* no_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  std::map<int, wxCheckBox*> checks_;
  std::map<int, wxComboBox*> fields_;
};

class VolumePage : public PreferencePage {
 public:
  explicit VolumePage(wxWindow* parent) : PreferencePage(parent, PrefPage::kSuppVolume, 6) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Support");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    cylinder_ = new wxRadioButton(this, IDC_SUPP_CYL_SUPP, "Cylinder", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    box_ = new wxRadioButton(this, IDC_SUPP_BOX_SUPP, "Box");
    row->Add(cylinder_, 0, wxALL, 3);
    row->Add(box_, 0, wxALL, 3);
    col->Add(row);
    scale_ = r.check(IDC_SUPP_VOLUME_SCALE, "Scale");
    base_ = r.check(IDC_SUPP_VOLUME_BASE_PLATE, "Generate");
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    data_ = volume_page_load();
    for (const VolumeField& f : volume_fields()) {
      grid->Add(new wxStaticText(this, wxID_ANY, f.label), 0, wxALIGN_CENTER_VERTICAL);
      auto* c = new wxComboBox(this, f.control, "", wxDefaultPosition, wxSize(110, -1));
      for (const std::string& s : data_.lists[f.control]) c->Append(wx(s));
      c->SetValue(wx(data_.texts[f.control]));
      grid->Add(c);
      fields_[f.control] = c;
    }
    col->Add(grid, 0, wxALL, 5);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_PREFPG_SUPP_VOLUME, texts);
    (data_.cylinder ? cylinder_ : box_)->SetValue(true);
    scale_->SetValue(data_.scale != 0);
    base_->SetValue(data_.base_plate != 0);
    Enabling();
    base_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() {
    for (int id : {30984, 31037}) fields_[id]->Enable(base_->GetValue());
  }
  bool StorePage(PageCheckError*) override {
    data_.cylinder = cylinder_->GetValue() ? 1 : 0;
    data_.scale = scale_->GetValue() ? 1 : 0;
    data_.base_plate = base_->GetValue() ? 1 : 0;
    for (auto& [id, c] : fields_) data_.texts[id] = text_of(c->GetValue());
    volume_page_store(data_);
    return true;
  }

 private:
  VolumePageData data_;
  wxRadioButton *cylinder_, *box_;
  wxCheckBox *scale_, *base_;
  std::map<int, wxComboBox*> fields_;
};

// A read-only line with the selection's size under its group heading.
wxTextCtrl* size_line(Rows& r, int id, const std::string& text) {
  r.heading(wxID_ANY, "Selected object size and units");
  auto* t = new wxTextCtrl(r.page, window_id(id), wx(text), wxDefaultPosition, wxSize(420, -1),
                           wxTE_READONLY);
  r.column->Add(t, 0, wxALL | wxEXPAND, 3);
  return t;
}

// Radio buttons in a row, the first starting the group.
std::vector<wxRadioButton*> radio_row(Rows& r, std::initializer_list<std::pair<int, const char*>> items,
                                      bool vertical = false) {
  auto* row = new wxBoxSizer(vertical ? wxVERTICAL : wxHORIZONTAL);
  std::vector<wxRadioButton*> out;
  for (const auto& [id, label] : items) {
    out.push_back(new wxRadioButton(r.page, window_id(id), label, wxDefaultPosition,
                                    wxDefaultSize, out.empty() ? wxRB_GROUP : 0));
    row->Add(out.back(), 0, wxALL, 3);
  }
  r.column->Add(row);
  return out;
}

int checked_index(const std::vector<wxRadioButton*>& radios) {
  for (std::size_t i = 0; i < radios.size(); ++i)
    if (radios[i]->GetValue()) return static_cast<int>(i);
  return 0;
}

void set_tips(wxWindow* page, std::initializer_list<std::pair<int, const char*>> tips) {
  for (const auto& [id, tip] : tips)
    if (wxWindow* w = page->FindWindow(id)) w->SetToolTip(wx(interface_text(id, tip)));
}

class SeparatePage : public PreferencePage {
 public:
  SeparatePage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kSeparate, slot) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(31813, "Method");
    method_ = radio_row(r, {{IDC_SEP_COMPONENTS, "Disjoint components"},
                            {IDC_SEP_BAD_FACES, "Bad areas"},
                            {IDC_SEP_PARALLEL_AREAS, "Parallel areas"},
                            {IDC_SEP_THIN_TRS, "Thin triangles, minimum angle"},
                            {IDC_SEP_FLAT_AREAS, "Faces, max deviation"}},
                        true);
    angle_ = r.combo(IDC_SEP_ATOL, 31814, "degrees");
    faces_angle_ = r.combo(IDC_SEP_FACES_ANGLE, 32141, "degrees, ");
    deviation_ = r.combo(IDC_SEP_FACES_DEVIATION, 32142, "units");
    r.heading(32132, "Results in");
    result_ = radio_row(r, {{IDC_SEP_LEAVES, "Leaves"}, {IDC_SEP_PART, "New Parts"}});
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10170, texts);
    separate_page_load(data_);
    method_[static_cast<std::size_t>(data_.mode)]->SetValue(true);
    result_[static_cast<std::size_t>(data_.result)]->SetValue(true);
    fill_combo(angle_, data_.angle);
    fill_combo(faces_angle_, data_.faces_angle);
    fill_combo(deviation_, data_.faces_deviation);
    Enabling();
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() {
    const int mode = checked_index(method_);
    angle_->Enable(separate_field_enabled(mode, IDC_SEP_ATOL));
    faces_angle_->Enable(separate_field_enabled(mode, IDC_SEP_FACES_ANGLE));
    deviation_->Enable(separate_field_enabled(mode, IDC_SEP_FACES_DEVIATION));
  }
  bool StorePage(PageCheckError* error) override {
    data_.mode = checked_index(method_);
    data_.result = checked_index(result_);
    data_.angle.text = text_of(angle_->GetValue());
    data_.faces_angle.text = text_of(faces_angle_->GetValue());
    data_.faces_deviation.text = text_of(deviation_->GetValue());
    return separate_page_store(data_, error);
  }

 private:
  SeparatePageData data_;
  std::vector<wxRadioButton*> method_, result_;
  wxComboBox *angle_, *faces_angle_, *deviation_;
};

class DropGapPage : public PreferencePage {
 public:
  DropGapPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kDropGap, slot) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(31634, "Extrude Gap parameters");
    level_ = r.combo(IDC_DROP_LEVEL, 31635, "Extrude to level");
    r.heading(wxID_ANY, "Direction");
    axis_ = radio_row(r, {{IDC_DROP_X, "X direction"},
                          {IDC_DROP_Y, "Y direction"},
                          {IDC_DROP_Z, "Z direction"}});
    fill_ = r.check(IDC_DROP_FILL, "Close extruded surface");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10176, texts);
    drop_gap_page_load(data_);
    axis_[static_cast<std::size_t>(data_.axis)]->SetValue(true);
    fill_->SetValue(data_.fill != 0);
    fill_combo(level_, data_.level);
    set_tips(this, {{IDC_DROP_LEVEL, "Extrude the selected gap to given z-level to create a solid shell"},
                    {IDC_DROP_FILL, "Create a flat surface at the given z-level to make a solid shell"}});
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { drop_gap_axis_clicked(data_, checked_index(axis_)); });
  }
  bool StorePage(PageCheckError*) override {
    data_.fill = fill_->GetValue() ? 1 : 0;
    data_.level.text = text_of(level_->GetValue());
    drop_gap_page_store(data_);
    return true;
  }

 private:
  DropGapPageData data_;
  wxComboBox* level_;
  std::vector<wxRadioButton*> axis_;
  wxCheckBox* fill_;
};

bool g_offset_advanced = false;

class PrefPgOffset : public PreferencePage {
 public:
  PrefPgOffset(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kOffset, slot) {
    offset_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    size_line(r, IDC_OFFSET_EXTENTS, data_.extents);
    r.heading(31673, "Direction");
    side_ = radio_row(r, {{IDC_OFFSET_OUTSIDE, "Front faces"}, {IDC_OFFSET_INSIDE, "Back faces"}});
    thickness_ = r.combo(IDC_OFFSET_THICKNESS, 31672, "Wall thickness");
    r.heading(32633, "(default 1/100 of the max extent)");
    more_ = new wxButton(this, window_id(IDC_OFFSET_MORE), "Advanced...");
    col->Add(more_, 0, wxALL, 3);
    r.heading(30746, "Options");
    check_ = r.check(IDC_OFFSET_CHECK_INTERS, "Offset/Shell intersection check");
    round_ = r.check(IDC_OFFSET_ROUNDING, "Round corners (warning: loses textures and color)");
    wireframe_ = r.check(IDC_OFFSET_WIREFRAME, "Create medical wireframe offset");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10114, texts);
    side_[static_cast<std::size_t>(data_.back_faces)]->SetValue(true);
    fill_combo(thickness_, data_.thickness);
    round_->SetValue(data_.round != 0);
    check_->SetValue(data_.check_intersections != 0);
    wireframe_->SetValue(false);
    wireframe_->Hide();
    set_tips(this,
             {{IDC_OFFSET_OUTSIDE, "Create offset on the normal side of the shell with the given thickness"},
              {IDC_OFFSET_INSIDE,
               "Create offset on the opposite normal side of the shell with the given thickness"},
              {IDC_OFFSET_THICKNESS, "Wall thickness for the offset"},
              {IDC_OFFSET_ROUNDING, "Generate a rounding on a fron surface offset of a sharp surface edge"},
              {IDC_OFFSET_CHECK_INTERS, "Check errors between the original shell and the offset surface"},
              {IDC_OFFSET_MORE, "Show advanced parameters"}});
    Advanced();
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      g_offset_advanced = !g_offset_advanced;
      Advanced();
      fit_sheet(this);
    });
    thickness_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      offset_thickness_check(text_of(thickness_->GetValue()));
    });
  }
  void Advanced() {
    for (int id : {IDC_OFFSET_CHECK_INTERS, IDC_OFFSET_ROUNDING, 30746})
      if (wxWindow* w = FindWindow(id)) w->Show(g_offset_advanced);
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    data_.back_faces = side_[1]->GetValue() ? 1 : 0;
    data_.round = round_->GetValue() ? 1 : 0;
    data_.check_intersections = check_->GetValue() ? 1 : 0;
    data_.wireframe = wireframe_->GetValue() ? 1 : 0;
    data_.thickness.text = text_of(thickness_->GetValue());
    return offset_page_store(data_, error);
  }

 private:
  OffsetPageData data_;
  std::vector<wxRadioButton*> side_;
  wxComboBox* thickness_;
  wxCheckBox *check_, *round_, *wireframe_;
  wxButton* more_;
};

class SplitStlPage : public PreferencePage {
 public:
  SplitStlPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kSplitStl, slot) {
    split_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    size_line(r, IDC_SPLIT_EXTENTS, data_.extents);
    r.heading(32116, "Split Curve");
    const std::pair<int, const char*> buttons[4] = {{IDC_SPLIT_LINEAR, "Polyline"},
                                                    {IDC_SPLIT_BSPLINE, "Curved line"},
                                                    {IDC_SPLIT_LINE, "Straight line"},
                                                    {IDC_SPLIT_CVALUE, "Coordinate value"}};
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 4; ++i) {
      methods_[i] = new wxToggleButton(this, buttons[i].first, buttons[i].second);
      row->Add(methods_[i], 0, wxALL, 3);
      methods_[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { Choose(i); });
    }
    col->Add(row);
    auto* value_row = new wxBoxSizer(wxHORIZONTAL);
    value_row->Add(new wxStaticText(this, wxID_ANY, wx(data_.axis_label)), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    coordinate_ = new wxTextCtrl(this, window_id(IDC_SPLIT_CVALUE_EDIT), wx(data_.coordinate),
                                 wxDefaultPosition, wxSize(110, -1));
    value_row->Add(coordinate_);
    col->Add(value_row, 0, wxALL, 3);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10406, texts);
    methods_[2]->Hide();
    methods_[2]->Disable();
    if (!data_.planar) {
      methods_[3]->Disable();
      coordinate_->Disable();
    }
    Choose(data_.method);
    set_tips(this, {{IDC_SPLIT_LINEAR, "Draw a linear cutting line or polygon with curve edit"},
                    {IDC_SPLIT_BSPLINE, "Draw a curved cutting curve with curve edit"},
                    {IDC_SPLIT_LINE, "Show a planar split line with the mouse"},
                    {IDC_SPLIT_CVALUE, "Input an exact coordinate value for planar split line"}});
  }
  void Choose(int method) {
    data_.method = method;
    for (int i = 0; i < 4; ++i) methods_[i]->SetValue(i == method);
  }
  bool StorePage(PageCheckError* error) override {
    data_.coordinate = text_of(coordinate_->GetValue());
    return split_page_store(data_, error);
  }

 private:
  SplitPageData data_;
  wxToggleButton* methods_[4] = {};
  wxTextCtrl* coordinate_;
};

// The surface slice: step and tolerances with their recent values, the range
// as plain numbers. A text that does not begin with a number leaves its value.
class SliceSurfacePage : public PreferencePage {
 public:
  SliceSurfacePage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kSliceSurf, slot) {
    SliceSurfaceValues& v = slice_surface_values();
    if (const CPlatform* p = current_platform()) v.step = p->values[6];
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(IDC_SRFSLICE_ACCURACY_STATIC, "Accuracy");
    step_ = r.combo(IDC_SLICESRF_STEP, IDC_SLICESRF_STEP_STATIC, "Slice step");
    tolerance_ = r.combo(IDC_SLICESRF_TOL, IDC_SLICESRF_TOL_STATIC, "Tolerance");
    r.heading(IDC_SLICESRF_RANGE_STATIC, "Range");
    bottom_ = r.text(IDC_SLICESRF_BOTTOM, IDC_SLICESRF_BOTTOM_STATIC, "Bottom value");
    top_ = r.text(IDC_SLICESRF_TOP, IDC_SLICESRF_TOP_STATIC, "Top value");
    r.heading(IDC_SLICESRF_FIXING_STATIC, "Fixing");
    gap_ = r.combo(IDC_SLICESRF_FILL, IDC_SLICESRF_FILL_STATIC, "Gap fill tolerance");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_SURFACE_SLICE_DIALOG, texts);
    bottom_->SetValue(wx(pref_number_text(v.bottom)));
    top_->SetValue(wx(pref_number_text(v.top)));
    fill(step_, v.step, recent().step);
    fill(tolerance_, v.tolerance, recent().tolerance);
    fill(gap_, v.gap_fill, recent().gap);
  }
  bool StorePage(PageCheckError*) override {
    SliceSurfaceValues& v = slice_surface_values();
    read(bottom_, &v.bottom, nullptr);
    read(top_, &v.top, nullptr);
    read(step_, &v.step, &recent().step);
    read(tolerance_, &v.tolerance, &recent().tolerance);
    read(gap_, &v.gap_fill, &recent().gap);
    return true;
  }

 private:
  static constexpr int IDD_SURFACE_SLICE_DIALOG = 10247;
  static constexpr int IDC_SLICESRF_STEP = 30945, IDC_SLICESRF_STEP_STATIC = 30946;
  static constexpr int IDC_SLICESRF_TOL = 30947, IDC_SLICESRF_TOL_STATIC = 30948;
  static constexpr int IDC_SLICESRF_FILL = 30949, IDC_SLICESRF_FILL_STATIC = 30950;
  static constexpr int IDC_SLICESRF_BOTTOM = 30333, IDC_SLICESRF_BOTTOM_STATIC = 30334;
  static constexpr int IDC_SLICESRF_TOP = 30341, IDC_SLICESRF_TOP_STATIC = 30342;
  static constexpr int IDC_SRFSLICE_ACCURACY_STATIC = 30951, IDC_SLICESRF_RANGE_STATIC = 30952,
                       IDC_SLICESRF_FIXING_STATIC = 30953;
  // The recent values of the run, each starting with its default.
  struct Recent {
    RecentValues step, tolerance, gap;
    Recent() {
      const SliceSurfaceValues d;
      push_recent_value(static_cast<float>(d.step), step);
      push_recent_value(static_cast<float>(d.tolerance), tolerance);
      push_recent_value(static_cast<float>(d.gap_fill), gap);
    }
  };
  static Recent& recent() {
    static Recent r;
    return r;
  }
  static void fill(wxComboBox* c, double value, const RecentValues& list) {
    c->Clear();
    for (const std::string& s : pref_recent_texts(list, NAN)) c->Append(wx(s));
    c->SetValue(wx(pref_number_text(value)));
  }
  template <class Control>
  static void read(Control* c, double* value, RecentValues* list) {
    float f = 0.0f;
    if (!pref_number_read(text_of(c->GetValue()), &f)) return;
    *value = f;
    if (list) push_recent_value(f, *list);
  }
  wxComboBox *step_, *tolerance_, *gap_;
  wxTextCtrl *bottom_, *top_;
};

// The slicing pages: Slice STL and Z-compensation.
class SliceStlPage : public PreferencePage {
 public:
  SliceStlPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kStlSlice, slot) {
    stl_slice_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Layers");
    thickness_ = r.combo(IDC_STL_SLICE_THICK, wxID_ANY, "Thickness");
    r.heading(wxID_ANY, "Contour reduction");
    reduce_ = r.check(IDC_SLICE_REDUCTION, "Reduce:");
    tolerance_ = r.combo(IDC_STL_SLICE_TOL, wxID_ANY, "");
    r.heading(wxID_ANY, "Output");
    part_ = r.text(IDC_STL_SLICE_PART, wxID_ANY, "Part slices:");
    support_ = r.text(IDC_STL_SLICE_SUPP, wxID_ANY, "Supp slices:");
    part_->SetMinSize(wxSize(200, -1));
    support_->SetMinSize(wxSize(200, -1));
    on_disk_ = r.check(IDC_SLICE_ON_DISK, "Output to disk");
    browse_ = new wxButton(this, IDC_SLICE_BROWSE, "Browse...");
    col->Add(browse_, 0, wxALL, 3);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10237, texts);
    reduce_->SetValue(data_.reduce != 0);
    on_disk_->SetValue(data_.on_disk != 0);
    fill_combo(thickness_, data_.thickness);
    fill_combo(tolerance_, data_.tolerance);
    ShowNames();
    Enabling();
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      Take();
      Enabling();
    });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
  }
  void ShowNames() {
    part_->SetValue(wx(data_.part_file));
    support_->SetValue(wx(data_.support_file));
  }
  void Take() {
    data_.reduce = reduce_->GetValue() ? 1 : 0;
    data_.on_disk = on_disk_->GetValue() ? 1 : 0;
    data_.thickness.text = text_of(thickness_->GetValue());
    data_.tolerance.text = text_of(tolerance_->GetValue());
    data_.part_file = text_of(part_->GetValue());
    data_.support_file = text_of(support_->GetValue());
  }
  void Enabling() {
    for (wxWindow* w : {static_cast<wxWindow*>(browse_), static_cast<wxWindow*>(tolerance_),
                        static_cast<wxWindow*>(part_), static_cast<wxWindow*>(support_)})
      w->Enable(stl_slice_enabled(data_, w->GetId()));
  }
  void Browse() {
    Take();
    EnableUserInput(0);
    wxFileDialog dlg(this, "", wx(stl_slice_folder()), wx(std::filesystem::path(data_.part_file).stem().string()),
                     wx(slice_browse_filter()), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dlg.SetFilterIndex(tool_page_values().slice_filter_index - 1);
    if (dlg.ShowModal() == wxID_OK) {
      const std::filesystem::path chosen(std::string(dlg.GetPath().utf8_str()));
      stl_slice_folder_chosen(chosen.parent_path().string());
      if (stl_slice_browsed(data_, chosen.filename().string(), dlg.GetFilterIndex() + 1)) ShowNames();
    }
    EnableUserInput(1);
  }
  bool StorePage(PageCheckError*) override {
    Take();
    stl_slice_page_store(data_);
    return true;
  }

 private:
  StlSlicePageData data_;
  wxComboBox *thickness_, *tolerance_;
  wxCheckBox *reduce_, *on_disk_;
  wxTextCtrl *part_, *support_;
  wxButton* browse_;
};

class ZcompenPage : public PreferencePage {
 public:
  ZcompenPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kZcompen, slot) {
    zcompen_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    distance_ = r.combo(IDC_ZCOMP_DIST, wxID_ANY, "Distance");
    angle_ = r.combo(IDC_ZCOMP_VANGLE, wxID_ANY, "Vertical angle");
    SetSizer(col);
    fill_combo(distance_, data_.distance);
    fill_combo(angle_, data_.angle);
  }
  bool StorePage(PageCheckError*) override {
    data_.distance.text = text_of(distance_->GetValue());
    data_.angle.text = text_of(angle_->GetValue());
    zcompen_page_store(data_);
    return true;
  }

 private:
  ZcompenPageData data_;
  wxComboBox *distance_, *angle_;
};

// The mesh tool pages: Reduce STL, Refine STL, Hollow, Triangulate, Fit to
// Curves.
class ReducePage : public PreferencePage {
 public:
  ReducePage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kReduce, slot) {
    reduce_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Mode");
    mode_ = radio_row(r, {{IDC_REDU_ALL_TRIANGLES, "All triangles"}, {IDC_REDU_THIN_TRIANGLES, "Thin triangles"}});
    r.heading(wxID_ANY, "Parameters");
    distance_ = r.combo(IDC_REDU_MAX_DIST, wxID_ANY, "Maximum distance from original\n(units)");
    corner_ = r.combo(IDC_REDU_PRESERVE, wxID_ANY, "Preserve corners less than\n(degrees)");
    angle_ = r.combo(IDC_REDU_NEWANGLE, wxID_ANY, "New triangles must have internal\nangles greater than (degrees)");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10103, texts);
    mode_[static_cast<std::size_t>(data_.mode)]->SetValue(true);
    fill_combo(distance_, data_.max_distance);
    fill_combo(corner_, data_.sharp_corner);
    fill_combo(angle_, data_.min_angle);
    Enabling();
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() { corner_->Enable(reduce_corner_enabled(checked_index(mode_))); }
  bool StorePage(PageCheckError* error) override {
    data_.mode = checked_index(mode_);
    data_.max_distance.text = text_of(distance_->GetValue());
    data_.sharp_corner.text = text_of(corner_->GetValue());
    data_.min_angle.text = text_of(angle_->GetValue());
    return reduce_page_store(data_, error);
  }

 private:
  ReducePageData data_;
  std::vector<wxRadioButton*> mode_;
  wxComboBox *distance_, *corner_, *angle_;
};

class RefinePage : public PreferencePage {
 public:
  RefinePage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kRefine, slot) {
    refine_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Method");
    method_ = radio_row(r, {{IDC_REFINE_AVG, "Average edge length"}, {IDC_REFINE_ELEN, "Edge length"}}, true);
    length_ = r.combo(IDC_REFINE_EDGE_LEN, wxID_ANY, "");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10115, texts);
    method_[static_cast<std::size_t>(data_.choice)]->SetValue(true);
    fill_combo(length_, data_.edge_length);
    Enabling();
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() {
    data_.choice = checked_index(method_);
    length_->Enable(data_.choice == 1);
  }
  bool StorePage(PageCheckError*) override {
    data_.choice = checked_index(method_);
    data_.edge_length.text = text_of(length_->GetValue());
    refine_page_store(data_);
    return true;
  }

 private:
  RefinePageData data_;
  std::vector<wxRadioButton*> method_;
  wxComboBox* length_;
};

// The advanced state of Hollow and Triangulate, for the run (hidden at start).
bool g_hollow_advanced = false;
bool g_triangulate_advanced = false;

class HollowPage : public PreferencePage {
 public:
  HollowPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kShelling, slot) {
    hollow_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    size_line(r, IDC_SHELL_EXTENTS, data_.extents);
    distance_ = r.combo(IDC_SHELL_MINDIST, wxID_ANY, "Minimum wall thickness:");
    r.heading(wxID_ANY, "(default 1/20 of the max extent)");
    more_ = new wxButton(this, IDC_SHELL_MORE, "");
    col->Add(more_, 0, wxALL, 3);
    accuracy_ = r.combo(IDC_SHELL_ACCURACY, 30667, "      Accuracy:");
    r.heading(30290, "Direction");
    inside_ = r.check(IDC_VOXEL_INSIDE, "Inside");
    outside_ = r.check(IDC_VOXEL_OUTSIDE, "Outside");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10075, texts);
    fill_combo(distance_, data_.min_distance);
    fill_combo(accuracy_, data_.accuracy);
    inside_->SetValue(data_.inside != 0);
    outside_->SetValue(data_.outside != 0);
    set_tips(this, {{IDC_SHELL_MINDIST, "Minimum wall thickness of the hollowed model"},
                    {IDC_SHELL_ACCURACY, "Accuracy of the hollowing"},
                    {IDC_SHELL_MORE, "Show advanced parameters"}});
    Advanced();
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      g_hollow_advanced = !g_hollow_advanced;
      Advanced();
      fit_sheet(this);
    });
  }
  void Advanced() {
    const bool shown = g_hollow_advanced && data_.advanced_shown;
    for (int id : {30667, 30290, IDC_SHELL_ACCURACY, IDC_VOXEL_INSIDE, IDC_VOXEL_OUTSIDE})
      if (wxWindow* w = FindWindow(id)) w->Show(shown);
    more_->Show(data_.advanced_shown);
    more_->SetLabel(wx(advanced_label(g_hollow_advanced)));
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    data_.min_distance.text = text_of(distance_->GetValue());
    data_.accuracy.text = text_of(accuracy_->GetValue());
    data_.inside = inside_->GetValue() ? 1 : 0;
    data_.outside = outside_->GetValue() ? 1 : 0;
    return hollow_page_store(data_, error);
  }

 private:
  HollowPageData data_;
  wxComboBox *distance_, *accuracy_;
  wxCheckBox *inside_, *outside_;
  wxButton* more_;
};

class TriangulatePage : public PreferencePage {
 public:
  TriangulatePage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kTriang, slot) {
    triangulate_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Surface Accuracy");
    surface_ = r.combo(IDC_TRI_S2T, wxID_ANY, "units");
    more_ = new wxButton(this, IDC_TRIANG_MORE, "");
    col->Add(more_, 0, wxALL, 3);
    r.heading(30637, "Accuracy along boundaries");
    boundary_ = r.combo(IDC_TRI_TC2, 30638, "units");
    r.heading(30639, "Repair surface errors smaller than");
    gaps_ = r.combo(IDC_TRI_GAPS2, 30640, "units");
    r.heading(30645, "Maximum triangle edge");
    edge_ = r.combo(IDC_TRI_EDGE_LEN, 30807, "units");
    r.heading(30636, "STL auto-repair");
    repair_ = new wxChoice(this, IDC_TRI_PP_CTRL);
    col->Add(repair_, 0, wxALL, 3);
    quick_ = r.check(IDC_TRIANG_QUICK, "Quick");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10104, texts);
    for (const std::string& item : data_.repair_items) repair_->Append(wx(item));
    repair_->SetSelection(data_.repair);
    quick_->SetValue(false);
    fill_combo(surface_, data_.surface_accuracy);
    fill_combo(boundary_, data_.boundary_accuracy);
    fill_combo(gaps_, data_.repair_tolerance);
    fill_combo(edge_, data_.max_edge);
    Advanced();
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      g_triangulate_advanced = !g_triangulate_advanced;
      Advanced();
      fit_sheet(this);
    });
  }
  void Advanced() {
    for (int id : {IDC_TRI_GAPS2, IDC_TRI_TC2, IDC_TRI_PP_CTRL, 30636, 30638, 30637, 30639, 30640,
                   IDC_TRI_EDGE_LEN, 30645, 30807, IDC_TRIANG_QUICK})
      if (wxWindow* w = FindWindow(id)) w->Show(g_triangulate_advanced);
    more_->SetLabel(wx(advanced_label(g_triangulate_advanced)));
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    data_.surface_accuracy.text = text_of(surface_->GetValue());
    data_.boundary_accuracy.text = text_of(boundary_->GetValue());
    data_.repair_tolerance.text = text_of(gaps_->GetValue());
    data_.max_edge.text = text_of(edge_->GetValue());
    data_.repair = repair_->GetSelection() == 0 ? 0 : 1;
    data_.quick = quick_->GetValue() ? 1 : 0;
    return triangulate_page_store(data_, error);
  }

 private:
  TriangulatePageData data_;
  wxComboBox *surface_, *boundary_, *gaps_, *edge_;
  wxChoice* repair_;
  wxCheckBox* quick_;
  wxButton* more_;
};

class FitPage : public PreferencePage {
 public:
  FitPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kPatchFit, slot) {
    fit_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Fit parameters");
    tolerance_ = r.combo(IDC_FIT_TOLERANCE, wxID_ANY, "Tolerance   units");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    surface_ = new wxChoice(this, IDC_FIT_SURFACE);
    row->Add(surface_, 0, wxRIGHT, 5);
    row->Add(new wxStaticText(this, wxID_ANY, "Surface"), 0, wxALIGN_CENTER_VERTICAL);
    col->Add(row, 0, wxALL, 3);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(10188, texts);
    for (const char* item : {"Curved", "Plane", "Ruled"}) surface_->Append(item);
    surface_->SetSelection(data_.surface);
    fill_combo(tolerance_, data_.tolerance);
  }
  bool StorePage(PageCheckError*) override {
    data_.surface = std::max(0, surface_->GetSelection());
    data_.tolerance.text = text_of(tolerance_->GetValue());
    fit_page_store(data_);
    return true;
  }

 private:
  FitPageData data_;
  wxComboBox* tolerance_;
  wxChoice* surface_;
};

// The tooling, connector, surface input and medical triangulation pages.
namespace tid = tooling_ids;

// A number field between its label and a unit label.
wxComboBox* labelled_combo(Rows& r, int id, int label_id, const char* label, int unit_id,
                           const char* unit) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (label) row->Add(new wxStaticText(r.page, window_id(label_id), label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  auto* c = new wxComboBox(r.page, id, "", wxDefaultPosition, wxSize(110, -1));
  row->Add(c, 0, wxRIGHT, 5);
  if (unit) row->Add(new wxStaticText(r.page, window_id(unit_id), unit), 0, wxALIGN_CENTER_VERTICAL);
  r.column->Add(row, 0, wxALL, 3);
  return c;
}

class PartingPage : public PreferencePage {
 public:
  PartingPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kParting, slot) {
    parting_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    angle_ = labelled_combo(r, tid::IDC_PL_DRAFT_ANGLE, 31804, "Draft angle:", wxID_ANY, nullptr);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_PREFPG_PARTING, texts);
    fill_combo(angle_, data_.angle);
  }
  bool StorePage(PageCheckError* error) override {
    data_.angle.text = text_of(angle_->GetValue());
    return parting_page_store(data_, error);
  }

 private:
  PartingPageData data_;
  wxComboBox* angle_;
};

class DraftPage : public PreferencePage {
 public:
  DraftPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kDraft, slot) {
    draft_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    interactive_ = r.check(tid::IDC_DAFT_INTERACTIVE, "Interactive ");
    static const char* const kLabels[9] = {"drat angle -w",          "profile segmentation -p",
                                           "min tr number for feature -m", "thinness threshold -c",
                                           "verticality treshold -n", "maximum degrree -l",
                                           "area ratio -r",          "curvature limit .-u",
                                           "distance tol -e"};
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    for (int i = 0; i < 9; ++i) {
      grid->Add(new wxStaticText(this, wxID_ANY, kLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
      numbers_[i] = new wxComboBox(this, tid::kDraftFields[i], "", wxDefaultPosition, wxSize(110, -1));
      grid->Add(numbers_[i]);
    }
    col->Add(grid, 0, wxALL, 5);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_PREFPG_DRAFT, texts);
    interactive_->SetValue(data_.interactive != 0);
    for (int i = 0; i < 9; ++i) fill_combo(numbers_[i], data_.numbers[i]);
  }
  bool StorePage(PageCheckError*) override {
    data_.interactive = interactive_->GetValue() ? 1 : 0;
    for (int i = 0; i < 9; ++i) data_.numbers[i].text = text_of(numbers_[i]->GetValue());
    draft_page_store(data_);
    return true;
  }

 private:
  DraftPageData data_;
  wxCheckBox* interactive_;
  wxComboBox* numbers_[9] = {};
};

class SplitPartingPage : public PreferencePage {
 public:
  SplitPartingPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kSplitParting, slot) {
    split_parting_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(31815, "Split at");
    side_ = radio_row(r, {{tid::IDC_SPLIT_AT_TOP, "top"}, {tid::IDC_SPLIT_AT_BOTTOM, "bottom"}});
    tolerance_ = labelled_combo(r, tid::IDC_SPLIT_VERTICAL_TOL, 31816, "Vertical area tolerance", wxID_ANY,
                                nullptr);
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_PREFPG_SPLIT_PARTING, texts);
    side_[data_.top ? 0 : 1]->SetValue(true);
    fill_combo(tolerance_, data_.tolerance);
  }
  bool StorePage(PageCheckError* error) override {
    data_.top = side_[0]->GetValue() ? 1 : 0;
    data_.tolerance.text = text_of(tolerance_->GetValue());
    return split_parting_page_store(data_, error);
  }

 private:
  SplitPartingPageData data_;
  std::vector<wxRadioButton*> side_;
  wxComboBox* tolerance_;
};

class ConnectPage : public PreferencePage {
 public:
  ConnectPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kConnect, slot) {
    connect_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(31792, "Connector");
    shape_ = radio_row(r, {{tid::IDC_CONNECT_CYL, "Cylinder"},
                           {tid::IDC_CONNECT_CONE, "Cone"},
                           {tid::IDC_CONNECT_SPHERE, "Sphere"}});
    r.heading(31793, "Size");
    diameter_ = labelled_combo(r, tid::IDC_CONNECT_SIZE, 31794, "Diameter", wxID_ANY, nullptr);
    length_ = labelled_combo(r, tid::IDC_CONNECT_LENGTH, 31795, "Length", wxID_ANY, nullptr);
    scale_ = r.check(tid::IDC_CONNECT_SCALE, "Scale");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_PREFPG_CONNECT, texts);
    shape_[static_cast<std::size_t>(data_.shape)]->SetValue(true);
    scale_->SetValue(data_.scale != 0);
    fill_combo(diameter_, data_.diameter);
    fill_combo(length_, data_.length);
    Enabling();
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Enabling(); });
    scale_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      connect_scale_clicked(data_, scale_->GetValue() ? 1 : 0);
    });
  }
  void Enabling() {
    data_.shape = checked_index(shape_);
    length_->Enable(connector_length_enabled(data_.shape));
    if (wxWindow* l = FindWindow(31795)) l->Enable(connector_length_enabled(data_.shape));
  }
  bool StorePage(PageCheckError*) override {
    data_.shape = checked_index(shape_);
    data_.scale = scale_->GetValue() ? 1 : 0;
    data_.diameter.text = text_of(diameter_->GetValue());
    data_.length.text = text_of(length_->GetValue());
    connect_page_store(data_);
    return true;
  }

 private:
  ConnectPageData data_;
  std::vector<wxRadioButton*> shape_;
  wxComboBox *diameter_, *length_;
  wxCheckBox* scale_;
};

class SurfaceInputPage : public PreferencePage {
 public:
  SurfaceInputPage(wxWindow* parent, int slot) : PreferencePage(parent, PrefPage::kSrfInput, slot) {
    surface_input_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    tolerance_ = labelled_combo(r, tid::IDC_SRF_INPUT_TOL, 31817, "Conversion tolerance:", 32026, "units");
    r.heading(31818, "Units");
    units_ = radio_row(r, {{tid::IDC_UNITS_MM, "MM"}, {tid::IDC_UNITS_INC, "Inches"}, {tid::IDC_UNITS_AS_IS, "As Is"}});
    more_ = new wxButton(this, tid::IDC_SRF_INPUT_ADVANCED, "Show Advanced...");
    col->Add(more_, 0, wxALL, 3);
    recompute_ = r.check(tid::IDC_SRF_INPUT_RECOMPUTE, "Recompute intersections (IGES/CATIA)");
    check_ = r.check(tid::IDC_SRF_INPUT_CHECK, "Check multiple surfaces and intersection curves");
    vdasets_ = r.check(tid::IDC_SRF_INPUT_VDASET, "Read VDASETs into separate groups (VDA)");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_PREFPG_SRF_INPUT, texts);
    units_[static_cast<std::size_t>(data_.units)]->SetValue(true);
    fill_combo(tolerance_, data_.tolerance);
    recompute_->SetValue(data_.recompute != 0);
    check_->SetValue(data_.check != 0);
    vdasets_->SetValue(data_.vdasets != 0);
    Advanced();
    more_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      surface_input_advanced() = !surface_input_advanced();
      Advanced();
      fit_sheet(this);
    });
  }
  void Advanced() {
    const bool shown = surface_input_advanced();
    for (wxWindow* w : {recompute_, check_, vdasets_}) w->Show(shown);
    more_->SetLabel(wx(advanced_label(shown)));
    Layout();
  }
  bool StorePage(PageCheckError* error) override {
    data_.units = checked_index(units_);
    data_.tolerance.text = text_of(tolerance_->GetValue());
    data_.recompute = recompute_->GetValue() ? 1 : 0;
    data_.check = check_->GetValue() ? 1 : 0;
    data_.vdasets = vdasets_->GetValue() ? 1 : 0;
    return surface_input_page_store(data_, error);
  }

 private:
  SurfaceInputPageData data_;
  wxComboBox* tolerance_;
  std::vector<wxRadioButton*> units_;
  wxButton* more_;
  wxCheckBox *recompute_, *check_, *vdasets_;
};

class MarrantTriangulatePage : public PreferencePage {
 public:
  MarrantTriangulatePage(wxWindow* parent, int slot)
      : PreferencePage(parent, PrefPage::kMarrantTriangulate, slot) {
    marrant_triangulate_page_load(data_);
    auto* col = new wxBoxSizer(wxVERTICAL);
    Rows r{this, col};
    r.heading(wxID_ANY, "Triangulation settings");
    accuracy_ = labelled_combo(r, tid::IDC_MARRANT_TRITOL, wxID_ANY, "Accuracy", wxID_ANY, "units");
    limit_ = r.check(tid::IDC_MARRANT_EDGELEN, "Max triangle size");
    max_size_ = labelled_combo(r, tid::IDC_MARRANT_EDGELENTOL, wxID_ANY, nullptr, wxID_ANY, "units");
    r.heading(wxID_ANY, "Repair settings");
    orient_ = r.check(tid::IDC_MARRANT_ORIENT, "Orient triangles");
    fill_ = r.check(tid::IDC_MARRANT_FILLGAP, "Size of gaps to fill");
    gap_size_ = labelled_combo(r, tid::IDC_MARRANT_FILLGAPTOL, wxID_ANY, nullptr, wxID_ANY, "units");
    SetSizer(col);
    WindowTexts texts(this);
    ApplyDialogLangTexts(tid::IDD_MARRANT_TRIANGULATE, texts);
    fill_->SetValue(data_.fill_gaps != 0);
    limit_->SetValue(data_.limit_edge_length != 0);
    orient_->SetValue(data_.orient != 0);
    fill_combo(accuracy_, data_.accuracy);
    fill_combo(gap_size_, data_.gap_size);
    fill_combo(max_size_, data_.max_size);
    Enabling();
    fill_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
    limit_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Enabling(); });
  }
  void Enabling() {
    gap_size_->Enable(fill_->GetValue());
    max_size_->Enable(limit_->GetValue());
  }
  bool StorePage(PageCheckError*) override {
    data_.fill_gaps = fill_->GetValue() ? 1 : 0;
    data_.limit_edge_length = limit_->GetValue() ? 1 : 0;
    data_.orient = orient_->GetValue() ? 1 : 0;
    data_.accuracy.text = text_of(accuracy_->GetValue());
    data_.gap_size.text = text_of(gap_size_->GetValue());
    data_.max_size.text = text_of(max_size_->GetValue());
    marrant_triangulate_page_store(data_);
    return true;
  }

 private:
  MarrantTriangulatePageData data_;
  wxCheckBox *fill_, *limit_, *orient_;
  wxComboBox *accuracy_, *gap_size_, *max_size_;
};

}  // namespace

bool pref_page_built(PrefPage page) {
  switch (page) {
    case PrefPage::kVerifyNew:
    case PrefPage::kRepairNew:
    case PrefPage::kSrfVerify:
    case PrefPage::kOffset:
    case PrefPage::kSplitStl:
    case PrefPage::kSeparate:
    case PrefPage::kDropGap:
    case PrefPage::kSliceSurf:
    case PrefPage::kStlSlice:
    case PrefPage::kZcompen:
    case PrefPage::kReduce:
    case PrefPage::kRefine:
    case PrefPage::kShelling:
    case PrefPage::kTriang:
    case PrefPage::kPatchFit:
    case PrefPage::kParting:
    case PrefPage::kDraft:
    case PrefPage::kSplitParting:
    case PrefPage::kConnect:
    case PrefPage::kSrfInput:
    case PrefPage::kMarrantTriangulate:
    case PrefPage::kSuppVolume: return true;
    default: return support_page_spec(page) != nullptr;
  }
}

namespace {

PreferencePage* make_page(wxWindow* book, const SheetTab& tab) {
  if (const SupportPageSpec* spec = support_page_spec(tab.page))
    return new SupportBlockPage(book, *spec);
  switch (tab.page) {
    case PrefPage::kSuppVolume: return new VolumePage(book);
    case PrefPage::kVerifyNew: return new VerifyPage(book, tab.slot);
    case PrefPage::kRepairNew: return new RepairPage(book, tab.slot);
    case PrefPage::kSrfVerify: return new SurfaceVerifyPage(book, tab.slot);
    case PrefPage::kOffset: return new PrefPgOffset(book, tab.slot);
    case PrefPage::kSplitStl: return new SplitStlPage(book, tab.slot);
    case PrefPage::kSeparate: return new SeparatePage(book, tab.slot);
    case PrefPage::kDropGap: return new DropGapPage(book, tab.slot);
    case PrefPage::kSliceSurf: return new SliceSurfacePage(book, tab.slot);
    case PrefPage::kStlSlice: return new SliceStlPage(book, tab.slot);
    case PrefPage::kZcompen: return new ZcompenPage(book, tab.slot);
    case PrefPage::kReduce: return new ReducePage(book, tab.slot);
    case PrefPage::kRefine: return new RefinePage(book, tab.slot);
    case PrefPage::kShelling: return new HollowPage(book, tab.slot);
    case PrefPage::kTriang: return new TriangulatePage(book, tab.slot);
    case PrefPage::kPatchFit: return new FitPage(book, tab.slot);
    case PrefPage::kParting: return new PartingPage(book, tab.slot);
    case PrefPage::kDraft: return new DraftPage(book, tab.slot);
    case PrefPage::kSplitParting: return new SplitPartingPage(book, tab.slot);
    case PrefPage::kConnect: return new ConnectPage(book, tab.slot);
    case PrefPage::kSrfInput: return new SurfaceInputPage(book, tab.slot);
    case PrefPage::kMarrantTriangulate: return new MarrantTriangulatePage(book, tab.slot);
    default: return new PreferencePage(book, tab.page, tab.slot);
  }
}

// Our tab icons: a framed square in a colour of the bitmap's own.
wxBitmap tab_icon(int bitmap_id) {
  wxBitmap bmp(16, 15);
  wxMemoryDC dc(bmp);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const unsigned h = static_cast<unsigned>(bitmap_id) * 2654435761u;
  dc.SetBrush(wxBrush(wxColour(static_cast<unsigned char>(h >> 24),
                               static_cast<unsigned char>(h >> 16),
                               static_cast<unsigned char>(h >> 8))));
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(2, 2, 12, 11);
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

}  // namespace

PreferencePage::PreferencePage(wxWindow* parent, PrefPage kind, int slot)
    : wxPanel(parent, wxID_ANY), kind_(kind), slot_(slot) {}

CPreferenceSheet::CPreferenceSheet(int group, wxWindow* parent) {
  plan_ = plan_preference_group(group);
  SetExtraStyle(GetExtraStyle() | wxDIALOG_EX_CONTEXTHELP);
  Create(parent, wxID_ANY, wx(plan_.title), wxDefaultPosition, wxDefaultSize,
         wxDEFAULT_DIALOG_STYLE);
  wxBookCtrlBase* book = GetBookCtrl();
  if (!plan_.bitmaps.empty()) {
    images_ = new wxImageList(16, 15, true, static_cast<int>(plan_.bitmaps.size()));
    for (int id : plan_.bitmaps) images_->Add(tab_icon(id));
    book->AssignImageList(images_);
  }
  int start = 0;
  for (std::size_t i = 0; i < plan_.tabs.size(); ++i) {
    const SheetTab& tab = plan_.tabs[i];
    if (!pref_page_built(tab.page)) continue;
    if (static_cast<int>(i) == plan_.start_tab) start = static_cast<int>(pages_.size());
    PreferencePage* page = make_page(book, tab);
    pages_.push_back(page);
    book->AddPage(page, wx(tab.caption), false, plan_.sets_tabs ? tab.icon : -1);
  }
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  row->Add(ok, 0, wxALL, 5);
  row->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  defaults_ = new wxButton(this, IDC_PREF_DEFAULTS, "Defaults");
  help_ = new wxButton(this, IDC_PREF_HELP, "Help");
  row->Add(defaults_, 0, wxALL, 5);
  row->Add(help_, 0, wxALL, 5);
  GetInnerSizer()->Add(row, 0, wxALIGN_RIGHT | wxALL, 2);
  LayoutDialog();
  if (!pages_.empty()) {
    book->SetSelection(static_cast<std::size_t>(start));
    pages_[static_cast<std::size_t>(start)]->shown = true;
  }
  preference_group_state().openSheet = this;
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    e.Skip();
    PageActivated();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (StorePages()) EndModal(wxID_OK);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, IDC_PREF_DEFAULTS);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelpButton(); }, IDC_PREF_HELP);
  Bind(wxEVT_HELP, [](wxHelpEvent&) {});
  PageActivated();
}

CPreferenceSheet::~CPreferenceSheet() {
  if (preference_group_state().openSheet == this) preference_group_state().openSheet = nullptr;
}

PreferencePage* CPreferenceSheet::ActivePage() const {
  const int sel = GetBookCtrl()->GetSelection();
  return sel >= 0 && static_cast<std::size_t>(sel) < pages_.size()
             ? pages_[static_cast<std::size_t>(sel)]
             : nullptr;
}

void CPreferenceSheet::PageActivated() {
  PreferencePage* page = ActivePage();
  if (!page) return;
  page->shown = true;
  PreferenceGroupState& s = preference_group_state();
  if (s.currentGroup >= 0 && s.currentGroup < kPrefGroups)
    s.groupSlot[static_cast<std::size_t>(s.currentGroup)] = page->Slot();
  UpdateDefaultsButton();
  UpdateHelpButton();
}

void CPreferenceSheet::UpdateDefaultsButton() {
  if (!defaults_) return;
  const PreferencePage* page = ActivePage();
  defaults_->Enable(page && pref_defaults_page(plan_.group, page->Slot()) != 0);
}

void CPreferenceSheet::UpdateHelpButton() {
  if (!help_) return;
  const PreferencePage* page = ActivePage();
  help_->Enable(page && pref_defaults_page(plan_.group, page->Slot()) != 0);
}

void CPreferenceSheet::OnDefaults() {
  if (PreferencePage* page = ActivePage())
    if (pref_defaults_page(plan_.group, page->Slot()) != 0) page->RestoreDefaults();
}

void CPreferenceSheet::OnHelpButton() {
  const PreferencePage* page = ActivePage();
  if (!page) return;
  const int which = pref_defaults_page(plan_.group, page->Slot());
  if (which == 0) return;
  OpenHelpPage(which == 1 ? "verify" : "repair");
}

bool CPreferenceSheet::StorePages() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    PreferencePage* page = pages_[i];
    if (!page->shown) continue;
    PageCheckError error;
    if (!page->StorePage(&error)) {
      GetBookCtrl()->SetSelection(i);
      show_error(page, error);
      return false;
    }
  }
  return true;
}

int run_preference_sheet(int group, int only_slot) {
  PreferenceGroupState& s = preference_group_state();
  if (only_slot >= 0 && group >= 0 && group < kPrefGroups)
    s.groupSlot[static_cast<std::size_t>(group)] = only_slot;
  s.onlySlot = only_slot;
  CPreferenceSheet sheet(group, nullptr);
  if (sheet.PageCount() == 0) return 1;
  return sheet.ShowModal() == wxID_OK ? 1 : 0;
}

void install_file_settings_sheet() {
  file_settings_hooks().show_sheet = [] { return run_preference_sheet(1, -1); };
}

void CPreferenceSheet::ReloadSupportPages() {
  for (PreferencePage* p : pages_)
    if (auto* block = dynamic_cast<SupportBlockPage*>(p)) block->Reload();
}

std::vector<std::pair<const SupportPageSpec*, SupportPageData>> CPreferenceSheet::SupportEdits() {
  std::vector<std::pair<const SupportPageSpec*, SupportPageData>> edits;
  for (PreferencePage* p : pages_)
    if (auto* block = dynamic_cast<SupportBlockPage*>(p))
      if (block->shown) edits.emplace_back(&block->Spec(), block->Take());
  return edits;
}

namespace {

void SupportBlockPage::OpenFile() {
  EnableUserInput(0);
  const std::filesystem::path path = ChooseFile(false);
  if (!path.empty()) {
    support_open_file(path);
    if (auto* sheet = static_cast<CPreferenceSheet*>(preference_group_state().openSheet))
      sheet->ReloadSupportPages();
    else
      Reload();
  }
  EnableUserInput(1);
}

void SupportBlockPage::SaveFile() {
  EnableUserInput(0);
  const std::filesystem::path path = ChooseFile(true);
  if (!path.empty()) {
    auto* sheet = static_cast<CPreferenceSheet*>(preference_group_state().openSheet);
    std::vector<std::pair<const SupportPageSpec*, SupportPageData>> edits;
    if (sheet)
      edits = sheet->SupportEdits();
    else
      edits.emplace_back(&spec_, Take());
    support_save_file(path, edits);
  }
  EnableUserInput(1);
}

}  // namespace
