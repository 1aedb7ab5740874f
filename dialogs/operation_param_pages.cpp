#include "dialogs/operation_param_pages.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/parameter_dialog_hooks.h"
#include "core/shell.h"
#include "dialogs/surface_dialogs.h"
#include "dialogs/trim_dialogs.h"
#include "model/front_utils.h"
#include "util/parse_number.h"

float page_number(const std::string& text, float keep) {
  float v = keep;
  return dialog_number_read(text, &v) ? v : keep;
}

namespace {

std::string number_text(float v) { return fixed_number_text(v, 6); }

void set_label(wxWindow* page, int id, const std::string& text) {
  if (wxWindow* w = page ? page->FindWindow(id) : nullptr) {
    w->SetLabel(wxString::FromUTF8(text));
    w->InvalidateBestSize();
  }
}

// The page sized around the texts it was given after its controls were made.
void refit(wxWindow* page) {
  if (page && page->GetSizer()) page->GetSizer()->SetSizeHints(page);
}

// A label over an edit, added to the sizer; the edit.
wxTextCtrl* label_over_edit(wxWindow* parent, wxSizer* into, int label_id, const std::string& label,
                            int edit_id) {
  into->Add(new wxStaticText(parent, label_id, wxString::FromUTF8(label)), 0, wxLEFT | wxTOP, 4);
  auto* edit = new wxTextCtrl(parent, edit_id, "");
  into->Add(edit, 0, wxEXPAND | wxALL, 4);
  return edit;
}

// A titled group of radios that set *value to 1, 2, ...; a hidden last radio
// holds "none checked" when `with_none`. The radios, in order.
std::vector<wxRadioButton*> radio_group(wxWindow* parent, wxSizer* into, int group_id, const char* title,
                                        std::initializer_list<std::pair<int, const char*>> radios, int* value,
                                        bool with_none, wxRadioButton** none) {
  auto* box = new wxStaticBox(parent, group_id, title);
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  std::vector<wxRadioButton*> out;
  int n = 0;
  for (const auto& [id, text] : radios) {
    auto* b = new wxRadioButton(box, id, text, wxDefaultPosition, wxDefaultSize, n == 0 ? wxRB_GROUP : 0);
    const int code = ++n;
    b->Bind(wxEVT_RADIOBUTTON, [value, code](wxCommandEvent&) { *value = code; });
    sizer->Add(b, 0, wxALL, 2);
    out.push_back(b);
  }
  if (with_none) {
    *none = new wxRadioButton(box, wxID_ANY, "");
    (*none)->Hide();
  }
  into->Add(sizer, 0, wxEXPAND | wxALL, 4);
  return out;
}

// Checks the radio of code (1 the first), or the none radio.
void check_code(const std::vector<wxRadioButton*>& radios, int code, wxRadioButton* none) {
  if (code >= 1 && code <= static_cast<int>(radios.size()))
    radios[code - 1]->SetValue(true);
  else if (none)
    none->SetValue(true);
}

}  // namespace

// ---- DeformDirection ----

DeformDirection::DeformDirection(const std::string& title, const std::string& axis1, const std::string& axis2)
    : DeformDirectionTexts{title, axis1, axis2},
      RadioGroupPage(IDD_DEFORM_DIRECTION, IDC_GROUP_TITLE, this->title.c_str(),
                     {{IDC_AXIS1, this->axis1.c_str()}, {IDC_AXIS2, this->axis2.c_str()}, {IDC_FIXPOINT, "Fixpoint"}},
                     2) {}

// The texts handed in win over the template's translation.
bool DeformDirection::OnInitDialog() {
  RadioGroupPage::OnInitDialog();
  set_label(Window(), IDC_GROUP_TITLE, title);
  SetRadioText(0, axis1);
  SetRadioText(1, axis2);
  return true;
}

// ---- TaperScaleChildDialog and Values2ChildDialog ----

TaperScaleChildDialog::TaperScaleChildDialog(const std::string& label1, const std::string& label2, float value1,
                                             float value2, const std::string& title)
    : TaperScaleChildDialog(IDD_TAPER_SCALE, label1, label2, value1, value2, title) {}

TaperScaleChildDialog::TaperScaleChildDialog(int template_id, const std::string& label1,
                                             const std::string& label2, float value1, float value2,
                                             const std::string& title)
    : MasterPage(template_id),
      label1_(label1),
      label2_(label2),
      title_(title),
      text1_(number_text(value1)),
      text2_(number_text(value2)) {}

void TaperScaleChildDialog::BuildControls(wxPanel* panel) {
  const bool values2 = GetTemplateId() == IDD_VALUES2_CHILD;
  auto* outer = new wxBoxSizer(wxVERTICAL);
  wxWindow* parent = panel;
  wxSizer* into = outer;
  if (!values2) {
    auto* box = new wxStaticBox(panel, IDC_TAPER_GROUP, "");
    auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
    outer->Add(group, 0, wxEXPAND | wxALL, 4);
    parent = box;
    into = group;
  }
  edit1_ = label_over_edit(parent, into, values2 ? IDC_VALUE1_LABEL : IDC_SCALE1, "",
                           values2 ? IDC_VALUE1 : IDC_PAGE_VALUE1);
  edit2_ = label_over_edit(parent, into, values2 ? IDC_VALUE2_LABEL : IDC_SCALE2, "",
                           values2 ? IDC_VALUE2 : IDC_PAGE_VALUE2);
  edit1_->SetMinSize(wxSize(160, -1));
  panel->SetSizerAndFit(outer);
}

bool TaperScaleChildDialog::OnInitDialog() {
  const bool values2 = GetTemplateId() == IDD_VALUES2_CHILD;
  apply_dialog_texts(GetTemplateId(), Window());
  edit1_->ChangeValue(wxString::FromUTF8(text1_));
  edit2_->ChangeValue(wxString::FromUTF8(text2_));
  set_label(Window(), values2 ? IDC_VALUE1_LABEL : IDC_SCALE1, label1_);
  set_label(Window(), values2 ? IDC_VALUE2_LABEL : IDC_SCALE2, label2_);
  if (!values2) set_label(Window(), IDC_TAPER_GROUP, title_);
  refit(Window());
  return true;
}

bool TaperScaleChildDialog::SaveControls() {
  text1_ = edit_text(edit1_);
  text2_ = edit_text(edit2_);
  return true;
}

Values2ChildDialog::Values2ChildDialog(float value1, float value2, const std::string& label1,
                                       const std::string& label2)
    : TaperScaleChildDialog(IDD_VALUES2_CHILD, label1, label2, value1, value2, "") {}

// ---- bendChildDialog ----

bendChildDialog::bendChildDialog(float angle, int around, int along)
    : MasterPage(IDD_BEND_CHILD), text_(number_text(angle)), around_(around), along_(along) {}

void bendChildDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  const auto around = radio_group(panel, outer, IDC_BEND_AROUND_STATIC, "Bend around",
                                  {{IDC_X, "X"}, {IDC_Y, "Y"}, {IDC_Z, "Z"}}, &around_, false, nullptr);
  const auto along = radio_group(panel, outer, IDC_BEND_ALONG_GROUP, "Bend along",
                                 {{IDC_X2, "X"}, {IDC_Y2, "Y"}, {IDC_Z2, "Z"}}, &along_, false, nullptr);
  for (int i = 0; i < 3; ++i) {
    around_radios_[i] = around[i];
    along_radios_[i] = along[i];
  }
  edit_ = label_over_edit(panel, outer, IDC_BEND_DEGREE_STATIC, "Bend degrees", IDC_BEND_ANGLE);
  panel->SetSizerAndFit(outer);
}

bool bendChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  edit_->ChangeValue(wxString::FromUTF8(text_));
  // A value outside 1 to 3 shows Z and stays as it is until a click.
  around_radios_[around_ == 1 ? 0 : around_ == 2 ? 1 : 2]->SetValue(true);
  along_radios_[along_ == 1 ? 0 : along_ == 2 ? 1 : 2]->SetValue(true);
  return true;
}

bool bendChildDialog::SaveControls() {
  text_ = edit_text(edit_);
  return true;
}

// ---- twistAngleChildDialog ----

twistAngleChildDialog::twistAngleChildDialog(float value, const std::string& label)
    : MasterPage(IDD_TWIST_ANGLE), text_(number_text(value)), label_(label) {}

void twistAngleChildDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  edit_ = label_over_edit(panel, outer, IDC_TWIST_ANGLE_LABEL, "", IDC_PAGE_VALUE1);
  edit_->SetMinSize(wxSize(160, -1));
  panel->SetSizerAndFit(outer);
}

bool twistAngleChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  edit_->ChangeValue(wxString::FromUTF8(text_));
  set_label(Window(), IDC_TWIST_ANGLE_LABEL, label_);
  refit(Window());
  return true;
}

bool twistAngleChildDialog::SaveControls() {
  text_ = edit_text(edit_);
  return true;
}

// ---- SectionPlacementChildDialog ----

SectionPlacementChildDialog::SectionPlacementChildDialog(int number, float weight)
    : MasterPage(IDD_SECTION_PLACEMENT_CHILD), number_(number), weight_(number_text(weight)) {}

void SectionPlacementChildDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBox(panel, IDC_SECT_PAR_STATIC, "Section parameters");
  auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
  number_edit_ = label_over_edit(box, group, IDC_SECT_NBR_STATIC, "Section number", IDC_PAGE_VALUE1);
  weight_edit_ = label_over_edit(box, group, IDC_SECT_WEIGTH_STATIC, "Section weight", IDC_PAGE_VALUE2);
  outer->Add(group, 0, wxEXPAND | wxALL, 4);
  panel->SetSizerAndFit(outer);
}

bool SectionPlacementChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  number_edit_->ChangeValue(std::to_string(number_ < 0 ? 0 : number_));
  weight_edit_->ChangeValue(wxString::FromUTF8(weight_));
  return true;
}

bool SectionPlacementChildDialog::SaveControls() {
  int n = 0;
  if (!read_unsigned_number(edit_text(number_edit_), &n)) {
    MsgBoxWarn("Please enter a positive integer.");
    number_edit_->SetFocus();
    return false;
  }
  number_ = n;
  weight_ = edit_text(weight_edit_);
  return true;
}

// ---- joinOffsetChildDialog ----

joinOffsetChildDialog::joinOffsetChildDialog(int join)
    : CheckPage(IDD_JOIN_OFFSET, IDC_JOIN_OFFSET, "Join surfaces", join ? 1 : 0) {}

// ---- OffsetSurfChildDialog ----

OffsetSurfChildDialog::OffsetSurfChildDialog(float distance, int direction)
    : MasterPage(IDD_OFFSET_SURF), text_(number_text(distance)), direction_(direction == 1 ? 1 : 2) {}

void OffsetSurfChildDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  edit_ = label_over_edit(panel, outer, IDC_OFFSET_DIST_STATIC, "Offset distance", IDC_OFFSET_SURF_DISTANCE);
  const auto radios =
      radio_group(panel, outer, IDC_OFFS_DIR_STATIC, "Offset direction",
                  {{IDC_NORMAL, "Normal (outside)"}, {IDC_OPPOSITE, "Opposite (inside)"}}, &direction_, false,
                  nullptr);
  normal_ = radios[0];
  opposite_ = radios[1];
  panel->SetSizerAndFit(outer);
}

bool OffsetSurfChildDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  edit_->ChangeValue(wxString::FromUTF8(text_));
  (direction_ == 1 ? normal_ : opposite_)->SetValue(true);
  return true;
}

bool OffsetSurfChildDialog::SaveControls() {
  text_ = edit_text(edit_);
  return true;
}

// ---- EmptyBlockDialog ----

EmptyBlockDialog::EmptyBlockDialog(float x, float y, float z, int representation)
    : AcceptDialog(IDD_EMPTY_BLOCK, "Empty block"),
      x_(number_text(x)),
      y_(number_text(y)),
      z_(number_text(z)),
      representation_(representation) {
  auto* box = new wxStaticBox(this, IDC_BLOC_SIZE_STATIC, "Block size");
  auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
  const int ids[3] = {IDC_BLOCK_X, IDC_BLOCK_Y, IDC_BLOCK_Z};
  const char* labels[3] = {"X:", "Y:", "Z:"};
  for (int k = 0; k < 3; ++k) edits_[k] = add_labelled_edit(box, group, wxID_ANY, labels[k], ids[k]);
  body_->Add(group, 0, wxEXPAND | wxALL, 4);
  wxRadioButton* none = nullptr;
  const auto radios = radio_group(this, body_, IDC_REPRESENT_STATIC, "Representation",
                                  {{IDC_FACETED, "Faceted"}, {IDC_SURFACE, "Surface"}}, &representation_, true,
                                  &none);
  ButtonRow(true);
  EndLayout();
  const std::string* texts[3] = {&x_, &y_, &z_};
  for (int k = 0; k < 3; ++k) edits_[k]->ChangeValue(wxString::FromUTF8(*texts[k]));
  check_code(radios, representation_, none);
}

bool EmptyBlockDialog::Accept() {
  x_ = edit_text(edits_[0]);
  y_ = edit_text(edits_[1]);
  z_ = edit_text(edits_[2]);
  return true;
}

// ---- projectDirectionDialog ----

projectDirectionDialog::projectDirectionDialog(int direction)
    : AcceptDialog(IDD_XYZ_DIALOG2, "Projection direction"), direction_(direction) {
  wxRadioButton* none = nullptr;
  const auto radios = radio_group(
      this, body_, IDC_PROJ_DIR_STATIC, "Direction",
      {{IDC_X, "X-axis"}, {IDC_Y, "Y-axis"}, {IDC_Z, "Z-axis"}, {IDC_VIEW, "View"}, {IDC_POLAR, "Polar"}},
      &direction_, true, &none);
  ButtonRow(true);
  EndLayout();
  check_code(radios, direction_, none);
}

// ---- CSurfaceSpiralDialog ----

CSurfaceSpiralDialog::CSurfaceSpiralDialog(float tol, int loop_count)
    : AcceptDialog(IDD_SURFACE_SPIRAL, "Surface spiral") {
  loops_ = add_labelled_edit(this, body_, 31990, "Loops", IDC_SPIRAL_LOOPS_EDIT);
  tolerance_ = add_labelled_edit(this, body_, 31991, "Tolerance", IDC_SPIRAL_TOLERANCE_EDIT);
  ButtonRow(true);
  EndLayout();
  tolerance_->ChangeValue(wxString::FromUTF8(fixed_number_text(tol, 2)));
  loops_->ChangeValue(std::to_string(loop_count));
}

bool CSurfaceSpiralDialog::Accept() {
  int32_t n = 0;
  if (!parse_int(edit_text(loops_), &n)) return refuse_number(loops_);
  float t = 0.0f;
  if (!dialog_number_read(edit_text(tolerance_), &t)) return refuse_number(tolerance_);
  tolerance = t;
  loops = n;
  return true;
}

// ---- The dialog functions ----

namespace operation_params {

namespace {

// The cross-axis texts of a taper or twist along axis 0, 1 or 2.
struct AxisTexts {
  const char* minus;
  const char* plus;
  const char* scale1;
  const char* scale2;
};
constexpr AxisTexts kAxisTexts[3] = {
    {"-X-axis", "X-axis", "Scaling factor (y)", "Scaling factor (z)"},
    {"-Y-axis", "Y-axis", "Scaling factor (x)", "Scaling factor (z)"},
    {"-Z-axis", "Z-axis", "Scaling factor (x)", "Scaling factor (y)"},
};

// An axis page's choice (0 X, 1 Y, 2 Z, another value as it came) as a
// direction 1 X, 2 Y, 3 any other.
int direction_of(int choice) { return choice == 0 ? 1 : choice == 1 ? 2 : 3; }

int ask_axis_page(int* direction, const char* caption) {
  xyzChildDialog page(*direction - 1, caption);
  ParameterHost host(caption);
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *direction = direction_of(page.Value());
  return 1;
}

int ask_one_value(float* value, const char* label, const char* caption) {
  twistAngleChildDialog page(*value, label);
  ParameterHost host(caption);
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *value = page.GetValue(*value);
  return 1;
}

}  // namespace

int ask_taper_params(float* x, float* y, float* z, int* centre, int* refine) {
  float* f[3] = {x, y, z};
  const int axis = *x < 0 ? 0 : *y < 0 ? 1 : *z < 0 ? 2 : -1;
  const AxisTexts none = {"", "", "", ""};
  const AxisTexts& t = axis >= 0 ? kAxisTexts[axis] : none;
  TaperScaleChildDialog scale(t.scale1, t.scale2, 1.0f, 1.0f, "Scaling");
  DeformDirection direction("Taper center", t.minus, t.plus);
  checkRefineChildDialog refine_page(*refine);
  ParameterHost host("Taper");
  host.AddChildPage(&scale);
  host.AddChildPage(&direction);
  host.AddChildPage(&refine_page);
  if (!host.Run()) return 0;
  *centre = direction.GetChoice();
  *refine = refine_page.Value();
  if (axis >= 0) {
    float* first = f[axis == 0 ? 1 : 0];
    float* second = f[axis == 2 ? 1 : 2];
    *first = scale.GetValue1(*first);
    *second = scale.GetValue2(*second);
  }
  return 1;
}

int ask_bend_params(int* around, int* along, float* angle, int* refine) {
  bendChildDialog bend(*angle, *around, *along);
  checkRefineChildDialog refine_page(*refine);
  ParameterHost host("Bend");
  host.AddChildPage(&bend);
  host.AddChildPage(&refine_page);
  if (!host.Run()) return 0;
  *angle = bend.GetAngle(*angle);
  *around = bend.GetAroundAxis();
  *along = bend.GetAlongAxis();
  *refine = refine_page.Value();
  return 1;
}

int ask_twist_params(int axis, float* angle, int* centre, int* refine) {
  const AxisTexts& t = kAxisTexts[axis == 1 ? 0 : axis == 2 ? 1 : 2];
  twistAngleChildDialog value(*angle, "Angle");
  DeformDirection direction("Twist center", t.minus, t.plus);
  checkRefineChildDialog refine_page(*refine);
  ParameterHost host("Twist");
  host.AddChildPage(&value);
  host.AddChildPage(&direction);
  host.AddChildPage(&refine_page);
  if (!host.Run()) return 0;
  *centre = direction.GetChoice();
  *refine = refine_page.Value();
  *angle = value.GetValue(*angle);
  return 1;
}

int ask_stretch_direction(int* direction) { return ask_axis_page(direction, "Stretch direction"); }

int ask_silhouette_direction(int* direction) { return ask_axis_page(direction, "Silhouette direction"); }

int ask_stretch_values(float* position, float* distance, int* refine) {
  Values2ChildDialog values(*position, *distance, "Position", "Distance");
  checkRefineChildDialog refine_page(*refine);
  ParameterHost host("Stretch values");
  host.AddChildPage(&values);
  host.AddChildPage(&refine_page);
  if (!host.Run()) return 0;
  *position = values.GetValue1(*position);
  *distance = values.GetValue2(*distance);
  *refine = refine_page.Value();
  return 1;
}

int ask_offset_surface_params(int* direction, float* distance, int* join) {
  OffsetSurfChildDialog offset(*distance, *direction);
  joinOffsetChildDialog join_page(*join > 0 ? 1 : 0);
  const bool offered = *join >= 0;
  ParameterHost host("Offset Surface");
  host.AddChildPage(&offset);
  if (offered) host.AddChildPage(&join_page);
  if (!host.Run()) return 0;
  *distance = offset.GetDistance(*distance);
  *direction = offset.GetDirection();
  *join = offered ? join_page.GetJoin() : 0;
  return 1;
}

int ask_fillet_radius(float* radius) { return ask_one_value(radius, "Radius", "Fillet"); }

int ask_gap_fill_tolerance(float* tolerance) { return ask_one_value(tolerance, "Tolerance", "Gap fill tolerance"); }

int ask_section_placement(int* number, float* weight) {
  SectionPlacementChildDialog page(*number, *weight);
  ParameterHost host("Section Placement");
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *number = page.GetNumber();
  *weight = page.GetWeight(*weight);
  return 1;
}

int ask_project_surface_direction(int* direction) {
  xyznormalChildDialog page(*direction - 1, "Polar");
  ParameterHost host("Project to Surface");
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *direction = page.Value() + 1;
  return 1;
}

int ask_projection_direction(int* direction) {
  projectDirectionDialog d(*direction);
  if (d.ShowModal() != wxID_OK) return 0;
  *direction = d.GetDirection();
  return 1;
}

int ask_reshape_blend_params(double* first, double* second) {
  const float a = static_cast<float>(*first), b = static_cast<float>(*second);
  TaperScaleChildDialog page("First surface", "Second surface", a, b, "Curvature (0.0-2.0)");
  ParameterHost host("Reshape Blend");
  host.AddChildPage(&page);
  if (!host.Run()) return 0;
  *first = page.GetValue1(a);
  *second = page.GetValue2(b);
  return 1;
}

int ask_empty_block_params(float* x, float* y, float* z, int* representation) {
  EmptyBlockDialog d(*x, *y, *z, *representation);
  if (d.ShowModal() != wxID_OK) return 0;
  *x = d.GetX(*x);
  *y = d.GetY(*y);
  *z = d.GetZ(*z);
  *representation = d.GetRepresentation();
  return 1;
}

int ask_surface_spiral_params(float* tolerance, int* loops) {
  CSurfaceSpiralDialog d(*tolerance, *loops);
  if (d.ShowModal() != wxID_OK) return 0;
  *tolerance = d.tolerance;
  *loops = d.loops;
  return 1;
}

}  // namespace operation_params

void install_operation_param_dialogs() {
  namespace op = operation_params;
  ParameterDialogHooks& h = parameter_dialog_hooks();
  h.ask_taper_params = op::ask_taper_params;
  h.ask_bend_params = op::ask_bend_params;
  h.ask_twist_params = op::ask_twist_params;
  h.ask_stretch_direction = op::ask_stretch_direction;
  h.ask_stretch_values = op::ask_stretch_values;
  h.ask_offset_surface_params = op::ask_offset_surface_params;
  h.ask_fillet_radius = op::ask_fillet_radius;
  h.ask_section_placement = op::ask_section_placement;
  h.ask_project_surface_direction = op::ask_project_surface_direction;
  h.ask_projection_direction = op::ask_projection_direction;
  h.ask_silhouette_direction = op::ask_silhouette_direction;
  h.ask_reshape_blend_params = op::ask_reshape_blend_params;
  h.ask_gap_fill_tolerance = op::ask_gap_fill_tolerance;
  h.ask_intersection_number = trim_dialogs::ask_intersection_number;
  h.ask_variable_radius = trim_dialogs::ask_variable_radius;
  h.ask_empty_block_params = op::ask_empty_block_params;
  h.ask_surface_spiral_params = op::ask_surface_spiral_params;
  route_parameter_questions();
}
