#include "app/units_dialogs.h"

#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

CChooseUnitsDlg::CChooseUnitsDlg(wxWindow* parent, int choice, const float extents[3])
    : wxDialog(parent, IDD_CHOOSE_UNITS_DLG, "Choose units for part") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Units");
  static constexpr int kIds[4] = {IDC_CUD_INCHES_BTN, IDC_CUD_MM_BTN, IDC_CUD_CM_BTN, IDC_CUD_METERS_BTN};
  static const char* const kNames[4] = {"Inches", "Millimeters", "Centimeters", "Meters"};
  for (int i = 0; i < 4; ++i) {
    units_[i] = new wxRadioButton(group->GetStaticBox(), kIds[i], kNames[i], wxDefaultPosition, wxDefaultSize,
                                  i == 0 ? wxRB_GROUP : 0);
    group->Add(units_[i], 0, wxALL, 2);
  }
  // Checked for no choice: the group then shows none of the four.
  none_ = new wxRadioButton(group->GetStaticBox(), wxID_ANY, "");
  none_->Hide();
  if (choice >= 0 && choice < 4)
    units_[choice]->SetValue(true);
  else
    none_->SetValue(true);
  sizer->Add(group, 0, wxALL | wxEXPAND, 8);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Extents of the part");
  static constexpr int kExtentIds[3] = {IDC_CUD_X_EXTENT, IDC_CUD_Y_EXTENT, IDC_CUD_Z_EXTENT};
  const char* labels[3] = {"X (Length) :", "Y (Width) :", "Z (Height) :"};
  // Labels in one column, the fields aligned in the next.
  auto* grid = new wxFlexGridSizer(2, 4, 6);
  grid->AddGrowableCol(1);
  for (int i = 0; i < 3; ++i) {
    grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(box->GetStaticBox(), kExtentIds[i], unit_extent_text(extents[i]), wxDefaultPosition,
                             wxDefaultSize, wxTE_READONLY),
              1, wxEXPAND);
  }
  box->Add(grid, 0, wxALL | wxEXPAND, 2);
  sizer->Add(box, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  // Only OK: the part needs units.
  sizer->Add(CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  // Wide enough for the title bar to show the whole title beside its
  // buttons.
  const int title_width = GetTextExtent(GetTitle()).x * 5 / 4 + 120;
  if (GetSize().x < title_width) SetSize(title_width, -1);
  SetEscapeId(wxID_OK);
}

int CChooseUnitsDlg::choice() const {
  for (int i = 0; i < 4; ++i)
    if (units_[i]->GetValue()) return i;
  return -1;
}

std::string unit_extent_text(float extent) {
  char value[64];
  std::snprintf(value, sizeof value, "%.4f", static_cast<double>(extent));
  return value;
}

CScematConflictDlg::CScematConflictDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Note") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              "Scene and material definitions from the file will override the "
                              "current values. Choose which definitions to use."),
             0, wxALL, 8);
  const wxString read = "Read new definitions from file", current = "Use the current values",
                 merge = "Merge both values", keep = "Keep all values (rename)";
  const wxString scene_names[3] = {read, current, merge};
  const wxString material_names[4] = {read, current, merge, keep};
  scene_ = new wxRadioBox(this, wxID_ANY, "Scene", wxDefaultPosition, wxDefaultSize, 3, scene_names, 1);
  materials_ = new wxRadioBox(this, wxID_ANY, "Materials", wxDefaultPosition, wxDefaultSize, 4,
                              material_names, 1);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(scene_, 1, wxALL | wxEXPAND, 4);
  row->Add(materials_, 1, wxALL | wxEXPAND, 4);
  sizer->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 4);
  sizer->Add(CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  // Wide enough for the title bar to show the whole title beside its
  // buttons.
  const int title_width = GetTextExtent(GetTitle()).x * 5 / 4 + 120;
  if (GetSize().x < title_width) SetSize(title_width, -1);
  SetEscapeId(wxID_OK);
}

int CScematConflictDlg::ShowModal() {
  if (m_nScene >= 0 && m_nScene < 3) scene_->SetSelection(m_nScene);
  if (m_nMaterials >= 0 && m_nMaterials < 4) materials_->SetSelection(m_nMaterials);
  const int r = wxDialog::ShowModal();
  m_nScene = scene_->GetSelection();
  m_nMaterials = materials_->GetSelection();
  return r;
}
