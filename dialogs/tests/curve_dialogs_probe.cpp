// Drives the curve parameter dialogs and pages on the X display of DISPLAY:
// `dialogs_curve_dialogs_probe <scenario>`; one line per failed check, exit
// 0 when every check held.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/curve_dialog_hooks.h"
#include "app/tests/probe_main.h"
#include "dialogs/curve_approx_dialogs.h"
#include "dialogs/curve_dialogs.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

wxDialog* open_dialog() { return probe::open_modal_dialog(); }

void click(wxWindow* w, int id) { check(probe::click_button(w, id), "no button " + std::to_string(id)); }

void choose(wxWindow* w, int id) { check(probe::choose_radio(w, id), "no radio " + std::to_string(id)); }
std::string text(wxWindow* w, int id) { return probe::edit_text_of(w, id); }
void type_text(wxWindow* w, int id, const std::string& s) { probe::set_edit_text(w, id, s); }

// Runs `run` (which opens a modal dialog) and `inside` once it is open.
int with_dialog(const std::function<int()>& run, const std::function<void(wxDialog*)>& inside) {
  wxTheApp->CallAfter([inside] {
    wxDialog* d = open_dialog();
    check(d != nullptr, "a dialog is open");
    if (d) inside(d);
  });
  return run();
}

void polygon_extents() {
  static const char* const kShown[5] = {"20.", "17.32", "10.", "8.66", "10."};
  for (int type = 0; type < 5; ++type) {
    CurveShapeParams& p = curve_shape_params();
    p = CurveShapeParams{};
    p.radius = 10.0f;
    p.count = 6;
    p.radius_type = type;
    std::string shown;
    const int r = with_dialog(polygon_parameters_dialog, [&](wxDialog* d) {
      shown = text(d, IDC_CIRCLE_RADIUS);
      click(d, wxID_OK);
    });
    check(r == 1, "OK answers 1");
    check(shown == kShown[type],
          "extent type " + std::to_string(type) + " shows " + kShown[type] + ", not " + shown);
    check(std::fabs(p.radius - 10.0f) < 0.01f,
          "OK unchanged keeps r 10 for type " + std::to_string(type) + ": " +
              std::to_string(p.radius));
    check(p.count == 6 && p.radius_type == type, "count and type stored");
  }
  // Switching the type shows the radius read at opening in the new type.
  CurveShapeParams& p = curve_shape_params();
  p = CurveShapeParams{};
  p.radius = 10.0f;
  p.count = 4;
  std::string before, after;
  with_dialog(polygon_parameters_dialog, [&](wxDialog* d) {
    before = text(d, IDC_CIRCLE_RADIUS);
    choose(d, 30555);
    after = text(d, IDC_CIRCLE_RADIUS);
    click(d, wxID_CANCEL);
  });
  check(before == "20." && after == "14.14", "square: 20 then side 14.14, got " + before + " " +
                                                  after);
  check(p.radius == 10.0f, "Cancel stores nothing");
}

void circle_points() {
  for (const auto& [stored, shown] : {std::pair{5, std::string("16")}, {8, "8"}}) {
    CurveShapeParams& p = curve_shape_params();
    p = CurveShapeParams{};
    p.count = stored;
    p.radius = 12.5f;
    std::string got, radius;
    with_dialog(circle_parameters_dialog, [&](wxDialog* d) {
      got = text(d, IDC_CIRCLE_POINTS);
      radius = text(d, IDC_CIRCLE_RADIUS);
      click(d, wxID_OK);
    });
    check(got == shown, std::to_string(stored) + " stored points open as " + shown + ", not " +
                            got);
    check(radius == "12.5", "radius shown 12.5, got " + radius);
    check(p.count == std::stoi(shown), "OK stores the shown count");
  }
  // A radius text that is no number keeps the stored radius.
  CurveShapeParams& p = curve_shape_params();
  p = CurveShapeParams{};
  with_dialog(circle_parameters_dialog, [&](wxDialog* d) {
    type_text(d, IDC_CIRCLE_RADIUS, "abc");
    type_text(d, IDC_CIRCLE_X, "3.5");
    click(d, wxID_OK);
  });
  check(p.radius == 50.0f && p.centre_x == 3.5f, "no number keeps the radius");
  // Point counts above 32767 refuse OK, in both pages.
  for (const auto run : {circle_parameters_dialog, polygon_parameters_dialog}) {
    bool open_after_big = false;
    with_dialog(run, [&](wxDialog* d) {
      type_text(d, IDC_CIRCLE_POINTS, "32768");
      click(d, wxID_OK);
      open_after_big = d->IsModal();
      click(d, wxID_CANCEL);
    });
    check(open_after_big, "32768 points keep the dialog open");
  }
}

void arc_radius() {
  int count = 6;
  float cx = 1, cy = 2, r = 12.6f, a0 = 0, a1 = 90;
  std::string shown;
  const int result = with_dialog(
      [&] { return arc_parameters_dialog(&count, &cx, &cy, &r, &a0, &a1); },
      [&](wxDialog* d) {
        shown = text(d, IDC_ARC_RADIUS);
        click(d, wxID_OK);
      });
  check(result == 1, "arc OK answers 1");
  check(shown == "12.6", "radius 12.6 shown as 12.6, got " + shown);
  check(r == 12.6f, "radius 12.6 stays 12.6");
  // A field that begins with no number refuses OK; a count over 100 too.
  bool open_after_bad_real = false, open_after_bad_count = false;
  with_dialog([&] { return arc_parameters_dialog(&count, &cx, &cy, &r, &a0, &a1); },
              [&](wxDialog* d) {
                type_text(d, IDC_ARC_ANGLE1, "x90");
                click(d, wxID_OK);
                open_after_bad_real = d->IsModal();
                type_text(d, IDC_ARC_ANGLE1, "90");
                type_text(d, IDC_ARC_POINTS, "101");
                click(d, wxID_OK);
                open_after_bad_count = d->IsModal();
                click(d, wxID_CANCEL);
              });
  check(open_after_bad_real, "an angle that is no number keeps the arc dialog open");
  check(open_after_bad_count, "101 points keep the arc dialog open");
}

void spiral_fields() {
  int loops = 4;
  float h = 5, w = 20;
  std::string shown_h;
  bool refused = false;
  const int result = with_dialog([&] { return spiral_parameters_dialog(&loops, &h, &w); },
                                 [&](wxDialog* d) {
                                   shown_h = text(d, IDC_SPIRAL_HEIGHT);
                                   type_text(d, IDC_SPIRAL_WIDTH, "");
                                   click(d, wxID_OK);
                                   refused = d->IsModal();
                                   type_text(d, IDC_SPIRAL_WIDTH, "30");
                                   type_text(d, IDC_SPIRAL_LOOPS, "7");
                                   click(d, wxID_OK);
                                 });
  check(result == 1 && shown_h == "5.", "height shown 5., got " + shown_h);
  check(refused, "an empty width refuses OK");
  check(loops == 7 && w == 30.0f && h == 5.0f, "spiral values written back");
}

void offset_opposite() {
  float distance = 2.5f;
  int refine = 7;
  const int result = with_dialog([&] { return offset_parameters_dialog(&distance, &refine); },
                                 [&](wxDialog* d) {
                                   choose(d, IDC_OFFSET_OPPOSITE);
                                   click(d, wxID_OK);
                                 });
  check(result == 1 && distance == -2.5f, "Opposite with 2.5 gives -2.5");
  check(refine == 0, "refine left unchecked gives 0");
  float bad = 2.5f;
  bool refused = false;
  const int cancelled = with_dialog([&] { return offset_parameters_dialog(&bad, &refine); },
                                    [&](wxDialog* d) {
                                      type_text(d, IDC_OFFSET_DISTANCE, "-");
                                      click(d, wxID_OK);
                                      refused = d->IsModal();
                                      click(d, wxID_CANCEL);
                                    });
  check(refused && cancelled == 0 && bad == 2.5f, "a distance that is no number refuses OK");
}

void facet_locked() {
  ParameterHost host("Facets");
  CsurfaceCapsChildDialog caps;
  caps.lock = 1;
  CsurfaceFacetChildDialog facet(2);
  host.AddChildPage(&caps);
  host.AddChildPage(&facet);
  bool checked = false, enabled = true, simple_enabled = true;
  wxTheApp->CallAfter([&] {
    auto* box = dynamic_cast<wxCheckBox*>(facet.Window()->FindWindow(IDC_FACET_CREATE));
    checked = box->GetValue();
    enabled = box->IsEnabled();
    simple_enabled = caps.Window()->FindWindow(IDC_CAPS_SIMPLE)->IsEnabled();
    click(&host, wxID_OK);
  });
  check(host.Run(), "OK");
  check(checked && !enabled, "facet input 2: checked and disabled");
  check(!simple_enabled, "the locked caps page greys Simple");
  check(facet.Value() == 1, "facet input 2 returns 1");
}

void direction_pages() {
  ParameterHost host("New curve");
  xyzChildDialog direction(3, "Direction");
  curveSetChildDlg type(0, &direction);
  host.AddChildPage(&direction);
  host.AddChildPage(&type);
  bool none_checked = false, greyed = false, freed = false;
  wxTheApp->CallAfter([&] {
    wxWindow* w = direction.Window();
    none_checked = true;
    for (int id : {IDC_XYZ_X, IDC_XYZ_Y, IDC_XYZ_Z})
      none_checked = none_checked && !dynamic_cast<wxRadioButton*>(w->FindWindow(id))->GetValue();
    choose(type.Window(), IDC_CURVESET_GENERAL);
    greyed = !w->FindWindow(IDC_XYZ_X)->IsEnabled();
    choose(type.Window(), IDC_CURVESET_PROFILE);
    freed = w->FindWindow(IDC_XYZ_X)->IsEnabled();
    click(&host, wxID_OK);
  });
  check(host.Run(), "OK");
  check(none_checked, "a direction of 3 opens with no axis checked");
  check(direction.Value() == 3, "OK without a click keeps 3");
  check(greyed && freed, "General greys the axes, Profile frees them");
  check(type.Value() == 0, "the curve type follows the clicks");
  int axis = 0;
  const int r = with_dialog([&] { return axis_dialog(&axis, "Bend along"); },
                            [&](wxDialog* d) {
                              check(dynamic_cast<wxRadioButton*>(d->FindWindow(IDC_XYZ_Z))
                                        ->GetValue(),
                                    "axis 0 opens on Z");
                              click(d, wxID_OK);
                            });
  check(r == 1 && axis == 3, "the axis dialog answers Z as 3");
}

void new_curve() {
  // Axis 3 leaves the direction page out; without a record no new-shell page.
  int type = -1, axis = 3, shell = 1;
  bool no_direction = false, no_shell = false;
  const int r = with_dialog([&] { return new_curve_dialog(nullptr, &type, &axis, &shell); },
                            [&](wxDialog* d) {
                              no_direction = d->FindWindow(IDC_XYZ_X) == nullptr;
                              no_shell = d->FindWindow(IDC_NEW_SHELL) == nullptr;
                              choose(d, IDC_CURVESET_SECTION);
                              click(d, wxID_OK);
                            });
  check(r == 1 && no_direction && no_shell, "type page alone");
  check(type == 1 && shell == 0, "Section answers 1, no shell without a record");
  // With the direction page: the proposal from the top view is Z.
  type = -1, axis = 0;
  const int r2 = with_dialog([&] { return new_curve_dialog(nullptr, &type, &axis, &shell); },
                             [&](wxDialog* d) {
                               choose(d, IDC_XYZ_Y);
                               click(d, wxID_OK);
                             });
  check(r2 == 1 && axis == 1 && type == 0, "Y answers 1, the type proposal is Profile");
  const int r3 = with_dialog([&] { return new_curve_dialog(nullptr, &type, &axis, &shell); },
                             [&](wxDialog* d) { click(d, wxID_CANCEL); });
  check(r3 == 0, "Cancel answers 0");
}

bool shown(wxWindow* w, int id) {
  wxWindow* c = w->FindWindow(id);
  return c && c->IsShown();
}

bool enabled(wxWindow* w, int id) {
  wxWindow* c = w->FindWindow(id);
  return c && c->IsEnabled();
}

bool checked(wxWindow* w, int id) {
  auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
  return r && r->GetValue();
}

void smooth_fields() {
  struct Case {
    int kind;
    bool level, angle;
  };
  for (const Case& c : {Case{3, false, true}, Case{2, false, false}, Case{1, true, false}}) {
    int control = 1, points = 10, level = 0;
    float deviance = 0.1f, angle = 0;
    bool dev = false, lev = true, ang = true, pts = true;
    with_dialog([&] { return curve_smoothing_dialog(c.kind, &control, &deviance, &points, &level, &angle); },
                [&](wxDialog* d) {
                  dev = shown(d, IDC_SMOOTH_DEVIANCE) && shown(d, IDC_SMOOTH_DEVIANCE_LABEL);
                  lev = shown(d, IDC_SMOOTH_LEVEL) && shown(d, IDC_SMOOTH_LEVEL_LABEL);
                  ang = shown(d, IDC_SMOOTH_ANGLE) && shown(d, IDC_SMOOTH_ANGLE_LABEL);
                  pts = shown(d, IDC_SMOOTH_POINTS);
                  click(d, wxID_CANCEL);
                });
    const std::string k = "kind " + std::to_string(c.kind);
    check(dev && !pts, k + " in tolerance mode shows Deviance: and not the points");
    check(lev == c.level, k + ": the level pair shown " + std::to_string(c.level));
    check(ang == c.angle, k + ": the angle pair shown " + std::to_string(c.angle));
  }
  // Number of points: only its pair; 1 point and a deviance without a number refused.
  int control = 1, points = 10, level = 0;
  float deviance = 0.1f, angle = 0;
  bool only_points = false, refused_one = false, refused_text = false;
  const int r = with_dialog(
      [&] { return curve_smoothing_dialog(1, &control, &deviance, &points, &level, &angle); },
      [&](wxDialog* d) {
        choose(d, IDC_SMOOTH_COUNT);
        only_points = shown(d, IDC_SMOOTH_POINTS) && !shown(d, IDC_SMOOTH_DEVIANCE) &&
                      !shown(d, IDC_SMOOTH_LEVEL) && !shown(d, IDC_SMOOTH_ANGLE);
        type_text(d, IDC_SMOOTH_POINTS, "1");
        click(d, wxID_OK);
        refused_one = d->IsModal();
        type_text(d, IDC_SMOOTH_POINTS, "25");
        type_text(d, IDC_SMOOTH_DEVIANCE, "tol");
        click(d, wxID_OK);
        refused_text = d->IsModal();
        type_text(d, IDC_SMOOTH_DEVIANCE, "0.5mm");
        click(d, wxID_OK);
      });
  check(only_points, "Number of points shows only its pair");
  check(refused_one, "1 point is refused");
  check(refused_text, "a deviance that begins with no number is refused");
  check(r == 1 && control == 2 && points == 25 && deviance == 0.5f, "OK writes control 2, 25, 0.5");
  int n = 7;
  const int r2 = with_dialog([&] { return curve_points_dialog(&n); }, [&](wxDialog* d) {
    type_text(d, IDC_SMOOTH_POINTS, "12");
    click(d, wxID_OK);
  });
  check(r2 == 1 && n == 12, "the point-count dialog answers 12");
}

void representation_radios() {
  int target = 1, shape = 1, points = 10, averaging = 1;
  float tol = 0.01f;
  bool spline_ok = false, curve_ok = false, refused = false;
  const int r = with_dialog(
      [&] { return curve_representation_dialog(3, &target, &shape, &tol, &points, &averaging); },
      [&](wxDialog* d) {
        choose(d, IDC_REPR_SPLINE);
        spline_ok = checked(d, IDC_SHAPE_TOLERANCE) && shown(d, IDC_REPR_TOLERANCE) &&
                    !enabled(d, IDC_SHAPE_DEFAULT) && !enabled(d, IDC_SHAPE_AVERAGING) &&
                    enabled(d, IDC_SHAPE_REFINE);
        choose(d, IDC_REPR_CURVE);
        curve_ok = checked(d, IDC_SHAPE_DEFAULT) && enabled(d, IDC_SHAPE_DEFAULT) &&
                   !enabled(d, IDC_SHAPE_REFINE) && !enabled(d, IDC_SHAPE_AVERAGING) &&
                   !shown(d, IDC_REPR_TOLERANCE);
        choose(d, IDC_REPR_POLYLINE);
        choose(d, IDC_SHAPE_TOLERANCE);
        type_text(d, IDC_REPR_TOLERANCE, ".x");
        click(d, wxID_OK);
        refused = d->IsModal();
        type_text(d, IDC_REPR_TOLERANCE, "0.25");
        click(d, wxID_OK);
      });
  check(spline_ok, "a current spline choosing Spline: Tolerance, Default and Averaging greyed");
  check(curve_ok, "then Curve: Default again, Refine and Averaging greyed");
  check(refused, "a tolerance that begins with no number is refused");
  check(r == 1 && target == 1 && shape == 2 && tol == 0.25f, "OK writes Polyline, Tolerance, 0.25");
  // No current form: nothing greyed, the shape control stays.
  target = 3, shape = 3;
  bool free = false;
  with_dialog([&] { return curve_representation_dialog(0, &target, &shape, &tol, &points, &averaging); },
              [&](wxDialog* d) {
                free = checked(d, IDC_SHAPE_COUNT) && shown(d, IDC_REPR_POINTS);
                for (int id : {IDC_SHAPE_DEFAULT, IDC_SHAPE_TOLERANCE, IDC_SHAPE_COUNT, IDC_SHAPE_REFINE,
                               IDC_SHAPE_AVERAGING})
                  free = free && enabled(d, id);
                click(d, wxID_CANCEL);
              });
  check(free, "no current form greys nothing and keeps Number of points");
  check(target == 3 && shape == 3, "Cancel writes nothing");
  // A current spline opening on Spline with Default: the incoming shape wins.
  target = 3, shape = 1;
  bool opened = false;
  with_dialog([&] { return curve_representation_dialog(3, &target, &shape, &tol, &points, &averaging); },
              [&](wxDialog* d) {
                opened = checked(d, IDC_SHAPE_DEFAULT) && !shown(d, IDC_REPR_TOLERANCE) &&
                         !shown(d, IDC_REPR_POINTS) && !shown(d, IDC_REPR_AVERAGING);
                click(d, wxID_CANCEL);
              });
  check(opened, "Spline and Default open with Default checked and no field");
}

void change_type_locked() {
  CurveDialogHooks& h = curve_dialog_hooks();
  install_curve_dialogs();
  for (const auto& [section_locked, want] : {std::pair{false, 31176}, {true, 31177}}) {
    int type = 1;
    bool pre = false;
    const int r = with_dialog([&] { return h.change_type(&type, true, section_locked, false, false); },
                              [&](wxDialog* d) {
                                pre = checked(d, want) && !enabled(d, 30532);
                                click(d, wxID_OK);
                              });
    check(pre, std::string("locked Profile preselects ") + (section_locked ? "Silhouette" : "Section"));
    check(r == 1 && type == (section_locked ? 3 : 2), "OK answers the preselected type");
  }
}

// New Curve Set: the held kinds greyed, the proposal checked, a click on
// General answers 2.
void curve_set_locked() {
  CurveDialogHooks& h = curve_dialog_hooks();
  install_curve_dialogs();
  int type = 1;
  bool pre = false;
  const int r = with_dialog([&] { return h.curve_set(&type, true, false); },
                            [&](wxDialog* d) {
                              pre = checked(d, 30579) && !enabled(d, 30462) && enabled(d, 30579);
                              choose(d, 30683);
                              click(d, wxID_OK);
                            });
  check(pre, "Profile greyed, Section proposed");
  check(r == 1 && type == 2, "General answers 2");
  const int r2 = with_dialog([&] { return h.curve_set(&type, false, false); },
                             [&](wxDialog* d) { click(d, wxID_CANCEL); });
  check(r2 == 0 && type == 2, "Cancel answers 0 and keeps the type");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"polygon-extents", polygon_extents}, {"circle-points", circle_points},
      {"arc-radius", arc_radius},           {"spiral-fields", spiral_fields},
      {"offset-opposite", offset_opposite}, {"facet-locked", facet_locked},
      {"direction-pages", direction_pages}, {"new-curve", new_curve},
      {"smooth-fields", smooth_fields},     {"representation-radios", representation_radios},
      {"change-type-locked", change_type_locked}, {"curve-set-locked", curve_set_locked},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert);
}
