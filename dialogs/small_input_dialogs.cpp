#include "dialogs/small_input_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/fix_dialogs.h"
#include "app/language.h"
#include "app/message_boxes.h"
#include "app/parameter_dialog_hooks.h"
#include "app/settings_store.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/front_utils.h"
#include "transform/model_utils.h"
#include "util/parse_number.h"

namespace {

constexpr int IDS_NOT_DEFINED = 40778;
constexpr int IDS_FORM_OPTIONS = 32628;
constexpr int kTextMax = 255;

void set_text(wxTextCtrl* edit, const std::string& text) { edit->ChangeValue(wxString::FromUTF8(text)); }

wxTextCtrl* read_only_edit(wxWindow* parent, int id) {
  return new wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
}

// A labelled control in a row of the sizer.
void add_row(wxWindow* parent, wxSizer* into, const char* label, wxWindow* control, int label_id = wxID_ANY) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  row->Add(control, 1, wxALL, 2);
  into->Add(row, 0, wxEXPAND | wxALL, 2);
}

// Radios of one group in a box, ids from first on unless given.
void add_radios(wxWindow* parent, wxSizer* into, const char* box_text, const std::vector<const char*>& texts,
                const std::vector<int>& ids, wxRadioButton** out) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, box_text);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out[i] = new wxRadioButton(box->GetStaticBox(), ids[i], texts[i], wxDefaultPosition, wxDefaultSize,
                               i == 0 ? wxRB_GROUP : 0);
    box->Add(out[i], 0, wxALL, 2);
  }
  into->Add(box, 0, wxEXPAND | wxALL, 4);
}

std::vector<int> ids_from(int first, int count) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(first + i);
  return ids;
}

int checked(wxRadioButton* const* buttons, int count) {
  for (int i = 0; i < count; ++i)
    if (buttons[i]->GetValue()) return i;
  return -1;
}

void check(wxRadioButton* const* buttons, int count, int index) {
  if (index >= 0 && index < count) buttons[index]->SetValue(true);
}

// The framework's float exchange within a range.
bool exchange_float(wxTextCtrl* edit, double low, double high, float* out) {
  std::string text = edit_text(edit);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  double v = 0.0;
  const char* last = text.data() + text.size();
  const char* end = text.empty() ? nullptr : scan_real(text.data(), last, &v);
  if (end != last || !std::isfinite(v) || std::fabs(v) > 3.4e38) {
    MsgBoxWarn("Please enter a number.");
    edit->SetFocus();
    return false;
  }
  if (v < low || v > high) {
    const std::string msg = "Please enter a number between " + fixed_number_text(low) + " and " +
                            (high >= 1e15 ? std::string("1e+30") : fixed_number_text(high)) + ".";
    MsgBoxWarn(msg.c_str());
    edit->SetFocus();
    return false;
  }
  *out = static_cast<float>(v);
  return true;
}

// atoi: the leading integer of the text, 0 when there is none.
int leading_int(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// ---- CAskStringDialog ----

CAskStringDialog::CAskStringDialog() : AcceptDialog(IDD_ASKSTRING_DLG, "Parameters ?") {
  prompt_ = new wxStaticText(this, IDC_ASKSTRING_PROMPT, "Parameter name :");
  body_->Add(prompt_, 0, wxALL, 6);
  value_ = new wxTextCtrl(this, IDC_ASKSTRING_VALUE, "", wxDefaultPosition, wxSize(320, -1));
  value_->SetMaxLength(kTextMax);
  body_->Add(value_, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  ButtonRow(true);
  // No language texts: the caller's caption and prompt stand.
  SetSizerAndFit(body_);
}

bool CAskStringDialog::TransferDataToWindow() {
  if (!caption.empty()) SetTitle(wxString::FromUTF8(caption));
  if (!prompt.empty()) {
    prompt_->SetLabel(wxString::FromUTF8(prompt));
    Fit();
  }
  set_text(value_, value);
  value_->SetFocus();
  value_->SelectAll();
  return true;
}

bool CAskStringDialog::Accept() {
  value = edit_text(value_);
  return true;
}

// ---- CAssignBoundingDlg ----

CAssignBoundingDlg::CAssignBoundingDlg() : AcceptDialog(IDD_BNDOBJ_ASSIGN_DLG, "Assign bounding surface") {
  names_ = new wxComboBox(this, IDC_BNDOBJ_NAME, "", wxDefaultPosition, wxSize(220, -1), 0, nullptr,
                          wxCB_DROPDOWN | wxCB_READONLY);
  add_row(this, body_, "Name of the bounding surface :", names_);
  add_radios(this, body_, "Projection method",
             {"Vertical ( Z-axis )", "Horizontal ( X-axis )", "Horizontal ( Y-axis )", "Reflection direction",
              "To object center (vertical)", "To object center (horizontal)", "Normal direction"},
             ids_from(IDC_BNDOBJ_METHOD0, 7), methods_);
  names_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    if (names_->GetSelection() >= 0) name = names_->GetStringSelection().utf8_string();
  });
  ButtonRow(true);
  EndLayout();
}

bool CAssignBoundingDlg::TransferDataToWindow() {
  names_->Clear();
  names_->Append(wxString::FromUTF8(GetLangTextOr(IDS_NOT_DEFINED, "not defined")));
  for (const std::string& s : surfaces) names_->Append(wxString::FromUTF8(s));
  // The list's own search: the first entry that begins with the name, any case.
  int found = 0;
  const wxString wanted = wxString::FromUTF8(name).Lower();
  if (!wanted.empty())
    for (unsigned i = 0; i < names_->GetCount(); ++i)
      if (names_->GetString(i).Lower().StartsWith(wanted)) {
        found = static_cast<int>(i);
        break;
      }
  names_->SetSelection(found);
  check(methods_, 7, method);
  return true;
}

bool CAssignBoundingDlg::Accept() {
  index = names_->GetSelection();
  name = names_->GetValue().utf8_string();
  method = checked(methods_, 7);
  return true;
}

// ---- projectionMethodDialog ----

projectionMethodDialog::projectionMethodDialog(int method)
    : AcceptDialog(IDD_PROJECT_METHOD_DIALOG, "Project to surface"), method(method) {
  add_radios(this, body_, "Projection method", {"Orthogonal", "Towards z-axis", "Towards fixpoint"},
             {IDC_PROJECT_ORTHOGONAL, IDC_PROJECT_ZAXIS, IDC_PROJECT_FIXPOINT}, buttons_);
  for (int i = 0; i < 3; ++i)
    buttons_[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { this->method = i + 1; });
  ButtonRow(true);
  EndLayout();
}

bool projectionMethodDialog::TransferDataToWindow() {
  buttons_[method == 1 ? 0 : method == 2 ? 1 : 2]->SetValue(true);
  return true;
}

// ---- projectSurfaceNameDialog ----

projectSurfaceNameDialog::projectSurfaceNameDialog(const std::string& part, int number)
    : AcceptDialog(IDD_PROJECT_NAME_DIALOG, "Project to surface"), part(part), number(number) {
  part_ = new wxTextCtrl(this, IDC_PROJECT_PART, "", wxDefaultPosition, wxSize(220, -1));
  add_row(this, body_, "Part name", part_);
  number_ = new wxTextCtrl(this, IDC_PROJECT_SURFACE, "");
  add_row(this, body_, "Surface number", number_);
  ButtonRow(true);
  EndLayout();
}

bool projectSurfaceNameDialog::TransferDataToWindow() {
  set_text(part_, part);
  set_text(number_, std::to_string(static_cast<unsigned>(number)));
  return true;
}

bool projectSurfaceNameDialog::Accept() {
  int n = 0;
  if (!exchange_int(number_, 0, 0x7fffffff, &n)) return false;
  part = edit_text(part_);
  number = n;
  return true;
}

// ---- CReduceStlFileDlg ----

CReduceStlFileDlg::CReduceStlFileDlg() : AcceptDialog(IDD_REDUCE_STL_FILE, "Reduce STL File") {
  fields_[0] = read_only_edit(this, IDC_REDUCE_FILE);
  fields_[0]->SetMinSize(wxSize(320, -1));
  add_row(this, body_, "File name", fields_[0]);
  fields_[1] = read_only_edit(this, IDC_REDUCE_TRIANGLES);
  add_row(this, body_, "Triangles", fields_[1]);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Extents");
  const char* names[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    fields_[2 + k] = read_only_edit(box->GetStaticBox(), IDC_REDUCE_EXTENT_X + k);
    add_row(box->GetStaticBox(), box, names[k], fields_[2 + k]);
  }
  body_->Add(box, 0, wxEXPAND | wxALL, 4);
  add_radios(this, body_, "Split", {"X", "Y", "Z"}, ids_from(IDC_REDUCE_AXIS_X, 3), axes_);
  splits_ = new wxTextCtrl(this, IDC_REDUCE_SPLITS, "");
  add_row(this, body_, "Splits", splits_);
  ButtonRow(true);
  EndLayout();
}

bool CReduceStlFileDlg::TransferDataToWindow() {
  set_text(fields_[0], file);
  set_text(fields_[1], triangles);
  for (int k = 0; k < 3; ++k) set_text(fields_[2 + k], extents[k]);
  check(axes_, 3, axis);
  set_text(splits_, std::to_string(splits));
  return true;
}

bool CReduceStlFileDlg::Accept() {
  int n = 0;
  if (!exchange_int(splits_, 2, 1000, &n)) return false;
  splits = n;
  axis = checked(axes_, 3);
  return true;
}

// ---- CRestoreVRMLDlg ----

CRestoreVRMLDlg::CRestoreVRMLDlg() : AcceptDialog(IDD_RESTORE_VRML_DLG, "Restore tolerance") {
  add_radios(this, body_, "Restore tolerance", {"Normal", "Relaxed", "Loose"}, ids_from(IDC_RESTORE_NORMAL, 3),
             buttons_);
  ButtonRow(true);
  // No language texts of its own.
  SetSizerAndFit(body_);
}

bool CRestoreVRMLDlg::TransferDataToWindow() {
  check(buttons_, 3, tolerance);
  return true;
}

bool CRestoreVRMLDlg::Accept() {
  tolerance = checked(buttons_, 3);
  return true;
}

// ---- CSeparateDegenSurface ----

CSeparateDegenSurface::CSeparateDegenSurface() : AcceptDialog(IDD_TRIANGULAR_SURFACE, "Separate Triangular") {
  trimmed_ = new wxCheckBox(this, IDC_TRIANG_TRIMMED, "Trimmed");
  untrimmed_ = new wxCheckBox(this, IDC_TRIANG_UNTRIMMED, "Non Trimmed");
  body_->Add(trimmed_, 0, wxALL, 6);
  body_->Add(untrimmed_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  ButtonRow(true);
  EndLayout();
}

bool CSeparateDegenSurface::TransferDataToWindow() {
  trimmed_->SetValue(trimmed != 0);
  untrimmed_->SetValue(untrimmed != 0);
  return true;
}

bool CSeparateDegenSurface::Accept() {
  trimmed = trimmed_->GetValue() ? 1 : 0;
  untrimmed = untrimmed_->GetValue() ? 1 : 0;
  return true;
}

// ---- CInternalSupport ----

CInternalSupport::CInternalSupport() : AcceptDialog(IDD_INTERNAL_SUPPORT, "Internal Support") {
  z_move_ = new wxTextCtrl(this, IDC_INTSUP_ZMOVE, "");
  add_row(this, body_, "Z-move", z_move_);
  add_radios(this, body_, "Copy", {"No copy", "to level", "to distance"},
             {IDC_INTSUP_NOCOPY, IDC_INTSUP_TOLEVEL, IDC_INTSUP_TODISTANCE}, modes_);
  z_distance_ = new wxTextCtrl(this, IDC_INTSUP_ZDISTANCE, "");
  add_row(this, body_, "Z-distance", z_distance_);
  z_level_ = new wxTextCtrl(this, IDC_INTSUP_ZLEVEL, "");
  add_row(this, body_, "Z-level", z_level_);
  for (wxRadioButton* r : modes_) r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableLevels(); });
  wxBoxSizer* buttons = ButtonRow(true);
  // Present, as it always was, but it does nothing.
  buttons->Add(new wxButton(this, IDC_INTSUP_HELP, "Help"), 0, wxALL, 4);
  EndLayout();
}

void CInternalSupport::EnableLevels() {
  const int mode = checked(modes_, 3);
  z_distance_->Enable(mode == 2);
  z_level_->Enable(mode == 1);
}

bool CInternalSupport::TransferDataToWindow() {
  check(modes_, 3, copy_mode);
  set_text(z_move_, fixed_number_text(z_move));
  set_text(z_distance_, fixed_number_text(z_distance));
  set_text(z_level_, fixed_number_text(z_level));
  EnableLevels();
  return true;
}

bool CInternalSupport::Accept() {
  copy_mode = checked(modes_, 3);
  // A text that begins with no number keeps the value.
  parse_real(edit_text(z_move_), &z_move);
  parse_real(edit_text(z_level_), &z_level);
  parse_real(edit_text(z_distance_), &z_distance);
  return true;
}

// ---- CScaleVolumeDlg ----

CScaleVolumeDlg::CScaleVolumeDlg() : AcceptDialog(IDD_TRANS_SCALE_VOL, "STL Scale Volume") {
  auto* volumes = new wxStaticBoxSizer(wxVERTICAL, this, "Volume in units");
  current_ = read_only_edit(volumes->GetStaticBox(), IDC_SCALEVOL_CURRENT);
  add_row(volumes->GetStaticBox(), volumes, "Current", current_);
  new_ = new wxTextCtrl(volumes->GetStaticBox(), IDC_SCALEVOL_NEW, "");
  add_row(volumes->GetStaticBox(), volumes, "New", new_);
  body_->Add(volumes, 0, wxEXPAND | wxALL, 4);
  auto* directions = new wxStaticBoxSizer(wxHORIZONTAL, this, "Scale directions");
  const int ids[3] = {IDC_SCALEVOL_X, IDC_SCALEVOL_Y, IDC_SCALEVOL_Z};
  const char* names[3] = {"X", "Y", "Z"};
  for (int k = 0; k < 3; ++k) {
    axes_[k] = new wxCheckBox(directions->GetStaticBox(), ids[k], names[k]);
    directions->Add(axes_[k], 0, wxALL, 4);
  }
  body_->Add(directions, 0, wxEXPAND | wxALL, 4);
  ButtonRow(true);
  // No language texts of its own.
  SetSizerAndFit(body_);
}

bool CScaleVolumeDlg::TransferDataToWindow() {
  new_volume = current;
  set_text(current_, fixed_number_text(current));
  set_text(new_, fixed_number_text(new_volume));
  const int flags[3] = {x, y, z};
  for (int k = 0; k < 3; ++k) axes_[k]->SetValue(flags[k] != 0);
  return true;
}

bool CScaleVolumeDlg::Accept() {
  float v = 0.0f;
  if (!exchange_float(new_, 0.0, 1e30, &v)) return false;
  new_volume = v;
  x = axes_[0]->GetValue() ? 1 : 0;
  y = axes_[1]->GetValue() ? 1 : 0;
  z = axes_[2]->GetValue() ? 1 : 0;
  return true;
}

// ---- CFormOptions ----

CFormOptions::CFormOptions(const FormOptionsSetup& setup)
    : AcceptDialog(IDD_FORMOPTIONS_DLG, "Form options"), setup_(setup) {
  auto* grid = new wxFlexGridSizer(2, 4, 6);
  auto row = [&](int label_id, const char* label, int edit_id, bool shown) {
    auto* text = new wxStaticText(this, label_id, label);
    auto* edit = new wxTextCtrl(this, edit_id, "");
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(edit, 1, wxEXPAND);
    text->Show(shown);
    edit->Show(shown);
    return edit;
  };
  width_ = row(IDC_FORMOPT_WIDTH_LABEL, "Line width:", IDC_FORMOPT_WIDTH, setup_.set_line_width != nullptr);
  head_ = row(IDC_FORMOPT_HEAD_LABEL, "Head length:", IDC_FORMOPT_HEAD, setup_.set_head_length != nullptr);
  body_->Add(grid, 0, wxEXPAND | wxALL, 8);
  // Checked once the edit's change is whole: typing over a selection first
  // empties the field.
  width_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { Correct(width_, setup_.get_line_width); }); });
  head_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { Correct(head_, setup_.get_head_length); }); });
  ButtonRow(true);
  EndLayout();
  // Each control's tip is the string of its id.
  for (wxWindow* child : GetChildren()) {
    const std::string tip = child->GetId() > 0 ? GetLangString(child->GetId(), 0) : std::string();
    if (child->GetId() >= IDC_FORMOPT_WIDTH_LABEL && !tip.empty()) child->SetToolTip(wxString::FromUTF8(tip));
  }
}

void CFormOptions::Correct(wxTextCtrl* edit, int (*get)()) {
  if (leading_int(edit_text(edit)) > 0) return;
  edit->ChangeValue(std::to_string(get ? get() : 1));
  edit->SetInsertionPointEnd();
}

bool CFormOptions::TransferDataToWindow() {
  if (setup_.get_line_width) set_text(width_, std::to_string(setup_.get_line_width()));
  if (setup_.get_head_length) set_text(head_, std::to_string(setup_.get_head_length()));
  SetTitle(wxString::FromUTF8(setup_.caption.empty() ? GetLangTextOr(IDS_FORM_OPTIONS, "Form options")
                                                     : setup_.caption));
  return true;
}

bool CFormOptions::Accept() {
  Correct(width_, setup_.get_line_width);
  Correct(head_, setup_.get_head_length);
  const auto store = [](wxTextCtrl* edit, int (*set)(int), int32_t setting) {
    if (!set) return;
    const int v = leading_int(edit_text(edit));
    set(v);
    if (setting != 0) settings_set_int(setting, v);
  };
  store(width_, setup_.set_line_width, setup_.line_width_setting);
  store(head_, setup_.set_head_length, setup_.head_length_setting);
  return true;
}

// ---- the plain entries ----

int ask_projection_method(int* method) {
  projectionMethodDialog dialog(*method);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *method = dialog.method;
  return 1;
}

int ask_project_surface_name(std::string* name, int* number) {
  projectSurfaceNameDialog dialog(*name, *number);
  if (dialog.ShowModal() != wxID_OK) return 0;
  *name = dialog.part;
  *number = dialog.number;
  return 1;
}

int ask_volume_scale(const float* current, float* new_volume, int* x, int* y, int* z) {
  CScaleVolumeDlg dialog;
  dialog.current = *current;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *new_volume = dialog.new_volume;
  *x = dialog.x;
  *y = dialog.y;
  *z = dialog.z;
  return 1;
}

int ask_reduce_stl_file(const std::string& file, int triangles, const float extents[3], int* axis,
                        int* splits) {
  CReduceStlFileDlg dialog;
  dialog.file = file;
  dialog.triangles = std::to_string(triangles);
  for (int k = 0; k < 3; ++k) dialog.extents[k] = fixed_number_text(extents[k]);
  dialog.axis = *axis;
  dialog.splits = *splits;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *axis = dialog.axis;
  *splits = dialog.splits;
  return 1;
}

int ask_restore_vrml_tolerance(int* tolerance) {
  CRestoreVRMLDlg dialog;
  dialog.tolerance = *tolerance;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *tolerance = dialog.tolerance;
  return 1;
}

int ask_internal_support(double* z_move, int* copy_mode, double* z_level, double* z_distance) {
  CInternalSupport dialog;
  dialog.z_move = *z_move;
  dialog.copy_mode = *copy_mode;
  dialog.z_level = *z_level;
  dialog.z_distance = *z_distance;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *z_move = dialog.z_move;
  *copy_mode = dialog.copy_mode;
  *z_level = dialog.z_level;
  *z_distance = dialog.z_distance;
  return 1;
}

int run_form_options(const FormOptionsSetup& setup) {
  CFormOptions dialog(setup);
  return dialog.ShowModal() == wxID_OK ? 1 : 0;
}

namespace {

bool ask_string(const std::string& title, const std::string& prompt, std::string& value) {
  CAskStringDialog dialog;
  dialog.caption = title;
  dialog.prompt = prompt;
  dialog.value = value;
  if (dialog.ShowModal() != wxID_OK) return false;
  value = dialog.value;
  return true;
}

int assign_bounding(const std::vector<std::string>& surfaces, std::string* name, int* method) {
  CAssignBoundingDlg dialog;
  dialog.surfaces = surfaces;
  dialog.name = *name;
  dialog.method = *method;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *name = dialog.name;
  *method = dialog.method;
  return 1;
}

int separate_triangular(int* trimmed, int* untrimmed) {
  CSeparateDegenSurface dialog;
  dialog.trimmed = *trimmed;
  dialog.untrimmed = *untrimmed;
  if (dialog.ShowModal() != wxID_OK) return 0;
  *trimmed = dialog.trimmed;
  *untrimmed = dialog.untrimmed;
  return 1;
}

int volume_question(double current, double* target, int* use_x, int* use_y, int* use_z) {
  const float now = static_cast<float>(current);
  float wanted = now;
  if (!ask_volume_scale(&now, &wanted, use_x, use_y, use_z)) return 0;
  *target = wanted;
  return 1;
}

}  // namespace

void install_small_input_dialogs() {
  set_ask_string_window(ask_string);
  SurfaceDialogs& d = shell_services().surface_dialogs;
  d.projection_method_dialog = ask_projection_method;
  d.project_surface_name_dialog = ask_project_surface_name;
  fix_dialog_hooks().internal_support = ask_internal_support;
  model_utility_services().ask_volume = volume_question;
  parameter_dialog_hooks().ask_assign_bounding = assign_bounding;
  SmallDialogHooks& h = small_dialog_hooks();
  h.form_options = run_form_options;
  h.separate_triangular = separate_triangular;
}
