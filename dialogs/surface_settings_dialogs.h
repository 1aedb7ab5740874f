// The option dialogs of the surface operations: how one surface or a group
// of surfaces is refined, which clean-up steps run, and the two combine
// settings the trimming operations use. The hosts write the caller's values
// only on OK and answer 1 for OK, 0 for Cancel; a size or tolerance whose
// text does not begin with a number refuses OK with a message.
#pragma once

#include <string>

#include "dialogs/trim_dialogs.h"

class wxCheckBox;
class wxStaticText;

constexpr int IDD_SURFACE_REFINE_DIALOG = 10298;
constexpr int IDD_GROUPREFINE_DIALOG = 10340;
constexpr int IDD_SURFACE_CLEANUP_DIALOG = 10300;
constexpr int IDD_COMBINE_SETTINGS = 10310;
constexpr int IDC_REFINE_DIR_STATIC = 32032;
constexpr int IDC_REFINE_CROSSWISE = 31102;
constexpr int IDC_REFINE_LENGTHWISE = 31103;
constexpr int IDC_GROUPREFINE_STATIC = 31739;
constexpr int IDC_GROUPREFINE_ALL = 31195;
constexpr int IDC_GROUPREFINE_LARGE = 31196;
constexpr int IDC_GROUPREFINE_SIZE_STATIC = 31164;
constexpr int IDC_GROUPREFINE_SIZE = 31197;
constexpr int IDC_CLEANUP_STATIC = 31976;
constexpr int IDC_CLEANUP_DISCARD = 31104;
constexpr int IDC_CLEANUP_SPLIT = 31105;
constexpr int IDC_COMBINE_TOL_STATIC = 31665;
constexpr int IDC_COMBINE_TOL = 30338;
constexpr int IDC_COMBINE_FORCE_CLOSED = 31139;

// Both directions checked whatever was asked before.
class surfaceRefineDialog : public TrimDialogBase {
 public:
  surfaceRefineDialog();
  int crosswise = 1;
  int lengthwise = 1;

 protected:
  bool Accept() override;

 private:
  wxCheckBox* cross_ = nullptr;
  wxCheckBox* length_ = nullptr;
};

// Choice 1 "All surfaces" (the size disabled) or 2 "Large patches only";
// the size at most 10 characters.
class surfaceGroupRefineDialog : public TrimDialogBase {
 public:
  surfaceGroupRefineDialog(int choice, double size);
  int choice = 1;
  double size = 10.0;

 protected:
  bool Accept() override;

 private:
  void EnableSize(bool on);
  wxStaticText* label_ = nullptr;
  wxTextCtrl* edit_ = nullptr;
};

class cleanupSurfaceDialog : public TrimDialogBase {
 public:
  cleanupSurfaceDialog(int discard, int split);
  int discard = 1;
  int split = 0;

 protected:
  bool Accept() override;

 private:
  wxCheckBox* discard_ = nullptr;
  wxCheckBox* split_ = nullptr;
};

// The trim tolerance shown with five decimals, trailing zeros removed.
class combineSettingsDialog : public TrimDialogBase {
 public:
  combineSettingsDialog(float tolerance, int force_closed);
  float tolerance = 0;
  int force_closed = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* edit_ = nullptr;
  wxCheckBox* check_ = nullptr;
};

// "%.5f" (C locale) with the trailing zeros removed: 0.000001 gives "0.".
std::string combine_tolerance_text(double tolerance);

namespace surface_settings_dialogs {
int surface_refine_dialog(int* lengthwise, int* crosswise);
int surface_group_refine_dialog(int* choice, double* max_patch_size);
int surface_cleanup_dialog(int* discard, int* split);
}  // namespace surface_settings_dialogs

// Combine Settings: the dialog over the combine settings; OK stores the
// tolerance and the flag, the three other settings as they were. 1 on OK.
int run_combine_settings_dialog();

// Puts the three hosts and the Combine Settings dialog into the operations' dialog table.
void install_surface_settings_dialogs();
