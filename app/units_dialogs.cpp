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
