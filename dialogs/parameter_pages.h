// The general parameter pages that the curve and surface commands stack in
// an OKCancelDialog: one parameter group a page (a check box, a radio group
// or a number). The host constructs a page with its initial value and reads
// the page's accessor after OK.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "dialogs/operation_host.h"

class wxCheckBox;
class wxRadioButton;
class wxBoxSizer;
class wxSizer;
class wxTextCtrl;
class wxWindow;

constexpr int IDD_XYZ_DIALOG = 10238;
constexpr int IDD_CURVESET_CHILD_DIALOG = 10243;
constexpr int IDD_SURFACE_ROTATE_DIALOG = 10285;
constexpr int IDD_SURFACE_CAPS_DIALOG = 10287;
constexpr int IDD_XYZNORMAL_DIALOG = 10288;
constexpr int IDD_SURFACE_PIPE_DIALOG = 10289;
constexpr int IDD_SURFACE_FACET_DIALOG = 10314;
constexpr int IDD_SURFACE_PARTCHECK_DIALOG = 10318;
constexpr int IDD_SURFACE_SKIN_CHILD_DIALOG = 10334;
constexpr int IDD_CHECK_REFINE_DIALOG = 10335;
constexpr int IDD_SURFACE_BUILD_PARAM_DIALOG = 10344;
constexpr int IDD_SURFACE_ORIENTATION = 10386;
constexpr int IDD_SURFACE_SECT_PLACEMENT = 10392;
constexpr int IDD_SURFACE_SECTSPIN = 10514;

constexpr int IDC_XYZ_X = 30463;
constexpr int IDC_XYZ_Y = 30580;
constexpr int IDC_XYZ_Z = 30684;
constexpr int IDC_XYZ_NORMAL = 30694;
constexpr int IDC_CURVESET_PROFILE = 30462;
constexpr int IDC_CURVESET_SECTION = 30579;
constexpr int IDC_CURVESET_GENERAL = 30683;
constexpr int IDC_CAPS_CREATE = 31075;
constexpr int IDC_CAPS_SIMPLE = 30479;
constexpr int IDC_CAPS_COMPLEX = 30514;
constexpr int IDC_FACET_CREATE = 31150;
constexpr int IDC_REFINE = 31181;
constexpr int IDC_NEW_SHELL = 31152;
constexpr int IDC_SECTSPIN_EDIT = 32272;
constexpr int IDC_PIPE_RADIUS = 31077;

// The dialog template's language texts on the window's title and items.
void apply_dialog_texts(int template_id, wxWindow* window);
// A centred row of OK (the default) and Cancel added to the dialog's body;
// the row.
wxBoxSizer* add_ok_cancel_row(wxWindow* dialog, wxSizer* body);

// A dialog of fields in a vertical body whose OK runs Accept (false keeps the
// dialog open).
class AcceptDialog : public wxDialog {
 public:
  AcceptDialog(int template_id, const char* caption);

 protected:
  // With ok_cancel the OK/Cancel row (its row, or null); then the size and
  // the template's texts. Finished with EndLayout.
  wxBoxSizer* ButtonRow(bool ok_cancel);
  void EndLayout();
  // Controls into members; false keeps the dialog open.
  virtual bool Accept() { return true; }
  wxBoxSizer* body_;
  int template_id_;
};
// An edit's text, UTF-8.
std::string edit_text(const wxTextCtrl* edit);
// A label and an edit in a row added to the sizer; the edit.
wxTextCtrl* add_labelled_edit(wxWindow* parent, wxSizer* into, int label_id, const char* label, int edit_id);
// "Please enter a number." with the focus on the field; false.
bool refuse_number(wxWindow* field);
// The real a field's text begins with (C locale); false, value untouched,
// when it begins with no number or with one no float holds (nan, inf, beyond
// the float range).
bool dialog_number_read(const std::string& text, float* value);
// The framework's exchange of a whole number: the field's whole text (blanks
// around it allowed) within low .. high (no range when low > high); false
// with its message and the focus on the field otherwise.
bool exchange_int(wxTextCtrl* edit, int low, int high, int* out);
// The same of a real: the whole text one number, within low .. high (no
// range when low >= high).
bool exchange_double(wxTextCtrl* edit, double low, double high, double* out);

// A page of one radio group: the radios in value order.
class RadioGroupPage : public MasterPage {
 public:
  struct Radio {
    int id;
    const char* text;
  };
  int Value() const { return value_; }

 protected:
  RadioGroupPage(int template_id, int group_id, const char* group_text,
                 std::vector<Radio> radios, int value);
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;
  // The radio to check when the page opens: by default the one of the
  // value, none for a value outside the radios.
  virtual int InitialRadio() const { return value_; }
  virtual void OnRadio(int index) { value_ = index; }
  wxRadioButton* RadioAt(int index) const;
  void SetRadioText(int index, const std::string& text);

  int value_;

 private:
  int group_id_;
  const char* group_text_;
  std::vector<Radio> radios_;
  std::vector<wxRadioButton*> buttons_;
  wxRadioButton* none_ = nullptr;
};

// A page of one check box.
class CheckPage : public MasterPage {
 public:
  int Value() const { return value_; }
  int value_;

 protected:
  CheckPage(int template_id, int check_id, const char* text, int value);
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;
  wxCheckBox* Box() const { return box_; }

 private:
  int check_id_;
  const char* text_;
  wxCheckBox* box_ = nullptr;
};

// Section scaling: 1 one direction, 2 two directions.
class buildParamChildDialog : public RadioGroupPage {
 public:
  explicit buildParamChildDialog(int scaling);
  int Scaling() const { return value_ + 1; }

 protected:
  int InitialRadio() const override { return value_ == 0 ? 0 : 1; }
};

class checkRefineChildDialog : public CheckPage {
 public:
  explicit checkRefineChildDialog(int refine);
};

// End caps: a create flag, the kind (0 simple, 1 complex), and a lock that
// greys the kind.
class CsurfaceCapsChildDialog : public MasterPage {
 public:
  CsurfaceCapsChildDialog();
  int CreateCaps() const { return create; }
  int CapKind() const { return kind; }
  int create = 1;
  int kind = 0;
  int lock = 0;

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  wxCheckBox* box_ = nullptr;
  wxRadioButton* simple_ = nullptr;
  wxRadioButton* complex_ = nullptr;
};

// Faceted 0 or 1; an input of 2 shows the box checked and greyed and
// answers 1.
class CsurfaceFacetChildDialog : public CheckPage {
 public:
  explicit CsurfaceFacetChildDialog(int facet);

 protected:
  bool OnInitDialog() override;
};

// 0 projective, 1 principal; opens with projective.
class CsurfaceOrientationDlg : public RadioGroupPage {
 public:
  explicit CsurfaceOrientationDlg(int unused = 0);
};

// The section spin in degrees; a text that is no number keeps the host open.
class CsurfaceSectspinDlg : public MasterPage {
 public:
  CsurfaceSectspinDlg();
  float Spin() const { return spin_; }

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  float spin_ = 0.0f;
  wxTextCtrl* edit_ = nullptr;
};

// The section radius as text, shown "%.2f" trimmed; the host parses it.
class CsurfacePipeChildDialog : public MasterPage {
 public:
  explicit CsurfacePipeChildDialog(float radius);
  const std::string& RadiusText() const { return text_; }
  // The parsed radius; `fallback` when the text begins with no number.
  float Radius(float fallback) const;

 protected:
  void BuildControls(wxPanel* panel) override;
  bool OnInitDialog() override;
  bool SaveControls() override;

 private:
  std::string text_;
  wxTextCtrl* edit_ = nullptr;
};

// Centre at: 1 axis, 0 fix point; opens with the axis.
class CsurfaceRotateChildDialog : public RadioGroupPage {
 public:
  CsurfaceRotateChildDialog();
  int CenterAtAxis() const { return value_ == 0 ? 1 : 0; }

 protected:
  int InitialRadio() const override { return 0; }
};

// Section at: 0 centre, 1 fix point; opens with the centre.
class CsurfaceSectionAtDlg : public RadioGroupPage {
 public:
  explicit CsurfaceSectionAtDlg(int unused = 0);
};

// Interpolation: 1 B-spline, 2 Bezier.
class surfaceSkinChildDialog : public RadioGroupPage {
 public:
  explicit surfaceSkinChildDialog(int method);
  int Method() const { return value_ + 1; }

 protected:
  int InitialRadio() const override { return value_ == 0 ? 0 : 1; }
};

// Direction: 0 X, 1 Y, 2 Z; another value checks nothing and stays.
class xyzChildDialog : public RadioGroupPage {
 public:
  xyzChildDialog(int axis, const std::string& text);
  // Greys or frees the three axis radios together.
  void EnableAxes(bool enable);

 private:
  std::string text_;  // kept, not shown
};

// Direction with a fourth choice (3) whose text the caller gives.
class xyznormalChildDialog : public RadioGroupPage {
 public:
  xyznormalChildDialog(int axis, const std::string& fourth_text);

 protected:
  bool OnInitDialog() override;

 private:
  std::string fourth_;
};

// Curve type: 0 profile, 1 section, 2 general. With a linked direction page,
// clicking Profile or Section frees its axes and General greys them.
class curveSetChildDlg : public RadioGroupPage {
 public:
  curveSetChildDlg(int type, xyzChildDialog* direction);

 protected:
  void OnRadio(int index) override;

 private:
  xyzChildDialog* direction_;
};

class CsurfaceNewPartChildDialog : public CheckPage {
 public:
  CsurfaceNewPartChildDialog();
};

// The host of a composite dialog as every parameter host builds it: the
// caption, no Help, the standard anchors, no parent.
class ParameterHost : public OKCancelDialog {
 public:
  explicit ParameterHost(const std::string& caption)
      : OKCancelDialog(caption, 0, kHostAnchorIds, nullptr) {}
  // Runs the host modally; true for OK.
  bool Run() { return ShowModal() == wxID_OK; }
};
