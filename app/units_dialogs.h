// The units question after a file was opened: "Choose units for part".
#pragma once

#include <wx/dialog.h>

#include <string>

class wxRadioBox;
class wxRadioButton;

constexpr int IDD_CHOOSE_UNITS_DLG = 10901;
// The template's 32775.. and 32788.. less 2000: the toolkit takes no id
// above 32767.
constexpr int IDC_CUD_INCHES_BTN = 30775;
constexpr int IDC_CUD_MM_BTN = 30776;
constexpr int IDC_CUD_CM_BTN = 30777;
constexpr int IDC_CUD_METERS_BTN = 30778;
constexpr int IDC_CUD_X_EXTENT = 30788;
constexpr int IDC_CUD_Y_EXTENT = 30789;
constexpr int IDC_CUD_Z_EXTENT = 30790;

// An extent as the dialog shows it: four decimals.
std::string unit_extent_text(float extent);

class CChooseUnitsDlg : public wxDialog {
 public:
  // choice: 0 Inches, 1 Millimeters, 2 Centimeters, 3 Meters, -1 none (no
  // button checked).
  CChooseUnitsDlg(wxWindow* parent, int choice, const float extents[3]);
  // The checked button after OK, -1 for none.
  int choice() const;

 private:
  wxRadioButton* units_[4] = {};
  wxRadioButton* none_ = nullptr;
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
