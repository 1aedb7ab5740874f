#include "dialogs/curve_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cmath>
#include <numbers>

#include "app/curve_dialog_hooks.h"
#include "app/language.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "core/record_types.h"
#include "core/shell.h"
#include "curves/curve_sets.h"
#include "dialogs/curve_approx_dialogs.h"
#include "dialogs/parameter_pages.h"
#include "model/front_utils.h"
#include "view/view_camera.h"

namespace {

// The largest circle or polygon point count, as macros allow.
constexpr int kMaxPointCount = 32767;

void set_text(wxTextCtrl* edit, const std::string& text) {
  edit->ChangeValue(wxString::FromUTF8(text));
}

std::string whole_number_message(int low, int high) {
  return "Please enter an integer between " + std::to_string(low) + " and " +
         std::to_string(high) + ".";
}

// A labelled edit in a two-column grid.
wxTextCtrl* add_field(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label,
                      int label_id = wxID_ANY) {
  grid->Add(new wxStaticText(parent, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  auto* edit = new wxTextCtrl(parent, id, "");
  grid->Add(edit, 1, wxEXPAND | wxALL, 2);
  return edit;
}

wxFlexGridSizer* add_group(wxWindow* parent, wxSizer* into, int group_id, const char* text) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, group_id, text), wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 2, 2);
  grid->AddGrowableCol(1);
  box->Add(grid, 1, wxEXPAND);
  into->Add(box, 0, wxEXPAND | wxALL, 4);
  return grid;
}

constexpr double kPi = std::numbers::pi;

// extent = factor * circumradius; 0 when the count gives no such extent.
double extent_factor(int n, int type) {
  const double a = n > 0 ? kPi / n : 0.0;
  switch (type) {
    case 0:
      return 2.0;
    case 1:
      return n >= 3 ? 2.0 * std::cos(a) : 0.0;
    case 2:
      return 1.0;
    case 3:
      return n >= 3 ? std::cos(a) : 0.0;
    case 4:
      return n >= 3 ? 2.0 * std::sin(a) : 0.0;
    default:
      return 1.0;
  }
}

}  // namespace

// ---- Field checks ----

bool read_whole_number(const std::string& text, int low, int high, int* out,
                       std::string* message) {
  const std::size_t b = text.find_first_not_of(" \t");
  const std::size_t e = text.find_last_not_of(" \t");
  long long v = -1;
  bool ok = b != std::string::npos;
  if (ok) {
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    const auto r = std::from_chars(first, last, v);
    ok = r.ec == std::errc() && r.ptr == last && *first != '-' && v >= low && v <= high;
  }
  if (!ok) {
    if (message) *message = whole_number_message(low, high);
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

bool read_real_fields(const std::vector<std::string>& texts, const std::vector<float*>& outs,
                      int* bad, std::string* message) {
  std::vector<float> values(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!dialog_number_read(texts[i], &values[i])) {
      if (bad) *bad = static_cast<int>(i);
      if (message) *message = "Please enter a number.";
      return false;
    }
  }
  for (std::size_t i = 0; i < texts.size() && i < outs.size(); ++i) *outs[i] = values[i];
  return true;
}

double polygon_extent(double r, int n, int type) {
  const double f = extent_factor(n, type);
  return f > 0.0 ? r * f : r;
}

double polygon_radius_from_extent(double extent, int n, int type) {
  const double f = extent_factor(n, type);
  return f > 1e-9 ? extent / f : extent;
}

// ---- Circle page ----

CcircleChildDialog::CcircleChildDialog() : MasterPage(IDD_CIRCLE_PARAMS) {}

void CcircleChildDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  wxFlexGridSizer* g = add_group(panel, outer, 31650, "Circle");
  fields_[0] = add_field(panel, g, IDC_CIRCLE_RADIUS, "Radius", 31651);
  fields_[1] = add_field(panel, g, IDC_CIRCLE_POINTS, "Nbr. of points", 31652);
  g = add_group(panel, outer, 31655, "Centerpoint");
  fields_[2] = add_field(panel, g, IDC_CIRCLE_X, "Horizontal", 31653);
  fields_[3] = add_field(panel, g, IDC_CIRCLE_Y, "Vertical", 31654);
  panel->SetSizerAndFit(outer);
}

bool CcircleChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  const CurveShapeParams& p = curve_shape_params();
  count = p.count < 8 ? 16 : p.count;
  radius_text = fixed_number_text(p.radius, 2);
  x_text = fixed_number_text(p.centre_x, 2);
  y_text = fixed_number_text(p.centre_y, 2);
  set_text(fields_[0], radius_text);
  set_text(fields_[1], std::to_string(count));
  set_text(fields_[2], x_text);
  set_text(fields_[3], y_text);
  return true;
}

bool CcircleChildDialog::SaveControls() {
  std::string message;
  int n = 0;
  if (!read_whole_number(edit_text(fields_[1]), 0, kMaxPointCount, &n, &message)) {
    MsgBoxWarn(message.c_str());
    fields_[1]->SetFocus();
    return false;
  }
  count = n;
  radius_text = edit_text(fields_[0]);
  x_text = edit_text(fields_[2]);
  y_text = edit_text(fields_[3]);
  return true;
}

// ---- N-sided page ----

nSidedChildDialog::nSidedChildDialog() : MasterPage(IDD_NSIDED_PARAMS) {}

void nSidedChildDialog::BuildControls(wxPanel* panel) {
  static const char* const kTypes[5] = {"Diameter (outer)", "Diameter (inner)", "Radius (outer)",
                                        "Radius (inner)", "Side length"};
  static const int kTypeIds[5] = {30480, 30515, 30535, 30547, 30555};
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* extent = new wxStaticBoxSizer(new wxStaticBox(panel, 31778, "Extent"), wxVERTICAL);
  for (int i = 0; i < 5; ++i) {
    types_[i] = new wxRadioButton(panel, kTypeIds[i], kTypes[i], wxDefaultPosition, wxDefaultSize,
                                  i == 0 ? wxRB_GROUP : 0);
    types_[i]->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      ReadFields();
      ShowExtent();
    });
    extent->Add(types_[i], 0, wxALL, 1);
  }
  fields_[0] = new wxTextCtrl(panel, IDC_CIRCLE_RADIUS, "");
  extent->Add(fields_[0], 0, wxEXPAND | wxALL, 2);
  outer->Add(extent, 0, wxEXPAND | wxALL, 4);
  wxFlexGridSizer* g = add_group(panel, outer, 31779, "Complexity");
  fields_[1] = add_field(panel, g, IDC_CIRCLE_POINTS, "Number of vertices", 32036);
  fields_[1]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    ReadFields();
    ShowExtent();
  });
  g = add_group(panel, outer, 31780, "Centerpoint");
  fields_[2] = add_field(panel, g, IDC_CIRCLE_X, "Horizontal", 32037);
  fields_[3] = add_field(panel, g, IDC_CIRCLE_Y, "Vertical", 32038);
  panel->SetSizerAndFit(outer);
}

bool nSidedChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  const CurveShapeParams& p = curve_shape_params();
  radius = p.radius;
  extent_type = p.radius_type;
  vertices = p.count;
  if (extent_type >= 0 && extent_type < 5) types_[extent_type]->SetValue(true);
  set_text(fields_[1], std::to_string(vertices));
  ShowExtent();
  return true;
}

// Type and vertex count from the controls; a count that is no whole number
// stays as it was.
void nSidedChildDialog::ReadFields() {
  for (int i = 0; i < 5; ++i)
    if (types_[i]->GetValue()) extent_type = i;
  int n = 0;
  if (read_whole_number(edit_text(fields_[1]), 0, kMaxPointCount, &n, nullptr)) vertices = n;
  extent_text = edit_text(fields_[0]);
  x_text = edit_text(fields_[2]);
  y_text = edit_text(fields_[3]);
}

void nSidedChildDialog::ShowExtent() {
  const CurveShapeParams& p = curve_shape_params();
  extent_text = fixed_number_text(polygon_extent(radius, vertices, extent_type), 2);
  x_text = fixed_number_text(p.centre_x, 2);
  y_text = fixed_number_text(p.centre_y, 2);
  set_text(fields_[0], extent_text);
  set_text(fields_[2], x_text);
  set_text(fields_[3], y_text);
}

bool nSidedChildDialog::SaveControls() {
  std::string message;
  int n = 0;
  if (!read_whole_number(edit_text(fields_[1]), 0, kMaxPointCount, &n, &message)) {
    MsgBoxWarn(message.c_str());
    fields_[1]->SetFocus();
    return false;
  }
  ReadFields();
  vertices = n;
  return true;
}

// ---- CurveFieldsDialog ----

void CurveFieldsDialog::AddGroup(int group_id, const char* group_text,
                                 const std::vector<std::pair<int, const char*>>& fields) {
  wxFlexGridSizer* g = add_group(this, body_, group_id, group_text);
  for (const auto& [id, label] : fields) add_field(this, g, id, label);
}

void CurveFieldsDialog::Finish() {
  ButtonRow(true);
  EndLayout();
}

wxTextCtrl* CurveFieldsDialog::Field(int id) const {
  return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

std::string CurveFieldsDialog::Text(int id) const { return edit_text(Field(id)); }

bool CurveFieldsDialog::Refuse(const std::string& message, int id) {
  MsgBoxWarn(message.c_str());
  if (wxWindow* w = FindWindow(id)) w->SetFocus();
  return false;
}

// ---- Arc ----

curveArcDialog::curveArcDialog() : CurveFieldsDialog(IDD_CURVE_ARC_DIALOG, "Circular arc") {
  AddGroup(31668, "Arc", {{IDC_ARC_RADIUS, "Radius"}, {IDC_ARC_POINTS, "Nbr. of points"}});
  AddGroup(31655, "Centerpoint", {{IDC_ARC_X, "Horizontal"}, {IDC_ARC_Y, "Vertical"}});
  AddGroup(31669, "Angle", {{IDC_ARC_ANGLE0, "Start angle"}, {IDC_ARC_ANGLE1, "End angle"}});
  Finish();
}

void curveArcDialog::Load() {
  set_text(Field(IDC_ARC_POINTS), std::to_string(count));
  set_text(Field(IDC_ARC_X), fixed_number_text(centre_x, 2));
  set_text(Field(IDC_ARC_Y), fixed_number_text(centre_y, 2));
  set_text(Field(IDC_ARC_RADIUS), fixed_number_text(radius, 2));
  set_text(Field(IDC_ARC_ANGLE0), fixed_number_text(angle0, 2));
  set_text(Field(IDC_ARC_ANGLE1), fixed_number_text(angle1, 2));
}

bool curveArcDialog::Accept() {
  std::string message;
  int n = 0;
  if (!read_whole_number(Text(IDC_ARC_POINTS), 0, 100, &n, &message))
    return Refuse(message, IDC_ARC_POINTS);
  static const int kIds[5] = {IDC_ARC_RADIUS, IDC_ARC_X, IDC_ARC_Y, IDC_ARC_ANGLE0,
                              IDC_ARC_ANGLE1};
  int bad = 0;
  if (!read_real_fields({Text(kIds[0]), Text(kIds[1]), Text(kIds[2]), Text(kIds[3]), Text(kIds[4])},
                        {&radius, &centre_x, &centre_y, &angle0, &angle1}, &bad, &message))
    return Refuse(message, kIds[bad]);
  count = n;
  return true;
}

// ---- Spiral ----

curveSpiralDialog::curveSpiralDialog() : CurveFieldsDialog(IDD_SPIRAL_PARAMS, "Spiral") {
  AddGroup(31970, "Parameters",
           {{IDC_SPIRAL_LOOPS, "Nbr. of loops"}, {IDC_SPIRAL_HEIGHT, "Height"},
            {IDC_SPIRAL_WIDTH, "Width"}});
  Finish();
}

void curveSpiralDialog::Load() {
  set_text(Field(IDC_SPIRAL_LOOPS), std::to_string(loops));
  set_text(Field(IDC_SPIRAL_HEIGHT), fixed_number_text(height, 6));
  set_text(Field(IDC_SPIRAL_WIDTH), fixed_number_text(width, 6));
}

bool curveSpiralDialog::Accept() {
  std::string message;
  int n = 0;
  if (!read_whole_number(Text(IDC_SPIRAL_LOOPS), 0, 100, &n, &message))
    return Refuse(message, IDC_SPIRAL_LOOPS);
  int bad = 0;
  if (!read_real_fields({Text(IDC_SPIRAL_HEIGHT), Text(IDC_SPIRAL_WIDTH)}, {&height, &width},
                        &bad, &message))
    return Refuse(message, bad == 0 ? IDC_SPIRAL_HEIGHT : IDC_SPIRAL_WIDTH);
  loops = n;
  return true;
}

// ---- Offset ----

curveOffsetDialog::curveOffsetDialog() : CurveFieldsDialog(IDD_CURVE_OFFSET, "Curve offset") {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, 31672, "Offset distance"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  row->Add(new wxTextCtrl(this, IDC_OFFSET_DISTANCE, ""), 1, wxALL, 2);
  body_->Add(row, 0, wxEXPAND | wxALL, 4);
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, 31673, "Offset direction"), wxHORIZONTAL);
  default_ = new wxRadioButton(this, IDC_OFFSET_DEFAULT, "Default", wxDefaultPosition,
                               wxDefaultSize, wxRB_GROUP);
  opposite_ = new wxRadioButton(this, IDC_OFFSET_OPPOSITE, "Opposite");
  default_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { direction = 1; });
  opposite_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { direction = 0; });
  box->Add(default_, 0, wxALL, 2);
  box->Add(opposite_, 0, wxALL, 2);
  body_->Add(box, 0, wxEXPAND | wxALL, 4);
  refine_box_ = new wxCheckBox(this, IDC_OFFSET_REFINE, "Refine curve");
  refine_box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { refine = 1; });
  body_->Add(refine_box_, 0, wxALL, 4);
  Finish();
}

void curveOffsetDialog::Load() {
  set_text(Field(IDC_OFFSET_DISTANCE), fixed_number_text(distance, 2));
  default_->SetValue(true);
  direction = 1;
  refine_box_->SetValue(false);
  refine = 0;
}

bool curveOffsetDialog::Accept() {
  std::string message;
  int bad = 0;
  if (!read_real_fields({Text(IDC_OFFSET_DISTANCE)}, {&distance}, &bad, &message))
    return Refuse(message, IDC_OFFSET_DISTANCE);
  refine = refine_box_->GetValue() ? 1 : 0;
  return true;
}

// ---- Hosts ----

int circle_parameters_dialog() {
  ParameterHost host(GetLangString(40779));
  CcircleChildDialog page;
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  CurveShapeParams& p = curve_shape_params();
  dialog_number_read(page.radius_text, &p.radius);
  dialog_number_read(page.x_text, &p.centre_x);
  dialog_number_read(page.y_text, &p.centre_y);
  p.count = page.count;
  return 1;
}

int polygon_parameters_dialog() {
  ParameterHost host(GetLangString(40780));
  nSidedChildDialog page;
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  CurveShapeParams& p = curve_shape_params();
  float v = 0.0f;
  if (dialog_number_read(page.extent_text, &v))
    p.radius = static_cast<float>(polygon_radius_from_extent(v, page.vertices, page.extent_type));
  dialog_number_read(page.y_text, &p.centre_y);
  dialog_number_read(page.x_text, &p.centre_x);
  p.count = page.vertices;
  p.radius_type = page.extent_type;
  return 1;
}

int axis_dialog(int* axis, const char* caption) {
  ParameterHost host(caption ? caption : "");
  const int in = *axis == 1 ? 0 : *axis == 2 ? 1 : 2;
  xyzChildDialog page(in, "Direction");
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *axis = page.Value() == 0 ? 1 : page.Value() == 1 ? 2 : 3;
  return 1;
}

int arc_parameters_dialog(int* count, float* centre_x, float* centre_y, float* radius,
                          float* angle0, float* angle1) {
  curveArcDialog d;
  d.count = *count;
  d.centre_x = *centre_x;
  d.centre_y = *centre_y;
  d.radius = *radius;
  d.angle0 = *angle0;
  d.angle1 = *angle1;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *count = d.count;
  *centre_x = d.centre_x;
  *centre_y = d.centre_y;
  *radius = d.radius;
  *angle0 = d.angle0;
  *angle1 = d.angle1;
  return 1;
}

int spiral_parameters_dialog(int* loops, float* height, float* width) {
  curveSpiralDialog d;
  d.loops = *loops;
  d.height = *height;
  d.width = *width;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *loops = d.loops;
  *height = d.height;
  *width = d.width;
  return 1;
}

int offset_parameters_dialog(float* distance, int* refine) {
  curveOffsetDialog d;
  d.distance = *distance;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *distance = d.direction == 0 ? -d.distance : d.distance;
  *refine = d.refine;
  return 1;
}

int new_curve_dialog(const int32_t* record, int* type, int* axis, int* new_shell) {
  const int axis_in = *axis;
  int proposed_axis = 0;
  if (record) {
    proposed_axis = curve_plane_of(current_view_kind, record) - 1;
  } else {
    const int plane = view_kind_plane(current_view_kind);
    proposed_axis = plane ? plane - 1 : 0;
  }
  *axis = proposed_axis;
  int proposed_type = 0;
  if (record) {
    const int kind = curve_set_kind_of(record);
    const int edition = edition_number();
    if (kind == SECTIONSET) proposed_type = 1;
    if (kind == TMPSET) proposed_type = edition == 4 || edition == 5 ? 0 : 2;
  }
  *type = proposed_type;
  if (macro_playing && !macro_line_read(current_macro_line(), true)) return 0;
  int32_t t = *type, a = *axis, shell = *new_shell;
  macro_params_reset();
  macro_params_add_int(&t, "CurveCircleType", 0, -32767, 32767);
  macro_params_add_int(&a, "CurveCircleAxis", 0, -32767, 32767);
  macro_params_add_int(&shell, "CurveCircleNewPart", 0, 0, 1);
  macro_params_replay();
  if (macro_playing) *type = t, *axis = a, *new_shell = shell;

  ParameterHost host(GetLangString(41086));
  xyzChildDialog direction(*axis, "Direction");
  curveSetChildDlg set_type(*type, axis_in != 3 ? &direction : nullptr);
  CsurfaceNewPartChildDialog shell_page;
  if (macro_playing) shell_page.value_ = *new_shell;
  if (axis_in != 3) host.AddChildPage(&direction);
  host.AddChildPage(&set_type);
  if (record) host.AddChildPage(&shell_page);
  const bool hidden = macro_playing && !macro_ask_params;
  if (!hidden && !host.Run()) {
    macro_params_record_line(kMacroDlgCancel);
    return 0;
  }
  t = set_type.Value();
  a = axis_in != 3 ? direction.Value() : *axis;
  shell = record ? shell_page.Value() : 0;
  macro_params_record_line(1);  // MACRO_DLG_CURVEPARAMS
  *type = t;
  *axis = a;
  *new_shell = shell;
  return 1;
}

namespace {

// Curve set type: 0 Profile, 1 Section, 2 Silhouette, 3 General; locked
// kinds greyed.
class changeCurveTypeDialog : public RadioGroupPage {
 public:
  changeCurveTypeDialog(int type, const bool locks[4])
      : RadioGroupPage(10333, 32114, "Curve set type",
                       {{30532, "Profile"}, {31176, "Section"}, {31177, "Silhouette"}, {31179, "General"}},
                       type) {
    for (int i = 0; i < 4; ++i) locks_[i] = locks[i];
  }

 protected:
  bool OnInitDialog() override {
    const bool ok = RadioGroupPage::OnInitDialog();
    for (int i = 0; i < 4; ++i)
      if (wxRadioButton* b = RadioAt(i)) b->Enable(!locks_[i]);
    return ok;
  }

 private:
  bool locks_[4] = {false, false, false, false};
};

int change_curve_type_dialog(int* type, bool lock_profile, bool lock_section, bool lock_silhouette,
                             bool lock_general) {
  const bool locks[4] = {lock_profile, lock_section, lock_silhouette, lock_general};
  // A locked incoming kind gives way to the first free one of Profile,
  // Section and Silhouette; General stays.
  int pre = *type;
  if (pre >= 1 && pre <= 3 && locks[pre - 1])
    for (int k = 1; k <= 3; ++k)
      if (k != *type && !locks[k - 1]) {
        pre = k;
        break;
      }
  ParameterHost host("Change curve type");
  changeCurveTypeDialog page(pre >= 1 && pre <= 4 ? pre - 1 : 0, locks);
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *type = page.Value() + 1;
  return 1;
}

// Curve type of a new set: 0 Profile, 1 Section, 2 General; the kinds the
// part holds already greyed.
class curveSetDialog : public RadioGroupPage {
 public:
  curveSetDialog(int type, bool lock_profile, bool lock_section)
      : RadioGroupPage(10235, 31678, "Curve type",
                       {{30462, "Profile"}, {30579, "Section"}, {30683, "General"}}, type),
        locks_{lock_profile, lock_section} {}

 protected:
  bool OnInitDialog() override {
    const bool ok = RadioGroupPage::OnInitDialog();
    for (int i = 0; i < 2; ++i)
      if (wxRadioButton* b = RadioAt(i)) b->Enable(!locks_[i]);
    return ok;
  }

 private:
  bool locks_[2];
};

int curve_set_dialog(int* type, bool lock_profile, bool lock_section) {
  ParameterHost host("Tarvolund");
  curveSetDialog page(*type >= 0 && *type <= 2 ? *type : 2, lock_profile, lock_section);
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *type = page.Value();
  return 1;
}

}  // namespace

void install_curve_dialogs() {
  CurveDialogHooks& h = curve_dialog_hooks();
  h.circle = circle_parameters_dialog;
  h.polygon = polygon_parameters_dialog;
  h.axis = axis_dialog;
  h.new_curve = new_curve_dialog;
  h.arc = arc_parameters_dialog;
  h.spiral = spiral_parameters_dialog;
  h.offset = offset_parameters_dialog;
  h.change_type = change_curve_type_dialog;
  h.curve_set = curve_set_dialog;
  install_curve_approx_dialogs();
  // The surface commands ask their axis with the same chooser.
  shell_services().surface_dialogs.ask_axis = axis_dialog;
}
