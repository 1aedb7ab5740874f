#include "dialogs/transform_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "app/language.h"
#include "app/menus.h"
#include "app/number_fields.h"
#include "app/transform_dialog_hooks.h"
#include "core/shell.h"
#include "dialogs/parameter_pages.h"
#include "model/front_utils.h"
#include "util/parse_number.h"

namespace {

constexpr int IDC_TRANS_MOVE_HELP = 30392;
constexpr int IDC_TRANS_SCALE_HELP = 30400;
constexpr int IDC_TRANS_ROTATE_HELP = 30401;
constexpr int IDC_TRANS_MIRROR_HELP = 30408;
constexpr int IDC_EDITPT_NEWVAL_GBOX = 30441;
constexpr int IDC_EDITPT_HELP = 30442;
constexpr int IDC_EDITPT_ABSOLUTE = 30445;
constexpr int IDC_EDITPT_RELATIVE = 30446;
constexpr int IDC_FIXP_RESET = 30036;
constexpr int IDC_TRANS_FIXP_HELP = 30881;
constexpr int IDC_SCALECOEFF_RADIO = 30481;
constexpr int IDC_SCALESIZE_RADIO = 30516;
constexpr int IDC_SCALE_UNIF_CHECK = 31496;

constexpr int kFieldNames[3] = {40019, 40020, 40021};  // IDS_X_VALUE, IDS_Y_VALUE, IDS_Z_VALUE
constexpr int IDS_NEW_VALUE = 41077;
constexpr int IDS_ADD_TO_VALUE = 41078;

constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr double kFactorLimit = 1e15;
constexpr double kFactorShown = 1e17;
constexpr double kSizeLimit = 1e15;
constexpr double kLeastFactor = 1e-6;

void set_text(wxTextCtrl* edit, const std::string& text) { edit->ChangeValue(wxString::FromUTF8(text)); }

// A typed number as the dialogs read it: the number the text begins with.
bool read_number(const std::string& text, double* value) {
  float v = 0;
  if (!dialog_number_read(text, &v)) return false;
  *value = v;
  return true;
}

// DDX_UnitValue: the field's text checked as a number with the field's name.
bool check_unit_value(wxTextCtrl* edit, int name_id) {
  NumberExchange dx;
  if (DDV_CheckNumber(dx, edit_text(edit), name_id, kRuleAnyNumber)) return true;
  edit->SetFocus();
  return false;
}

// The new-value group's title: added to (relative, mode 1) or new (absolute).
wxString value_group_label(int mode) {
  return wxString::FromUTF8(mode == 1 ? GetLangTextOr(IDS_ADD_TO_VALUE, "Add to value")
                                      : GetLangTextOr(IDS_NEW_VALUE, "New value"));
}

wxButton* add_help(wxWindow* parent, wxSizer* row, int id) {
  auto* help = new wxButton(parent, id, "Help");
  help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { OpenHelpTopic(); });
  row->Add(help, 0, wxALL, 4);
  return help;
}

}  // namespace

std::string transform_field_text(double value) { return fixed_number_text(value, 5); }

// ---- Base ----

void TransformDialogBase::Finish(int help_id) {
  wxBoxSizer* buttons = ButtonRow(true);
  if (help_id) add_help(this, buttons, help_id);
  EndLayout();
}

wxTextCtrl* TransformDialogBase::AddEdit(wxSizer* into, int label_id, const char* label, int edit_id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* edit = new wxTextCtrl(this, edit_id, "");
  row->Add(edit, 1, wxALL, 2);
  into->Add(row, 0, wxEXPAND);
  return edit;
}

// ---- Move parameters ----

CTransEditptDlg::CTransEditptDlg() : TransformDialogBase(IDD_TRANS_MOVE_EDITPT_DLG, "Move parameters") {
  static constexpr int kFixIds[3] = {30447, 30448, 30449};
  static constexpr int kValueIds[3] = {30352, 30443, 30444};
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* fix = new wxStaticBoxSizer(wxVERTICAL, this, "Fix point");
  for (int k = 0; k < 3; ++k) {
    fix_edit_[k] = AddEdit(fix, wxID_ANY, kAxes[k], kFixIds[k]);
    fix_edit_[k]->SetEditable(false);
  }
  columns->Add(fix, 1, wxEXPAND | wxALL, 4);
  group_ = new wxStaticBox(this, IDC_EDITPT_NEWVAL_GBOX, "New value");
  auto* values = new wxStaticBoxSizer(group_, wxVERTICAL);
  for (int k = 0; k < 3; ++k) value_edit_[k] = AddEdit(values, wxID_ANY, kAxes[k], kValueIds[k]);
  columns->Add(values, 1, wxEXPAND | wxALL, 4);
  body_->Add(columns, 0, wxEXPAND);
  auto* radios = new wxBoxSizer(wxHORIZONTAL);
  absolute_ = new wxRadioButton(this, IDC_EDITPT_ABSOLUTE, "Absolute", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  relative_ = new wxRadioButton(this, IDC_EDITPT_RELATIVE, "Relative");
  radios->Add(absolute_, 0, wxALL, 4);
  radios->Add(relative_, 0, wxALL, 4);
  body_->Add(radios, 0, wxALIGN_CENTER);
  absolute_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SwitchTo(0); });
  relative_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SwitchTo(1); });
  Finish(IDC_EDITPT_HELP);
}

int CTransEditptDlg::ShowModal() {
  const bool rel = mode == 1;
  group_->SetLabel(value_group_label(mode));
  (rel ? relative_ : absolute_)->SetValue(true);
  for (int k = 0; k < 3; ++k) {
    set_text(fix_edit_[k], fix_text[k]);
    set_text(value_edit_[k], value_text[k]);
  }
  return TransformDialogBase::ShowModal();
}

void CTransEditptDlg::SwitchTo(int new_mode) {
  if (mode == new_mode) return;
  mode = new_mode;
  group_->SetLabel(value_group_label(new_mode));
  for (int k = 0; k < 3; ++k) {
    // The fix point added back (absolute) or taken off (relative), in single
    // precision.
    const std::string text = edit_text(value_edit_[k]);
    if (text.empty()) continue;
    float v = 0;
    if (!dialog_number_read(text, &v)) v = 0;
    float r = new_mode == 1 ? v - fix[k] : v + fix[k];
    if (std::fabs(r) < kFloatEpsilon) r = 0;
    set_text(value_edit_[k], transform_field_text(r));
  }
}

bool CTransEditptDlg::Accept() {
  mode = absolute_->GetValue() ? 0 : 1;
  for (int k = 0; k < 3; ++k)
    if (!check_unit_value(fix_edit_[k], kFieldNames[k])) return false;
  for (int k = 0; k < 3; ++k)
    if (!check_unit_value(value_edit_[k], kFieldNames[k])) return false;
  for (int k = 0; k < 3; ++k) {
    fix_text[k] = edit_text(fix_edit_[k]);
    value_text[k] = edit_text(value_edit_[k]);
  }
  return true;
}

// ---- Fix point ----

CTransFixpDlg::CTransFixpDlg() : TransformDialogBase(IDD_TRANS_FIXP_DLG, "Numeric transformations") {
  static constexpr int kIds[3] = {30883, 30885, 30887};
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Fix point");
  for (int k = 0; k < 3; ++k) edit_[k] = AddEdit(box, wxID_ANY, kAxes[k], kIds[k]);
  auto* reset = new wxButton(this, IDC_FIXP_RESET, "Reset");
  reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    for (wxTextCtrl* e : edit_) set_text(e, transform_field_text(0));
  });
  box->Add(reset, 0, wxALIGN_RIGHT | wxALL, 2);
  body_->Add(box, 0, wxEXPAND | wxALL, 4);
  Finish(IDC_TRANS_FIXP_HELP);
}

int CTransFixpDlg::ShowModal() {
  for (int k = 0; k < 3; ++k) set_text(edit_[k], current ? transform_field_text(current[k]) : text[k]);
  return TransformDialogBase::ShowModal();
}

bool CTransFixpDlg::Accept() {
  for (int k = 0; k < 3; ++k)
    if (!check_unit_value(edit_[k], kFieldNames[k])) return false;
  for (int k = 0; k < 3; ++k) text[k] = edit_text(edit_[k]);
  return true;
}

// ---- Rotate ----

CTransRotateDlg::CTransRotateDlg() : TransformDialogBase(IDD_TRANS_ROTATE_DLG, "Rotate parameters") {
  static constexpr int kIds[3] = {30403, 30405, 30407};
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  edit_ = AddEdit(body_, wxID_ANY, "Angle", 30349);
  auto* axes = new wxStaticBoxSizer(wxHORIZONTAL, this, "Axis");
  for (int k = 0; k < 3; ++k) {
    radio_[k] = new wxRadioButton(this, kIds[k], kAxes[k], wxDefaultPosition, wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    radio_[k]->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { axis = k + 1; });
    axes->Add(radio_[k], 0, wxALL, 4);
  }
  body_->Add(axes, 0, wxEXPAND | wxALL, 4);
  Finish(IDC_TRANS_ROTATE_HELP);
}

int CTransRotateDlg::ShowModal() {
  set_text(edit_, transform_field_text(angle));
  // No radio checked for an axis outside 1-3.
  for (int k = 0; k < 3; ++k) radio_[k]->SetValue(false);
  if (axis >= 1 && axis <= 3) radio_[axis - 1]->SetValue(true);
  return TransformDialogBase::ShowModal();
}

bool CTransRotateDlg::Accept() { return exchange_double(edit_, -360, 360, &angle); }

// ---- Mirror ----

CTransMirrorDlg::CTransMirrorDlg() : TransformDialogBase(IDD_TRANS_MIRROR_DLG, "Mirror parameters") {
  // Direction codes 1-6 and their radios.
  static constexpr int kIds[6] = {30412, 30413, 30414, 30409, 30410, 30411};
  static const char* const kTexts[6] = {"-X", "-Y", "-Z", "+X", "+Y", "+Z"};
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Direction");
  auto* grid = new wxGridSizer(2, 3, 2, 2);
  for (int k = 0; k < 6; ++k) {
    radio_[k] = new wxRadioButton(this, kIds[k], kTexts[k], wxDefaultPosition, wxDefaultSize, k == 0 ? wxRB_GROUP : 0);
    radio_[k]->Bind(wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { direction = k + 1; });
    grid->Add(radio_[k], 0, wxALL, 2);
  }
  box->Add(grid, 0, wxALL, 2);
  body_->Add(box, 0, wxEXPAND | wxALL, 4);
  offset_edit_ = AddEdit(body_, wxID_ANY, "Offset", wxID_ANY);
  Finish(IDC_TRANS_MIRROR_HELP);
}

int CTransMirrorDlg::ShowModal() {
  for (wxRadioButton* r : radio_) r->SetValue(false);
  if (direction >= 1 && direction <= 6) radio_[direction - 1]->SetValue(true);
  set_text(offset_edit_, transform_field_text(offset));
  return TransformDialogBase::ShowModal();
}

bool CTransMirrorDlg::Accept() { return exchange_double(offset_edit_, -3.4028235e38, 3.4028235e38, &offset); }

// ---- Placing moves ----

TransformPointDlg::TransformPointDlg(int template_id, const char* caption, int count, const int ids[3],
                                     const char* groups[3], double low, double high, const int* label_ids,
                                     int help_id)
    : TransformDialogBase(template_id, caption), count_(count), low_(low), high_(high) {
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  wxStaticBoxSizer* box = nullptr;
  const char* last_group = nullptr;
  for (int k = 0; k < count; ++k) {
    if (!box || groups[k] != last_group) {
      box = new wxStaticBoxSizer(wxVERTICAL, this, groups[k]);
      body_->Add(box, 0, wxEXPAND | wxALL, 4);
      last_group = groups[k];
    }
    edit_[k] = AddEdit(box, label_ids ? label_ids[k] : wxID_ANY, count == 1 ? "Z" : kAxes[k], ids[k]);
  }
  if (help_id) {
    // A Help button without a handler: it does nothing.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, help_id, "Help"), 0, wxALL, 4);
    body_->Add(row, 0, wxALIGN_RIGHT);
  }
  Finish(0);
}

int TransformPointDlg::ShowModal() {
  for (int k = 0; k < count_; ++k) set_text(edit_[k], transform_field_text(value[k]));
  return TransformDialogBase::ShowModal();
}

bool TransformPointDlg::Accept() {
  double v[3] = {0, 0, 0};
  for (int k = 0; k < count_; ++k)
    if (!exchange_double(edit_[k], low_, high_, &v[k])) return false;
  for (int k = 0; k < count_; ++k) value[k] = v[k];
  return true;
}

namespace {
constexpr int kPositiveIds[3] = {30933, 30935, 30936};
const char* kPositiveGroups[3] = {"Part minimum point", "Part minimum point", "Part minimum point"};
constexpr int kCenterIds[3] = {30938, 30940, 30941};
const char* kCenterGroups[3] = {"Center point", "Center point", "Bottom level"};
constexpr int kLevelIds[3] = {30944, 0, 0};
const char* kLevelGroups[3] = {"Bottom level", nullptr, nullptr};
}  // namespace

CTransMovePositive::CTransMovePositive()
    : TransformPointDlg(IDD_TRANS_MOVE_POSITIVE, "Move position", 3, kPositiveIds, kPositiveGroups, 0, 0) {}
CTransMoveCenter::CTransMoveCenter()
    : TransformPointDlg(IDD_TRANS_MOVE_CENTER, "Move center", 3, kCenterIds, kCenterGroups, 0, 1e9) {}
CTransMoveLevel::CTransMoveLevel()
    : TransformPointDlg(IDD_TRANS_MOVE_LEVEL, "Move level", 1, kLevelIds, kLevelGroups, -1e9, 1e9) {}

namespace {
constexpr int kMoveIds[3] = {30347, 30388, 30390};
const char* kMoveGroups[3] = {"Move", "Move", "Move"};
constexpr int kMoveptIds[3] = {30431, 30432, 30433};
constexpr int kMoveptLabels[3] = {30434, 30435, 30436};  // IDC_TRANS_MOVEPT_OX, OY, OZ
const char* kMoveptGroups[3] = {"New position", "New position", "New position"};
}  // namespace

CTransMoveDlg::CTransMoveDlg()
    : TransformPointDlg(IDD_TRANS_MOVE_DLG, "Numeric transformations", 3, kMoveIds, kMoveGroups, 0, 0, nullptr,
                        IDC_TRANS_MOVE_HELP) {}
CTransMoveptDlg::CTransMoveptDlg()
    : TransformPointDlg(IDD_TRANS_MOVEPT_DLG, "Numeric tranformations", 3, kMoveptIds, kMoveptGroups, 0, 0,
                        kMoveptLabels) {}

CTransScaleUnitsDlg::CTransScaleUnitsDlg() : TransformDialogBase(IDD_TRANS_SCALEUNITS_DLG, "Transformations") {
  body_->Add(new wxRadioButton(this, 30438, "From mm to inches", wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
             wxALL, 4);
  body_->Add(new wxRadioButton(this, 30439, "From inches to mm"), 0, wxALL, 4);
  Finish(0);
}

// ---- Scale ----

CTransScaleDlg::CTransScaleDlg(const double extents[3])
    : TransformDialogBase(IDD_TRANS_SCALE_DLG, "Scale parameters"),
      extent_{extents[0], extents[1], extents[2]} {
  static constexpr int kFactorIds[3] = {30394, 30396, 30398};
  static constexpr int kSizeIds[3] = {30402, 30404, 30406};
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  auto* type = new wxStaticBoxSizer(wxHORIZONTAL, this, "Scale type");
  percent_ = new wxRadioButton(this, IDC_SCALECOEFF_RADIO, "Percent", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  size_ = new wxRadioButton(this, IDC_SCALESIZE_RADIO, "Size");
  type->Add(percent_, 0, wxALL, 4);
  type->Add(size_, 0, wxALL, 4);
  body_->Add(type, 0, wxEXPAND | wxALL, 4);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* factors = new wxStaticBoxSizer(wxVERTICAL, this, "Percent");
  auto* sizes = new wxStaticBoxSizer(wxVERTICAL, this, "Size");
  for (int k = 0; k < 3; ++k) {
    factor_edit_[k] = AddEdit(factors, wxID_ANY, kAxes[k], kFactorIds[k]);
    size_edit_[k] = AddEdit(sizes, wxID_ANY, kAxes[k], kSizeIds[k]);
    factor_edit_[k]->Bind(wxEVT_TEXT, [this, k](wxCommandEvent&) { FactorChanged(k); });
    size_edit_[k]->Bind(wxEVT_TEXT, [this, k](wxCommandEvent&) { SizeChanged(k); });
  }
  columns->Add(factors, 1, wxEXPAND | wxALL, 4);
  columns->Add(sizes, 1, wxEXPAND | wxALL, 4);
  body_->Add(columns, 0, wxEXPAND);
  uniform_box_ = new wxCheckBox(this, IDC_SCALE_UNIF_CHECK, "Uniform scaling");
  body_->Add(uniform_box_, 0, wxALL, 4);
  percent_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    sizeMode = 0;
    ReadOnlyStates();
  });
  size_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    sizeMode = 1;
    ReadOnlyStates();
  });
  uniform_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    uniform = uniform_box_->GetValue() ? 1 : 0;
    ReadOnlyStates();
    if (uniform) {
      s[1] = s[2] = s[0];
      w[1] = std::fabs(extent_[1] * s[1]);
      w[2] = std::fabs(extent_[2] * s[2]);
      WriteAll();
    }
  });
  Finish(IDC_TRANS_SCALE_HELP);
}

int CTransScaleDlg::ShowModal() {
  uniform = 1;
  sizeMode = 0;
  for (int k = 0; k < 3; ++k) w[k] = extent_[k];
  percent_->SetValue(true);
  size_->SetValue(false);
  ReadOnlyStates();
  WriteAll();
  uniform_box_->SetValue(uniform != 0);
  return TransformDialogBase::ShowModal();
}

void CTransScaleDlg::ReadOnlyStates() {
  const bool percent = sizeMode == 0;
  for (int k = 0; k < 3; ++k) {
    factor_edit_[k]->SetEditable(percent && (k == 0 || !uniform));
    size_edit_[k]->SetEditable(!percent);
    // A size along an axis without extent gives no factor: that field is
    // not offered and its factor stays as it is.
    size_edit_[k]->Enable(extent_[k] != 0);
  }
}

void CTransScaleDlg::WriteAll() {
  for (int k = 0; k < 3; ++k) {
    set_text(factor_edit_[k], transform_field_text(s[k] * 100));
    set_text(size_edit_[k], transform_field_text(w[k]));
  }
}

void CTransScaleDlg::FollowUniform(int axis) {
  if (!uniform) return;
  for (int k = 0; k < 3; ++k) {
    if (k == axis) continue;
    s[k] = s[axis];
    w[k] = std::fabs(extent_[k] * s[k]);
    set_text(factor_edit_[k], transform_field_text(s[k] * 100));
    set_text(size_edit_[k], transform_field_text(w[k]));
  }
}

void CTransScaleDlg::FactorChanged(int axis) {
  double typed = 0;
  if (!read_number(edit_text(factor_edit_[axis]), &typed)) return;
  const double p = typed / 100;
  if (p < -kFactorLimit || p > kFactorLimit) {
    // The limited value comes back as a change of its own.
    const double shown = p < 0 ? -kFactorShown : kFactorShown;
    wxTextCtrl* edit = factor_edit_[axis];
    CallAfter([edit, shown] { edit->SetValue(wxString::FromUTF8(transform_field_text(shown))); });
    return;
  }
  s[axis] = p;
  w[axis] = std::fabs(extent_[axis] * p);
  set_text(size_edit_[axis], transform_field_text(w[axis]));
  FollowUniform(axis);
}

void CTransScaleDlg::SizeChanged(int axis) {
  double v = 0;
  if (extent_[axis] == 0) return;
  if (!read_number(edit_text(size_edit_[axis]), &v)) return;
  if (v < 0 || v > kSizeLimit) {
    const double shown = v < 0 ? 0 : kSizeLimit;
    wxTextCtrl* edit = size_edit_[axis];
    CallAfter([edit, shown] { edit->SetValue(wxString::FromUTF8(transform_field_text(shown))); });
    return;
  }
  w[axis] = v;
  s[axis] = v / extent_[axis];
  set_text(factor_edit_[axis], transform_field_text(s[axis] * 100));
  FollowUniform(axis);
}

bool CTransScaleDlg::Accept() {
  // The fields typed in hold numbers: text that is none changed no factor.
  for (int k = 0; k < 3; ++k) {
    wxTextCtrl* edit = sizeMode == 0 ? factor_edit_[k] : size_edit_[k];
    double typed = 0;
    if (edit->IsEditable() && edit->IsEnabled() && !exchange_double(edit, 0, 0, &typed)) return false;
  }
  for (double& f : s)
    if (std::fabs(f) < kLeastFactor) f = kLeastFactor;
  return true;
}

// ---- Hosts ----

namespace {

int run_move_editpt(MoveEditptValues* v) {
  CTransEditptDlg dlg;
  for (int k = 0; k < 3; ++k) {
    dlg.fix[k] = v->fix[k];
    dlg.fix_text[k] = v->fix_text[k];
    dlg.value_text[k] = v->value_text[k];
  }
  dlg.mode = v->mode;
  if (dlg.ShowModal() != wxID_OK) return 0;
  v->mode = dlg.mode;
  for (int k = 0; k < 3; ++k) {
    v->fix_text[k] = dlg.fix_text[k];
    v->value_text[k] = dlg.value_text[k];
  }
  return 1;
}

int run_fixpoint(const double* current, std::string texts[3]) {
  CTransFixpDlg dlg;
  for (int k = 0; k < 3; ++k) dlg.text[k] = texts[k];
  dlg.current = current;
  if (dlg.ShowModal() != wxID_OK) return 0;
  for (int k = 0; k < 3; ++k) texts[k] = dlg.text[k];
  return 1;
}

int run_rotate(int* axis, double* angle) {
  CTransRotateDlg dlg;
  dlg.axis = *axis;
  dlg.angle = *angle;
  if (dlg.ShowModal() != wxID_OK) return 0;
  *axis = dlg.axis;
  *angle = dlg.angle;
  return 1;
}

int run_mirror(int* direction, double* offset) {
  CTransMirrorDlg dlg;
  dlg.direction = *direction;
  dlg.offset = *offset;
  if (dlg.ShowModal() != wxID_OK) return 0;
  *direction = dlg.direction;
  *offset = dlg.offset;
  return 1;
}

// The dialogs that do their own work; their answer is not read.
int run_plain(int template_id) {
  switch (template_id) {
    case IDD_TRANS_MOVE_DLG: CTransMoveDlg().ShowModal(); return 1;
    case IDD_TRANS_MOVEPT_DLG: CTransMoveptDlg().ShowModal(); return 1;
    case IDD_TRANS_SCALEUNITS_DLG: CTransScaleUnitsDlg().ShowModal(); return 1;
    case IDD_TRANS_ROTATE_DLG: CTransRotateDlg().ShowModal(); return 1;
    case IDD_TRANS_MIRROR_DLG: CTransMirrorDlg().ShowModal(); return 1;
    case IDD_TRANS_SCALE_DLG: {
      const double extents[3] = {0, 0, 0};
      CTransScaleDlg(extents).ShowModal();
      return 1;
    }
    default: return 0;
  }
}

int run_scale(const double extents[3], double* sx, double* sy, double* sz) {
  CTransScaleDlg dlg(extents);
  dlg.s[0] = *sx;
  dlg.s[1] = *sy;
  dlg.s[2] = *sz;
  if (dlg.ShowModal() != wxID_OK) return 0;
  *sx = dlg.s[0];
  *sy = dlg.s[1];
  *sz = dlg.s[2];
  return 1;
}

template <class Dlg>
int run_point(double* xyz, int count) {
  Dlg dlg;
  for (int k = 0; k < count; ++k) dlg.value[k] = xyz[k];
  if (dlg.ShowModal() != wxID_OK) return 0;
  for (int k = 0; k < count; ++k) xyz[k] = dlg.value[k];
  return 1;
}

}  // namespace

void install_transform_dialogs() {
  TransformDialogHooks& h = transform_dialog_hooks();
  h.move_editpt = run_move_editpt;
  h.fixpoint = run_fixpoint;
  h.rotate = run_rotate;
  h.mirror = run_mirror;
  h.scale = run_scale;
  h.move_positive = [](double xyz[3]) { return run_point<CTransMovePositive>(xyz, 3); };
  h.move_center = [](double xyz[3]) { return run_point<CTransMoveCenter>(xyz, 3); };
  h.move_level = [](double* z) { return run_point<CTransMoveLevel>(z, 1); };
  h.run_plain = run_plain;
}
