// The Lights page of the render properties sheet, over LightEditor. The
// row list shows index, type, on/off and position; the light's fields show
// for a selected row only.
#pragma once

#include <wx/panel.h>

#include "render/light_editor.h"

class wxButton;
class wxChoice;
class wxCheckBox;
class wxListCtrl;
class wxRadioButton;
class wxTextCtrl;

class CLightPage : public wxPanel {
 public:
  explicit CLightPage(wxWindow* parent);
  ~CLightPage() override;
  void OnInitDialog();
  void OnOK();
  void OnCancel();
  void SetAutoApply(int on) { auto_apply_ = on; }
  LightEditor& editor() { return editor_; }
  wxButton* button(int id) const;

 private:
  void FillList();
  void ShowRow(int row);
  void ShowLight();
  void Changed();
  // Binds an edit field: its text read as a number and given to store;
  // an out-of-range value puts the bound into the field.
  wxTextCtrl* Field(wxWindow* parent, int id, std::string (LightEditor::*store)(double));
  wxTextCtrl* AxisField(wxWindow* parent, int id, int axis, bool target);

  LightEditor editor_;
  int auto_apply_ = 0;
  wxListCtrl* list_ = nullptr;
  wxPanel* light_ = nullptr;
  wxRadioButton* on_ = nullptr;
  wxRadioButton* off_ = nullptr;
  wxChoice* type_ = nullptr;
  wxTextCtrl* intensity_ = nullptr;
  wxTextCtrl* attenuation_ = nullptr;
  wxTextCtrl* angle_ = nullptr;
  wxTextCtrl* exponent_ = nullptr;
  wxTextCtrl* position_[3] = {};
  wxTextCtrl* target_[3] = {};
  wxCheckBox* shadows_ = nullptr;
  wxTextCtrl* ambient_ = nullptr;
  wxTextCtrl* total_ = nullptr;
  bool showing_ = false;
};
