// The dialogs of the numeric transform commands: move by numbers, fix
// point, rotate, mirror, scale and the placing moves onto the platform.
// install_transform_dialogs puts their hosts into transform_dialog_hooks().
#pragma once

#include <wx/dialog.h>

#include <string>

#include "dialogs/parameter_pages.h"

class wxCheckBox;
class wxRadioButton;
class wxStaticBox;
class wxTextCtrl;

constexpr int IDD_TRANS_MOVE_DLG = 10094;
constexpr int IDD_TRANS_SCALE_DLG = 10095;
constexpr int IDD_TRANS_ROTATE_DLG = 10096;
constexpr int IDD_TRANS_MIRROR_DLG = 10097;
constexpr int IDD_TRANS_MOVE_EDITPT_DLG = 10102;
constexpr int IDD_TRANS_FIXP_DLG = 10217;
constexpr int IDD_TRANS_MOVE_POSITIVE = 10244;
constexpr int IDD_TRANS_MOVE_CENTER = 10245;
constexpr int IDD_TRANS_MOVE_LEVEL = 10246;

// A number field's text as the dialogs show it: "%.5f", trailing zeros cut.
std::string transform_field_text(double value);

// A modal dialog of these commands: a body sizer above OK, Cancel and (when
// help_id is given) Help; Accept runs on OK and keeps the dialog open when
// it answers false.
class TransformDialogBase : public AcceptDialog {
 public:
  using AcceptDialog::AcceptDialog;

 protected:
  void Finish(int help_id);
  wxTextCtrl* AddEdit(wxSizer* into, int label_id, const char* label, int edit_id);
};

class CTransEditptDlg : public TransformDialogBase {
 public:
  CTransEditptDlg();
  int ShowModal() override;
  float fix[3] = {0, 0, 0};
  int mode = 0;  // 0 absolute, 1 relative
  std::string fix_text[3];
  std::string value_text[3];

 protected:
  bool Accept() override;

 private:
  void SwitchTo(int new_mode);
  wxStaticBox* group_ = nullptr;
  wxRadioButton* absolute_ = nullptr;
  wxRadioButton* relative_ = nullptr;
  wxTextCtrl* fix_edit_[3] = {};
  wxTextCtrl* value_edit_[3] = {};
};

class CTransFixpDlg : public TransformDialogBase {
 public:
  CTransFixpDlg();
  int ShowModal() override;
  std::string text[3];
  // The current fix point shown at the start; none when null.
  const double* current = nullptr;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* edit_[3] = {};
};

class CTransRotateDlg : public TransformDialogBase {
 public:
  CTransRotateDlg();
  int ShowModal() override;
  int axis = 0;  // 1 X, 2 Y, 3 Z
  double angle = 0;

 protected:
  bool Accept() override;

 private:
  wxTextCtrl* edit_ = nullptr;
  wxRadioButton* radio_[3] = {};
};

class CTransMirrorDlg : public TransformDialogBase {
 public:
  CTransMirrorDlg();
  int ShowModal() override;
  int direction = 0;  // 1 -X, 2 -Y, 3 -Z, 4 +X, 5 +Y, 6 +Z
  double offset = 0;  // of the mirror plane

 protected:
  bool Accept() override;

 private:
  wxRadioButton* radio_[6] = {};
  wxTextCtrl* offset_edit_ = nullptr;
};

// Up to three numbers in groups; each within [low, high] when low < high.
// label_ids name the fields' labels (null: none); a help_id gives a Help
// button that does nothing.
class TransformPointDlg : public TransformDialogBase {
 public:
  TransformPointDlg(int template_id, const char* caption, int count, const int ids[3],
                    const char* groups[3], double low, double high, const int* label_ids = nullptr,
                    int help_id = 0);
  int ShowModal() override;
  double value[3] = {0, 0, 0};

 protected:
  bool Accept() override;

 private:
  int count_;
  double low_, high_;
  wxTextCtrl* edit_[3] = {};
};

class CTransMovePositive : public TransformPointDlg {
 public:
  CTransMovePositive();
};
class CTransMoveCenter : public TransformPointDlg {
 public:
  CTransMoveCenter();
};
class CTransMoveLevel : public TransformPointDlg {
 public:
  CTransMoveLevel();
};

class CTransScaleDlg : public TransformDialogBase {
 public:
  // The selection's extents along X, Y, Z.
  explicit CTransScaleDlg(const double extents[3]);
  int ShowModal() override;
  int uniform = 1;
  int sizeMode = 0;  // 0 percent, 1 size
  double s[3] = {1, 1, 1};
  double w[3] = {0, 0, 0};

 protected:
  bool Accept() override;

 private:
  void ReadOnlyStates();
  void WriteAll();
  void FactorChanged(int axis);
  void SizeChanged(int axis);
  void FollowUniform(int axis);
  double extent_[3];
  wxRadioButton* percent_ = nullptr;
  wxRadioButton* size_ = nullptr;
  wxCheckBox* uniform_box_ = nullptr;
  wxTextCtrl* factor_edit_[3] = {};
  wxTextCtrl* size_edit_[3] = {};
};

// The dialogs of the older commands: a move by x, y, z; a new position; the
// mm and inch choice (not read).
constexpr int IDD_TRANS_MOVEPT_DLG = 10100;
constexpr int IDD_TRANS_SCALEUNITS_DLG = 10101;
class CTransMoveDlg : public TransformPointDlg {
 public:
  CTransMoveDlg();
};
class CTransMoveptDlg : public TransformPointDlg {
 public:
  CTransMoveptDlg();
};
class CTransScaleUnitsDlg : public TransformDialogBase {
 public:
  CTransScaleUnitsDlg();
};

// Puts the hosts into transform_dialog_hooks().
void install_transform_dialogs();
