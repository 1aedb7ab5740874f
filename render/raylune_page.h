// The ray tracer's settings: the "Raylune settings" page of the render
// sheet, which changes the ray-trace window's fields at once (rendering
// options, batch size and options, folders, turntable requests) and stores
// them as the defaults; the "Raylune Batch Process" start-time dialog; and
// the camera and light lines of a turntable frame.
//
// The rules the page follows are plain functions below, so that they hold
// without a window: the keep-aspect rule, the start-time check, the result
// file's split, the turn of a frame.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <ctime>
#include <functional>
#include <string>

class CRylImageDialog;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxDatePickerCtrl;
class wxRadioButton;
class wxTextCtrl;
class wxTimePickerCtrl;

constexpr int IDC_RYL_SHADOWS = 31273, IDC_RYL_CAMERAVIEW = 31274, IDC_RYL_AUTOUPDATE = 31395,
              IDC_RYL_KEEPASPECT = 31422, IDC_RYL_IMMEDIATE = 31499, IDC_RYL_3DIMAGES = 32145,
              IDC_RYL_STARTBATCH = 30083, IDC_RYL_TURNTABLE = 30104, IDC_RYL_TEMP_BROWSE = 30043,
              IDC_RYL_RESULT_BROWSE = 30071, IDC_RYLSAVEDEF_BUTTON = 31272, IDC_RYL_MACROPIX = 31200,
              IDC_RYL_DETAIL = 31209, IDC_RYL_REFRAYS = 31277, IDC_RYL_AALEVEL = 31393, IDC_RYL_AATOLER = 31391,
              IDC_RYL_FOLDER = 31429, IDC_RYL_USEMODELDIR = 30478, IDC_RYL_USEFOLDER = 30589,
              IDC_RYL_BATCHWIDTH = 31425, IDC_RYL_BATCHHEIGHT = 31426, IDC_RYL_TT_IMAGES = 31625,
              IDC_RYL_TT_MINUTES = 31626, IDC_RYL_RESULT = 31627, IDC_RYL_TT_SECONDS = 31629,
              IDC_RYL_TT_ANGLE = 32072, IDC_RYL_STEREO_ANGLE = 32147;
constexpr int IDC_MONTHCALENDAR = 31504, IDC_DATETIME = 31506, IDC_RYLBATCHDEFAULT = 30047;

// The keep-aspect rule with the box's new state: while on and the preview
// size is known, the side not edited last follows the other (to the nearest
// integer).
void apply_keep_aspect(CRylImageDialog& host, int on, bool height_edited_last);
// Whether a start picked as date (year, month, day) and time (hour, minute)
// lies in the present minute or later.
bool batch_start_accepted(const std::tm& date, const std::tm& time, const std::tm& now);
// The result file split at its last separator; name gets the extension.
void split_result_file(const std::string& result, const std::string& extension, std::string& folder,
                       std::string& name);
// The extension of the result file dialog's type (1 TIFF .. 5 RGB).
const char* result_extension(int filter);

// rotate_point_xy: p turned by angle degrees about (cx, cy) in the XY plane; Z kept.
void rotate_point_xy(double angle, const double p[3], double cx, double cy, double out[3]);
// The "eye" (kind 1) or one light's "spo" line (kind 0) of frame (from 1) of
// count frames over angle degrees, from the model's scene record, appended
// to out; a light that is not in the scene writes nothing. With stereo_eye,
// the eye turned further by stereo_angle.
void write_turntable_camera(std::string& out, int count, int angle, int frame, int kind, int light,
                            double stereo_angle, double* stereo_eye);

class CRylBatchDlg : public wxDialog {
 public:
  explicit CRylBatchDlg(wxWindow* parent);
  void OnInitDialog();
  // Both pickers to the present time plus one hour.
  void MakeDefault();
  // false (the box shown, the dialog stays) for a start in the past.
  bool OnOK();
  std::tm date{}, time{};
  // The present time (tests replace it).
  std::function<std::time_t()> clock;

 private:
  wxDatePickerCtrl* date_ = nullptr;
  wxTimePickerCtrl* time_ = nullptr;
};
// The dialog run modally; the picked start on OK.
bool run_batch_start_dialog(std::tm& start);

class CRaylunePage : public wxPanel {
 public:
  explicit CRaylunePage(wxWindow* parent);
  void OnInitDialog();
  void OnOK();
  void OnCancel();
  // Reads the page's fields from the controls; false for a value out of range.
  bool ReadData();
  void ShowData();

  // Page fields.
  int batch_width = 0, batch_height = 0;
  int folder_choice = -1;
  int tt_minutes = 1, tt_images = 10, tt_seconds = 0, tt_angle = 360;
  std::string result_file;
  int stereo = 0;
  float stereo_angle = 0.0f;
  int modified = 0;

  wxWindow* control(int id) const { return FindWindow(id); }
  // The host the page works on (null: defaults, changes go nowhere).
  CRylImageDialog* host() const;

  void OnBatchSizeChanged(bool height);
  void OnKeepAspect();
  void OnSaveDefault();
  void OnUseFolder();
  void OnStartBatch();
  void OnTurntable();
  // The sheet's steps for an ending page, and the document's modified mark.
  std::function<void()> ok_hook, cancel_hook, modified_hook;

 private:
  void SetBatchShown();
  void RefreshRadio();
  bool filling_ = false;
  bool height_last_ = false;
};
