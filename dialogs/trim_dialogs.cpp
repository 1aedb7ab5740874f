#include "dialogs/trim_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>

#include "core/shell.h"
#include "model/front_utils.h"
#include "dialogs/surface_settings_dialogs.h"
#include "model/ops/surface_trim_dialogs.h"

const float kFirstHighlight[3] = {0.5f, 1.0f, 1.0f};
const float kSecondHighlight[3] = {1.0f, 1.0f, 0.5f};

namespace {

float g_trim_tolerance = 0.01f;

// A swatch: an empty control of 37 x 13 dialog units in the colour
// (components x 255, fraction dropped).
wxWindow* make_swatch(wxWindow* parent, int id, const float rgb[3]) {
  auto* w = new wxPanel(parent, id, wxDefaultPosition, parent->ConvertDialogToPixels(wxSize(37, 13)),
                        wxBORDER_SIMPLE);
  w->SetBackgroundColour(wxColour(static_cast<unsigned char>(rgb[0] * 255), static_cast<unsigned char>(rgb[1] * 255),
                                  static_cast<unsigned char>(rgb[2] * 255)));
  return w;
}

// A group of two radios; the first is checked. `first` follows the clicks:
// 1 for the first radio, 0 for the second.
void add_radio_pair(wxWindow* parent, wxSizer* into, int group_id, const char* text, int id1, const char* t1,
                    int id2, const char* t2, int* first, bool check_second = false) {
  auto* box = new wxStaticBox(parent, group_id, text);
  auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
  auto* a = new wxRadioButton(box, id1, t1, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* b = new wxRadioButton(box, id2, t2);
  a->Bind(wxEVT_RADIOBUTTON, [first](wxCommandEvent&) { *first = 1; });
  b->Bind(wxEVT_RADIOBUTTON, [first](wxCommandEvent&) { *first = 0; });
  (check_second ? b : a)->SetValue(true);
  sizer->Add(a, 0, wxALL, 2);
  sizer->Add(b, 0, wxALL, 2);
  into->Add(sizer, 0, wxEXPAND | wxALL, 4);
}

}  // namespace

namespace surface_fields {

void set_text(wxTextCtrl* edit, const std::string& text) { edit->ChangeValue(wxString::FromUTF8(text)); }

// A number read from the start of a text; false (value untouched) when
// there is none.
bool read_number(const std::string& text, double* value) {
  float v = 0.0f;
  if (!dialog_number_read(text, &v)) return false;
  *value = v;
  return true;
}

}  // namespace surface_fields

using namespace surface_fields;

int leading_int(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return 0;
  if (text[b] == '+') ++b;
  long long v = 0;
  const auto r = std::from_chars(text.data() + b, text.data() + text.size(), v);
  if (r.ec != std::errc()) return 0;
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483647LL) return -2147483647;
  return static_cast<int>(v);
}

bool read_unsigned_number(const std::string& text, int* value) {
  const std::size_t b = text.find_first_not_of(" \t");
  const std::size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  long long v = 0;
  const auto r = std::from_chars(text.data() + b, text.data() + e + 1, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e + 1 || text[b] == '-' || v > 2147483647LL) return false;
  *value = static_cast<int>(v);
  return true;
}

float& remembered_trim_tolerance() { return g_trim_tolerance; }

// ---- Pages ----

TrimRadioPage::TrimRadioPage(int template_id, int group_id, const char* group_text, std::vector<Radio> radios,
                             int swatch_id, const float* swatch)
    : RadioGroupPage(template_id, group_id, group_text, std::move(radios), 0), swatch_id_(swatch_id), swatch_(swatch) {}

void TrimRadioPage::BuildControls(wxPanel* panel) {
  RadioGroupPage::BuildControls(panel);
  if (!swatch_) return;
  wxSizer* outer = panel->GetSizer();
  outer->Add(make_swatch(panel, swatch_id_, swatch_), 0, wxALL, 4);
  outer->SetSizeHints(panel);
  panel->Fit();
}

CTrimSurfaceDialog::CTrimSurfaceDialog()
    : TrimRadioPage(IDD_TRIM_SURFACE_DIALOG, IDC_TRIM_FIRST_STATIC, "First surface",
                    {{IDC_TRIM_RADIO1, "As shown"}, {IDC_TRIM_RADIO2, "Other side"}}, IDC_TRIM_SWATCH1,
                    kFirstHighlight) {}

CTrimSurfaceDialog1::CTrimSurfaceDialog1()
    : TrimRadioPage(IDD_TRIM_SURFACE_DIALOG1, IDC_TRIM_SECON_STATIC, "Second surface",
                    {{IDC_TRIM_RADIO3, "As shown"}, {IDC_TRIM_RADIO4, "Other side"}}, IDC_TRIM_SWATCH2,
                    kSecondHighlight) {}

CTrimDirectionDialog::CTrimDirectionDialog()
    : TrimRadioPage(IDD_TRIM_DIRECTION_DIALOG, IDC_BLEND_SIDE_STATIC, "First surface: blend side",
                    {{IDC_TRIM_DIR_RADIO1, "Normal direction"}, {IDC_TRIM_DIR_RADIO2, "Opposite direction"}},
                    IDC_TRIM_DIR_SWATCH1, kFirstHighlight) {}

CTrimDirectionDialog1::CTrimDirectionDialog1()
    : TrimRadioPage(IDD_TRIM_DIRECTION_DIALOG1, IDC_SECOND_SRF_STATIC, "Second surface: blend side",
                    {{IDC_TRIM_DIR_RADIO3, "Normal direction"}, {IDC_TRIM_DIR_RADIO4, "Opposite direction"}},
                    IDC_TRIM_DIR_SWATCH2, kSecondHighlight) {}

CTrimRollingBallAllDialog::CTrimRollingBallAllDialog()
    : TrimRadioPage(IDD_TRIM_ROLLINGBALL_ALL_DIALOG, IDC_BLEND_ALL_DIR_STATIC, "Blend all intersections",
                    {{IDC_BLENDALL_RADIO1, "Yes"}, {IDC_BLENDALL_RADIO2, "No"}}, 0, nullptr) {}

CTrimRollingBallDialog::CTrimRollingBallDialog() : MasterPage(IDD_TRIM_ROLLINGBALL_DIALOG) {}

void CTrimRollingBallDialog::BuildControls(wxPanel* panel) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  edit_ = add_labelled_edit(panel, outer, IDC_TRIM_BALLRADIUS_STATIC, "Ball radius", IDC_TRIM_BALLRADIUS);
  panel->SetSizerAndFit(outer);
}

bool CTrimRollingBallDialog::OnInitDialog() {
  apply_dialog_texts(GetTemplateId(), Window());
  set_text(edit_, fixed_number_text(1.0, 6));
  return true;
}

bool CTrimRollingBallDialog::SaveControls() {
  double v = 0;
  if (!read_number(edit_text(edit_), &v)) return refuse_number(edit_);
  radius_ = v;
  return true;
}

// ---- Dialogs ----

void TrimDialogBase::Finish(bool ok_cancel) {
  ButtonRow(ok_cancel);
  EndLayout();
}

CTrimSurfaceAllDialog::CTrimSurfaceAllDialog() : TrimDialogBase(IDD_TRIM_SURFACEALL_DIALOG, "Dialog") {
  add_radio_pair(this, body_, IDC_TRIM_KEEP_OTHER_STATIC, "Keep other surfaces", IDC_TRIMALL_RADIO1,
                 "Normal direction", IDC_TRIMALL_RADIO2, "Opposite direction", &keep_normal);
  add_radio_pair(this, body_, IDC_TRIM_TYPE_OTHER_STATIC, "Type of other surfaces", IDC_TRIMALL_RADIO3,
                 "Combined model", IDC_TRIMALL_RADIO4, "Separate surfaces", &combined);
  Finish();
}

CTrimSurfaceSimpleDialog::CTrimSurfaceSimpleDialog() : TrimDialogBase(IDD_TRIM_SURFACESIMPLE_DIALOG, "Trim side") {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_TRIM_SELECTED_STATIC, "Trim selected surface"), 0,
           wxALIGN_CENTER_VERTICAL | wxALL, 4);
  row->Add(make_swatch(this, IDC_TRIM_SIMPLE_SWATCH, kFirstHighlight), 0, wxALL, 4);
  body_->Add(row, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* shown = new wxButton(this, ID_ASSHOWN, "As shown");
  auto* other = new wxButton(this, ID_OTHER_SIDE, "Other side");
  shown->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    as_shown = 1;
    EndModal(wxID_OK);
  });
  other->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    as_shown = 0;
    EndModal(wxID_OK);
  });
  buttons->Add(shown, 0, wxALL, 4);
  buttons->Add(other, 0, wxALL, 4);
  body_->Add(buttons, 0, wxALIGN_CENTER);
  Finish(false);
}

CTrimCurveSurfaceDialog::CTrimCurveSurfaceDialog(float value)
    : TrimDialogBase(IDD_TRIM_CURVESURF_DIALOG, "Dialog"), tolerance(value) {
  edit_ = add_labelled_edit(this, body_, IDC_TRIM_TOL_STATIC, "Trimming tolerance", IDC_TRIM_TOL);
  Finish();
  set_text(edit_, fixed_number_text(value, 6));
}

bool CTrimCurveSurfaceDialog::Accept() {
  double v = 0;
  if (!read_number(edit_text(edit_), &v)) return refuse_number(edit_);
  tolerance = static_cast<float>(v);
  return true;
}

CTrimSurfaceTextualDialog::CTrimSurfaceTextualDialog() : TrimDialogBase(IDD_TRIM_TEXTUAL_DIALOG, "Dialog") {
  name_edit_ = add_labelled_edit(this, body_, IDC_TRIM_OTHER_NAME_STATIC, "Other surface (shell name)",
                                 IDC_TRIM_OTHER_NAME);
  number_edit_ = add_labelled_edit(this, body_, IDC_TRIM_SURF_NBR_STATIC, "Surface number", IDC_TRIM_SURF_NBR);
  Finish();
  set_text(name_edit_, "");
  set_text(number_edit_, "1");
}

bool CTrimSurfaceTextualDialog::Accept() {
  name = edit_text(name_edit_);
  number = leading_int(edit_text(number_edit_));
  return true;
}

CMultipleBlendDialog::CMultipleBlendDialog() : TrimDialogBase(IDD_MULTIPLE_BLEND_DIALOG, "Multiple Blend") {
  edit_ = add_labelled_edit(this, body_, IDC_BALL_RADIUS_STATIC, "Ball radius", IDC_BALL_RADIUS);
  add_radio_pair(this, body_, IDC_BLEND_DIR_FROM_SURF_STATIC, "Blend direction from selected surface",
                 IDC_MULTIPLE_RADIO1, "Normal", IDC_MULTIPLE_RADIO2, "Opposite", &selected_normal);
  add_radio_pair(this, body_, IDC_BLEND_DIR_FROM_OTHER_STATIC, "Blend direction from other surfaces",
                 IDC_MULTIPLE_RADIO3, "Normal", IDC_MULTIPLE_RADIO4, "Opposite", &other_normal, true);
  Finish();
  set_text(edit_, fixed_number_text(1.0, 6));
}

bool CMultipleBlendDialog::Accept() {
  double v = 0;
  if (!read_number(edit_text(edit_), &v)) return refuse_number(edit_);
  radius = v;
  return true;
}

IntersectionNumberDialog::IntersectionNumberDialog(int number)
    : TrimDialogBase(IDD_INTERSECTION_NUMBER, "Dialog"), number_(number) {
  edit_ = add_labelled_edit(this, body_, IDC_INT_NBR_STATIC, "Intersection number", IDC_INT_NBR);
  Finish();
  set_text(edit_, std::to_string(number));
}

bool IntersectionNumberDialog::Accept() {
  if (read_unsigned_number(edit_text(edit_), &number_)) return true;
  MsgBoxWarn("Please enter a positive integer.");
  edit_->SetFocus();
  return false;
}

variableRadiusDialog::variableRadiusDialog(double radius, int ready)
    : TrimDialogBase(IDD_VARIABLE_RADIUS, "Vraiable radius blend"), radius_(static_cast<float>(radius)),
      ready_(ready ? 1 : 0) {
  edit_ = add_labelled_edit(this, body_, IDC_BLEND_RAIDUS_STATIC, "Radius at given point", IDC_BLEND_RADIUS);
  check_ = new wxCheckBox(this, IDC_READY, "Ready to blend");
  body_->Add(check_, 0, wxALL, 6);
  Finish();
  char shown[64];
  const auto r = std::to_chars(shown, shown + sizeof shown, radius, std::chars_format::fixed, 6);
  set_text(edit_, std::string(shown, r.ptr));
  check_->SetValue(ready_ != 0);
}

bool variableRadiusDialog::Accept() {
  double v = 0;
  if (!read_number(edit_text(edit_), &v)) return refuse_number(edit_);
  radius_ = static_cast<float>(v);
  ready_ = check_->GetValue() ? 1 : 0;
  return true;
}

// ---- Hosts ----

namespace trim_dialogs {

int ask_trim_sides(int* first, int, int* second, int) {
  ParameterHost host("Trim surfaces");
  CTrimSurfaceDialog first_page;
  CTrimSurfaceDialog1 second_page;
  if (*first >= 0) host.AddChildPage(&first_page);
  if (*second >= 0) host.AddChildPage(&second_page);
  if (!host.Run()) return 0;
  if (*first >= 0) *first = first_page.Value();
  if (*second >= 0) *second = second_page.Value();
  return 1;
}

int ask_rolling_ball_blend(int* first_side, int* first_blend_side, int* second_side, int* second_blend_side,
                           double* radius, int* all_intersections) {
  ParameterHost host("Rolling ball blend");
  CTrimSurfaceDialog side1;
  CTrimDirectionDialog blend1;
  CTrimSurfaceDialog1 side2;
  CTrimDirectionDialog1 blend2;
  CTrimRollingBallAllDialog all;
  CTrimRollingBallDialog ball;
  if (*first_side >= 0) host.AddChildPage(&side1);
  if (*first_blend_side >= 0) host.AddChildPage(&blend1);
  if (*second_side >= 0) host.AddChildPage(&side2);
  if (*second_blend_side >= 0) host.AddChildPage(&blend2);
  if (*all_intersections >= 0) host.AddChildPage(&all);
  if (*radius >= 0) host.AddChildPage(&ball);
  if (!host.Run()) return 0;
  if (*first_side >= 0) *first_side = side1.Value();
  if (*first_blend_side >= 0) *first_blend_side = blend1.Value();
  if (*second_side >= 0) *second_side = side2.Value();
  if (*second_blend_side >= 0) *second_blend_side = blend2.Value();
  if (*all_intersections >= 0) *all_intersections = all.Value() == 0 ? 1 : 0;
  if (*radius >= 0) *radius = ball.Radius();
  return 1;
}

int ask_trim_all_options(int* keep_direction, int* type) {
  CTrimSurfaceAllDialog d;
  if (d.ShowModal() != wxID_OK) return 0;
  *keep_direction = d.keep_normal ? 1 : 2;
  *type = d.combined ? 1 : 2;
  return 1;
}

int ask_keep_side(int* side) {
  CTrimSurfaceSimpleDialog d;
  const int r = d.ShowModal();
  *side = r == wxID_OK && d.as_shown == 0 ? 1 : 0;
  return 1;
}

int ask_trim_tolerance(float* tolerance) {
  CTrimCurveSurfaceDialog d(g_trim_tolerance);
  if (d.ShowModal() != wxID_OK) return 0;
  *tolerance = d.tolerance;
  g_trim_tolerance = d.tolerance;
  return 1;
}

int ask_surface_by_name(std::string* name, int* number) {
  CTrimSurfaceTextualDialog d;
  if (d.ShowModal() != wxID_OK) return 0;
  *name = d.name;
  *number = d.number;
  return 1;
}

int ask_multiple_blend(double* radius, int* selected_direction, int* other_direction) {
  CMultipleBlendDialog d;
  if (d.ShowModal() != wxID_OK) return 0;
  *radius = d.radius;
  *selected_direction = d.selected_normal;
  *other_direction = d.other_normal;
  return 1;
}

int ask_intersection_number(int* number) {
  IntersectionNumberDialog d(*number);
  if (d.ShowModal() != wxID_OK) return 0;
  *number = d.GetNumber();
  return 1;
}

int ask_variable_radius(double* radius, int* last) {
  variableRadiusDialog d(*radius, *last);
  if (d.ShowModal() != wxID_OK) return 0;
  *radius = d.GetRadius();
  *last = d.GetReady();
  return 1;
}

}  // namespace trim_dialogs

void install_trim_dialogs() {
  SurfaceTrimDialogs& t = surface_trim_dialogs();
  t.ask_trim_sides = trim_dialogs::ask_trim_sides;
  t.ask_rolling_ball_blend = trim_dialogs::ask_rolling_ball_blend;
  t.ask_trim_all_options = trim_dialogs::ask_trim_all_options;
  t.ask_keep_side = trim_dialogs::ask_keep_side;
  t.ask_trim_tolerance = trim_dialogs::ask_trim_tolerance;
  t.ask_surface_by_name = trim_dialogs::ask_surface_by_name;
  t.ask_multiple_blend = trim_dialogs::ask_multiple_blend;
  t.ask_intersection_number = trim_dialogs::ask_intersection_number;
  t.ask_variable_radius = trim_dialogs::ask_variable_radius;
  install_surface_settings_dialogs();
}
