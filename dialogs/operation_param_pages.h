// The small parameter pages of the surface deformation and modelling
// commands (stacked in a ParameterHost), the empty-block, projection
// direction and surface spiral dialogs, and the dialog functions that build
// them from the caller's variables: each runs its dialog modally, writes the
// variables back only on OK and answers 1 for OK, 0 for Cancel.
//
// Pages keep their numbers as text ("%f" with trailing zeros cut, "1." for
// 1) and read them back as the number the text begins with; a text that
// begins with no number gives the caller's old value. Radio choices follow
// the clicks only, so a choice no radio shows comes back unchanged.
// install_operation_param_dialogs puts the functions into
// parameter_dialog_hooks() (app/parameter_dialog_hooks.h).
#pragma once

#include <string>

#include "dialogs/parameter_pages.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

constexpr int IDD_DEFORM_DIRECTION = 10345;
constexpr int IDD_TAPER_SCALE = 10346;
constexpr int IDD_BEND_CHILD = 10347;
constexpr int IDD_TWIST_ANGLE = 10348;
constexpr int IDD_SECTION_PLACEMENT_CHILD = 10349;
constexpr int IDD_EMPTY_BLOCK = 10350;
constexpr int IDD_JOIN_OFFSET = 10351;
constexpr int IDD_OFFSET_SURF = 10352;
constexpr int IDD_XYZ_DIALOG2 = 10353;
constexpr int IDD_VALUES2_CHILD = 10397;

constexpr int IDC_GROUP_TITLE = 31252;
constexpr int IDC_AXIS1 = 31250;
constexpr int IDC_AXIS2 = 31251;
constexpr int IDC_FIXPOINT = 31066;
constexpr int IDC_TAPER_GROUP = 31258;
constexpr int IDC_SCALE1 = 31253;
constexpr int IDC_SCALE2 = 31254;
constexpr int IDC_PAGE_VALUE1 = 30340;
constexpr int IDC_PAGE_VALUE2 = 30345;
constexpr int IDC_BEND_AROUND_STATIC = 32019;
constexpr int IDC_BEND_ALONG_GROUP = 32020;
constexpr int IDC_BEND_DEGREE_STATIC = 32021;
constexpr int IDC_X = 30463;
constexpr int IDC_Y = 30580;
constexpr int IDC_Z = 30684;
constexpr int IDC_X2 = 30511;
constexpr int IDC_Y2 = 30606;
constexpr int IDC_Z2 = 30695;
constexpr int IDC_BEND_ANGLE = 30331;
constexpr int IDC_TWIST_ANGLE_LABEL = 31256;
constexpr int IDC_SECT_PAR_STATIC = 31964;
constexpr int IDC_SECT_NBR_STATIC = 31965;
constexpr int IDC_SECT_WEIGTH_STATIC = 31966;
constexpr int IDC_JOIN_OFFSET = 31257;
constexpr int IDC_OFFSET_DIST_STATIC = 31781;
constexpr int IDC_OFFSET_SURF_DISTANCE = 30729;
constexpr int IDC_OFFS_DIR_STATIC = 31673;
constexpr int IDC_NORMAL = 30694;
constexpr int IDC_OPPOSITE = 30582;
constexpr int IDC_VALUE1_LABEL = 31550;
constexpr int IDC_VALUE2_LABEL = 31554;
constexpr int IDC_VALUE1 = 31551;
constexpr int IDC_VALUE2 = 31552;
constexpr int IDC_BLOC_SIZE_STATIC = 31704;
constexpr int IDC_BLOCK_X = 30331;
constexpr int IDC_BLOCK_Y = 30346;
constexpr int IDC_BLOCK_Z = 30348;
constexpr int IDC_REPRESENT_STATIC = 31705;
constexpr int IDC_FACETED = 30475;
constexpr int IDC_SURFACE = 30586;
constexpr int IDC_PROJ_DIR_STATIC = 32022;
constexpr int IDC_VIEW = 31259;
constexpr int IDC_POLAR = 30698;

// The number a page text begins with, else `keep`.
float page_number(const std::string& text, float keep);

// ---- Pages ----

// The texts a DeformDirection shows, kept before its radios are made.
struct DeformDirectionTexts {
  std::string title, axis1, axis2;
};

// Axis 1, axis 2 or the fix point (GetChoice 1, 2, 3); opens on the fix point.
class DeformDirection : private DeformDirectionTexts, public RadioGroupPage {
 public:
  DeformDirection(const std::string& title, const std::string& axis1, const std::string& axis2);
  int GetChoice() const { return value_ + 1; }

 protected:
  bool OnInitDialog() override;
};

// Two numbers under their labels and a title.
class TaperScaleChildDialog : public MasterPage {
 public:
  TaperScaleChildDialog(const std::string& label1, const std::string& label2, float value1, float value2,
                        const std::string& title);
  float GetValue1(float keep) const { return page_number(text1_, keep); }
  float GetValue2(float keep) const { return page_number(text2_, keep); }

 protected:
  TaperScaleChildDialog(int template_id, const std::string& label1, const std::string& label2, float value1,
                        float value2, const std::string& title);
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  std::string label1_, label2_, title_, text1_, text2_;
  wxTextCtrl* edit1_ = nullptr;
  wxTextCtrl* edit2_ = nullptr;
};

// Bend around and along (1 X, 2 Y, 3 Z) and the angle in degrees.
class bendChildDialog : public MasterPage {
 public:
  bendChildDialog(float angle, int around, int along);
  float GetAngle(float keep) const { return page_number(text_, keep); }
  int GetAroundAxis() const { return around_; }
  int GetAlongAxis() const { return along_; }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  std::string text_;
  int around_, along_;
  wxTextCtrl* edit_ = nullptr;
  wxRadioButton* around_radios_[3] = {};
  wxRadioButton* along_radios_[3] = {};
};

// One number under a label.
class twistAngleChildDialog : public MasterPage {
 public:
  twistAngleChildDialog(float value, const std::string& label);
  float GetValue(float keep) const { return page_number(text_, keep); }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  std::string text_, label_;
  wxTextCtrl* edit_ = nullptr;
};

// The section number (a whole number of zero or more, else the host stays
// open) and the weight.
class SectionPlacementChildDialog : public MasterPage {
 public:
  SectionPlacementChildDialog(int number, float weight);
  int GetNumber() const { return number_; }
  float GetWeight(float keep) const { return page_number(weight_, keep); }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  int number_;
  std::string weight_;
  wxTextCtrl* number_edit_ = nullptr;
  wxTextCtrl* weight_edit_ = nullptr;
};

class joinOffsetChildDialog : public CheckPage {
 public:
  explicit joinOffsetChildDialog(int join);
  int GetJoin() const { return value_; }
};

// The offset distance and direction (1 normal, 2 opposite; another value
// shows and answers 2).
class OffsetSurfChildDialog : public MasterPage {
 public:
  OffsetSurfChildDialog(float distance, int direction);
  float GetDistance(float keep) const { return page_number(text_, keep); }
  int GetDirection() const { return direction_; }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  std::string text_;
  int direction_;
  wxTextCtrl* edit_ = nullptr;
  wxRadioButton* normal_ = nullptr;
  wxRadioButton* opposite_ = nullptr;
};

// Two numbers under their labels, without a title.
class Values2ChildDialog : public TaperScaleChildDialog {
 public:
  Values2ChildDialog(float value1, float value2, const std::string& label1, const std::string& label2);
};

// ---- Dialogs ----

// "Empty block": three sizes and the representation (1 faceted, 2 surface;
// another value checks neither and comes back unchanged without a click).
class EmptyBlockDialog : public AcceptDialog {
 public:
  EmptyBlockDialog(float x, float y, float z, int representation);
  float GetX(float keep) const { return page_number(x_, keep); }
  float GetY(float keep) const { return page_number(y_, keep); }
  float GetZ(float keep) const { return page_number(z_, keep); }
  int GetRepresentation() const { return representation_; }

 protected:
  bool Accept() override;

 private:
  std::string x_, y_, z_;
  int representation_;
  wxTextCtrl* edits_[3] = {};
};

// "Projection direction": 1 X, 2 Y, 3 Z, 4 view, 5 polar; a value outside
// checks nothing and comes back unchanged without a click.
class projectDirectionDialog : public AcceptDialog {
 public:
  explicit projectDirectionDialog(int direction);
  int GetDirection() const { return direction_; }

 private:
  int direction_;
};

// "Surface spiral": loops (a whole number) and tolerance; a text that is no
// number refuses OK with a message.
class CSurfaceSpiralDialog : public AcceptDialog {
 public:
  CSurfaceSpiralDialog(float tolerance, int loops);
  float tolerance = 0.0f;
  int loops = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* loops_ = nullptr;
  wxTextCtrl* tolerance_ = nullptr;
};

// ---- The dialog functions ----

namespace operation_params {

int ask_taper_params(float* x, float* y, float* z, int* centre, int* refine);
int ask_bend_params(int* around, int* along, float* angle, int* refine);
int ask_twist_params(int axis, float* angle, int* centre, int* refine);
int ask_stretch_direction(int* direction);
int ask_stretch_values(float* position, float* distance, int* refine);
int ask_offset_surface_params(int* direction, float* distance, int* join);
int ask_fillet_radius(float* radius);
int ask_section_placement(int* number, float* weight);
int ask_project_surface_direction(int* direction);
int ask_projection_direction(int* direction);
int ask_silhouette_direction(int* direction);
int ask_reshape_blend_params(double* first, double* second);
int ask_gap_fill_tolerance(float* tolerance);
int ask_empty_block_params(float* x, float* y, float* z, int* representation);
int ask_surface_spiral_params(float* tolerance, int* loops);

}  // namespace operation_params

// Fills parameter_dialog_hooks() (the intersection number and variable
// radius with dialogs/trim_dialogs.h's) and routes the surface cores'
// questions through it.
void install_operation_param_dialogs();
