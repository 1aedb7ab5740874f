// The dialogs that ask how existing curves are approximated anew and which
// representation they get: the approximation dialog (tolerance or number of
// points, with the fields its kind needs), the point-count dialog for smooth
// curves, and the representation dialog (new form and shape control, whose
// radios grey by the curve's current form). Hosts write the caller's values
// back only on OK and answer 1, else 0. Reals must begin with a number, else
// OK is refused with a message; counts are checked against their ranges.
#pragma once

#include <wx/radiobut.h>

#include "dialogs/curve_dialogs.h"

constexpr int IDD_CURVESMOOTH_DIALOG1 = 10326;
constexpr int IDD_CURVESMOOTH_DIALOG2 = 10328;
constexpr int IDD_CURVEREPRESENTATION_DIALOG = 10341;

constexpr int IDC_SMOOTH_TOLERANCE = 31160;
constexpr int IDC_SMOOTH_COUNT = 31159;
constexpr int IDC_SMOOTH_POINTS = 31161;
constexpr int IDC_SMOOTH_POINTS_LABEL = 31680;
constexpr int IDC_SMOOTH_DEVIANCE = 31162;
constexpr int IDC_SMOOTH_DEVIANCE_LABEL = 31167;
constexpr int IDC_SMOOTH_LEVEL = 30353;
constexpr int IDC_SMOOTH_LEVEL_LABEL = 31168;
constexpr int IDC_SMOOTH_ANGLE = 30356;
constexpr int IDC_SMOOTH_ANGLE_LABEL = 31166;
constexpr int IDC_REPR_POLYLINE = 30471;
constexpr int IDC_REPR_CURVE = 30509;
constexpr int IDC_REPR_SPLINE = 30533;
constexpr int IDC_SHAPE_DEFAULT = 31171;
constexpr int IDC_SHAPE_TOLERANCE = 31220;
constexpr int IDC_SHAPE_COUNT = 31221;
constexpr int IDC_SHAPE_REFINE = 31222;
constexpr int IDC_SHAPE_AVERAGING = 31175;
constexpr int IDC_REPR_TOLERANCE = 31162;
constexpr int IDC_REPR_POINTS = 31161;
constexpr int IDC_REPR_AVERAGING = 30353;

class CurveSmoothDialog1 : public CurveFieldsDialog {
 public:
  explicit CurveSmoothDialog1(int kind);
  int kind;
  int tolerance_mode = 1;  // 1 tolerance, 0 number of points
  int level = 0, points = 10;
  float deviance = 0.1f, angle = 0.0f;
  void Load();

 protected:
  bool Accept() override;

 private:
  void ShowFields();
  void ShowField(int id, bool on);
};

class curveSmoothDialog2 : public CurveFieldsDialog {
 public:
  curveSmoothDialog2();
  int points = 10;
  void Load();

 protected:
  bool Accept() override;
};

class curveRepresentationDialog : public CurveFieldsDialog {
 public:
  explicit curveRepresentationDialog(int current);
  int current;                 // 1 polyline, 2 curve, 3 spline, 0 none
  int target = 1;              // as current
  int shape = 1;               // 1 Default .. 5 Averaging
  float tolerance = 0.01f;
  int points = 10, averaging = 1;
  void Load();

 protected:
  bool Accept() override;

 private:
  void OnTarget(int t);
  void OnShape(int s);
  wxRadioButton* Radio(int id) const;
};

int curve_smoothing_dialog(int kind, int* control, float* deviance, int* points, int* level,
                           float* angle);
int curve_points_dialog(int* points);
int curve_representation_dialog(int current, int* target, int* shape, float* tolerance, int* points,
                                int* averaging);
// Puts the three hosts into curve_dialog_hooks().
void install_curve_approx_dialogs();
