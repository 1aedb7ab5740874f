// Drives the primitive dialog on the X display of DISPLAY:
// `dialogs_primitive_pages_probe <scenario>`; one line per failed check, exit
// 0 when every check held.
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/primitive_commands.h"
#include "app/tests/probe_main.h"
#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "dialogs/primitive_pages.h"
#include "model/ops/model_init.h"
#include "transform/primitive_params.h"
#include "transform/primitive_shells.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"

namespace {

std::vector<std::string> g_failures;
std::vector<std::string> g_boxes;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

wxDialog* open_dialog() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
  return nullptr;
}

void click(wxWindow* w, int id) {
  wxCommandEvent e(wxEVT_BUTTON, id);
  wxWindow* b = w->FindWindow(id);
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
}

void type_text(wxWindow* w, int id, const std::string& s) {
  dynamic_cast<wxTextCtrl*>(w->FindWindow(id))->SetValue(s);
}

int with_dialog(const std::function<void(wxDialog*)>& inside) {
  wxTheApp->CallAfter([inside] {
    wxDialog* d = open_dialog();
    check(d != nullptr, "a dialog is open");
    if (d) inside(d);
  });
  return run_primitive_dialog();
}

void setup() {
  model_init();
  set_primitives_dir(RV_PRIMITIVES_DIR);
  shell_services().msg_box_warn = [](const char* text) { return g_boxes.emplace_back(text), 1; };
  install_primitive_dialog();
}

void sphere_range() {
  set_primitive_type(kPrimitiveSphere);
  bool after_minus = false, after_big = false;
  const int r = with_dialog([&](wxDialog* d) {
    type_text(d, IDC_SPHERE_RADIUS, "-1");
    click(d, wxID_OK);
    after_minus = d->IsModal();
    type_text(d, IDC_SPHERE_RADIUS, "2e9");
    click(d, wxID_OK);
    after_big = d->IsModal();
    type_text(d, IDC_SPHERE_RADIUS, "5");
    click(d, wxID_OK);
  });
  check(after_minus && after_big, "radius -1 and 2e9 keep the page open");
  check(g_boxes.size() == 2, "two range messages, got " + std::to_string(g_boxes.size()));
  if (!g_boxes.empty())
    check(g_boxes[0] == "Please enter a number between 0 and 1000000000.", "range message: " + g_boxes[0]);
  check(r == 1, "OK answers 1");
  SphereParams p;
  get_sphere_params(&p);
  check(p.radius == 5.0 && p.placement == 1 && p.x == 0.0, "radius 5 stored, centred");
  int32_t* shell = last_primitive_shell();
  check(shell && get_record_word20(shell) == 65, "a sphere surface was made");
}

void torus_user_plane() {
  user_plane_reset();
  set_primitive_type(kPrimitiveTorus);
  set_primitive_faceted(1);
  bool enabled = true, shown_first = false;
  int r = with_dialog([&](wxDialog* d) {
    enabled = d->FindWindow(IDC_TORUS_USER_PLANE)->IsEnabled();
    shown_first = d->FindWindow(IDC_TORUS_R1)->IsShownOnScreen();
    dynamic_cast<wxCheckBox*>(d->FindWindow(IDC_PRIMCREATE_FACETED))->SetValue(false);
    click(d, wxID_CANCEL);
  });
  check(r == 0, "Cancel answers 0");
  check(!enabled, "without a user plane its radio is off");
  check(shown_first, "the torus page opens first");
  check(get_primitive_faceted() == 1, "Cancel keeps the faceted choice");
  set_user_plane_from(1);
  r = with_dialog([&](wxDialog* d) {
    enabled = d->FindWindow(IDC_TORUS_USER_PLANE)->IsEnabled();
    click(d, wxID_CANCEL);
  });
  check(enabled, "with a user plane its radio can be chosen");
  user_plane_reset();
}

void last_page_creates() {
  set_primitive_type(kPrimitiveSphere);
  set_primitive_faceted(0);
  const int r = with_dialog([&](wxDialog* d) {
    auto* sheet = dynamic_cast<wxPropertySheetDialog*>(d);
    check(sheet != nullptr, "the dialog is a sheet");
    if (sheet) sheet->GetBookCtrl()->SetSelection(kPrimitiveTorus);
    click(d, wxID_OK);
  });
  check(r == 1, "OK answers 1");
  check(get_primitive_type() == kPrimitiveTorus, "the torus page is the active type");
  int32_t* shell = last_primitive_shell();
  check(shell && get_record_word20(shell) == 68, "a torus surface was made");
}

CPrimitiveSheet* as_sheet(wxDialog* d) { return dynamic_cast<CPrimitiveSheet*>(d); }

void cylinder_z_reopens() {
  set_primitive_type(kPrimitiveCylinder);
  int r = with_dialog([&](wxDialog* d) {
    CPrimitiveSheet* sheet = as_sheet(d);
    sheet->cylinder->DirectionButton(2)->SetValue(true);
    sheet->cylinder->HollowBox()->SetValue(true);
    click(d, wxID_OK);
  });
  check(r == 1, "OK answers 1");
  CylinderParams c;
  get_cylinder_params(&c);
  check(c.direction == 2 && c.placement == 1 && c.x == 0.0 && c.y == 0.0 && c.z == 0.0,
        "direction Z stored, centred on the origin");
  bool z = false, hollow = true, shown = false;
  r = with_dialog([&](wxDialog* d) {
    CPrimitiveSheet* sheet = as_sheet(d);
    z = sheet->cylinder->DirectionButton(2)->GetValue();
    hollow = sheet->cylinder->HollowBox()->GetValue();
    shown = sheet->GetBookCtrl()->GetSelection() == kPrimitiveCylinder;
    click(d, wxID_CANCEL);
  });
  check(shown, "the next run opens on the cylinder page");
  check(z, "Z is chosen again");
  check(!hollow, "Make hollow starts unchecked");
}

void cone_user_plane() {
  user_plane_reset();
  set_primitive_type(kPrimitiveCone);
  int buttons = 0;
  bool minus_user = true, plus_user = true, plus_z = false;
  with_dialog([&](wxDialog* d) {
    CPrimitiveSheet* sheet = as_sheet(d);
    for (int i = 0; i < 8; ++i) buttons += sheet->cone->DirectionButton(i) ? 1 : 0;
    minus_user = sheet->cone->DirectionButton(6)->IsEnabled();
    plus_user = sheet->cone->DirectionButton(7)->IsEnabled();
    plus_z = sheet->cone->DirectionButton(5)->IsEnabled();
    check(sheet->cone->DirectionButton(0)->GetLabel() == "- X", "the first button is - X");
    click(d, wxID_CANCEL);
  });
  check(buttons == 8, "eight direction buttons");
  check(!minus_user && !plus_user, "the user-plane directions are greyed");
  check(plus_z, "+ Z can be chosen");
}

void cancel_keeps_everything() {
  set_primitive_type(kPrimitiveBox);
  set_primitive_faceted(0);
  BoxParams before;
  get_box_params(&before);
  with_dialog([&](wxDialog* d) {
    auto* faceted = dynamic_cast<wxCheckBox*>(d->FindWindow(IDC_PRIMCREATE_FACETED));
    faceted->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, IDC_PRIMCREATE_FACETED);
    e.SetInt(1);
    faceted->ProcessWindowEvent(e);
    as_sheet(d)->GetBookCtrl()->SetSelection(kPrimitiveCone);
    click(d, wxID_CANCEL);
  });
  BoxParams after;
  get_box_params(&after);
  check(get_primitive_faceted() == 0, "the faceted choice stays");
  check(after.x_length == before.x_length && after.hollow == before.hollow, "the box block stays");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"sphere-range", sphere_range},
      {"torus-user-plane", torus_user_plane},
      {"last-page-creates", last_page_creates},
      {"cylinder-z-reopens", cylinder_z_reopens},
      {"cone-user-plane", cone_user_plane},
      {"cancel-keeps-everything", cancel_keeps_everything},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert, setup);
}
