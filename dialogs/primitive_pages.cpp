#include "dialogs/primitive_pages.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cstdio>

#include "app/primitive_commands.h"
#include "core/edition.h"
#include "core/shell.h"
#include "dialogs/parameter_pages.h"
#include "transform/primitive_params.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"

namespace {

constexpr double kLengthMax = 1e9;

wxFlexGridSizer* add_group(wxWindow* parent, wxSizer* into, const char* text) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, text), wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 2, 2);
  grid->AddGrowableCol(1);
  box->Add(grid, 1, wxEXPAND);
  into->Add(box, 0, wxEXPAND | wxALL, 4);
  return grid;
}

void set_text(wxTextCtrl* edit, double v) { edit->ChangeValue(wxString::FromUTF8(primitive_length_text(v))); }

// The page body: the shape's picture on the left, the groups on the right.
wxBoxSizer* page_body(wxWindow* page, const char* picture) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(page, wxID_ANY, picture), 0, wxALL | wxALIGN_TOP, 8);
  auto* right = new wxBoxSizer(wxVERTICAL);
  row->Add(right, 1, wxEXPAND);
  page->SetSizer(row);
  return right;
}

}  // namespace

bool read_primitive_length(const std::string& text, double* out, std::string* message) {
  std::size_t a = text.find_first_not_of(" \t");
  const std::size_t b = text.find_last_not_of(" \t");
  double v = 0;
  bool ok = a != std::string::npos;
  if (ok) {
    if (text[a] == '+') ++a;
    const char* end = text.data() + b + 1;
    const auto r = std::from_chars(text.data() + a, end, v);
    ok = r.ec == std::errc() && r.ptr == end;
  }
  if (!ok) {
    if (message) *message = "Please enter a number.";
    return false;
  }
  if (!(v >= 0.0 && v <= kLengthMax)) {
    if (message) *message = "Please enter a number between 0 and 1000000000.";
    return false;
  }
  *out = v;
  return true;
}

std::string primitive_length_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

// ---- Pages ----

PrimitivePage::PrimitivePage(wxWindow* parent, int template_id, int type, const char* caption)
    : wxPanel(parent, template_id), template_id_(template_id), type_(type), caption_(caption) {}

void PrimitivePage::OnSetActive() {
  set_primitive_type(type_);
  page_active = 1;
}

void PrimitivePage::OnKillActive() { page_active = 0; }

wxTextCtrl* PrimitivePage::AddField(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label) {
  grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* edit = new wxTextCtrl(parent, id, "");
  grid->Add(edit, 1, wxEXPAND | wxALL, 2);
  return edit;
}

bool PrimitivePage::ReadLength(wxTextCtrl* field, double* out) {
  std::string message;
  if (read_primitive_length(field->GetValue().utf8_string(), out, &message)) return true;
  MsgBoxWarn(message.c_str());
  field->SetFocus();
  field->SelectAll();
  return false;
}

CSpherePage::CSpherePage(wxWindow* parent) : PrimitivePage(parent, IDD_SPHERE_PAGE, kPrimitiveSphere, "Sphere") {
  wxBoxSizer* right = page_body(this, "");
  wxFlexGridSizer* g = add_group(this, right, "Dimensions");
  radius_ = AddField(this, g, IDC_SPHERE_RADIUS, "Radius (r) :");
  g = add_group(this, right, "Type");
  hollow_ = new wxCheckBox(this, IDC_SPHERE_HOLLOW, "Make hollow");
  g->Add(hollow_, 0, wxALL, 2);
  g->AddSpacer(1);
  wall_ = AddField(this, g, IDC_SPHERE_WALL, "Wall thickness :");
  apply_dialog_texts(IDD_SPHERE_PAGE, this);
}

void CSpherePage::Load() {
  set_text(radius_, radius);
  hollow_->SetValue(hollow != 0);
  set_text(wall_, wall);
}

bool CSpherePage::Save() {
  double r = 0, t = 0;
  if (!ReadLength(radius_, &r) || !ReadLength(wall_, &t)) return false;
  radius = r;
  hollow = hollow_->GetValue() ? 1 : 0;
  wall = t;
  return true;
}

CTorusPage::CTorusPage(wxWindow* parent) : PrimitivePage(parent, IDD_TORUS_PAGE, kPrimitiveTorus, "Torus") {
  wxBoxSizer* right = page_body(this, "");
  wxFlexGridSizer* g = add_group(this, right, "Dimensions");
  r1_ = AddField(this, g, IDC_TORUS_R1, "In radius (r1) :");
  r2_ = AddField(this, g, IDC_TORUS_R2, "Out radius (r2) :");
  auto* dir = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Direction"), wxHORIZONTAL);
  static const char* const kNames[4] = {"X", "Y", "Z", "User plane"};
  for (int i = 0; i < 4; ++i) {
    directions_[i] = new wxRadioButton(this, IDC_TORUS_X + i, kNames[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
    dir->Add(directions_[i], 0, wxALL, 2);
  }
  right->Add(dir, 0, wxEXPAND | wxALL, 4);
  g = add_group(this, right, "Type");
  hollow_ = new wxCheckBox(this, IDC_TORUS_HOLLOW, "Make hollow");
  g->Add(hollow_, 0, wxALL, 2);
  g->AddSpacer(1);
  wall_ = AddField(this, g, IDC_TORUS_WALL, "Wall thickness :");
  apply_dialog_texts(IDD_TORUS_PAGE, this);
  // Without a user plane the shape cannot stand on one.
  if (!is_user_plane_defined()) directions_[3]->Disable();
}

void CTorusPage::Load() {
  set_text(r1_, inner_radius);
  set_text(r2_, outer_radius);
  for (int i = 0; i < 4; ++i) directions_[i]->SetValue(i == direction);
  hollow_->SetValue(hollow != 0);
  set_text(wall_, wall);
}

bool CTorusPage::Save() {
  double a = 0, b = 0, t = 0;
  if (!ReadLength(r1_, &a) || !ReadLength(r2_, &b) || !ReadLength(wall_, &t)) return false;
  inner_radius = a;
  outer_radius = b;
  direction = -1;
  for (int i = 0; i < 4; ++i)
    if (directions_[i]->GetValue()) direction = i;
  hollow = hollow_->GetValue() ? 1 : 0;
  wall = t;
  return true;
}

PrimitiveFieldsPage::PrimitiveFieldsPage(wxWindow* parent, int template_id, int type, const char* caption,
                                         std::vector<PrimitiveField> length_fields, int first_direction_id,
                                         std::vector<const char*> directions, int hollow_id, int wall_id)
    : PrimitivePage(parent, template_id, type, caption), lengths(length_fields.size(), 0.0) {
  wxBoxSizer* right = page_body(this, "");
  wxFlexGridSizer* g = add_group(this, right, "Dimensions");
  for (const PrimitiveField& f : length_fields) fields_.push_back(AddField(this, g, f.id, f.label));
  if (!directions.empty()) {
    auto* dir = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Direction"), wxHORIZONTAL);
    const bool user_plane = is_user_plane_defined();
    for (std::size_t i = 0; i < directions.size(); ++i) {
      auto* r = new wxRadioButton(this, first_direction_id + static_cast<int>(i), directions[i], wxDefaultPosition,
                                  wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
      if (!user_plane && std::string(directions[i]).find("User plane") != std::string::npos) r->Disable();
      directions_.push_back(r);
      dir->Add(r, 0, wxALL, 2);
    }
    right->Add(dir, 0, wxEXPAND | wxALL, 4);
  }
  if (hollow_id) {
    g = add_group(this, right, "Type");
    hollow_ = new wxCheckBox(this, hollow_id, "Make hollow");
    g->Add(hollow_, 0, wxALL, 2);
    g->AddSpacer(1);
    wall_ = AddField(this, g, wall_id, "Wall thickness :");
  }
  if (template_id != wxID_ANY) apply_dialog_texts(template_id, this);
}

CPlanePage::CPlanePage(wxWindow* parent)
    : PrimitiveFieldsPage(parent, 10172, kPrimitivePlane, "Plane", {{30821, "X length :"}, {30822, "Y length :"}},
                          0, {}, 0, 0) {}

CBoxPage::CBoxPage(wxWindow* parent)
    : PrimitiveFieldsPage(parent, 10173, kPrimitiveBox, "Box",
                          {{30830, "X length :"}, {30831, "Y length :"}, {30813, "Z length :"}}, 0, {}, 32424,
                          30814) {}

CCylinderPage::CCylinderPage(wxWindow* parent)
    : PrimitiveFieldsPage(parent, 10175, kPrimitiveCylinder, "Cylinder",
                          {{30847, "Height (h) :"}, {30848, "Radius (r) :"}}, 30856, {"X", "Y", "Z", "User plane"},
                          32431, 32433) {}

CConePage::CConePage(wxWindow* parent)
    : PrimitiveFieldsPage(parent, 10171, kPrimitiveCone, "Cone", {{30332, "Height (h) :"}, {30808, "Radius (r) :"}},
                          30814, {"- X", "+ X", "- Y", "+ Y", "- Z", "+ Z", "- User plane", "+ User plane"}, 32435,
                          30821) {}

void PrimitiveFieldsPage::Load() {
  for (std::size_t i = 0; i < fields_.size(); ++i) set_text(fields_[i], lengths[i]);
  for (std::size_t i = 0; i < directions_.size(); ++i) directions_[i]->SetValue(static_cast<int>(i) == direction);
  if (hollow_) hollow_->SetValue(hollow != 0);
  if (wall_) set_text(wall_, wall);
}

bool PrimitiveFieldsPage::Save() {
  std::vector<double> v(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (!ReadLength(fields_[i], &v[i])) return false;
  double t = wall;
  if (wall_ && !ReadLength(wall_, &t)) return false;
  lengths = v;
  for (std::size_t i = 0; i < directions_.size(); ++i)
    if (directions_[i]->GetValue()) direction = static_cast<int>(i);
  if (hollow_) hollow = hollow_->GetValue() ? 1 : 0;
  wall = t;
  return true;
}

// ---- Sheet ----

CPrimitiveSheet::CPrimitiveSheet(wxWindow* parent) {
  Create(parent, wxID_ANY, "Create primitive");
  CreateButtons(wxOK | wxCANCEL);
  wxBookCtrlBase* book = GetBookCtrl();
  plane = new CPlanePage(book);
  box = new CBoxPage(book);
  sphere = new CSpherePage(book);
  sphere->sheet = this;
  cylinder = new CCylinderPage(book);
  cone = new CConePage(book);
  torus = new CTorusPage(book);
  for (int i = 0; i < 6; ++i) book->AddPage(PageAt(i), PageAt(i)->Caption());
  faceted_ = new wxCheckBox(this, IDC_PRIMCREATE_FACETED, "Create faceted");
  GetInnerSizer()->Add(faceted_, 0, wxALL, 6);
  if (IsMvpEdition()) faceted_->Hide();
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, [this](wxBookCtrlEvent& e) {
    PrimitivePage* from = PageAt(e.GetOldSelection());
    if (from && !from->Save()) e.Veto();
  });
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (PrimitivePage* from = PageAt(e.GetOldSelection())) from->OnKillActive();
    if (PrimitivePage* to = PageAt(e.GetSelection())) to->OnSetActive();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (SavePages()) EndModal(wxID_OK);
  }, wxID_OK);
  LayoutDialog();
}

PrimitivePage* CPrimitiveSheet::PageAt(int i) const {
  switch (i) {
    case kPrimitivePlane: return plane;
    case kPrimitiveBox: return box;
    case kPrimitiveSphere: return sphere;
    case kPrimitiveCylinder: return cylinder;
    case kPrimitiveCone: return cone;
    case kPrimitiveTorus: return torus;
    default: return nullptr;
  }
}

void CPrimitiveSheet::Open(int type) {
  for (int i = 0; i < 6; ++i) PageAt(i)->Load();
  faceted_->SetValue(faceted != 0);
  const int shown = type >= 0 && type < 6 ? type : 0;
  GetBookCtrl()->ChangeSelection(static_cast<std::size_t>(shown));
  PageAt(shown)->OnSetActive();
}

bool CPrimitiveSheet::SavePages() {
  const int shown = GetBookCtrl()->GetSelection();
  if (PrimitivePage* p = PageAt(shown); p && !p->Save()) return false;
  for (int i = 0; i < 6; ++i) {
    if (i == shown) continue;
    if (!PageAt(i)->Save()) {
      GetBookCtrl()->SetSelection(static_cast<std::size_t>(i));
      return false;
    }
  }
  faceted = faceted_->GetValue() ? 1 : 0;
  return true;
}

// ---- Host ----

int run_primitive_dialog() {
  const int faceted = get_primitive_faceted();
  PlaneParams pl;
  BoxParams bx;
  SphereParams sp;
  CylinderParams cy;
  ConeParams co;
  TorusParams to;
  get_plane_params(&pl);
  get_box_params(&bx);
  get_sphere_params(&sp);
  get_cylinder_params(&cy);
  get_cone_params(&co);
  get_torus_params(&to);
  CPrimitiveSheet sheet(nullptr);
  sheet.plane->lengths = {pl.x_length, pl.y_length};
  sheet.box->lengths = {bx.x_length, bx.y_length, bx.z_length};
  sheet.box->hollow = 0, sheet.box->wall = bx.wall;
  sheet.sphere->radius = sp.radius, sheet.sphere->hollow = 0, sheet.sphere->wall = sp.wall;
  sheet.cylinder->lengths = {cy.height, cy.radius};
  sheet.cylinder->direction = cy.direction, sheet.cylinder->hollow = 0, sheet.cylinder->wall = cy.wall;
  sheet.cone->lengths = {co.height, co.radius};
  sheet.cone->direction = co.direction, sheet.cone->hollow = 0, sheet.cone->wall = co.wall;
  sheet.torus->inner_radius = to.inner_radius, sheet.torus->outer_radius = to.outer_radius;
  sheet.torus->direction = to.direction, sheet.torus->hollow = 0, sheet.torus->wall = to.wall;
  sheet.faceted = faceted;
  sheet.Open(get_primitive_type());
  if (sheet.ShowModal() != wxID_OK) {
    set_primitive_faceted(faceted);
    return 0;
  }
  // Every block back, centred at the origin.
  auto centre = [](auto& b) {
    b.x = b.y = b.z = 0.0;
    b.placement = 1;
  };
  pl.x_length = sheet.plane->lengths[0], pl.y_length = sheet.plane->lengths[1];
  bx.x_length = sheet.box->lengths[0], bx.y_length = sheet.box->lengths[1], bx.z_length = sheet.box->lengths[2];
  bx.hollow = sheet.box->hollow, bx.wall = sheet.box->wall;
  sp.radius = sheet.sphere->radius, sp.hollow = sheet.sphere->hollow, sp.wall = sheet.sphere->wall;
  cy.height = sheet.cylinder->lengths[0], cy.radius = sheet.cylinder->lengths[1];
  cy.direction = sheet.cylinder->direction, cy.hollow = sheet.cylinder->hollow, cy.wall = sheet.cylinder->wall;
  co.height = sheet.cone->lengths[0], co.radius = sheet.cone->lengths[1];
  co.direction = sheet.cone->direction, co.hollow = sheet.cone->hollow, co.wall = sheet.cone->wall;
  to.inner_radius = sheet.torus->inner_radius, to.outer_radius = sheet.torus->outer_radius;
  to.direction = sheet.torus->direction, to.hollow = sheet.torus->hollow, to.wall = sheet.torus->wall;
  centre(pl), centre(bx), centre(sp), centre(cy), centre(co), centre(to);
  set_plane_params(pl);
  set_box_params(bx);
  set_sphere_params(sp);
  set_cylinder_params(cy);
  set_cone_params(co);
  set_torus_params(to);
  set_primitive_faceted(sheet.faceted);
  create_primitive(get_primitive_type(), sheet.faceted, sheet.faceted);
  return 1;
}

void install_primitive_dialog() { primitive_dialog_hooks().run = run_primitive_dialog; }
