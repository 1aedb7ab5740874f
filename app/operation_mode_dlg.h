// The operation-mode chooser (Fix Model, Paint and Texture, Print
// Preparation, View Model) and the small "Operation Mode" bar at the top
// right corner of the 3D view that brings the chooser back in View Model.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCloseEvent;

// Button and window ids of the chooser and the bar.
namespace opmode_ids {
constexpr int IDD_OPERATION_MODE_DLG = 10843;
constexpr int IDC_OMD_FIX_MODEL_BUTTON = 32668;
constexpr int IDC_OMD_PAINT_TEX_BUTTON = 32669;
constexpr int IDC_OMD_PRINT_PREP_BUTTON = 32670;
constexpr int IDC_OMD_VIEW_MODEL_BUTTON = 32793;
constexpr int IDD_OPMODE_SMALL_DLG = 10909;
constexpr int IDC_OPMODE_SMALL_BUTTON = 32801;
}  // namespace opmode_ids

// The modal chooser. The chosen mode is 1 until a button is pressed; the
// close box (or Escape) ends the dialog with Cancel and leaves it at 1.
class COperationModeDlg : public wxDialog {
 public:
  explicit COperationModeDlg(wxWindow* parent);
  // 1 Fix Model, 2 Paint and Texture, 3 Print Preparation, 4 View Model.
  int mode() const { return mode_; }

 private:
  void Choose(int mode);
  // Centred over the active 3D view, when there is one.
  void CentreOverView();

  int mode_ = 1;
};

// Runs the chooser over the main frame; the chosen mode (1 after a close).
int RunOperationModeChooser();

// The small bar: one instance for the whole run, its window made when it is
// shown and destroyed when it is hidden.
class COperationModeSmallDlg {
 public:
  // Makes the window when there is none, places it and shows it.
  void ShowBar();
  // Hides and destroys the window when it exists.
  void HideBar();
  // Moves the window to the top right corner of the 3D view.
  void PlaceAtViewCorner();
  wxDialog* window() const { return window_; }

 private:
  void OnOperationModeButton();
  void OnClose(wxCloseEvent& event);
  void Forget();

  wxDialog* window_ = nullptr;
};
COperationModeSmallDlg& operation_mode_bar();

void ShowOperationModeBar();
void HideOperationModeBar();
// The view calls this whenever it is resized; nothing while the bar is hidden.
void PlaceOperationModeBar();
// Installs PlaceOperationModeBar as the view's resize hook.
void install_operation_mode_bar_hooks();
