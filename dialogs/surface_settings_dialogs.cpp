#include "dialogs/surface_settings_dialogs.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>

#include "core/shell.h"
#include "model/front_utils.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/trim_groups.h"

using namespace surface_fields;

namespace {

constexpr std::size_t kMaxSizeText = 10;

// A group box of check boxes; the boxes in the order of the texts.
std::vector<wxCheckBox*> add_check_group(wxWindow* parent, wxSizer* into, int group_id, const char* text,
                                         const std::vector<std::pair<int, const char*>>& checks) {
  auto* box = new wxStaticBox(parent, group_id, text);
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  std::vector<wxCheckBox*> out;
  for (const auto& [id, label] : checks) {
    out.push_back(new wxCheckBox(box, id, label));
    sizer->Add(out.back(), 0, wxALL, 2);
  }
  into->Add(sizer, 0, wxEXPAND | wxALL, 4);
  return out;
}

}  // namespace

std::string combine_tolerance_text(double tolerance) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, tolerance, std::chars_format::fixed, 5);
  std::string text(buf, r.ptr);
  trim_number_zeros(text);
  return text;
}

surfaceRefineDialog::surfaceRefineDialog() : TrimDialogBase(IDD_SURFACE_REFINE_DIALOG, "Refine") {
  const auto c = add_check_group(this, body_, IDC_REFINE_DIR_STATIC, "Refine direction",
                                 {{IDC_REFINE_CROSSWISE, "Crosswise"}, {IDC_REFINE_LENGTHWISE, "Lenghtwise"}});
  cross_ = c[0];
  length_ = c[1];
  Finish();
  cross_->SetValue(true);
  length_->SetValue(true);
}

bool surfaceRefineDialog::Accept() {
  crosswise = cross_->GetValue() ? 1 : 0;
  lengthwise = length_->GetValue() ? 1 : 0;
  return true;
}

surfaceGroupRefineDialog::surfaceGroupRefineDialog(int c, double s)
    : TrimDialogBase(IDD_GROUPREFINE_DIALOG, "Refine surfaces"), choice(c == 1 ? 1 : 2), size(s) {
  auto* box = new wxStaticBox(this, IDC_GROUPREFINE_STATIC, "Refine");
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  auto* all = new wxRadioButton(box, IDC_GROUPREFINE_ALL, "All surfaces", wxDefaultPosition, wxDefaultSize,
                                wxRB_GROUP);
  auto* large = new wxRadioButton(box, IDC_GROUPREFINE_LARGE, "Large patches only");
  sizer->Add(all, 0, wxALL, 2);
  sizer->Add(large, 0, wxALL, 2);
  body_->Add(sizer, 0, wxEXPAND | wxALL, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  label_ = new wxStaticText(this, IDC_GROUPREFINE_SIZE_STATIC, "Maximum patch size");
  edit_ = new wxTextCtrl(this, IDC_GROUPREFINE_SIZE, "");
  row->Add(label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  row->Add(edit_, 1, wxALL, 2);
  body_->Add(row, 0, wxEXPAND | wxALL, 4);
  all->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    choice = 1;
    EnableSize(false);
  });
  large->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    choice = 2;
    EnableSize(true);
  });
  Finish();
  std::string shown = fixed_number_text(size, 6);
  set_text(edit_, shown);
  (choice == 1 ? all : large)->SetValue(true);
  EnableSize(choice != 1);
}

void surfaceGroupRefineDialog::EnableSize(bool on) {
  label_->Enable(on);
  edit_->Enable(on);
}

bool surfaceGroupRefineDialog::Accept() {
  const std::string text = edit_text(edit_);
  if (text.size() > kMaxSizeText) {
    MsgBoxWarn("Enter no more than 10 characters.");
    edit_->SetFocus();
    return false;
  }
  double v = 0;
  if (!read_number(text, &v)) return refuse_number(edit_);
  size = v;
  return true;
}

cleanupSurfaceDialog::cleanupSurfaceDialog(int d, int s)
    : TrimDialogBase(IDD_SURFACE_CLEANUP_DIALOG, "Clean-Up"), discard(d), split(s) {
  const auto c = add_check_group(this, body_, IDC_CLEANUP_STATIC, "Clean-Up operations",
                                 {{IDC_CLEANUP_DISCARD, "Discard multiple/empty parts"},
                                  {IDC_CLEANUP_SPLIT, "Split cylindric parts"}});
  discard_ = c[0];
  split_ = c[1];
  Finish();
  discard_->SetValue(discard != 0);
  split_->SetValue(split != 0);
}

bool cleanupSurfaceDialog::Accept() {
  discard = discard_->GetValue() ? 1 : 0;
  split = split_->GetValue() ? 1 : 0;
  return true;
}

combineSettingsDialog::combineSettingsDialog(float t, int f)
    : TrimDialogBase(IDD_COMBINE_SETTINGS, "Combine settings"), tolerance(t), force_closed(f) {
  auto* box = new wxStaticBox(this, wxID_ANY, "");
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(box, IDC_COMBINE_TOL_STATIC, "Trim tolerance"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  edit_ = new wxTextCtrl(box, IDC_COMBINE_TOL, "");
  row->Add(edit_, 1, wxALL, 2);
  sizer->Add(row, 0, wxEXPAND);
  check_ = new wxCheckBox(box, IDC_COMBINE_FORCE_CLOSED, "Force closed intersections");
  sizer->Add(check_, 0, wxALL, 2);
  body_->Add(sizer, 0, wxEXPAND | wxALL, 4);
  Finish();
  set_text(edit_, combine_tolerance_text(tolerance));
  check_->SetValue(force_closed != 0);
}

bool combineSettingsDialog::Accept() {
  double v = 0;
  if (!read_number(edit_text(edit_), &v)) return refuse_number(edit_);
  tolerance = static_cast<float>(v);
  force_closed = check_->GetValue() ? 1 : 0;
  return true;
}

namespace surface_settings_dialogs {

int surface_refine_dialog(int* lengthwise, int* crosswise) {
  surfaceRefineDialog d;
  if (d.ShowModal() != wxID_OK) return 0;
  *lengthwise = d.lengthwise;
  *crosswise = d.crosswise;
  return 1;
}

int surface_group_refine_dialog(int* choice, double* max_patch_size) {
  surfaceGroupRefineDialog d(*choice, *max_patch_size);
  if (d.ShowModal() != wxID_OK) return 0;
  *choice = d.choice;
  *max_patch_size = d.size;
  return 1;
}

int surface_cleanup_dialog(int* discard, int* split) {
  cleanupSurfaceDialog d(*discard, *split);
  if (d.ShowModal() != wxID_OK) return 0;
  *discard = d.discard;
  *split = d.split;
  return 1;
}

}  // namespace surface_settings_dialogs

int run_combine_settings_dialog() {
  float tolerance = 0;
  int force = 0, second = 0, restore = 0, fifth = 0;
  get_combine_settings(&tolerance, &force, &second, &restore, &fifth);
  combineSettingsDialog d(tolerance, force);
  if (d.ShowModal() != wxID_OK) return 0;
  set_combine_settings(d.tolerance, d.force_closed, second, restore, fifth);
  return 1;
}

void install_surface_settings_dialogs() {
  SurfaceTrimDialogs& t = surface_trim_dialogs();
  t.surface_refine_dialog = surface_settings_dialogs::surface_refine_dialog;
  t.surface_group_refine_dialog = surface_settings_dialogs::surface_group_refine_dialog;
  t.surface_cleanup_dialog = surface_settings_dialogs::surface_cleanup_dialog;
  t.combine_settings_dialog = run_combine_settings_dialog;
}
