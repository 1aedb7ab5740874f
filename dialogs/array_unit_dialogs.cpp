#include "dialogs/array_unit_dialogs.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <cstring>

#include "app/fix_dialogs.h"
#include "app/main_frame.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/small_dialog_hooks.h"
#include "app/transform_dialog_hooks.h"
#include "core/shell.h"
#include "model/front_utils.h"

namespace {

void set_number(wxTextCtrl* edit, double value) { edit->ChangeValue(wxString::FromUTF8(fixed_number_text(value))); }

using namespace stg;
constexpr int kArrayInts[6] = {STG_CA_GENX, STG_CA_GENY, STG_CA_GENZ, STG_CA_NOFX, STG_CA_NOFY, STG_CA_NOFZ};
constexpr int kArrayFloats[3] = {STG_CA_OFFSX, STG_CA_OFFSY, STG_CA_OFFSZ};
constexpr int kCountLimit = 10000;
constexpr double kOffsetLimit = 10000.0;

}  // namespace

// ---- Create Array ----

int array_total_count(const int used[3], const int count[3]) {
  if (!used[0] && !used[1] && !used[2]) return 0;
  long long total = 1;
  for (int k = 0; k < 3; ++k)
    if (used[k]) total *= count[k];
  return total > 2147483647LL ? 2147483647 : static_cast<int>(total);
}

CCreateArrayDlg::CCreateArrayDlg() : AcceptDialog(IDD_SURF_CREATE_ARRAY, "Create Array") {
  static constexpr int kUsedIds[3] = {IDC_TRANS_ARR_X, IDC_TRANS_ARR_Y, IDC_TRANS_ARR_Z};
  static constexpr int kCountIds[3] = {IDC_TRANS_ARR_NOFX, IDC_TRANS_ARR_NOFY, IDC_TRANS_ARR_NOFZ};
  static constexpr int kOffsetIds[3] = {IDC_TRANS_ARR_OFFSX, IDC_TRANS_ARR_OFFSY, IDC_TRANS_ARR_OFFSZ};
  static const char* const kAxes[3] = {"X, count", "Y, count", "Z, count"};
  auto* grid = new wxFlexGridSizer(5, 4, 6);
  for (int k = 0; k < 3; ++k) {
    used_[k] = new wxCheckBox(this, kUsedIds[k], kAxes[k]);
    used_[k]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Recompute(); });
    count_[k] = new wxTextCtrl(this, kCountIds[k], "", wxDefaultPosition, wxSize(70, -1));
    count_[k]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Recompute(); });
    offset_[k] = new wxTextCtrl(this, kOffsetIds[k], "", wxDefaultPosition, wxSize(90, -1));
    grid->Add(used_[k], 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(count_[k]);
    grid->Add(new wxStaticText(this, wxID_ANY, ", offset"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(offset_[k]);
    grid->Add(new wxStaticText(this, wxID_ANY, "units"), 0, wxALIGN_CENTER_VERTICAL);
  }
  body_->Add(grid, 0, wxALL, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Total count:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  total_ = new wxTextCtrl(this, IDC_TRANS_ARR_TOTAL, "", wxDefaultPosition, wxSize(70, -1), wxTE_READONLY);
  row->Add(total_, 0, wxALL, 2);
  body_->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  ButtonRow(true);
  EndLayout();
}

int CCreateArrayDlg::ShowModal() {
  int* ints[6] = {&used[0], &used[1], &used[2], &count[0], &count[1], &count[2]};
  for (int i = 0; i < 6; ++i) settings_get_int(kArrayInts[i], *ints[i]);
  for (int k = 0; k < 3; ++k) settings_get_float(kArrayFloats[k], offset[k]);
  LoadControls();
  Recompute();
  return AcceptDialog::ShowModal();
}

void CCreateArrayDlg::LoadControls() {
  for (int k = 0; k < 3; ++k) {
    used_[k]->SetValue(used[k] != 0);
    count_[k]->ChangeValue(wxString::Format("%d", count[k]));
    set_number(offset_[k], offset[k]);
  }
}

bool CCreateArrayDlg::ReadControls(bool checked) {
  int u[3], c[3];
  float o[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = used_[k]->GetValue() ? 1 : 0;
    c[k] = count[k];
    o[k] = offset[k];
    if (checked) {
      double v = 0;
      if (!exchange_int(count_[k], 1, kCountLimit, &c[k])) return false;
      if (!exchange_double(offset_[k], -kOffsetLimit, kOffsetLimit, &v)) return false;
      o[k] = static_cast<float>(v);
    } else {
      // While typing: a count that reads as a whole number counts.
      const std::string text = edit_text(count_[k]);
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (end != text.c_str() && n >= 0 && n <= 2147483647L) c[k] = static_cast<int>(n);
    }
  }
  std::memcpy(used, u, sizeof used);
  std::memcpy(count, c, sizeof count);
  std::memcpy(offset, o, sizeof offset);
  return true;
}

void CCreateArrayDlg::Recompute() {
  ReadControls(false);
  total = array_total_count(used, count);
  for (int k = 0; k < 3; ++k) {
    count_[k]->Enable(used[k] != 0);
    offset_[k]->Enable(used[k] != 0);
  }
  total_->ChangeValue(wxString::Format("%d", total));
}

bool CCreateArrayDlg::Accept() {
  if (!ReadControls(true)) return false;
  const int ints[6] = {used[0], used[1], used[2], count[0], count[1], count[2]};
  for (int i = 0; i < 6; ++i) settings_set_int(kArrayInts[i], ints[i]);
  for (int k = 0; k < 3; ++k) settings_set_float(kArrayFloats[k], offset[k]);
  return true;
}

// ---- Create Basket ----

CCreateBasketDlg::CCreateBasketDlg() : AcceptDialog(IDD_CREATE_BASKET, "Create Basket") {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Wireframe parameters");
  wxWindow* box = group->GetStaticBox();
  auto* grid = new wxFlexGridSizer(3, 4, 6);
  grid->Add(new wxStaticText(box, wxID_ANY, "Wireframe thickness"), 0, wxALIGN_CENTER_VERTICAL);
  thickness_ = new wxTextCtrl(box, IDC_BASKET_THICKNESS, "", wxDefaultPosition, wxSize(90, -1));
  grid->Add(thickness_);
  grid->Add(new wxStaticText(box, wxID_ANY, "units"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(box, wxID_ANY, "Inside the surfaces"), 0, wxALIGN_CENTER_VERTICAL);
  inside_ = new wxTextCtrl(box, IDC_BASKET_INSIDE, "", wxDefaultPosition, wxSize(90, -1));
  grid->Add(inside_);
  grid->Add(new wxStaticText(box, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL);
  group->Add(grid, 0, wxALL, 4);
  body_->Add(group, 0, wxEXPAND | wxALL, 8);
  ButtonRow(true);
  EndLayout();
}

int CCreateBasketDlg::ShowModal() {
  set_number(thickness_, thickness);
  set_number(inside_, inside);
  return AcceptDialog::ShowModal();
}

bool CCreateBasketDlg::Accept() {
  double t = 0, p = 0;
  if (!exchange_double(thickness_, 0, 0, &t) || !exchange_double(inside_, 0, 0, &p)) return false;
  thickness = static_cast<float>(t);
  inside = static_cast<float>(p);
  return true;
}

// ---- Convert unit ----

namespace {
const char* const kUnitNames[7] = {"micron", "mil", "millimeter", "centimeter", "inch", "meter", "kilometer"};
}  // namespace

const char* unit_code_name(int code) { return code >= 1 && code <= 7 ? kUnitNames[code - 1] : "millimeter"; }

CConvertUnitDialog::CConvertUnitDialog(wxWindow* parent)
    : wxDialog(parent, IDD_CONVERTUNIT_DIALOG, "Convert unit") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* current = new wxStaticBoxSizer(wxVERTICAL, this, "Current unit");
  current_ = new wxTextCtrl(current->GetStaticBox(), IDC_CONVERTUNIT_CURRENT, "", wxDefaultPosition,
                            wxSize(160, -1), wxTE_READONLY);
  current->Add(current_, 0, wxEXPAND | wxALL, 4);
  top->Add(current, 0, wxEXPAND | wxALL, 8);
  auto* chosen = new wxStaticBoxSizer(wxVERTICAL, this, "New unit");
  list_ = new wxListBox(chosen->GetStaticBox(), IDC_CONVERTUNIT_LIST, wxDefaultPosition, wxSize(160, 140));
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelect(); });
  chosen->Add(list_, 1, wxEXPAND | wxALL, 4);
  top->Add(chosen, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  add_ok_cancel_row(this, top);
  SetSizerAndFit(top);
}

int CConvertUnitDialog::ShowModal() {
  new_unit = 0;
  current_->ChangeValue(unit_code_name(current_unit));
  list_->Clear();
  for (const char* name : kUnitNames) list_->Append(name);
  return wxDialog::ShowModal();
}

void CConvertUnitDialog::OnSelect() {
  const int line = list_->GetSelection();
  if (line == wxNOT_FOUND) return;
  const std::string text = list_->GetString(static_cast<unsigned>(line)).utf8_string();
  for (int code = 1; code <= 7; ++code)
    if (text == kUnitNames[code - 1]) {
      new_unit = code;
      return;
    }
}

void install_array_unit_dialogs() {
  fix_dialog_hooks().create_basket = [](float* thickness, float* inside) {
    CCreateBasketDlg dlg;
    dlg.thickness = *thickness;
    dlg.inside = *inside;
    if (dlg.ShowModal() != wxID_OK) return 0;
    *thickness = dlg.thickness;
    *inside = dlg.inside;
    return 1;
  };
  small_dialog_hooks().create_array = [](int used[3], int count[3], float offset[3]) {
    CCreateArrayDlg dlg;
    if (dlg.ShowModal() != wxID_OK) return 0;
    for (int k = 0; k < 3; ++k) {
      used[k] = dlg.used[k];
      count[k] = dlg.count[k];
      offset[k] = dlg.offset[k];
    }
    return 1;
  };
  transform_dialog_hooks().convert_unit = [](int current, int* code) {
    CConvertUnitDialog dlg(g_main_frame);
    dlg.current_unit = current;
    // No name picked: nothing to convert.
    if (dlg.ShowModal() != wxID_OK || dlg.new_unit == 0) return 0;
    *code = dlg.new_unit;
    return 1;
  };
}
