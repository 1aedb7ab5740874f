// The view's "Grid settings" dialog: the spacings of the minor lines, major
// lines and numbers, their colours, and the grid's extents, either one
// symmetric edge length or free minima and maxima per axis. The rules of its
// ten number fields and its OK check are plain functions over the values, so
// that the dialog only shows texts; the view's command loads the values from
// the grid module, runs the dialog, stores them back after OK and redraws
// every view either way.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxRadioButton;
class wxTextCtrl;
class wxWindow;

// The dialog's values (colours red, green, blue, alpha, 0..1).
struct GridSettingsValues {
  float minor_step = 10, major_step = 100, number_step = 100;
  float colour[3][4] = {};  // minor lines, major lines, numbers
  int mode = 0;             // 0 symmetric, 1 free
  float extents[6] = {};    // Xmin, Xmax, Ymin, Ymax, Zmin, Zmax
  float edge = 0;           // the symmetric edge length
};

// The number fields, in the order of the rewrite bits below.
enum GridField : int {
  kGridMinor, kGridMajor, kGridNumber,
  kGridXmin, kGridXmax, kGridYmin, kGridYmax, kGridZmin, kGridZmax,
  kGridEdge, kGridFields
};
constexpr unsigned grid_field_bit(int field) { return 1u << field; }
constexpr unsigned kGridExtentBits = 0x3f << kGridXmin;

// The grid module's values, with the edge length Xmax - Xmin; and back.
GridSettingsValues grid_settings_load();
void grid_settings_store(const GridSettingsValues& v);

// A field's value written as the dialog writes it ("%.1f", C locale).
std::string grid_field_text(float value);
// The value a field shows.
float grid_field_value(const GridSettingsValues& v, int field);

// What a changed field's text did: a text beyond +-1e9 is not taken and the
// field is to show the bound instead (`replace`); otherwise the value is
// stored and `rewrite` names the other fields whose texts follow from it.
struct GridFieldChange {
  bool replace = false;
  std::string replacement;
  unsigned rewrite = 0;
};
GridFieldChange grid_field_changed(GridSettingsValues& v, int field, const std::string& text);
// The extents mode chosen: symmetric sets every extent to minus or plus half
// the edge length (the extents to rewrite), free changes nothing else.
unsigned grid_mode_chosen(GridSettingsValues& v, int mode);
// OK's check: 0, or the string id of the first failure (41183 to 41188).
int grid_settings_check(const GridSettingsValues& v);
// The English text of one of those ids.
const char* grid_check_text(int id);

class CGridSettingsDlg : public wxDialog {
 public:
  CGridSettingsDlg(wxWindow* parent, const GridSettingsValues& values);
  const GridSettingsValues& Values() const { return v_; }

 private:
  void Rewrite(unsigned fields);
  void SetFieldText(int field, const std::string& text);
  void ApplyReadOnly();
  void PaintSwatches();
  void PickColour(int which);
  void OnOk();

  GridSettingsValues v_;
  wxTextCtrl* field_[kGridFields] = {};
  wxWindow* swatch_[3] = {};
  wxRadioButton* symmetric_ = nullptr;
  wxRadioButton* free_ = nullptr;
};

// The view's grid settings command over the dialog (installed as the view's
// hook): 1 after OK.
int run_grid_settings_dialog();
void install_grid_settings_dialog();
