// The mesh texture mapping window ("STL Texture Mapping"): one image mapped
// onto the triangle surfaces of the selection by a planar projection. The
// user sets a reference plane (the view direction, a triangle's normal or
// three surface points), an image and the area rectangle in the plane (two
// clicks; Esc or the right button cancels and keeps the area as it was),
// and in the advanced part the depth limits and the facing rules; Apply
// writes the bounding surface and the bounding areas (stl_texture_mapping.h).
// Modeless, without a loop of its own; OK with unapplied changes asks
// whether to apply them first.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <string>

#include "texture/stl_texture_mapping.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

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
  // Plane, image and area state into the buttons; enabled 0 while a pick runs.
  void UpdateControls(bool enabled);
  // The texture areas of the selection and its box; false when it has no
  // triangle surface.
  bool BuildSurfaceInfo(const std::string& select);
  // Space and the arrow keys on the view (client pixels): true when taken.
  bool ViewKey(int key, bool shift, bool ctrl, int x, int y);
  // The area's depth outlines and the picked points over the view.
  void DrawMarks() const;

 private:
  void Refresh();
  void Close(bool ok);
  void ReadEdits();

  StlTextureMapping m_;
  std::vector<std::ptrdiff_t> surfaces_;
  wxChoice* areas_ = nullptr;
  wxTextCtrl* image_ = nullptr;
  wxTextCtrl* plane_[4] = {};
  wxTextCtrl *d_min_ = nullptr, *d_max_ = nullptr, *cutoff_ = nullptr;
  wxCheckBox *restrict_ = nullptr, *perpendicular_ = nullptr, *visible_ = nullptr, *invert_ = nullptr;
  wxButton *pick_area_ = nullptr, *apply_ = nullptr, *ok_ = nullptr;
  bool closed_ok_ = false, closed_cancel_ = false, applying_ = false, advanced_ = false;
};

// The open window, or null.
CStlTextureDialog* stl_texture_dialog();
// Opens the window for the selection (one undo step first), or raises it.
void OnTextureStl();
// The window's overlay in the view's overlay pass. Once, at start-up.
void install_stl_texture_dialog();
