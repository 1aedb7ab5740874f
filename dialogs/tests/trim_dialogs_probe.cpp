// Drives the trimming and blending questions on the X display of DISPLAY
// through the operations' dialog table: `dialogs_trim_dialogs_probe
// <scenario>`; one line per failed check, exit 0 when every check held.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <vector>

#include "app/tests/probe_main.h"
#include "dialogs/surface_settings_dialogs.h"
#include "dialogs/trim_dialogs.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/trim_groups.h"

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

bool checked(wxWindow* w, int id) {
  auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
  return r && r->GetValue();
}

int with_dialog(const std::function<int()>& run, const std::function<void(wxDialog*)>& inside) {
  wxTheApp->CallAfter([inside] {
    wxDialog* d = open_dialog();
    check(d != nullptr, "a dialog is open");
    if (d) inside(d);
  });
  return run();
}

void trim_sides() {
  int first = -1, second = 0;
  bool only_second = false, first_checked = false;
  std::string group;
  const int r = with_dialog([&] { return ask_trim_sides(&first, -1, &second, -1); }, [&](wxDialog* d) {
    only_second = d->FindWindow(IDC_TRIM_RADIO1) == nullptr && d->FindWindow(IDC_TRIM_RADIO3) != nullptr &&
                  d->FindWindow(IDC_TRIM_SWATCH2) != nullptr;
    if (auto* box = dynamic_cast<wxStaticBox*>(d->FindWindow(IDC_TRIM_SECON_STATIC)))
      group = box->GetLabel().utf8_string();
    first_checked = checked(d, IDC_TRIM_RADIO3);
    choose(d, IDC_TRIM_RADIO4);
    click(d, wxID_OK);
  });
  check(only_second, "only the second surface's page, with its swatch");
  check(group == "Second surface", "the page reads Second surface, not " + group);
  check(first_checked, "As shown is checked when the page opens");
  check(r == 1 && first == -1 && second == 1, "Other side gives second 1, first stays -1: " +
                                                  std::to_string(r) + " " + std::to_string(first) + " " +
                                                  std::to_string(second));
  // Both pages, Cancel: nothing changes.
  first = 0, second = 0;
  const int c = with_dialog([&] { return ask_trim_sides(&first, -1, &second, -1); }, [&](wxDialog* d) {
    choose(d, IDC_TRIM_RADIO2);
    click(d, wxID_CANCEL);
  });
  check(c == 0 && first == 0 && second == 0, "Cancel answers 0 and writes nothing");
}

void trim_tolerance() {
  float tol = -5;
  std::string shown;
  const int r = with_dialog([&] { return ask_trim_tolerance(&tol); }, [&](wxDialog* d) {
    shown = text(d, IDC_TRIM_TOL);
    type_text(d, IDC_TRIM_TOL, "0.25");
    click(d, wxID_OK);
  });
  check(shown == "0.01", "the first time shows 0.01, not " + shown);
  check(r == 1 && tol == 0.25f, "OK gives 0.25");
  // The second time shows the accepted value; "abc" keeps the dialog open.
  bool refused = false;
  const int r2 = with_dialog([&] { return ask_trim_tolerance(&tol); }, [&](wxDialog* d) {
    shown = text(d, IDC_TRIM_TOL);
    type_text(d, IDC_TRIM_TOL, "abc");
    click(d, wxID_OK);
    refused = d->IsModal();
    click(d, wxID_CANCEL);
  });
  check(shown == "0.25", "the second time shows 0.25, not " + shown);
  check(refused, "abc keeps the dialog open");
  check(r2 == 0 && tol == 0.25f, "Cancel writes nothing");
  check(remembered_trim_tolerance() == 0.25f, "the refused text is not remembered");
}

void trim_all() {
  int keep = 0, type = 0;
  const int r = with_dialog([&] { return ask_trim_all_options(&keep, &type); }, [&](wxDialog* d) {
    choose(d, IDC_TRIMALL_RADIO2);
    choose(d, IDC_TRIMALL_RADIO4);
    click(d, wxID_OK);
  });
  check(r == 1 && keep == 2 && type == 2, "Opposite and Separate give 2 and 2");
  const int r2 = with_dialog([&] { return ask_trim_all_options(&keep, &type); },
                             [&](wxDialog* d) { click(d, wxID_OK); });
  check(r2 == 1 && keep == 1 && type == 1, "the defaults give 1 and 1");
  keep = type = 7;
  const int c = with_dialog([&] { return ask_trim_all_options(&keep, &type); },
                            [&](wxDialog* d) { click(d, wxID_CANCEL); });
  check(c == 0 && keep == 7 && type == 7, "Cancel writes nothing");
}

void surface_by_name() {
  std::string name = "old";
  int number = -1;
  std::string shown;
  const int r = with_dialog([&] { return ask_surface_by_name(&name, &number); }, [&](wxDialog* d) {
    shown = text(d, IDC_TRIM_SURF_NBR) + "|" + text(d, IDC_TRIM_OTHER_NAME);
    type_text(d, IDC_TRIM_OTHER_NAME, "A shell name longer than any fixed buffer of the old days, 80 characters");
    type_text(d, IDC_TRIM_SURF_NBR, "3 ");
    click(d, wxID_OK);
  });
  check(shown == "1|", "opens with number 1 and no name, not " + shown);
  check(r == 1 && number == 3, "\"3 \" gives 3, not " + std::to_string(number));
  check(name == "A shell name longer than any fixed buffer of the old days, 80 characters", "the name whole");
  const int r2 = with_dialog([&] { return ask_surface_by_name(&name, &number); }, [&](wxDialog* d) {
    type_text(d, IDC_TRIM_SURF_NBR, "x");
    click(d, wxID_OK);
  });
  check(r2 == 1 && number == 0, "no number gives 0");
}

void multiple_blend() {
  double radius = 0;
  int sel = -1, other = -1;
  std::string shown;
  const int r = with_dialog([&] { return ask_multiple_blend(&radius, &sel, &other); }, [&](wxDialog* d) {
    shown = text(d, IDC_BALL_RADIUS);
    click(d, wxID_OK);
  });
  check(shown == "1.", "the radius opens as 1., not " + shown);
  check(r == 1 && radius == 1.0 && sel == 1 && other == 0, "unchanged: 1, 1, 0");
  bool refused = false;
  const int c = with_dialog([&] { return ask_multiple_blend(&radius, &sel, &other); }, [&](wxDialog* d) {
    type_text(d, IDC_BALL_RADIUS, "big");
    click(d, wxID_OK);
    refused = d->IsModal();
    click(d, wxID_CANCEL);
  });
  check(refused && c == 0, "a radius that is no number refuses OK");
}

void keep_side() {
  int side = -1;
  const int r = with_dialog([&] { return ask_keep_side(&side); }, [&](wxDialog* d) { click(d, ID_OTHER_SIDE); });
  check(r == 1 && side == 1, "Other side gives 1");
  const int r2 = with_dialog([&] { return ask_keep_side(&side); }, [&](wxDialog* d) { click(d, ID_ASSHOWN); });
  check(r2 == 1 && side == 0, "As shown gives 0");
  side = -1;
  const int r3 = with_dialog([&] { return ask_keep_side(&side); }, [&](wxDialog* d) { d->EndModal(wxID_CANCEL); });
  check(r3 == 1 && side == 0, "closed otherwise: As shown, and 1");
}

void rolling_ball() {
  int s1 = 0, b1 = 0, s2 = 0, b2 = 0, all = 0;
  double radius = 0;
  const int r = with_dialog([&] { return ask_rolling_ball_blend(&s1, &b1, &s2, &b2, &radius, &all); },
                            [&](wxDialog* d) {
                              choose(d, IDC_TRIM_DIR_RADIO2);
                              choose(d, IDC_BLENDALL_RADIO2);
                              type_text(d, IDC_TRIM_BALLRADIUS, "2.5mm");
                              click(d, wxID_OK);
                            });
  check(r == 1 && s1 == 0 && b1 == 1 && s2 == 0 && b2 == 0 && all == 0 && radius == 2.5,
        "Opposite, No and 2.5mm give 0 1 0 0, all 0, radius 2.5");
  radius = -9999.9;
  bool hidden = false;
  with_dialog([&] { return ask_rolling_ball_blend(&s1, &b1, &s2, &b2, &radius, &all); }, [&](wxDialog* d) {
    hidden = d->FindWindow(IDC_TRIM_BALLRADIUS) == nullptr;
    click(d, wxID_OK);
  });
  check(hidden && radius == -9999.9, "a negative radius hides its page and stays");
}

void headless_cancel() {
  surface_trim_hooks_reset();
  int first = 0, second = 0, keep = 5, type = 5, side = 7;
  float tol = 3;
  std::string name = "n";
  int number = 4;
  check(ask_trim_sides(&first, -1, &second, -1) == 0 && ask_trim_all_options(&keep, &type) == 0 &&
            ask_trim_tolerance(&tol) == 0 && ask_surface_by_name(&name, &number) == 0,
        "without the dialogs the questions answer Cancel");
  check(keep == 5 && tol == 3 && name == "n" && number == 4, "and write nothing");
  check(ask_keep_side(&side) == 1 && side == 0, "the keep-side question answers As shown");
}

void intersection_number() {
  int number = 2;
  std::string shown;
  bool refused = false;
  const int r = with_dialog([&] { return ask_intersection_number(&number); }, [&](wxDialog* d) {
    shown = text(d, IDC_INT_NBR);
    // A sign or a word keeps the dialog open.
    type_text(d, IDC_INT_NBR, "-1");
    click(d, wxID_OK);
    refused = d->IsModal();
    type_text(d, IDC_INT_NBR, "x");
    click(d, wxID_OK);
    refused = refused && d->IsModal();
    type_text(d, IDC_INT_NBR, " 3 ");
    click(d, wxID_OK);
  });
  check(shown == "2", "opens with the number, not " + shown);
  check(refused, "-1 and x are refused");
  check(r == 1 && number == 3, "\" 3 \" gives 3, not " + std::to_string(number));
  const int c = with_dialog([&] { return ask_intersection_number(&number); },
                            [&](wxDialog* d) { click(d, wxID_CANCEL); });
  check(c == 0 && number == 3, "Cancel writes nothing");
}

void variable_radius() {
  double radius = 1.0;
  int last = 0;
  std::string shown;
  const int r = with_dialog([&] { return ask_variable_radius(&radius, &last); }, [&](wxDialog* d) {
    shown = text(d, IDC_BLEND_RADIUS);
    type_text(d, IDC_BLEND_RADIUS, "2.5");
    if (auto* c = dynamic_cast<wxCheckBox*>(d->FindWindow(IDC_READY))) c->SetValue(true);
    click(d, wxID_OK);
  });
  check(shown == "1.000000", "the radius shows as %f, not " + shown);
  check(r == 1 && radius == 2.5 && last == 1, "2.5 and Ready to blend");
  bool refused = false;
  const int c = with_dialog([&] { return ask_variable_radius(&radius, &last); }, [&](wxDialog* d) {
    type_text(d, IDC_BLEND_RADIUS, "abc");
    click(d, wxID_OK);
    refused = d->IsModal();
    click(d, wxID_CANCEL);
  });
  check(refused && c == 0 && radius == 2.5 && last == 1, "abc refused, Cancel writes nothing");
}

wxCheckBox* check_box(wxWindow* w, int id) { return dynamic_cast<wxCheckBox*>(w->FindWindow(id)); }

void refine() {
  int length = 0, cross = 0;
  bool both = false;
  const int r = with_dialog([&] { return surface_refine_dialog(&length, &cross); }, [&](wxDialog* d) {
    both = check_box(d, IDC_REFINE_CROSSWISE) && check_box(d, IDC_REFINE_CROSSWISE)->GetValue() &&
           check_box(d, IDC_REFINE_LENGTHWISE) && check_box(d, IDC_REFINE_LENGTHWISE)->GetValue();
    click(d, wxID_OK);
  });
  check(both, "the refine dialog opens with both directions checked");
  check(r == 1 && length == 1 && cross == 1, "OK gives 1 and 1");
  const int r2 = with_dialog([&] { return surface_refine_dialog(&length, &cross); }, [&](wxDialog* d) {
    check_box(d, IDC_REFINE_CROSSWISE)->SetValue(false);
    check_box(d, IDC_REFINE_LENGTHWISE)->SetValue(false);
    click(d, wxID_OK);
  });
  check(r2 == 1 && length == 0 && cross == 0, "both cleared give 0 and 0");
}

void group_refine() {
  int choice = 2;
  double size = 10.0;
  bool enabled = false, large = false, refused = false, word_refused = false;
  std::string shown;
  const int r = with_dialog([&] { return surface_group_refine_dialog(&choice, &size); }, [&](wxDialog* d) {
    large = checked(d, IDC_GROUPREFINE_LARGE);
    enabled = d->FindWindow(IDC_GROUPREFINE_SIZE)->IsEnabled();
    shown = text(d, IDC_GROUPREFINE_SIZE);
    type_text(d, IDC_GROUPREFINE_SIZE, "12345678901");
    click(d, wxID_OK);
    refused = d->IsModal();
    type_text(d, IDC_GROUPREFINE_SIZE, "size");
    click(d, wxID_OK);
    word_refused = d->IsModal();
    type_text(d, IDC_GROUPREFINE_SIZE, "2.5");
    click(d, wxID_OK);
  });
  check(large && enabled, "choice 2 opens with Large patches only and the size enabled");
  check(shown == "10.", "the size opens as 10., not " + shown);
  check(refused, "11 characters are refused");
  check(word_refused, "a text without a number is refused");
  check(r == 1 && choice == 2 && size == 2.5, "OK gives 2 and 2.5");
  choice = 1;
  bool disabled = false;
  with_dialog([&] { return surface_group_refine_dialog(&choice, &size); }, [&](wxDialog* d) {
    disabled = !d->FindWindow(IDC_GROUPREFINE_SIZE)->IsEnabled();
    choose(d, IDC_GROUPREFINE_LARGE);
    disabled = disabled && d->FindWindow(IDC_GROUPREFINE_SIZE)->IsEnabled();
    click(d, wxID_OK);
  });
  check(disabled && choice == 2, "choice 1 disables the size; Large patches only enables it and gives 2");
}

void cleanup() {
  int discard = 1, split = 0;
  bool preset = false;
  const int r = with_dialog([&] { return surface_cleanup_dialog(&discard, &split); }, [&](wxDialog* d) {
    preset = check_box(d, IDC_CLEANUP_DISCARD)->GetValue() && !check_box(d, IDC_CLEANUP_SPLIT)->GetValue();
    check_box(d, IDC_CLEANUP_SPLIT)->SetValue(true);
    click(d, wxID_OK);
  });
  check(preset, "the boxes open as given");
  check(r == 1 && discard == 1 && split == 1, "OK gives 1 and 1");
}

void combine_settings() {
  struct Case {
    float tolerance;
    const char* shown;
  };
  for (const Case& c : {Case{0.001f, "0.001"}, Case{0.00001f, "0.00001"}, Case{0.000001f, "0."}}) {
    set_combine_settings(c.tolerance, 1, 7, 1, 0);
    std::string shown;
    bool forced = false;
    with_dialog([&] { return run_combine_settings_dialog(); }, [&](wxDialog* d) {
      shown = text(d, IDC_COMBINE_TOL);
      forced = check_box(d, IDC_COMBINE_FORCE_CLOSED)->GetValue();
      click(d, wxID_CANCEL);
    });
    check(shown == c.shown, std::string("the tolerance shows as ") + c.shown + ", not " + shown);
    check(forced, "the force-closed box opens checked");
  }
  const int r = with_dialog([&] { return run_combine_settings_dialog(); }, [&](wxDialog* d) {
    type_text(d, IDC_COMBINE_TOL, "0.02");
    check_box(d, IDC_COMBINE_FORCE_CLOSED)->SetValue(false);
    click(d, wxID_OK);
  });
  float tol = 0;
  int force = 0, second = 0, restore = 0, fifth = 0;
  get_combine_settings(&tol, &force, &second, &restore, &fifth);
  check(r == 1 && tol == 0.02f && force == 0, "OK stores 0.02 and the cleared box");
  check(second == 7 && restore == 1 && fifth == 0, "the other settings stay");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"trim-sides", trim_sides},       {"trim-tolerance", trim_tolerance}, {"trim-all", trim_all},
      {"surface-by-name", surface_by_name}, {"multiple-blend", multiple_blend}, {"keep-side", keep_side},
      {"rolling-ball", rolling_ball},   {"headless-cancel", headless_cancel},
      {"intersection-number", intersection_number}, {"variable-radius", variable_radius},
      {"refine", refine}, {"group-refine", group_refine}, {"cleanup", cleanup},
      {"combine-settings", combine_settings},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert, install_trim_dialogs);
}
