// The VRML export's options window ("VRML Export", dialog 10367): the output
// path with its Browse button, three levels of detail with their
// triangulation tolerances (1e-8 to 10000, enabled only for a model holding
// surface objects), the material mode, textures and their format, STL
// colours, trim curves, the BXM switch and back faces. The members are the
// command's to fill from the settings and to store back after OK.
#pragma once

#include <cstdint>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class VRDialog : public wxDialog {
 public:
  // model: the group exported (its objects decide the level controls, its
  // box the first level's proposed tolerance); model_name and open_dir make
  // the first path of a run.
  VRDialog(wxWindow* parent, const int32_t* model, const std::string& model_name, const std::string& open_dir);

  std::string m_path;
  int m_lod[3] = {1, 0, 0};
  double m_tolerance[3] = {1.0, 0.5, 0.1};
  int m_material_mode = 0;  // 0 View, 1 Render
  int m_export_textures = 1;
  int m_texture_format = 1;  // 0 JPEG, 1 PNG
  int m_stl_colours = 0;
  int m_remove_trims = 0;
  int m_bxm_only = 0;
  int m_show_back_faces = 0;

  bool TransferDataToWindow() override;
  // Refuses a tolerance outside its range (the field keeps the focus).
  bool TransferDataFromWindow() override;
  void OnBrowse();

  // The path the last export of this run used (empty before one).
  static std::string& last_export_path();

 private:
  bool has_surfaces_ = false;
  double proposed_tolerance_ = 1.0;
  std::string open_dir_;
  wxTextCtrl* path_ = nullptr;
  wxCheckBox* lod_[3] = {};
  wxTextCtrl* tol_[3] = {};
  wxRadioButton* mode_view_ = nullptr;
  wxRadioButton* mode_render_ = nullptr;
  wxCheckBox* textures_ = nullptr;
  wxRadioButton* jpeg_ = nullptr;
  wxRadioButton* png_ = nullptr;
  wxCheckBox* stl_colours_ = nullptr;
  wxCheckBox* remove_trims_ = nullptr;
  wxCheckBox* bxm_ = nullptr;
  wxCheckBox* back_faces_ = nullptr;
  wxButton* preview_[3] = {};
};

// Whether the group holds a surface object (not a polygon or triangle
// model, not a bounding or flattened surface).
bool vr_model_has_surfaces(const int32_t* model);
// The first level's proposed tolerance: the box's longest edge / 400, times
// 4 at shading accuracy 0 and 0.25 at 2, rounded to two decimals when that
// stays above 0.
double vr_proposed_tolerance(double longest_edge, int shading_accuracy);
