#include "dialogs/curve_approx_dialogs.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/curve_dialog_hooks.h"
#include "model/front_utils.h"

namespace {

void set_text(wxWindow* w, const std::string& text) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->ChangeValue(wxString::FromUTF8(text));
}

// A labelled edit in a two-column grid.
void add_pair(wxWindow* parent, wxFlexGridSizer* grid, int label_id, const char* label, int id) {
  grid->Add(new wxStaticText(parent, label_id, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  grid->Add(new wxTextCtrl(parent, id, ""), 1, wxEXPAND | wxALL, 2);
}

wxFlexGridSizer* grid_in(wxSizer* into) {
  auto* grid = new wxFlexGridSizer(2, 2, 2);
  grid->AddGrowableCol(1);
  into->Add(grid, 0, wxEXPAND | wxALL, 4);
  return grid;
}

// A radio group of (id, text) rows; each click runs `on` with its 1-based place.
void add_radios(wxWindow* parent, wxSizer* into, int group_id, const char* text,
                const std::vector<std::pair<int, const char*>>& radios,
                const std::function<void(int)>& on) {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, group_id, text), wxVERTICAL);
  for (std::size_t i = 0; i < radios.size(); ++i) {
    auto* r = new wxRadioButton(parent, radios[i].first, radios[i].second, wxDefaultPosition,
                                wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    const int place = static_cast<int>(i) + 1;
    r->Bind(wxEVT_RADIOBUTTON, [on, place](wxCommandEvent&) { on(place); });
    box->Add(r, 0, wxALL, 2);
  }
  into->Add(box, 0, wxEXPAND | wxALL, 4);
}

}  // namespace

// ---- Approximation ----

CurveSmoothDialog1::CurveSmoothDialog1(int k)
    : CurveFieldsDialog(IDD_CURVESMOOTH_DIALOG1, "Curve approximation"), kind(k) {
  add_radios(this, body_, 31679, "Smoothing control",
             {{IDC_SMOOTH_TOLERANCE, "Tolerance"}, {IDC_SMOOTH_COUNT, "Number of points"}},
             [this](int place) {
               tolerance_mode = place == 1 ? 1 : 0;
               ShowFields();
             });
  wxFlexGridSizer* g = grid_in(body_);
  add_pair(this, g, IDC_SMOOTH_POINTS_LABEL, "Number of points", IDC_SMOOTH_POINTS);
  add_pair(this, g, IDC_SMOOTH_DEVIANCE_LABEL, "Deviance:", IDC_SMOOTH_DEVIANCE);
  add_pair(this, g, IDC_SMOOTH_LEVEL_LABEL, "Approximation level:", IDC_SMOOTH_LEVEL);
  add_pair(this, g, IDC_SMOOTH_ANGLE_LABEL, "Sharp corner angle (0-180)", IDC_SMOOTH_ANGLE);
  Finish();
}

void CurveSmoothDialog1::ShowField(int id, bool on) {
  if (wxWindow* w = FindWindow(id)) w->Show(on);
}

void CurveSmoothDialog1::ShowFields() {
  const bool tol = tolerance_mode == 1;
  ShowField(IDC_SMOOTH_POINTS, !tol);
  ShowField(IDC_SMOOTH_POINTS_LABEL, !tol);
  ShowField(IDC_SMOOTH_DEVIANCE, tol);
  ShowField(IDC_SMOOTH_DEVIANCE_LABEL, tol);
  const bool angle_pair = tol && kind == 3, level_pair = tol && kind != 3 && kind != 2;
  ShowField(IDC_SMOOTH_ANGLE, angle_pair);
  ShowField(IDC_SMOOTH_ANGLE_LABEL, angle_pair);
  ShowField(IDC_SMOOTH_LEVEL, level_pair);
  ShowField(IDC_SMOOTH_LEVEL_LABEL, level_pair);
  Layout();
  Fit();
}

void CurveSmoothDialog1::Load() {
  set_text(FindWindow(IDC_SMOOTH_POINTS), std::to_string(points));
  set_text(FindWindow(IDC_SMOOTH_LEVEL), std::to_string(level));
  set_text(FindWindow(IDC_SMOOTH_DEVIANCE), fixed_number_text(deviance, 6));
  set_text(FindWindow(IDC_SMOOTH_ANGLE), fixed_number_text(angle, 6));
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(tolerance_mode == 1 ? IDC_SMOOTH_TOLERANCE
                                                                            : IDC_SMOOTH_COUNT)))
    r->SetValue(true);
  ShowFields();
}

bool CurveSmoothDialog1::Accept() {
  std::string message;
  int l = 0, n = 0;
  if (!read_whole_number(Text(IDC_SMOOTH_LEVEL), 0, 10, &l, &message))
    return Refuse(message, IDC_SMOOTH_LEVEL);
  if (!read_whole_number(Text(IDC_SMOOTH_POINTS), 2, 9999, &n, &message))
    return Refuse(message, IDC_SMOOTH_POINTS);
  float d = deviance, a = angle;
  int bad = 0;
  if (!read_real_fields({Text(IDC_SMOOTH_DEVIANCE), Text(IDC_SMOOTH_ANGLE)}, {&d, &a}, &bad, &message))
    return Refuse(message, bad == 0 ? IDC_SMOOTH_DEVIANCE : IDC_SMOOTH_ANGLE);
  level = l, points = n, deviance = d, angle = a;
  return true;
}

curveSmoothDialog2::curveSmoothDialog2()
    : CurveFieldsDialog(IDD_CURVESMOOTH_DIALOG2, "Curve approximation") {
  add_pair(this, grid_in(body_), 31681, "Number of points", IDC_SMOOTH_POINTS);
  Finish();
}

void curveSmoothDialog2::Load() { set_text(FindWindow(IDC_SMOOTH_POINTS), std::to_string(points)); }

bool curveSmoothDialog2::Accept() {
  std::string message;
  int n = 0;
  if (!read_whole_number(Text(IDC_SMOOTH_POINTS), 2, 9999, &n, &message))
    return Refuse(message, IDC_SMOOTH_POINTS);
  points = n;
  return true;
}

// ---- Representation ----

namespace {
constexpr int kShapeIds[5] = {IDC_SHAPE_DEFAULT, IDC_SHAPE_TOLERANCE, IDC_SHAPE_COUNT, IDC_SHAPE_REFINE,
                              IDC_SHAPE_AVERAGING};
constexpr int kTargetIds[3] = {IDC_REPR_POLYLINE, IDC_REPR_CURVE, IDC_REPR_SPLINE};
}  // namespace

curveRepresentationDialog::curveRepresentationDialog(int cur)
    : CurveFieldsDialog(IDD_CURVEREPRESENTATION_DIALOG, "Curve representation"), current(cur) {
  add_radios(this, body_, 31676, "New representation",
             {{IDC_REPR_POLYLINE, "Polyline"}, {IDC_REPR_CURVE, "Curve"}, {IDC_REPR_SPLINE, "Spline"}},
             [this](int t) { OnTarget(t); });
  add_radios(this, body_, 31677, "Shape control",
             {{IDC_SHAPE_DEFAULT, "Default"},
              {IDC_SHAPE_TOLERANCE, "Tolerance"},
              {IDC_SHAPE_COUNT, "Number of points"},
              {IDC_SHAPE_REFINE, "Refine (2xpoints)"},
              {IDC_SHAPE_AVERAGING, "Averaging"}},
             [this](int s) { OnShape(s); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  int height = 0;
  for (int id : {IDC_REPR_TOLERANCE, IDC_REPR_POINTS, IDC_REPR_AVERAGING}) {
    auto* edit = new wxTextCtrl(this, id, "");
    height = std::max(height, edit->GetBestSize().y);
    row->Add(edit, 1, wxALL, 2);
  }
  // The row keeps its height when no edit shows, so the buttons stay put.
  row->SetMinSize(wxSize(-1, height + 4));
  body_->Add(row, 0, wxEXPAND | wxALL, 4);
  Finish();
}

wxRadioButton* curveRepresentationDialog::Radio(int id) const {
  return dynamic_cast<wxRadioButton*>(FindWindow(id));
}

void curveRepresentationDialog::OnShape(int s) {
  shape = s;
  for (int i = 0; i < 5; ++i)
    if (wxRadioButton* r = Radio(kShapeIds[i])) r->SetValue(i + 1 == s);
  const std::pair<int, int> edits[3] = {{IDC_REPR_TOLERANCE, 2}, {IDC_REPR_POINTS, 3}, {IDC_REPR_AVERAGING, 5}};
  for (const auto& [id, owner] : edits)
    if (wxWindow* w = FindWindow(id)) w->Show(owner == s);
  Layout();
}

void curveRepresentationDialog::OnTarget(int t) {
  for (int id : {IDC_SHAPE_DEFAULT, IDC_SHAPE_REFINE, IDC_SHAPE_AVERAGING})
    if (wxRadioButton* r = Radio(id)) r->Enable(true);
  const auto grey = [this](std::initializer_list<int> ids) {
    for (int id : ids)
      if (wxRadioButton* r = Radio(id)) r->Enable(false);
  };
  if (current >= 1 && current <= 3) {
    if (t == current) {
      OnShape(2);
      if (current == 1)
        grey({IDC_SHAPE_DEFAULT});
      else
        grey({IDC_SHAPE_DEFAULT, IDC_SHAPE_AVERAGING});
    } else {
      OnShape(1);
      grey({IDC_SHAPE_REFINE, IDC_SHAPE_AVERAGING});
    }
  }
  target = t;
  for (int i = 0; i < 3; ++i)
    if (wxRadioButton* r = Radio(kTargetIds[i])) r->SetValue(i + 1 == t);
}

void curveRepresentationDialog::Load() {
  set_text(FindWindow(IDC_REPR_TOLERANCE), fixed_number_text(tolerance, 6));
  set_text(FindWindow(IDC_REPR_POINTS), std::to_string(points));
  set_text(FindWindow(IDC_REPR_AVERAGING), std::to_string(averaging));
  const int incoming = shape;  // the target's handler picks a shape first
  OnTarget(target == 2 || target == 3 ? target : 1);
  OnShape(incoming >= 2 && incoming <= 5 ? incoming : 1);
  Fit();
}

bool curveRepresentationDialog::Accept() {
  std::string message;
  float tol = tolerance;
  int bad = 0, n = 0, passes = 0;
  if (!read_real_fields({Text(IDC_REPR_TOLERANCE)}, {&tol}, &bad, &message))
    return Refuse(message, IDC_REPR_TOLERANCE);
  if (!read_whole_number(Text(IDC_REPR_POINTS), 2, 9999, &n, &message))
    return Refuse(message, IDC_REPR_POINTS);
  if (!read_whole_number(Text(IDC_REPR_AVERAGING), 0, 9999, &passes, &message))
    return Refuse(message, IDC_REPR_AVERAGING);
  tolerance = tol, points = n, averaging = passes;
  return true;
}

// ---- Hosts ----

int curve_smoothing_dialog(int kind, int* control, float* deviance, int* points, int* level,
                           float* angle) {
  CurveSmoothDialog1 d(kind);
  d.tolerance_mode = *control == 1 ? 1 : 0;
  d.deviance = *deviance;
  d.points = *points;
  d.level = *level;
  d.angle = *angle;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *control = d.tolerance_mode == 1 ? 1 : 2;
  *deviance = d.deviance;
  *points = d.points;
  *level = d.level;
  *angle = d.angle;
  return 1;
}

int curve_points_dialog(int* points) {
  curveSmoothDialog2 d;
  d.points = *points;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *points = d.points;
  return 1;
}

int curve_representation_dialog(int current, int* target, int* shape, float* tolerance, int* points,
                                int* averaging) {
  curveRepresentationDialog d(current);
  d.target = *target;
  d.shape = *shape;
  d.tolerance = *tolerance;
  d.points = *points;
  d.averaging = *averaging;
  d.Load();
  if (d.ShowModal() != wxID_OK) return 0;
  *target = d.target;
  *shape = d.shape;
  *tolerance = d.tolerance;
  *points = d.points;
  *averaging = d.averaging;
  return 1;
}

void install_curve_approx_dialogs() {
  CurveDialogHooks& h = curve_dialog_hooks();
  h.smoothing = curve_smoothing_dialog;
  h.smooth_points = curve_points_dialog;
  h.representation = curve_representation_dialog;
}
