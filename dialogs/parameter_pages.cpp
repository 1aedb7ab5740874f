#include "dialogs/parameter_pages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <utility>

#include "app/language.h"
#include "app/window_texts.h"
#include "core/shell.h"
#include "mesh/tool_messages.h"
#include "model/front_utils.h"
#include "util/parse_number.h"

bool dialog_number_read(const std::string& text, float* value) {
  double v = 0.0;
  if (!value || !parse_double(text.c_str(), &v) || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
    return false;
  *value = static_cast<float>(v);
  return true;
}

bool exchange_int(wxTextCtrl* edit, int low, int high, int* out) {
  const std::string text = edit_text(edit);
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* stop = nullptr;
  errno = 0;
  const long n = std::strtol(p, &stop, 10);
  const char* rest = stop;
  while (*rest == ' ' || *rest == '\t') ++rest;
  if (stop == p || *rest || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
    MsgBoxWarn("Please enter an integer.");
    edit->SetFocus();
    return false;
  }
  if (low <= high && (n < low || n > high)) {
    const std::string msg =
        "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
    MsgBoxWarn(msg.c_str());
    edit->SetFocus();
    return false;
  }
  *out = static_cast<int>(n);
  return true;
}

bool exchange_double(wxTextCtrl* edit, double low, double high, double* out) {
  double v = 0;
  const std::string text = edit_text(edit);
  // A plain double exchange takes the whole field as one number.
  const std::string trimmed = text.substr(0, text.find_last_not_of(" \t") + 1);
  const char* last = trimmed.data() + trimmed.size();
  const char* end = trimmed.empty() ? nullptr : scan_real(trimmed.data(), last, &v);
  if (end != last || !std::isfinite(v)) {
    MsgBoxWarn("Please enter a number.");
    edit->SetFocus();
    return false;
  }
  if (low < high && (v < low || v > high)) {
    const std::string msg = "Please enter a number between " + fixed_number_text(low, 6) + " and " +
                            fixed_number_text(high, 6) + ".";
    std::string shown = msg;
    // The bounds as whole numbers when they are.
    if (low == std::floor(low) && high == std::floor(high) && std::fabs(low) < 1e15 && std::fabs(high) < 1e15)
      shown = "Please enter a number between " + std::to_string(static_cast<long long>(low)) + " and " +
              std::to_string(static_cast<long long>(high)) + ".";
    MsgBoxWarn(shown.c_str());
    edit->SetFocus();
    return false;
  }
  *out = v;
  return true;
}

void apply_dialog_texts(int template_id, wxWindow* window) {
  WindowTexts texts(window);
  ApplyDialogLangTexts(template_id, texts);
}

wxBoxSizer* add_ok_cancel_row(wxWindow* dialog, wxSizer* body) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
  body->Add(buttons, 0, wxALIGN_CENTER);
  return buttons;
}

AcceptDialog::AcceptDialog(int template_id, const char* caption)
    : wxDialog(nullptr, wxID_ANY, caption), body_(new wxBoxSizer(wxVERTICAL)), template_id_(template_id) {
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        if (Accept()) EndModal(wxID_OK);
      },
      wxID_OK);
}

wxBoxSizer* AcceptDialog::ButtonRow(bool ok_cancel) { return ok_cancel ? add_ok_cancel_row(this, body_) : nullptr; }

void AcceptDialog::EndLayout() {
  // The language texts first, so that the dialog fits them.
  apply_dialog_texts(template_id_, this);
  SetSizerAndFit(body_);
}

std::string edit_text(const wxTextCtrl* edit) { return std::string(edit->GetValue().utf8_str()); }

wxTextCtrl* add_labelled_edit(wxWindow* parent, wxSizer* into, int label_id, const char* label, int edit_id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(parent, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* edit = new wxTextCtrl(parent, edit_id, "");
  row->Add(edit, 1, wxALL, 2);
  into->Add(row, 0, wxEXPAND | wxALL, 4);
  return edit;
}

bool refuse_number(wxWindow* field) {
  MsgBoxWarn("Please enter a number.");
  if (field) field->SetFocus();
  return false;
}

namespace {

// A group box holding a label and an edit; the page is sized around it.
wxTextCtrl* labelled_edit(wxPanel* panel, int group_id, const char* group_text, int label_id,
                          const char* label, int edit_id) {
  auto* box = new wxStaticBox(panel, group_id, group_text);
  auto* sizer = new wxStaticBoxSizer(box, wxHORIZONTAL);
  sizer->Add(new wxStaticText(box, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* edit = new wxTextCtrl(box, edit_id, "");
  sizer->Add(edit, 1, wxALL, 2);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(sizer, 0, wxEXPAND | wxALL, 4);
  panel->SetSizerAndFit(outer);
  return edit;
}

}  // namespace

// ---- RadioGroupPage ----

RadioGroupPage::RadioGroupPage(int template_id, int group_id, const char* group_text,
                               std::vector<Radio> radios, int value)
    : MasterPage(template_id),
      value_(value),
      group_id_(group_id),
      group_text_(group_text),
      radios_(std::move(radios)) {}

void RadioGroupPage::BuildControls(wxPanel* panel) {
  auto* box = new wxStaticBox(panel, group_id_, group_text_);
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  // The box is at least as wide as its label.
  sizer->SetMinSize(wxSize(box->GetTextExtent(box->GetLabel()).x + 24, -1));
  buttons_.clear();
  for (std::size_t i = 0; i < radios_.size(); ++i) {
    auto* b = new wxRadioButton(box, radios_[i].id, radios_[i].text, wxDefaultPosition,
                                wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    const int index = static_cast<int>(i);
    b->Bind(wxEVT_RADIOBUTTON, [this, index](wxCommandEvent&) { OnRadio(index); });
    sizer->Add(b, 0, wxALL, 2);
    buttons_.push_back(b);
  }
  // The toolkit keeps one button of a group checked: a hidden last one holds
  // "none checked".
  none_ = new wxRadioButton(box, wxID_ANY, "");
  none_->Hide();
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(sizer, 0, wxEXPAND | wxALL, 4);
  panel->SetSizerAndFit(outer);
}

bool RadioGroupPage::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  const int checked = InitialRadio();
  if (wxRadioButton* b = RadioAt(checked))
    b->SetValue(true);
  else
    none_->SetValue(true);
  return true;
}

// The value follows the clicks; OK without one keeps it.
bool RadioGroupPage::SaveControls() { return true; }

wxRadioButton* RadioGroupPage::RadioAt(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void RadioGroupPage::SetRadioText(int index, const std::string& text) {
  if (wxRadioButton* b = RadioAt(index)) b->SetLabel(wxString::FromUTF8(text));
}

// ---- CheckPage ----

CheckPage::CheckPage(int template_id, int check_id, const char* text, int value)
    : MasterPage(template_id), value_(value), check_id_(check_id), text_(text) {}

void CheckPage::BuildControls(wxPanel* panel) {
  box_ = new wxCheckBox(panel, check_id_, text_);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(box_, 0, wxALL, 6);
  panel->SetSizerAndFit(outer);
}

bool CheckPage::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  box_->SetValue(value_ != 0);
  return true;
}

bool CheckPage::SaveControls() {
  value_ = box_->GetValue() ? 1 : 0;
  return true;
}

// ---- The pages ----

buildParamChildDialog::buildParamChildDialog(int scaling)
    : RadioGroupPage(IDD_SURFACE_BUILD_PARAM_DIALOG, 32122, "Section scaling",
                     {{30474, "One direction"}, {30510, "Two directions"}}, scaling == 1 ? 0 : 1) {}

checkRefineChildDialog::checkRefineChildDialog(int refine)
    : CheckPage(IDD_CHECK_REFINE_DIALOG, IDC_REFINE, "Refine", refine) {}

CsurfaceCapsChildDialog::CsurfaceCapsChildDialog() : MasterPage(IDD_SURFACE_CAPS_DIALOG) {}

void CsurfaceCapsChildDialog::BuildControls(wxPanel* panel) {
  box_ = new wxCheckBox(panel, IDC_CAPS_CREATE, "Create end caps");
  simple_ = new wxRadioButton(panel, IDC_CAPS_SIMPLE, "Simple", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
  complex_ = new wxRadioButton(panel, IDC_CAPS_COMPLEX, "Complex");
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(box_, 0, wxALL, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(simple_, 0, wxALL, 2);
  row->Add(complex_, 0, wxALL, 2);
  outer->Add(row, 0, wxLEFT, 16);
  panel->SetSizerAndFit(outer);
}

bool CsurfaceCapsChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  if (lock) {
    if (simple_) simple_->Disable();
    if (complex_) complex_->Disable();
  }
  box_->SetValue(create != 0);
  simple_->SetValue(kind == 0);
  complex_->SetValue(kind == 1);
  return true;
}

bool CsurfaceCapsChildDialog::SaveControls() {
  create = box_->GetValue() ? 1 : 0;
  if (simple_->GetValue()) kind = 0;
  if (complex_->GetValue()) kind = 1;
  return true;
}

CsurfaceFacetChildDialog::CsurfaceFacetChildDialog(int facet)
    : CheckPage(IDD_SURFACE_FACET_DIALOG, IDC_FACET_CREATE, "Create faceted", facet) {}

bool CsurfaceFacetChildDialog::OnInitDialog() {
  if (value_ == 2) {
    Box()->Disable();
    value_ = 1;
  }
  return CheckPage::OnInitDialog();
}

CsurfaceOrientationDlg::CsurfaceOrientationDlg(int)
    : RadioGroupPage(IDD_SURFACE_ORIENTATION, 31981, "Orientation",
                     {{31520, "Projective"}, {31521, "Principal"}}, 0) {}

CsurfaceSectspinDlg::CsurfaceSectspinDlg() : MasterPage(IDD_SURFACE_SECTSPIN) {}

void CsurfaceSectspinDlg::BuildControls(wxPanel* panel) {
  edit_ = labelled_edit(panel, 32270, "Section spin", 32271, "Degrees:", IDC_SECTSPIN_EDIT);
}

bool CsurfaceSectspinDlg::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  edit_->SetValue(fixed_number_text(spin_, 6));
  return true;
}

bool CsurfaceSectspinDlg::SaveControls() {
  float v = 0.0f;
  if (!dialog_number_read(edit_text(edit_), &v)) {
    MsgBoxWarn("Please enter a number.");
    edit_->SetFocus();
    return false;
  }
  spin_ = v;
  return true;
}

CsurfacePipeChildDialog::CsurfacePipeChildDialog(float radius)
    : MasterPage(IDD_SURFACE_PIPE_DIALOG), text_(fixed_number_text(radius, 2)) {}

void CsurfacePipeChildDialog::BuildControls(wxPanel* panel) {
  edit_ = labelled_edit(panel, wxID_ANY, "", 32031, "Section radius", IDC_PIPE_RADIUS);
}

bool CsurfacePipeChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  edit_->SetValue(wxString::FromUTF8(text_));
  return true;
}

bool CsurfacePipeChildDialog::SaveControls() {
  text_ = edit_text(edit_);
  return true;
}

float CsurfacePipeChildDialog::Radius(float fallback) const {
  float v = fallback;
  dialog_number_read(text_, &v);
  return v;
}

CsurfaceRotateChildDialog::CsurfaceRotateChildDialog()
    : RadioGroupPage(IDD_SURFACE_ROTATE_DIALOG, 32030, "Center at",
                     {{31064, "Axis"}, {31066, "Fixpoint"}}, 0) {}

CsurfaceSectionAtDlg::CsurfaceSectionAtDlg(int)
    : RadioGroupPage(IDD_SURFACE_SECT_PLACEMENT, 31538, "Section at",
                     {{31534, "Center"}, {31536, "Fix point"}}, 0) {}

surfaceSkinChildDialog::surfaceSkinChildDialog(int method)
    : RadioGroupPage(IDD_SURFACE_SKIN_CHILD_DIALOG, 32034, "Intepolation method",
                     {{31178, "B-spline"}, {31180, "Bezier"}}, method == 1 ? 0 : 1) {}

xyzChildDialog::xyzChildDialog(int axis, const std::string& text)
    : RadioGroupPage(IDD_XYZ_DIALOG, 31255, "Direction",
                     {{IDC_XYZ_X, "X-axis"}, {IDC_XYZ_Y, "Y-axis"}, {IDC_XYZ_Z, "Z-axis"}}, axis),
      text_(text) {}

void xyzChildDialog::EnableAxes(bool enable) {
  for (int i = 0; i < 3; ++i)
    if (wxRadioButton* b = RadioAt(i)) b->Enable(enable);
}

xyznormalChildDialog::xyznormalChildDialog(int axis, const std::string& fourth_text)
    : RadioGroupPage(IDD_XYZNORMAL_DIALOG, 32033, "Direction",
                     {{IDC_XYZ_X, "X-axis"},
                      {IDC_XYZ_Y, "Y-axis"},
                      {IDC_XYZ_Z, "Z-axis"},
                      {IDC_XYZ_NORMAL, "Normal"}},
                     axis),
      fourth_(fourth_text) {}

bool xyznormalChildDialog::OnInitDialog() {
  RadioGroupPage::OnInitDialog();
  SetRadioText(3, fourth_);
  return true;
}

curveSetChildDlg::curveSetChildDlg(int type, xyzChildDialog* direction)
    : RadioGroupPage(IDD_CURVESET_CHILD_DIALOG, 31678, "Curve type",
                     {{IDC_CURVESET_PROFILE, "Profile"},
                      {IDC_CURVESET_SECTION, "Section"},
                      {IDC_CURVESET_GENERAL, "General"}},
                     type),
      direction_(direction) {}

void curveSetChildDlg::OnRadio(int index) {
  value_ = index;
  if (direction_) direction_->EnableAxes(index != 2);
}

CsurfaceNewPartChildDialog::CsurfaceNewPartChildDialog()
    : CheckPage(IDD_SURFACE_PARTCHECK_DIALOG, IDC_NEW_SHELL, "New shell", 0) {}
