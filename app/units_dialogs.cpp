#include "app/units_dialogs.h"

#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

CChooseUnitsDlg::CChooseUnitsDlg(wxWindow* parent, int choice, const float extents[3])
    : wxDialog(parent, wxID_ANY, "Choose units for part") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString names[4] = {"Inches", "Millimeters", "Centimeters", "Meters"};
  units_ = new wxRadioBox(this, wxID_ANY, "Units", wxDefaultPosition, wxDefaultSize, 4, names, 1);
  units_->SetSelection(choice >= 0 && choice < 4 ? choice : 1);
  sizer->Add(units_, 0, wxALL | wxEXPAND, 8);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Extents of the part");
  const char* labels[3] = {"X (Length) :", "Y (Width) :", "Z (Height) :"};
  for (int i = 0; i < 3; ++i) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(extents[i]));
    row->Add(new wxTextCtrl(box->GetStaticBox(), wxID_ANY, value, wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 1);
    box->Add(row, 0, wxALL | wxEXPAND, 2);
  }
  sizer->Add(box, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  // Only OK: the part needs units.
  sizer->Add(CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  SetEscapeId(wxID_OK);
}

int CChooseUnitsDlg::choice() const { return units_->GetSelection(); }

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
