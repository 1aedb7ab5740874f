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

// "Note": the file's scene and material definitions meet the model's. Both
// choices are -1 after construction; the caller presets and reads them.
// Only an OK button.
class CScematConflictDlg : public wxDialog {
 public:
  explicit CScematConflictDlg(wxWindow* parent);
  int ShowModal() override;

  int m_nScene = -1;      // 0 from file, 1 current, 2 merge
  int m_nMaterials = -1;  // 0 from file, 1 current, 2 merge, 3 keep all (rename)

 private:
  wxRadioBox* scene_ = nullptr;
  wxRadioBox* materials_ = nullptr;
};
