// The mesh texture mapping window ("STL Texture Mapping"): one image mapped
// onto the triangle surfaces of the selection by a planar projection. The
// user sets a reference plane (the view direction, a triangle's normal or
// three surface points), an image and the area rectangle in the plane (two
// clicks; Esc or the right button cancels and keeps the area as it was),
// and in the advanced part the depth limits and the facing rules; Apply
// writes the bounding surface and the bounding areas (stl_texture_mapping.h).
// Modeless, without a loop of its own; OK with unapplied changes asks
// whether to apply them first. The image shows in a small preview; the
// advanced part (plane equation, depth limits with their up-downs and "RTS"
// from the clip plane, the facing rules) shows on "Show Advanced>>". While
// the window is open the view hands it Space and the arrow keys, and its
// marks (the depth box, the picked points, the plane marker) are drawn over
// the view; the area pick draws a rubber band of the area's proportions.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <string>

#include "texture/stl_texture_mapping.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGLCanvas;
class wxSpinButton;
class wxStaticBoxSizer;
class wxTextCtrl;

// Control ids of the window.
enum StlTextureIds : int {
  IDC_STLTEX_APPLY = 30127,
  IDC_STLTEX_AREA = 31207,
  IDC_STLTEX_FIXVIEWDIR = 30074,
  IDC_STLTEX_FIX3POINTS = 30106,
  IDC_STLTEX_FIXTRINRM = 30120,
  IDC_STLTEX_PREVIEW = 32273,
  IDC_STLTEX_SETIMG = 32274,
  IDC_STLTEX_IMAGENAME = 32275,
  IDC_STLTEX_PICKAREA = 30090,
  IDC_STLTEX_ADVANCED = 30131,
  IDC_STLTEX_IMGHDR = 32277,
  IDC_STLTEX_PLANE_A = 32282,
  IDC_STLTEX_USE_DCOMP = 32278,
  IDC_STLTEX_DMIN = 32280,
  IDC_STLTEX_DMAX = 32281,
  IDC_STLTEX_SPINMIN = 32302,
  IDC_STLTEX_SPINMAX = 32303,
  IDC_STLTEX_RTSMIN = 32299,
  IDC_STLTEX_RTSMAX = 32300,
  IDC_STLTEX_CLIPPLANES = 30061,
  IDC_STLTEX_USESIDETOL = 32295,
  IDC_STLTEX_SIDEANGLE = 32296,
  IDC_STLTEX_VISIBLEONLY = 32298,
  IDC_STLTEX_VISIBLE_INVERT = 32301,
};

// The image chooser (1 with the path) and the time for new area names.
struct StlTextureDialogHooks {
  int (*choose_image)(std::filesystem::path* path) = nullptr;
  uint32_t (*seconds)() = nullptr;
};
StlTextureDialogHooks& stl_texture_dialog_hooks();

class CStlTextureDialog : public wxDialog {
 public:
  explicit CStlTextureDialog(wxWindow* parent);
  ~CStlTextureDialog() override;

  StlTextureMapping& Mapping() { return m_; }
  bool ClosedOk() const { return closed_ok_; }
  bool ClosedCancel() const { return closed_cancel_; }

  void OnFixViewDir();
  void OnFixTriNormal();
  void OnFix3Points();
  void OnSetImage();
  void OnPickArea();
  void OnApply();
  void OnOkButton();
  void OnCancelButton();
  // "Show Advanced>>" / "<<Hide Advanced".
  void OnAdvanced();
  bool AdvancedShown() const { return advanced_; }
  // An up-down arrow on D min (0) or D max (1).
  void OnSpin(int index, bool up);
  // "RTS": the limit from the view's clip plane.
  void OnRts(int index);
  // Plane, image and area state into the buttons; enabled 0 while a pick runs.
  void UpdateControls(bool enabled);
  // Asks to turn the texture images display on when it is off.
  void AskToShowTextureImages();
  // The texture areas of the selection and its box; false when it has no
  // triangle surface.
  bool BuildSurfaceInfo(const std::string& select);
  // Space and the arrow keys on the view (client pixels): true when taken.
  bool ViewKey(int key, bool shift, bool ctrl, int x, int y);
  // The area's depth outlines, the picked points and the plane marker over
  // the view's active pane.
  void DrawMarks() const;
  // The area pick's rubber band to the pointer at client pixels (while the
  // second point is awaited); the band it replaced is erased.
  void BandTo(int x, int y);
  // Whether the band shows now, and its window corners (for tests).
  bool BandShown() const { return band_shown_; }
  const int (&Band() const)[4][2] { return band_; }
  // Model-space segments of the marks drawn now (for tests).
  int MarkCount() const;

 private:
  void Refresh();
  void Close(bool ok);
  void ShowDLimits();
  void LoadAreaImage(const std::string& area);
  void ShowBand(bool on);

  StlTextureMapping m_;
  std::vector<std::ptrdiff_t> surfaces_;
  wxChoice* areas_ = nullptr;
  wxTextCtrl* image_ = nullptr;
  wxTextCtrl* plane_[4] = {};
  wxTextCtrl *d_min_ = nullptr, *d_max_ = nullptr, *cutoff_ = nullptr;
  wxCheckBox *restrict_ = nullptr, *perpendicular_ = nullptr, *visible_ = nullptr, *invert_ = nullptr;
  wxButton *pick_area_ = nullptr, *apply_ = nullptr, *ok_ = nullptr, *advanced_button_ = nullptr;
  wxSpinButton* spin_[2] = {};
  wxButton* rts_[2] = {};
  wxGLCanvas* preview_ = nullptr;
  wxStaticBoxSizer* advanced_box_ = nullptr;
  bool closed_ok_ = false, closed_cancel_ = false, applying_ = false, advanced_ = false;
  // The area pick: the first click's client pixels and plane point while the
  // second is awaited; the band's four window corners while it shows.
  bool band_armed_ = false, band_shown_ = false;
  int band_first_[2] = {0, 0};
  float band_point_[3] = {0, 0, 0};
  int band_[4][2] = {};
};

// The open window, or null.
CStlTextureDialog* stl_texture_dialog();
// Opens the window for the selection (one undo step first), or raises it.
void OnTextureStl();
// The window's overlay in the view's overlay pass. Once, at start-up.
void install_stl_texture_dialog();
