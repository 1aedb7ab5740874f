// The "Materials" page of the render properties: the program's material
// list ("Loaded"), the selected material's colour and factors, Copy,
// Rename, Delete and Assign, and the material library ("Library",
// material_library.h). A GL swatch (view/material_swatch.h) follows every
// edit.
//
// The list is taken from the model once per opening of the sheet, and a
// snapshot for Cancel is taken then; coming back to the page from another
// page only adds names not yet listed, so edits since the last OK stay. OK
// writes the list into the model's materials record; Cancel restores the
// snapshot. Names are compared whole, ignoring letter case. Number fields
// read and write in the C locale ("%.5f") and are held to their ranges.
#pragma once

#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MaterialPreview;
class wxButton;
class wxGLCanvas;
class wxListBox;
class wxSlider;
class wxStaticBoxSizer;
class wxTextCtrl;

enum : int {
  IDD_RENDERPG_MATERIAL = 10000,
  IDC_MATLOADED_LIST = 31112,
  IDC_MATLIBRARY_LIST = 31111,
  IDC_LOADBUTTON = 30141,
  IDC_SAVEBUTTON = 31125,
  IDC_MATDELETE_BTN = 30040,
  IDC_MATCOPY_BTN = 30065,
  IDC_MATRENAME_BTN = 30079,
  IDC_ASSIGN_BUTTON = 31249,
  IDC_MATNAME_EDIT = 31113,
  IDC_MATCOL_BTN = 30114,
  IDC_MAT_ADVANCED = 30098,
  IDC_MATSWATCH_WINDOW = 31133,
  IDC_MATPREVIEW = 31620,
  IDC_SHOW_BUTTON = 31621,
  IDC_STOP_BUTTON = 31622,
};

// The name a copy of `name` gets: Copy1of_name, else Copy2of_name, ...
std::string copy_material_name(const std::vector<std::string>& listed, const std::string& name);
// A typed factor held to its range (0..1, the refraction index at least
// 0.01); true when it was inside.
bool hold_material_factor(int factor, double& value);
// Gives the material name (at most 15 characters, the record's field) to
// every drawable object under the selected model nodes.
void assign_material_to_selection(const char* name);

class CMaterialPage : public wxPanel {
 public:
  explicit CMaterialPage(wxWindow* parent);
  ~CMaterialPage() override;
  void OnInitDialog();
  void OnSetActive();
  void OnKillActive();
  void OnOK();
  void OnCancel();
  void SetAutoApply(int on) { auto_apply_ = on; }
  // Set by the sheet: told when the page ends with OK or Cancel.
  std::function<void()> ok_hook, cancel_hook;

  // The names of the Loaded list, as listed.
  std::vector<std::string> LoadedNames() const;
  std::vector<std::string> LibraryNames() const;
  std::filesystem::path LibraryFolder() const { return library_; }
  // The page's buttons' work, for the sheet's tests.
  void Select(const std::string& name);
  void Copy();
  void Delete();
  // Refused (false) for "default" and for a listed name.
  bool Rename(const std::string& to);
  void Assign();
  // Loads the library entry under a free name and selects it.
  bool Load(const std::string& file);
  // Writes the current material into the library; asks before overwriting
  // a listed file.
  bool Save();
  // Types text into a factor's field (as a user would).
  void TypeFactor(int factor, const std::string& text);
  std::string FactorText(int factor) const;
  int IsModified() const { return modified_; }
  MaterialPreview* preview() const { return preview_.get(); }
  // Show and Stop of the preview.
  void ShowPreview();
  void StopPreview();

 private:
  void Fill();
  void ShowMaterial();
  void ShowAdvanced(bool on);
  void Changed(bool redraw_swatch);
  void FactorTyped(std::size_t row);
  void SliderMoved(std::size_t row);
  void Colour();
  void Redraw();
  std::string Selected() const;

  int modified_ = 0;
  int auto_apply_ = 0;
  int advanced_ = 0;
  bool filled_ = false;
  bool opened_ = false;
  bool showing_ = false;
  std::filesystem::path library_;
  wxListBox* loaded_ = nullptr;
  wxListBox* library_list_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* rgb_[3] = {};
  wxPanel* colour_ = nullptr;
  wxButton* advanced_button_ = nullptr;
  wxStaticBoxSizer* factors_ = nullptr;
  std::vector<wxTextCtrl*> fields_;
  std::vector<wxSlider*> sliders_;
  wxGLCanvas* swatch_ = nullptr;
  wxWindow* preview_control_ = nullptr;
  std::unique_ptr<MaterialPreview> preview_;
};
