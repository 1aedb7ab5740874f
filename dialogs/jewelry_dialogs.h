// The jewelry tools' modal dialogs: an order's item lists with their total,
// a part to save, an item lookup code, the ring CNC parameters and the
// groove measure values. None reads or writes a file or the item database;
// texts come back exactly as typed. The coupled groove values obey
// length = (samples - 1) x sample distance, one of the three computed from
// the other two; samples are 2 or more. Numbers show as "%f" less the
// trailing zeros and read in the C locale. UI thread.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "app/jewelry_dialog_hooks.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
struct GrooveParams;

constexpr int IDD_JEWELRY_SAVE_DLG = 10395;
constexpr int IDD_JEWELRY_ORDER_DLG = 10396;
constexpr int IDD_RINGCNC_DIALOG = 10400;
constexpr int IDD_JEWELRY_TLC = 10404;
constexpr int IDD_GROOVE_MEASURE = 10485;

constexpr int IDC_PART_RING = 30488, IDC_PART_SETTING = 30578, IDC_PART_STONE = 30579, IDC_PART_OTHER = 30580;
constexpr int IDC_JS_COST = 31541, IDC_JS_PART_NAME = 31542, IDC_JS_LOOKUP = 31543;
constexpr int IDC_JS_RULE_X = 31599, IDC_JS_RULE_Y = 31600, IDC_JS_RULE_Z = 31602;
constexpr int IDC_JO_OTHER = 31547, IDC_JO_RING = 31544, IDC_JO_SETTING = 31545, IDC_JO_STONE = 31546,
              IDC_JO_TOTAL = 31548;
constexpr int IDC_JT_LOOKUP = 31601;

constexpr int IDC_TRAJPATH_RADIO = 30491, IDC_DRILLCOORD_RADIO = 30596;
constexpr int IDC_ANGLE_RADIO = 30690, IDC_POINTS_RADIO = 30710, IDC_INCRPTS_RADIO = 31585;
constexpr int IDC_RC_POINTS = 31583, IDC_POINTS_STATIC = 31584, IDC_RC_STEP_ANGLE = 31581,
              IDC_STEPANG_STATIC = 31582, IDC_RC_VALUE_GROUP = 31588;

constexpr int IDC_GM_SAMPLE_DIST = 32242, IDC_GM_CROSS_LEN = 32246, IDC_GM_CROSS_DIST = 32240,
              IDC_GM_SAMPLES = 32244, IDC_GM_CURVE_LEN = 32250, IDC_GM_FILENAME = 32252;
constexpr int IDC_GM_X = 30598, IDC_GM_Y = 30599, IDC_GM_Z = 30600;
constexpr int IDC_GM_DEP_LENGTH = 30601, IDC_GM_DEP_SAMPLES = 30614, IDC_GM_DEP_DISTANCE = 30620;
constexpr int IDC_GM_FILENAME_BTN = 30089, IDC_GM_CYLINDRIC_PART = 32269;

// ---- Values without windows ----

// The order's total: every field after the first of each list, read as a
// real (0 when it is not one), summed; "%0.2f".
std::string jewelry_order_total(const JewelryOrderTexts& items);

// What the ring CNC dialog shows. Generate 0 trajectory path, 1 drill
// coordinates; output type 0 angle, 1 absolute points, 2 incremental points.
struct RingCncShown {
  int generate = 0;
  int output_type = 0;
  int drill_mode = 0;
  bool incremental_enabled = true;
  bool value_group = true;
  bool step_angle_pair = true;
  bool points_pair = false;
};
enum RingCncButton { kRingTrajectory, kRingDrill, kRingAngle, kRingAbsolute, kRingIncremental };
// A click that checked the button.
void ring_cnc_click(RingCncShown* shown, RingCncButton button);

// The coupled groove values as their edits hold them. Dependent 0 the
// cross-section length, 1 the samples, 2 the sample distance.
struct GrooveCoupled {
  int dependent = 0;
  std::string length_text, distance_text;
  float length = 10.0f, distance = 1.0f;
  int samples = 11;
};
enum GrooveEdit { kGrooveLength, kGrooveSamples, kGrooveDistance };
// After a change of that edit: the texts parsed (a text without a number
// keeps its value), the dependent value computed from the other two, and
// both texts rewritten ("." stays as typed). False when nothing is to be
// rewritten: an empty text, the dependent edit itself, or no value (a
// zero distance, fewer than 2 samples, a count beyond int).
bool groove_edit_changed(GrooveCoupled* v, GrooveEdit edit);
// The cross-section distance after a change: parsed and rewritten unless
// empty ("." stays); false when empty.
bool groove_distance_changed(std::string* text, float* value);

// ---- Dialogs ----

class CJewelryOrderDlg : public wxDialog {
 public:
  explicit CJewelryOrderDlg(wxWindow* parent);
  std::string other, ring, setting, stone, total;
  bool TransferDataToWindow() override;

 private:
  wxTextCtrl* edits_[5] = {};  // other, ring, setting, stone, total
};

class CJewelrySaveDlg : public wxDialog {
 public:
  explicit CJewelrySaveDlg(wxWindow* parent);
  JewelrySaveFields fields;
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  wxTextCtrl* cost_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* lookup_ = nullptr;
  wxTextCtrl* rules_[3] = {};
  wxRadioButton* types_[4] = {};
};

class CJewelryStringDlg : public wxDialog {
 public:
  explicit CJewelryStringDlg(wxWindow* parent);
  std::string item_lookup_code;
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  wxTextCtrl* lookup_ = nullptr;
};

class CRingCNCDialog : public wxDialog {
 public:
  explicit CRingCNCDialog(wxWindow* parent);
  int generate = -1;
  int output_type = -1;
  int points_per_segment = 0;
  float step_angle = 0.0f;
  int drill_mode = 0;
  bool TransferDataToWindow() override;
  // The ranges: points 0 to 10000, step angle 0 to 360 (a message and the
  // field focused otherwise).
  bool TransferDataFromWindow() override;

 private:
  void Clicked(RingCncButton button);
  void Show(const RingCncShown& s);
  wxRadioButton* generate_[2] = {};
  wxRadioButton* outputs_[3] = {};
  wxStaticBox* group_ = nullptr;
  wxStaticText* points_label_ = nullptr;
  wxTextCtrl* points_ = nullptr;
  wxStaticText* angle_label_ = nullptr;
  wxTextCtrl* angle_ = nullptr;
};

class CGrooveMeasureDlg : public wxDialog {
 public:
  explicit CGrooveMeasureDlg(wxWindow* parent);
  float sample_distance = 1.0f;
  float cross_length = 10.0f;
  float cross_distance = 10.0f;
  int samples = 11;
  int projection_direction = 0;
  int dependent = 0;
  float curve_length = 0.0f;
  std::string output_file;
  std::string cross_length_text, sample_distance_text, cross_distance_text;
  int cylindric = 0;
  bool TransferDataToWindow() override;
  // An empty output file: "Please give output file name", false; samples
  // under 2: the range message, false.
  bool TransferDataFromWindow() override;

 private:
  void ReadControls();
  void WriteCoupled(const GrooveCoupled& v);
  void OnCoupled(GrooveEdit edit);
  void OnCrossDistance();
  void OnDependent(int dependent_value);
  void OnBrowse();
  wxTextCtrl* distance_ = nullptr;
  wxTextCtrl* length_ = nullptr;
  wxTextCtrl* cross_ = nullptr;
  wxTextCtrl* samples_ = nullptr;
  wxTextCtrl* curve_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  wxRadioButton* directions_[3] = {};
  wxRadioButton* dependents_[3] = {};
  wxCheckBox* cylindric_ = nullptr;
};

// The groove command's dialog over the program-wide groove values and the
// profile's length; on OK the values stored back and the parameters and the
// report's path filled. 1 for OK.
int run_groove_measure_dialog(GrooveParams* p, std::string* path);
// The ring CNC command's dialog on its presets; 1 for OK.
int run_ring_cnc_dialog(int* generate, int* output_type, int* points_per_segment, float* step_angle);
// Fills the jewelry dialogs' table (app/jewelry_dialog_hooks.h).
void install_jewelry_dialogs();
