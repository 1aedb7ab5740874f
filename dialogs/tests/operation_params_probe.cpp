// Drives the surface commands' parameter questions on the X display of
// DISPLAY as the surface cores reach them (the shell's surface dialog table
// routed through the parameter hooks): `dialogs_operation_params_probe
// <scenario>`; one line per failed check, exit 0 when every check held.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

#include "app/parameter_dialog_hooks.h"
#include "app/tests/probe_main.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "dialogs/operation_param_pages.h"
#include "dialogs/surface_dialogs.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

void click(wxWindow* w, int id) { check(probe::click_button(w, id), "no button " + std::to_string(id)); }
void choose(wxWindow* w, int id) { check(probe::choose_radio(w, id), "no radio " + std::to_string(id)); }
std::string text(wxWindow* w, int id) { return probe::edit_text_of(w, id); }
void type_text(wxWindow* w, int id, const std::string& s) { probe::set_edit_text(w, id, s); }

std::string label(wxWindow* w, int id) {
  wxWindow* c = w->FindWindow(id);
  return c ? c->GetLabel().utf8_string() : "<none>";
}
bool radio_on(wxWindow* w, int id) {
  auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
  return r && r->GetValue();
}
void set_box(wxWindow* w, int id, bool on) {
  auto* c = dynamic_cast<wxCheckBox*>(w->FindWindow(id));
  check(c != nullptr, "no check box " + std::to_string(id));
  if (c) c->SetValue(on);
}

int with_dialog(const std::function<int()>& run, const std::function<void(wxDialog*)>& inside) {
  wxTheApp->CallAfter([inside] {
    wxDialog* d = probe::open_modal_dialog();
    check(d != nullptr, "a dialog is open");
    if (d) inside(d);
  });
  return run();
}

std::string n(float v) { return std::to_string(v); }

void taper() {
  // The core's taper along Y: the cross factors are x and z.
  float fx = 7, fz = 8;
  int fix = 0, refine = 1;
  std::string l1, l2, a1, a2, v1, v2, title;
  bool fixpoint = false;
  int r = with_dialog([&] { return taper_dialog(2, &fx, &fz, &fix, &refine); }, [&](wxDialog* d) {
    l1 = label(d, IDC_SCALE1), l2 = label(d, IDC_SCALE2);
    a1 = label(d, IDC_AXIS1), a2 = label(d, IDC_AXIS2), title = label(d, IDC_GROUP_TITLE);
    v1 = text(d, IDC_PAGE_VALUE1), v2 = text(d, IDC_PAGE_VALUE2);
    fixpoint = radio_on(d, IDC_FIXPOINT);
    type_text(d, IDC_PAGE_VALUE1, "2.5 abc");
    type_text(d, IDC_PAGE_VALUE2, "abc");
    click(d, wxID_OK);
  });
  check(l1 == "Scaling factor (x)" && l2 == "Scaling factor (z)", "taper along Y labels: " + l1 + " / " + l2);
  check(a1 == "-Y-axis" && a2 == "Y-axis" && title == "Taper center", "direction texts: " + a1 + " " + a2 + " " + title);
  check(v1 == "1." && v2 == "1.", "the scaling starts at 1 and 1: " + v1 + " " + v2);
  check(fixpoint, "the direction page starts on the fix point");
  check(r == 1 && fx == 2.5f && fz == 8.0f && fix == 3 && refine == 1,
        "\"2.5 abc\" gives 2.5, \"abc\" keeps 8: " + n(fx) + " " + n(fz) + " " + std::to_string(fix));

  // No negative factor: empty labels, only centre and refine written.
  float x = 1, y = 2, z = 3;
  int centre = 0;
  refine = 0;
  r = with_dialog([&] { return operation_params::ask_taper_params(&x, &y, &z, &centre, &refine); },
                  [&](wxDialog* d) {
                    l1 = label(d, IDC_SCALE1), l2 = label(d, IDC_SCALE2);
                    type_text(d, IDC_PAGE_VALUE1, "5");
                    type_text(d, IDC_PAGE_VALUE2, "6");
                    choose(d, IDC_AXIS2);
                    set_box(d, IDC_REFINE, true);
                    click(d, wxID_OK);
                  });
  check(l1.empty() && l2.empty(), "no negative factor: labels empty, not " + l1 + " / " + l2);
  check(r == 1 && x == 1 && y == 2 && z == 3 && centre == 2 && refine == 1,
        "no factor written, centre 2 and refine 1: " + n(x) + n(y) + n(z) + " " + std::to_string(centre));

  // Cancel writes nothing.
  x = -1, y = 4, z = 5, centre = 9, refine = 0;
  r = with_dialog([&] { return operation_params::ask_taper_params(&x, &y, &z, &centre, &refine); },
                  [&](wxDialog* d) {
                    type_text(d, IDC_PAGE_VALUE1, "3");
                    set_box(d, IDC_REFINE, true);
                    click(d, wxID_CANCEL);
                  });
  check(r == 0 && x == -1 && y == 4 && z == 5 && centre == 9 && refine == 0, "Cancel writes nothing");
}

void twist_bend() {
  float degrees = 45;
  int fix = 0, refine = 0;
  std::string a1, value_label, shown;
  int r = with_dialog([&] { return twist_dialog(1, &degrees, &fix, &refine); }, [&](wxDialog* d) {
    a1 = label(d, IDC_AXIS1), value_label = label(d, IDC_TWIST_ANGLE_LABEL), shown = text(d, IDC_PAGE_VALUE1);
    type_text(d, IDC_PAGE_VALUE1, "90");
    choose(d, IDC_AXIS1);
    click(d, wxID_OK);
  });
  check(a1 == "-X-axis" && value_label == "Angle" && shown == "45.", "twist page: " + a1 + " " + value_label + " " + shown);
  check(r == 1 && degrees == 90 && fix == 1, "twist writes 90 and centre 1");

  // Around 7 shows Z and comes back unchanged without a click.
  int around = 7, along = 2;
  float angle = 30;
  bool z_on = false, y2_on = false;
  r = with_dialog([&] { return bend_dialog(&around, &along, &angle, &refine); }, [&](wxDialog* d) {
    z_on = radio_on(d, IDC_Z), y2_on = radio_on(d, IDC_Y2);
    click(d, wxID_OK);
  });
  check(z_on && y2_on, "bend around 7 shows Z, along 2 shows Y");
  check(r == 1 && around == 7 && along == 2 && angle == 30, "bend around 7 written back unchanged");
  r = with_dialog([&] { return bend_dialog(&around, &along, &angle, &refine); }, [&](wxDialog* d) {
    choose(d, IDC_X);
    click(d, wxID_OK);
  });
  check(r == 1 && around == 1, "a click on X gives around 1");
}

void offset() {
  int direction = 1, join = -1;
  float distance = 2;
  bool join_page = true;
  std::string shown;
  int r = with_dialog([&] { return run_offset_surface_dialog(&direction, &distance, &join); }, [&](wxDialog* d) {
    join_page = d->FindWindow(IDC_JOIN_OFFSET) != nullptr;
    shown = text(d, IDC_OFFSET_SURF_DISTANCE);
    choose(d, IDC_OPPOSITE);
    click(d, wxID_OK);
  });
  check(!join_page, "join -1: only the offset page");
  check(shown == "2.", "the distance shows 2., not " + shown);
  check(r == 1 && join == 0 && direction == 2 && distance == 2, "join -1 gives 0 after OK, Opposite gives 2");
  join = 0;
  r = with_dialog([&] { return run_offset_surface_dialog(&direction, &distance, &join); }, [&](wxDialog* d) {
    join_page = d->FindWindow(IDC_JOIN_OFFSET) != nullptr;
    set_box(d, IDC_JOIN_OFFSET, true);
    click(d, wxID_OK);
  });
  check(join_page && r == 1 && join == 1, "join 0 shows the join page; checked gives 1");
}

void directions() {
  int direction = 9;
  bool none = true;
  int r = with_dialog([&] { return ask_intersection_direction(&direction); }, [&](wxDialog* d) {
    for (int id : {IDC_X, IDC_Y, IDC_Z, IDC_VIEW, IDC_POLAR}) none = none && !radio_on(d, id);
    click(d, wxID_OK);
  });
  check(none, "projection 9 checks no radio");
  check(r == 1 && direction == 9, "projection 9 comes back unchanged");
  direction = 4;
  bool view = false;
  r = with_dialog([&] { return ask_intersection_direction(&direction); }, [&](wxDialog* d) {
    view = radio_on(d, IDC_VIEW);
    choose(d, IDC_POLAR);
    click(d, wxID_OK);
  });
  check(view && r == 1 && direction == 5, "4 shows View; Polar gives 5");

  // The project-to-surface page: its fourth choice reads Polar.
  direction = 2;
  std::string fourth;
  r = with_dialog([&] { return projection_direction_dialog(&direction); }, [&](wxDialog* d) {
    fourth = label(d, IDC_XYZ_NORMAL);
    choose(d, IDC_XYZ_NORMAL);
    click(d, wxID_OK);
  });
  check(fourth == "Polar" && r == 1 && direction == 4, "project to surface: " + fourth + " gives 4");

  int axis = 2;
  r = with_dialog([&] { return stretch_direction_dialog(&axis); }, [&](wxDialog* d) {
    check(radio_on(d, IDC_XYZ_Y), "stretch direction 2 shows Y");
    choose(d, IDC_XYZ_Z);
    click(d, wxID_OK);
  });
  check(r == 1 && axis == 3, "stretch direction Z gives 3");
}

void values() {
  float position = 1.5f, distance = 4;
  int refine = 0;
  std::string l1, l2;
  int r = with_dialog([&] { return stretch_values_dialog(&position, &distance, &refine); }, [&](wxDialog* d) {
    l1 = label(d, IDC_VALUE1_LABEL), l2 = label(d, IDC_VALUE2_LABEL);
    type_text(d, IDC_VALUE2, "-2e1");
    click(d, wxID_OK);
  });
  check(l1 == "Position" && l2 == "Distance", "stretch values labels: " + l1 + " / " + l2);
  check(r == 1 && position == 1.5f && distance == -20, "stretch values: " + n(position) + " " + n(distance));

  int number = 3;
  float weight = 0.5f;
  bool refused = false;
  r = with_dialog([&] { return section_parameters_dialog(&number, &weight); }, [&](wxDialog* d) {
    type_text(d, IDC_PAGE_VALUE1, "-2");
    click(d, wxID_OK);
    refused = d->IsModal();
    type_text(d, IDC_PAGE_VALUE1, "12");
    type_text(d, IDC_PAGE_VALUE2, "0.25");
    click(d, wxID_OK);
  });
  check(refused, "a negative section number keeps the host open");
  check(r == 1 && number == 12 && weight == 0.25f, "section 12, weight 0.25");

  float f1 = 0.5f, f2 = 1.5f;
  std::string title;
  r = with_dialog([&] { return run_blend_factors_dialog(&f1, &f2); }, [&](wxDialog* d) {
    title = label(d, IDC_TAPER_GROUP);
    type_text(d, IDC_PAGE_VALUE2, "1.25");
    click(d, wxID_OK);
  });
  check(title == "Curvature (0.0-2.0)" && r == 1 && f1 == 0.5f && f2 == 1.25f, "reshape blend: " + title);

  float radius = 3;
  r = with_dialog([&] { return run_fillet_radius_dialog(&radius); }, [&](wxDialog* d) {
    check(label(d, IDC_TWIST_ANGLE_LABEL) == "Radius", "the fillet label reads Radius");
    type_text(d, IDC_PAGE_VALUE1, "x");
    click(d, wxID_OK);
  });
  check(r == 1 && radius == 3, "a radius that is no number keeps 3");
}

void block_spiral() {
  float x = 10, y = 20, z = 30;
  int rep = 0;
  bool none = false;
  int r = with_dialog([&] { return run_empty_block_dialog(&x, &y, &z, &rep); }, [&](wxDialog* d) {
    none = !radio_on(d, IDC_FACETED) && !radio_on(d, IDC_SURFACE);
    check(text(d, IDC_BLOCK_Y) == "20.", "Y shows 20.");
    type_text(d, IDC_BLOCK_Z, "35");
    click(d, wxID_OK);
  });
  check(none && r == 1 && rep == 0 && z == 35 && y == 20, "representation 0 checks neither and stays");
  r = with_dialog([&] { return run_empty_block_dialog(&x, &y, &z, &rep); }, [&](wxDialog* d) {
    choose(d, IDC_FACETED);
    type_text(d, IDC_BLOCK_X, "1");
    click(d, wxID_CANCEL);
  });
  check(r == 0 && rep == 0 && x == 10, "Cancel writes nothing");

  float tolerance = 0.1f;
  int loops = 3;
  r = with_dialog([&] { return run_surface_spiral_dialog(&tolerance, &loops); }, [&](wxDialog* d) {
    type_text(d, IDC_SPIRAL_LOOPS_EDIT, "5");
    click(d, wxID_OK);
  });
  check(r == 1 && loops == 5, "the spiral gives 5 loops");
}

// Without the dialogs every routed question answers Cancel.
void missing_is_cancel() {
  parameter_dialog_hooks() = ParameterDialogHooks{};
  float f1 = 1, f2 = 1, radius = 2;
  int fix = 0, refine = 0, axis = 1, direction = 1, join = 0;
  check(taper_dialog(3, &f1, &f2, &fix, &refine) == 0, "taper without its dialog is Cancel");
  check(stretch_direction_dialog(&axis) == 0 && run_fillet_radius_dialog(&radius) == 0 &&
            run_offset_surface_dialog(&direction, &radius, &join) == 0,
        "the other questions without their dialogs are Cancel");
  check(f1 == 1 && axis == 1 && radius == 2, "nothing written");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"taper", taper},           {"twist-bend", twist_bend}, {"offset", offset},
      {"directions", directions}, {"values", values},         {"block-spiral", block_spiral},
      {"missing-is-cancel", missing_is_cancel},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert,
                           install_operation_param_dialogs);
}
