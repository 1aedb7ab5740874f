// The Extrude dialog of surface and mesh objects: the size of the selected
// objects with their unit, the thickness (proposed as a hundredth of the
// largest extent), the direction and whether both ends are closed.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

constexpr int IDD_EXTRUDE_ICSURF = 10602;
// Window ids; the toolkit takes none above 32767, so the template's 32769
// and 32805-32807 are taken less 2000.
constexpr int IDC_EXTRUDE_SIZE = 30806;
constexpr int IDC_EXTRUDE_SOLID = 32424;
constexpr int IDC_EXTRUDE_THICKNESS = 32451;
// The direction radios in value order: -X, +X, -Y, +Y, -Z, +Z, Normal,
// Opposite.
extern const int kExtrudeDirectionIds[8];

// The size line of a box (minimum lo, maximum hi) in the unit of the code
// (get_object_units' codes), as the Extrude and Check Thin Wall dialogs show
// it, and in *thickness the largest extent / 100. An empty box (a minimum
// above its maximum) counts as extents of 0.
std::string extents_text(const float lo[3], const float hi[3], int unit, float* thickness);
// The same for the union of the selected objects' boxes.
std::string selection_extents_text(float* thickness);

class CExtrudeICSurfDialog : public wxDialog {
 public:
  explicit CExtrudeICSurfDialog(wxWindow* parent = nullptr);
  int ShowModal() override;

  int close_both_ends = 1;
  float thickness = 0.0f;
  int direction = 1;  // index into kExtrudeDirectionIds
  std::string size_text;

 private:
  bool Accept();
  wxTextCtrl* size_ = nullptr;
  wxCheckBox* solid_ = nullptr;
  wxTextCtrl* thickness_ = nullptr;
  wxRadioButton* directions_[8] = {};
};

// Makes the dialog the extrude dialog of Extrude from surface.
void install_extrude_object_dialog();
