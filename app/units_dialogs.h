// The units question after a file was opened: "Choose units for part".
#pragma once

#include <wx/dialog.h>

class wxRadioBox;

class CChooseUnitsDlg : public wxDialog {
 public:
  // choice: 0 Inches, 1 Millimeters, 2 Centimeters, 3 Meters, -1 none.
  CChooseUnitsDlg(wxWindow* parent, int choice, const float extents[3]);
  // The checked button after OK.
  int choice() const;

 private:
  wxRadioBox* units_ = nullptr;
};
