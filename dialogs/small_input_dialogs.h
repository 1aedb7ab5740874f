// The small modal dialogs that ask one operation for a handful of values:
// the text question ("Parameters ?"), the bounding surface's assignment, the
// projection method and the part and surface to project onto, the slabs of
// an STL file on disk, the VRML restore tolerance, the triangular surfaces
// to separate, the reinforcement settings, the volume to scale to and the
// painting forms' options. Each is built on its caller's stack; the caller
// sets the public members before ShowModal and reads them after OK; Cancel
// changes nothing the caller keeps. Numbers are shown "%f" with the trailing
// zeros cut and read in the C locale.
//
// install_small_input_dialogs puts the plain entries into the tables that
// reach them: the message boxes' text question, the shell's surface dialog
// table, the fix dialogs' reinforcement entry, the volume scaling's question
// and app/small_dialog_hooks.h.
#pragma once

#include <string>
#include <vector>

#include "app/small_dialog_hooks.h"
#include "dialogs/parameter_pages.h"

class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

constexpr int IDD_INTERNAL_SUPPORT = 10312;
constexpr int IDD_PROJECT_NAME_DIALOG = 10338;
constexpr int IDD_PROJECT_METHOD_DIALOG = 10339;
constexpr int IDD_ASKSTRING_DLG = 10401;
constexpr int IDD_BNDOBJ_ASSIGN_DLG = 10403;
constexpr int IDD_REDUCE_STL_FILE = 10405;
constexpr int IDD_TRIANGULAR_SURFACE = 10407;
constexpr int IDD_TRANS_SCALE_VOL = 10434;
constexpr int IDD_RESTORE_VRML_DLG = 10522;
constexpr int IDD_FORMOPTIONS_DLG = 10820;

constexpr int IDC_ASKSTRING_PROMPT = 31589;
constexpr int IDC_ASKSTRING_VALUE = 31590;
constexpr int IDC_BNDOBJ_NAME = 31204;
constexpr int IDC_BNDOBJ_METHOD0 = 30474;  // the seven methods follow
constexpr int IDC_PROJECT_ORTHOGONAL = 31191;
constexpr int IDC_PROJECT_FIXPOINT = 31193;
constexpr int IDC_PROJECT_ZAXIS = 31194;
constexpr int IDC_PROJECT_PART = 31188;
constexpr int IDC_PROJECT_SURFACE = 31189;
constexpr int IDC_REDUCE_FILE = 31604;
constexpr int IDC_REDUCE_TRIANGLES = 31606;
constexpr int IDC_REDUCE_EXTENT_X = 31611;  // Y and Z follow
constexpr int IDC_REDUCE_SPLITS = 31616;
constexpr int IDC_REDUCE_AXIS_X = 30598;  // Y and Z follow
constexpr int IDC_RESTORE_NORMAL = 30501;  // Relaxed and Loose follow
constexpr int IDC_TRIANG_TRIMMED = 31630;
constexpr int IDC_TRIANG_UNTRIMMED = 31631;
constexpr int IDC_INTSUP_ZMOVE = 31142;
constexpr int IDC_INTSUP_ZLEVEL = 31144;
constexpr int IDC_INTSUP_ZDISTANCE = 31146;
constexpr int IDC_INTSUP_NOCOPY = 30469;
constexpr int IDC_INTSUP_TOLEVEL = 30508;
constexpr int IDC_INTSUP_TODISTANCE = 30531;
constexpr int IDC_INTSUP_HELP = 31063;
constexpr int IDC_SCALEVOL_CURRENT = 32106;
constexpr int IDC_SCALEVOL_NEW = 32108;
constexpr int IDC_SCALEVOL_X = 32097;
constexpr int IDC_SCALEVOL_Y = 32098;
constexpr int IDC_SCALEVOL_Z = 32100;
constexpr int IDC_FORMOPT_WIDTH_LABEL = 32626;
constexpr int IDC_FORMOPT_HEAD_LABEL = 32627;
constexpr int IDC_FORMOPT_WIDTH = 32629;
constexpr int IDC_FORMOPT_HEAD = 32630;

// "Parameters ?": one line of text under a prompt. An empty caption keeps
// the title, an empty prompt "Parameter name :". No language texts.
class CAskStringDialog : public AcceptDialog {
 public:
  CAskStringDialog();
  bool TransferDataToWindow() override;
  std::string caption, prompt;
  std::string value;  // at most 255 characters

 protected:
  bool Accept() override;

 private:
  wxStaticText* prompt_ = nullptr;
  wxTextCtrl* value_ = nullptr;
};

// "Assign bounding surface": a bounding surface's name (the list starts with
// "not defined") and the projection method.
class CAssignBoundingDlg : public AcceptDialog {
 public:
  CAssignBoundingDlg();
  bool TransferDataToWindow() override;
  std::vector<std::string> surfaces;  // the model's bounding surfaces
  std::string name;                   // preselects the first entry it begins
  int index = -1;                     // the list's entry after OK
  // 0 vertical (Z), 1 horizontal (X), 2 horizontal (Y), 3 reflection, 4 to
  // the object centre (vertical), 5 (horizontal), 6 normal; -1 none.
  int method = -1;

 protected:
  bool Accept() override;

 private:
  wxComboBox* names_ = nullptr;
  wxRadioButton* methods_[7] = {};
};

// "Project to surface": 1 orthogonal, 2 towards the z axis, 3 (or any other
// value) towards the fix point. Only a click changes the method.
class projectionMethodDialog : public AcceptDialog {
 public:
  explicit projectionMethodDialog(int method);
  bool TransferDataToWindow() override;
  int method;

 private:
  wxRadioButton* buttons_[3] = {};
};

// "Project to surface": the part's name and the surface's number in it.
class projectSurfaceNameDialog : public AcceptDialog {
 public:
  projectSurfaceNameDialog(const std::string& part, int number);
  bool TransferDataToWindow() override;
  std::string part;
  int number;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* part_ = nullptr;
  wxTextCtrl* number_ = nullptr;
};

// "Reduce STL File": an STL file on disk, its triangle count and extents,
// and the slabs to cut it into along an axis.
class CReduceStlFileDlg : public AcceptDialog {
 public:
  CReduceStlFileDlg();
  bool TransferDataToWindow() override;
  std::string file;
  std::string triangles;       // the count's text
  std::string extents[3];      // x, y, z texts
  int axis = -1;               // 0 x, 1 y, 2 z; -1 none
  int splits = 0;              // 2 to 1000

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* fields_[5] = {};  // file, triangles, x, y, z
  wxTextCtrl* splits_ = nullptr;
  wxRadioButton* axes_[3] = {};
};

// "Restore tolerance": 0 Normal, 1 Relaxed, 2 Loose.
class CRestoreVRMLDlg : public AcceptDialog {
 public:
  CRestoreVRMLDlg();
  bool TransferDataToWindow() override;
  int tolerance = 0;

 protected:
  bool Accept() override;

 private:
  wxRadioButton* buttons_[3] = {};
};

// "Separate Triangular": the kinds of triangular surfaces to separate.
class CSeparateDegenSurface : public AcceptDialog {
 public:
  CSeparateDegenSurface();
  bool TransferDataToWindow() override;
  int trimmed = 1;
  int untrimmed = 0;

 protected:
  bool Accept() override;

 private:
  wxCheckBox* trimmed_ = nullptr;
  wxCheckBox* untrimmed_ = nullptr;
};

// "Internal Support": the reinforcement's Z-move, copy mode (0 no copy, 1 to
// level, 2 to distance), Z-level and Z-distance. Z-level is free only for
// mode 1, Z-distance only for mode 2; a text that is no number keeps its
// value.
class CInternalSupport : public AcceptDialog {
 public:
  CInternalSupport();
  bool TransferDataToWindow() override;
  double z_move = -0.05;
  int copy_mode = -1;
  double z_level = 0.0;
  double z_distance = -1.0;

 protected:
  bool Accept() override;

 private:
  void EnableLevels();
  wxTextCtrl* z_move_ = nullptr;
  wxTextCtrl* z_level_ = nullptr;
  wxTextCtrl* z_distance_ = nullptr;
  wxRadioButton* modes_[3] = {};
};

// "STL Scale Volume": the volume to scale to (0 to 1e30, starting at the
// current one) and the directions to scale in.
class CScaleVolumeDlg : public AcceptDialog {
 public:
  CScaleVolumeDlg();
  bool TransferDataToWindow() override;
  float current = 0.0f;
  float new_volume = 0.0f;
  int x = 1, y = 1, z = 1;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* current_ = nullptr;
  wxTextCtrl* new_ = nullptr;
  wxCheckBox* axes_[3] = {};
};

// "Form options": a painting form's line width and head length. A field
// whose integer is 0 or less shows the getter's value again (1 without a
// getter).
class CFormOptions : public AcceptDialog {
 public:
  explicit CFormOptions(const FormOptionsSetup& setup);
  bool TransferDataToWindow() override;

 protected:
  bool Accept() override;

 private:
  void Correct(wxTextCtrl* edit, int (*get)());
  FormOptionsSetup setup_;
  wxTextCtrl* width_ = nullptr;
  wxTextCtrl* head_ = nullptr;
};

// The plain entries. Each runs its dialog and answers 1 after OK with the
// values written back, 0 after Cancel with nothing written.
int ask_projection_method(int* method);
// The name comes back whole, whatever its length.
int ask_project_surface_name(std::string* name, int* number);
int ask_volume_scale(const float* current, float* new_volume, int* x, int* y, int* z);
int ask_reduce_stl_file(const std::string& file, int triangles, const float extents[3], int* axis,
                        int* splits);
int ask_restore_vrml_tolerance(int* tolerance);
int ask_internal_support(double* z_move, int* copy_mode, double* z_level, double* z_distance);
int run_form_options(const FormOptionsSetup& setup);

void install_small_input_dialogs();
