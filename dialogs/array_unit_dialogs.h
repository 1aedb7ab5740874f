// Small modal dialogs of document commands: a rectangular array's axes,
// counts and offsets ("Create Array", remembered in the settings), a
// basket's wireframe parameters ("Create Basket") and the unit a model is
// converted into ("Convert unit").
#pragma once

#include <wx/dialog.h>

#include "dialogs/parameter_pages.h"

class wxCheckBox;
class wxListBox;
class wxTextCtrl;

constexpr int IDD_SURF_CREATE_ARRAY = 10432;
constexpr int IDC_TRANS_ARR_X = 32075;
constexpr int IDC_TRANS_ARR_Y = 32082;
constexpr int IDC_TRANS_ARR_Z = 32086;
constexpr int IDC_TRANS_ARR_NOFX = 32078;
constexpr int IDC_TRANS_ARR_NOFY = 32080;
constexpr int IDC_TRANS_ARR_NOFZ = 32084;
constexpr int IDC_TRANS_ARR_OFFSX = 32092;
constexpr int IDC_TRANS_ARR_OFFSY = 32093;
constexpr int IDC_TRANS_ARR_OFFSZ = 32094;
constexpr int IDC_TRANS_ARR_TOTAL = 32090;

// The array: per axis X, Y, Z whether it repeats, the copies and the offset.
// ShowModal loads the settings; OK stores them back.
class CCreateArrayDlg : public AcceptDialog {
 public:
  CCreateArrayDlg();
  int ShowModal() override;

  int used[3] = {1, 1, 0};
  int count[3] = {2, 2, 1};
  float offset[3] = {1.0f, 1.0f, 1.0f};
  int total = 0;

  // The total from the controls, the fields enabled by their boxes.
  void Recompute();

 private:
  bool Accept() override;
  void LoadControls();
  bool ReadControls(bool checked);
  wxCheckBox* used_[3] = {};
  wxTextCtrl* count_[3] = {};
  wxTextCtrl* offset_[3] = {};
  wxTextCtrl* total_ = nullptr;
};

// The copies of an array: the product of the used axes' counts, 0 when no
// axis is used.
int array_total_count(const int used[3], const int count[3]);

constexpr int IDD_CREATE_BASKET = 10923;
// The template's 32891 and 32895 less 2000: the toolkit takes no id above
// 32767.
constexpr int IDC_BASKET_THICKNESS = 30891;
constexpr int IDC_BASKET_INSIDE = 30895;

class CCreateBasketDlg : public AcceptDialog {
 public:
  CCreateBasketDlg();
  int ShowModal() override;

  float thickness = 0.1f;  // model units
  float inside = 100.0f;   // percent

 private:
  bool Accept() override;
  wxTextCtrl* thickness_ = nullptr;
  wxTextCtrl* inside_ = nullptr;
};

constexpr int IDD_CONVERTUNIT_DIALOG = 10600;
constexpr int IDC_CONVERTUNIT_CURRENT = 32443;
constexpr int IDC_CONVERTUNIT_LIST = 32444;

// The name of a unit code 1..7 ("micron" .. "kilometer"), "millimeter" for
// any other.
const char* unit_code_name(int code);

// The caller sets current_unit; after OK new_unit is the code of the name
// picked in the list, 0 when none was picked.
class CConvertUnitDialog : public wxDialog {
 public:
  explicit CConvertUnitDialog(wxWindow* parent = nullptr);
  int ShowModal() override;

  int current_unit = 3;
  int new_unit = 0;

  // A list line chosen: the code of its name.
  void OnSelect();

 private:
  wxTextCtrl* current_ = nullptr;
  wxListBox* list_ = nullptr;
};

// The basket dialog into the fix dialogs' table, the array dialog into the
// small dialogs' table and the unit dialog into the transform dialogs' table.
void install_array_unit_dialogs();
