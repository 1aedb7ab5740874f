// The questions of the surface trimming and blending operations: the
// trim-side and rolling-ball pages stacked in an OKCancelDialog, and the
// trim-all, keep-side, trimming-tolerance, surface-by-name and
// multiple-blend dialogs. install_trim_dialogs puts the hosts into the
// operations' dialog table (model/ops/surface_trim_dialogs.h); without them
// the operations' questions answer Cancel.
//
// Each host writes the caller's values only on OK and answers 1 for OK, 0
// for Cancel (ask_keep_side: always 1). A tolerance or radius whose text
// does not begin with a number refuses OK with a message.
#pragma once

#include <string>

#include <wx/dialog.h>

#include "dialogs/parameter_pages.h"

class wxCheckBox;
class wxRadioButton;
class wxSizer;
class wxTextCtrl;
class wxWindow;

constexpr int IDD_TRIM_SURFACE_DIALOG = 10275;
constexpr int IDD_TRIM_SURFACE_DIALOG1 = 10320;
constexpr int IDD_TRIM_DIRECTION_DIALOG = 10321;
constexpr int IDD_TRIM_DIRECTION_DIALOG1 = 10323;
constexpr int IDD_TRIM_ROLLINGBALL_ALL_DIALOG = 10282;
constexpr int IDD_TRIM_ROLLINGBALL_DIALOG = 10281;
constexpr int IDD_TRIM_SURFACEALL_DIALOG = 10276;
constexpr int IDD_TRIM_SURFACESIMPLE_DIALOG = 10277;
constexpr int IDD_TRIM_TEXTUAL_DIALOG = 10278;
constexpr int IDD_TRIM_CURVESURF_DIALOG = 10279;
constexpr int IDD_MULTIPLE_BLEND_DIALOG = 10374;

constexpr int IDD_INTERSECTION_NUMBER = 10354;
constexpr int IDD_VARIABLE_RADIUS = 10355;
constexpr int IDC_INT_NBR_STATIC = 31754;
constexpr int IDC_INT_NBR = 31260;
constexpr int IDC_BLEND_RAIDUS_STATIC = 32018;
constexpr int IDC_BLEND_RADIUS = 30916;
constexpr int IDC_READY = 31261;

constexpr int IDC_TRIM_FIRST_STATIC = 32010;
constexpr int IDC_TRIM_SECON_STATIC = 32126;
constexpr int IDC_TRIM_RADIO1 = 30783;
constexpr int IDC_TRIM_RADIO2 = 30784;
constexpr int IDC_TRIM_RADIO3 = 30785;
constexpr int IDC_TRIM_RADIO4 = 30786;
constexpr int IDC_TRIM_SWATCH1 = 30788;
constexpr int IDC_TRIM_SWATCH2 = 30787;
constexpr int IDC_BLEND_SIDE_STATIC = 32007;
constexpr int IDC_SECOND_SRF_STATIC = 32127;
constexpr int IDC_TRIM_DIR_RADIO1 = 31153;
constexpr int IDC_TRIM_DIR_RADIO2 = 31154;
constexpr int IDC_TRIM_DIR_RADIO3 = 31155;
constexpr int IDC_TRIM_DIR_RADIO4 = 31156;
constexpr int IDC_TRIM_DIR_SWATCH1 = 31158;
constexpr int IDC_TRIM_DIR_SWATCH2 = 31157;
constexpr int IDC_BLEND_ALL_DIR_STATIC = 32008;
constexpr int IDC_BLENDALL_RADIO1 = 31052;
constexpr int IDC_BLENDALL_RADIO2 = 31053;
constexpr int IDC_TRIM_BALLRADIUS_STATIC = 32009;
constexpr int IDC_TRIM_BALLRADIUS = 31049;
constexpr int IDC_TRIM_KEEP_OTHER_STATIC = 32011;
constexpr int IDC_TRIM_TYPE_OTHER_STATIC = 32012;
constexpr int IDC_TRIMALL_RADIO1 = 31039;
constexpr int IDC_TRIMALL_RADIO2 = 31040;
constexpr int IDC_TRIMALL_RADIO3 = 31041;
constexpr int IDC_TRIMALL_RADIO4 = 31042;
constexpr int IDC_TRIM_SELECTED_STATIC = 32013;
constexpr int IDC_TRIM_SIMPLE_SWATCH = 31080;
constexpr int ID_ASSHOWN = 20008;
constexpr int ID_OTHER_SIDE = 20000;
constexpr int IDC_TRIM_TOL_STATIC = 31665;
constexpr int IDC_TRIM_TOL = 31045;
constexpr int IDC_TRIM_OTHER_NAME_STATIC = 32014;
constexpr int IDC_TRIM_OTHER_NAME = 30335;
constexpr int IDC_TRIM_SURF_NBR_STATIC = 32015;
constexpr int IDC_TRIM_SURF_NBR = 30343;
constexpr int IDC_BALL_RADIUS_STATIC = 31772;
constexpr int IDC_BALL_RADIUS = 31470;
constexpr int IDC_BLEND_DIR_FROM_SURF_STATIC = 31773;
constexpr int IDC_BLEND_DIR_FROM_OTHER_STATIC = 31774;
constexpr int IDC_MULTIPLE_RADIO1 = 31466;
constexpr int IDC_MULTIPLE_RADIO2 = 31467;
constexpr int IDC_MULTIPLE_RADIO3 = 31468;
constexpr int IDC_MULTIPLE_RADIO4 = 31469;

// The highlight colours of the first and second surface in the 3D view.
extern const float kFirstHighlight[3];
extern const float kSecondHighlight[3];

// Fields the surface dialogs share: the text of an edit set without an
// event; a number read from the start of a text (false, value untouched,
// when there is none). The refusal and the labelled edit are
// dialogs/parameter_pages.h's.
namespace surface_fields {
void set_text(wxTextCtrl* edit, const std::string& text);
bool read_number(const std::string& text, double* value);
}  // namespace surface_fields

// The leading whole number of a text (blanks before it allowed), 0 when it
// begins with none.
int leading_int(const std::string& text);

// ---- Pages ----

// A radio page (first radio checked when it opens; Value() is the index of
// the checked radio) with a swatch of a highlight colour when one is given.
class TrimRadioPage : public RadioGroupPage {
 protected:
  TrimRadioPage(int template_id, int group_id, const char* group_text, std::vector<Radio> radios,
                int swatch_id, const float* swatch);
  void BuildControls(wxPanel* panel) override;
  int InitialRadio() const override { return 0; }

 private:
  int swatch_id_;
  const float* swatch_;
};

// Kept side: 0 "As shown", 1 "Other side".
class CTrimSurfaceDialog : public TrimRadioPage {
 public:
  CTrimSurfaceDialog();
};
class CTrimSurfaceDialog1 : public TrimRadioPage {
 public:
  CTrimSurfaceDialog1();
};
// Blend side: 0 "Normal direction", 1 "Opposite direction".
class CTrimDirectionDialog : public TrimRadioPage {
 public:
  CTrimDirectionDialog();
};
class CTrimDirectionDialog1 : public TrimRadioPage {
 public:
  CTrimDirectionDialog1();
};
// 0 "Yes", 1 "No".
class CTrimRollingBallAllDialog : public TrimRadioPage {
 public:
  CTrimRollingBallAllDialog();
};

// The ball radius, opening with 1; OK refused when the text begins with no
// number.
class CTrimRollingBallDialog : public MasterPage {
 public:
  CTrimRollingBallDialog();
  double Radius() const { return radius_; }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  double radius_ = 1.0;
  wxTextCtrl* edit_ = nullptr;
};

// ---- Dialogs ----

// A dialog of the trimming commands: body sizer, OK and Cancel, Accept on OK.
class TrimDialogBase : public AcceptDialog {
 public:
  using AcceptDialog::AcceptDialog;

 protected:
  void Finish(bool ok_cancel = true);
};

class CTrimSurfaceAllDialog : public TrimDialogBase {
 public:
  CTrimSurfaceAllDialog();
  int keep_normal = 1;  // 1 normal, 0 opposite
  int combined = 1;     // 1 combined model, 0 separate surfaces
};

class CTrimSurfaceSimpleDialog : public TrimDialogBase {
 public:
  CTrimSurfaceSimpleDialog();
  int as_shown = 1;  // 1 "As shown", 0 "Other side"
};

class CTrimCurveSurfaceDialog : public TrimDialogBase {
 public:
  explicit CTrimCurveSurfaceDialog(float tolerance);
  float tolerance = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* edit_ = nullptr;
};

class CTrimSurfaceTextualDialog : public TrimDialogBase {
 public:
  CTrimSurfaceTextualDialog();
  std::string name;
  int number = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* name_edit_ = nullptr;
  wxTextCtrl* number_edit_ = nullptr;
};

class CMultipleBlendDialog : public TrimDialogBase {
 public:
  CMultipleBlendDialog();
  double radius = 1.0;
  int selected_normal = 1;  // 1 normal, 0 opposite
  int other_normal = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* edit_ = nullptr;
};

// The number of the intersection curve to blend along; OK refused unless the
// text is a whole number without sign.
class IntersectionNumberDialog : public TrimDialogBase {
 public:
  explicit IntersectionNumberDialog(int number);
  int GetNumber() const { return number_; }

 protected:
  bool Accept() override;

 private:
  int number_ = 0;
  wxTextCtrl* edit_ = nullptr;
};

// A radius of the variable-radius blend (shown as "%f") and whether the
// point is the last one ("Ready to blend"); OK refused when the text begins
// with no number.
class variableRadiusDialog : public TrimDialogBase {
 public:
  variableRadiusDialog(double radius, int ready);
  float GetRadius() const { return radius_; }
  int GetReady() const { return ready_; }

 protected:
  bool Accept() override;

 private:
  float radius_ = 0;
  int ready_ = 0;
  wxTextCtrl* edit_ = nullptr;
  wxCheckBox* check_ = nullptr;
};

// The text as a whole number without sign (blanks around allowed); false
// for anything else or a number above 2147483647.
bool read_unsigned_number(const std::string& text, int* value);

// The remembered trimming tolerance (0.01 at start), kept for the run.
float& remembered_trim_tolerance();

// ---- Hosts ----

namespace trim_dialogs {

int ask_trim_sides(int* first, int unused1, int* second, int unused2);
int ask_rolling_ball_blend(int* first_side, int* first_blend_side, int* second_side, int* second_blend_side,
                           double* radius, int* all_intersections);
int ask_trim_all_options(int* keep_direction, int* type);
int ask_keep_side(int* side);
int ask_trim_tolerance(float* tolerance);
int ask_surface_by_name(std::string* name, int* number);
int ask_multiple_blend(double* radius, int* selected_direction, int* other_direction);
int ask_intersection_number(int* number);
int ask_variable_radius(double* radius, int* last);

}  // namespace trim_dialogs

// Puts the hosts into surface_trim_dialogs().
void install_trim_dialogs();
