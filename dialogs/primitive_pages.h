// The primitive dialog: the sheet of six pages (plane, box, sphere,
// cylinder, cone, torus) over the stored primitive blocks, with the "Create
// faceted" choice; OK stores the blocks (centred at the origin) and creates
// the primitive of the page shown last. "Make hollow" starts unchecked at
// every opening; Cancel keeps every block and the faceted choice.
#pragma once

#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class CPrimitiveSheet;

constexpr int IDD_SPHERE_PAGE = 10174;
constexpr int IDD_TORUS_PAGE = 10268;
constexpr int IDB_SPHERE_PICTURE = 10179;
constexpr int IDB_TORUS_PICTURE = 10251;
constexpr int IDC_SPHERE_RADIUS = 30839;
constexpr int IDC_SPHERE_HOLLOW = 32427;
constexpr int IDC_SPHERE_WALL = 32429;
constexpr int IDC_TORUS_R1 = 31024;
constexpr int IDC_TORUS_R2 = 31025;
constexpr int IDC_TORUS_X = 31026;  // then Y 31027, Z 31028, User plane 31029
constexpr int IDC_TORUS_USER_PLANE = 31029;
constexpr int IDC_TORUS_HOLLOW = 32438;
constexpr int IDC_TORUS_WALL = 32440;
// The sheet's "Create faceted" check box.
constexpr int IDC_PRIMCREATE_FACETED = 32471;

// A length field: a number from 0 to 1e9 inclusive (C locale, blanks
// around it allowed); else false with the message.
bool read_primitive_length(const std::string& text, double* out, std::string* message);
// A length as a field shows it.
std::string primitive_length_text(double v);

// The base of the sheet's pages.
class PrimitivePage : public wxPanel {
 public:
  PrimitivePage(wxWindow* parent, int template_id, int type, const char* caption);
  int TemplateId() const { return template_id_; }
  int Type() const { return type_; }
  const char* Caption() const { return caption_; }
  // The page becomes the one shown: the active primitive type follows it.
  virtual void OnSetActive();
  virtual void OnKillActive();
  // Fields into the controls.
  virtual void Load() = 0;
  // Controls into the fields with their checks; false keeps the page (the
  // message shown, the focus on the field).
  virtual bool Save() = 0;
  int page_active = 0;

 protected:
  wxTextCtrl* AddField(wxWindow* parent, class wxFlexGridSizer* grid, int id, const char* label);
  // Reads a length field; false after the message.
  bool ReadLength(wxTextCtrl* field, double* out);

 private:
  int template_id_;
  int type_;
  const char* caption_;
};

class CSpherePage : public PrimitivePage {
 public:
  explicit CSpherePage(wxWindow* parent);
  double radius = 0.0;
  int hollow = 0;
  double wall = 0.0;
  CPrimitiveSheet* sheet = nullptr;
  int reserved = 0;
  void Load() override;
  bool Save() override;

 private:
  wxTextCtrl* radius_ = nullptr;
  wxCheckBox* hollow_ = nullptr;
  wxTextCtrl* wall_ = nullptr;
};

class CTorusPage : public PrimitivePage {
 public:
  explicit CTorusPage(wxWindow* parent);
  double inner_radius = 0.0, outer_radius = 0.0;
  int direction = -1;  // no radio chosen
  int hollow = 0;
  double wall = 0.0;
  void Load() override;
  bool Save() override;

 private:
  wxTextCtrl* r1_ = nullptr;
  wxTextCtrl* r2_ = nullptr;
  wxRadioButton* directions_[4] = {};
  wxCheckBox* hollow_ = nullptr;
  wxTextCtrl* wall_ = nullptr;
};

// A page of length fields, the direction buttons and the hollow choice:
// the base of the plane, box, cylinder and cone pages. The user-plane
// directions are greyed while no user plane is defined.
struct PrimitiveField {
  int id;
  const char* label;
};
class PrimitiveFieldsPage : public PrimitivePage {
 public:
  PrimitiveFieldsPage(wxWindow* parent, int template_id, int type, const char* caption,
                      std::vector<PrimitiveField> lengths, int first_direction_id,
                      std::vector<const char*> directions, int hollow_id, int wall_id);
  std::vector<double> lengths;
  int direction = -1;  // no button chosen
  int hollow = 0;
  double wall = 0.0;
  void Load() override;
  bool Save() override;
  wxRadioButton* DirectionButton(int i) const { return directions_.at(static_cast<std::size_t>(i)); }
  wxCheckBox* HollowBox() const { return hollow_; }

 private:
  std::vector<wxTextCtrl*> fields_;
  std::vector<wxRadioButton*> directions_;
  wxCheckBox* hollow_ = nullptr;
  wxTextCtrl* wall_ = nullptr;
};

class CPlanePage : public PrimitiveFieldsPage {
 public:
  explicit CPlanePage(wxWindow* parent);
};
class CBoxPage : public PrimitiveFieldsPage {
 public:
  explicit CBoxPage(wxWindow* parent);
};
class CCylinderPage : public PrimitiveFieldsPage {
 public:
  explicit CCylinderPage(wxWindow* parent);
};
class CConePage : public PrimitiveFieldsPage {
 public:
  explicit CConePage(wxWindow* parent);
};

class CPrimitiveSheet : public wxPropertySheetDialog {
 public:
  explicit CPrimitiveSheet(wxWindow* parent);
  CPlanePage* plane = nullptr;
  CBoxPage* box = nullptr;
  CSpherePage* sphere = nullptr;
  CCylinderPage* cylinder = nullptr;
  CConePage* cone = nullptr;
  CTorusPage* torus = nullptr;
  int faceted = 0;
  PrimitivePage* PageAt(int i) const;
  // Every page into the controls, the page of the type shown.
  void Open(int type);
  // OK: the shown page, then the others saved; false keeps the sheet.
  bool SavePages();

 private:
  wxCheckBox* faceted_ = nullptr;
};

// The primitive dialog on the stored blocks; 1 for OK (the primitive made),
// 0 for Cancel (the faceted choice as it was).
int run_primitive_dialog();

// Into the primitive commands' hook.
void install_primitive_dialog();
