// The parameter dialogs of the curve creation commands: circle and n-sided
// polygon (pages in an OKCancelDialog), the axis of bend, twist and taper,
// the circular arc, the spiral and the curve offset. Each host takes the
// caller's values by pointer, writes them back only on OK and answers 1 for
// OK, 0 for Cancel. Reals are shown trimmed of trailing zeros and read in
// the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "dialogs/parameter_pages.h"

class wxTextCtrl;
class wxRadioButton;
class wxCheckBox;

constexpr int IDD_CIRCLE_PARAMS = 10274;
constexpr int IDD_NSIDED_PARAMS = 10356;
constexpr int IDD_CURVE_ARC_DIALOG = 10337;
constexpr int IDD_SPIRAL_PARAMS = 10336;
constexpr int IDD_CURVE_OFFSET = 10296;

constexpr int IDC_CIRCLE_RADIUS = 30916;
constexpr int IDC_CIRCLE_POINTS = 30918;
constexpr int IDC_CIRCLE_X = 30920;
constexpr int IDC_CIRCLE_Y = 30923;
constexpr int IDC_NSIDED_EXTENT0 = 30480;  // then 30515, 30535, 30547, 30555
constexpr int IDC_ARC_RADIUS = 31184;
constexpr int IDC_ARC_POINTS = 31185;
constexpr int IDC_ARC_X = 31186;
constexpr int IDC_ARC_Y = 31187;
constexpr int IDC_ARC_ANGLE0 = 30925;
constexpr int IDC_ARC_ANGLE1 = 30927;
constexpr int IDC_SPIRAL_LOOPS = 30921;
constexpr int IDC_SPIRAL_HEIGHT = 31182;
constexpr int IDC_SPIRAL_WIDTH = 31183;
constexpr int IDC_OFFSET_DISTANCE = 30336;
constexpr int IDC_OFFSET_DEFAULT = 30466;
constexpr int IDC_OFFSET_OPPOSITE = 30582;
constexpr int IDC_OFFSET_REFINE = 31100;

// ---- Field checks without windows ----

// A whole number from low to high, blanks around it allowed; else false
// with the message.
bool read_whole_number(const std::string& text, int low, int high, int* out,
                       std::string* message);
// The reals of the fields, each begun by a number; else false, nothing
// written, with the index of the first refused field and the message.
bool read_real_fields(const std::vector<std::string>& texts, const std::vector<float*>& outs,
                      int* bad, std::string* message);

// The extent a polygon field shows for circumradius r, n vertices and the
// extent type (0 outer diameter, 1 inner diameter, 2 outer radius, 3 inner
// radius, 4 side length), and back. A vertex count that gives no extent
// (under 3 for the inner ones and the side) reads the field as the radius.
double polygon_extent(double r, int n, int type);
double polygon_radius_from_extent(double extent, int n, int type);

// ---- Pages ----

class CcircleChildDialog : public MasterPage {
 public:
  CcircleChildDialog();
  std::string x_text, radius_text, y_text;
  int count = 0;

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  wxTextCtrl* fields_[4] = {};
};

class nSidedChildDialog : public MasterPage {
 public:
  nSidedChildDialog();
  std::string x_text, extent_text, y_text;
  int vertices = 0;
  int extent_type = -1;
  double radius = 0.0;  // read when the page opens

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  void ReadFields();
  void ShowExtent();
  wxTextCtrl* fields_[4] = {};  // extent, vertices, horizontal, vertical
  wxRadioButton* types_[5] = {};
};

// ---- Dialogs of their own ----

// A dialog of labelled number fields with OK and Cancel; OK runs Accept.
class CurveFieldsDialog : public AcceptDialog {
 public:
  using AcceptDialog::AcceptDialog;
  wxTextCtrl* Field(int id) const;

 protected:
  // Adds a group of labelled fields (id, label) to the body.
  void AddGroup(int group_id, const char* group_text,
                const std::vector<std::pair<int, const char*>>& fields);
  void Finish();
  bool Accept() override = 0;
  std::string Text(int id) const;
  // Shows the message, puts the focus on the field; false.
  bool Refuse(const std::string& message, int id);
};

class curveArcDialog : public CurveFieldsDialog {
 public:
  curveArcDialog();
  float radius = 0, centre_x = 0, centre_y = 0, angle0 = 0, angle1 = 0;
  int count = 0;
  void Load();

 protected:
  bool Accept() override;
};

class curveSpiralDialog : public CurveFieldsDialog {
 public:
  curveSpiralDialog();
  float height = 0, width = 0;
  int loops = 0;
  void Load();

 protected:
  bool Accept() override;
};

class curveOffsetDialog : public CurveFieldsDialog {
 public:
  curveOffsetDialog();
  float distance = 0;
  int direction = 1;  // 1 default, 0 opposite
  int refine = 0;
  void Load();

 protected:
  bool Accept() override;

 private:
  wxRadioButton* default_ = nullptr;
  wxRadioButton* opposite_ = nullptr;
  wxCheckBox* refine_box_ = nullptr;
};

// ---- Hosts ----

int circle_parameters_dialog();
int polygon_parameters_dialog();
// record may be null. type out: 0 profile, 1 section, 2 general; axis in (3
// leaves the direction page out) and out: 0 X, 1 Y, 2 Z; new_shell in and
// out (0 without a record).
int new_curve_dialog(const int32_t* record, int* type, int* axis, int* new_shell);
int axis_dialog(int* axis, const char* caption);
int arc_parameters_dialog(int* count, float* centre_x, float* centre_y, float* radius,
                          float* angle0, float* angle1);
int spiral_parameters_dialog(int* loops, float* height, float* width);
int offset_parameters_dialog(float* distance, int* refine);

// Puts the hosts into curve_dialog_hooks(), and the axis chooser into the
// surface dialogs (ask_axis).
void install_curve_dialogs();
