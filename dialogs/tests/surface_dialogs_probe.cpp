// Drives the surface-building questions on the X display of DISPLAY through
// the shell's surface dialog table, as the surface commands reach them:
// `dialogs_surface_dialogs_probe <scenario>`; one line per failed check,
// exit 0 when every check held. Each dialog's screen is saved as a PNG under
// gui-test/surface-dialogs/ in the working folder.
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/probe_main.h"
#include "app/value_dialog_hooks.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "dialogs/extrude_object_dialog.h"
#include "dialogs/operation_param_pages.h"
#include "dialogs/parameter_pages.h"
#include "dialogs/surface_dialogs.h"
#include "dialogs/text_input_dialog.h"
#include "dialogs/value_dialogs.h"
#include "surfaces/text_outlines.h"
#include "util/field_text.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

void click(wxWindow* w, int id) { check(probe::click_button(w, id), "no button " + std::to_string(id)); }

void choose(wxWindow* w, int id) { check(probe::choose_radio(w, id), "no radio " + std::to_string(id)); }
std::string text(wxWindow* w, int id) { return probe::edit_text_of(w, id); }
void type_text(wxWindow* w, int id, const std::string& s) { probe::set_edit_text(w, id, s); }

bool has(wxWindow* w, int id) { return w->FindWindow(id) != nullptr; }
bool enabled(wxWindow* w, int id) { return w->FindWindow(id) && w->FindWindow(id)->IsEnabled(); }
bool radio_on(wxWindow* w, int id) {
  auto* r = dynamic_cast<wxRadioButton*>(w->FindWindow(id));
  return r && r->GetValue();
}
bool box_on(wxWindow* w, int id) {
  auto* c = dynamic_cast<wxCheckBox*>(w->FindWindow(id));
  return c && c->GetValue();
}

// Types `bad` into the edit and presses OK, then `good` and OK again;
// whether the first OK left the dialog open.
bool refused_then_ok(wxDialog* d, int edit, const char* bad, const char* good) {
  type_text(d, edit, bad);
  click(d, wxID_OK);
  const bool refused = d->IsModal();
  type_text(d, edit, good);
  click(d, wxID_OK);
  return refused;
}

// The open dialog's place on the screen as a PNG, read from the X server.
void shoot(const std::string& name) {
  wxDialog* d = probe::open_modal_dialog();
  Display* x = XOpenDisplay(nullptr);
  if (!d || !x) {
    if (x) XCloseDisplay(x);
    return check(false, "no screenshot " + name);
  }
  XSync(x, False);
  const wxRect r = d->GetScreenRect().Intersect(wxRect(0, 0, DisplayWidth(x, 0), DisplayHeight(x, 0)));
  XImage* img = r.IsEmpty() ? nullptr
                            : XGetImage(x, DefaultRootWindow(x), r.x, r.y, unsigned(r.width), unsigned(r.height),
                                        AllPlanes, ZPixmap);
  if (img) {
    wxImage shot(r.width, r.height);
    for (int y = 0; y < r.height; ++y)
      for (int col = 0; col < r.width; ++col) {
        const unsigned long p = XGetPixel(img, col, y);
        shot.SetRGB(col, y, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
      }
    XDestroyImage(img);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path dir = std::filesystem::path("gui-test") / "surface-dialogs";
    std::filesystem::create_directories(dir);
    shot.SaveFile((dir / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
  }
  XCloseDisplay(x);
}

// Runs `fn` from the event loop after `ms` milliseconds, the loop running
// meanwhile (so that windows get drawn).
class OneShot : public wxTimer {
 public:
  explicit OneShot(std::function<void()> fn) : fn_(std::move(fn)) {}
  void Notify() override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Kept until the scenario has ended.
std::vector<std::unique_ptr<OneShot>> g_timers;

void after_ms(int ms, std::function<void()> fn) {
  g_timers.push_back(std::make_unique<OneShot>(std::move(fn)));
  g_timers.back()->StartOnce(ms);
}

// Runs `run` (which opens a modal dialog) and `inside` once it is open and
// drawn.
int with_dialog(const std::function<int()>& run, const std::function<void(wxDialog*)>& inside) {
  after_ms(300, [inside] {
    wxDialog* d = probe::open_modal_dialog();
    check(d != nullptr, "a dialog is open");
    if (d) inside(d);
  });
  return run();
}

void build_pages() {
  int caps = -1, faceted = -1, refine = -1, scaling = -1, orientation = -1, at = -1;
  float spin = 5;
  bool only_spin = false;
  const int r = with_dialog([&] { return run_surface_build_dialog(&caps, &faceted, &refine, &scaling, &orientation, &at, &spin); },
                            [&](wxDialog* d) {
                              only_spin = has(d, IDC_SECTSPIN_EDIT) && !has(d, IDC_FACET_CREATE) &&
                                          !has(d, IDC_CAPS_CREATE) && !has(d, IDC_REFINE) && !has(d, 31520) &&
                                          !has(d, 31534) && !has(d, 30474);
                              shoot("build-spin-only");
                              type_text(d, IDC_SECTSPIN_EDIT, "15");
                              click(d, wxID_OK);
                            });
  check(only_spin, "every input negative: only the spin page");
  check(r == 1 && caps == 0 && faceted == 0 && refine == 0 && scaling == 0 && orientation == 0 && at == 0,
        "every integer comes back 0");
  check(spin == 15.0f, "the spin typed: 15");
  // Faceted 2: checked and locked, the cap kinds greyed; faceted comes back 1.
  caps = 2, faceted = 2, refine = 0, scaling = 1, orientation = 0, at = 0;
  bool locked = false, kinds_off = false;
  const int r2 = with_dialog([&] { return run_surface_build_dialog(&caps, &faceted, &refine, &scaling, &orientation, &at, &spin); },
                             [&](wxDialog* d) {
                               locked = box_on(d, IDC_FACET_CREATE) && !enabled(d, IDC_FACET_CREATE);
                               kinds_off = has(d, IDC_CAPS_SIMPLE) && !enabled(d, IDC_CAPS_SIMPLE) &&
                                           !enabled(d, IDC_CAPS_COMPLEX) && radio_on(d, IDC_CAPS_COMPLEX);
                               shoot("build-faceted-2");
                               choose(d, 31521);
                               choose(d, 31536);
                               click(d, wxID_OK);
                             });
  check(locked, "faceted 2: Create faceted checked and locked");
  check(kinds_off, "faceted 2: the cap kinds disabled, complex shown");
  check(r2 == 1 && faceted == 1 && caps == 2 && scaling == 1 && orientation == 1 && at == 1,
        "faceted 1, complex caps 2, one direction, principal, fix point: " + std::to_string(faceted) + " " +
            std::to_string(caps) + " " + std::to_string(scaling) + " " + std::to_string(orientation) + " " +
            std::to_string(at));
}

void pipe() {
  float radius = 2.5f;
  int caps = -1, faceted = 2, refine = -1;
  std::string shown;
  bool refused = false, locked = false;
  const int r = with_dialog([&] { return run_pipe_dialog(&radius, &caps, &faceted, &refine); }, [&](wxDialog* d) {
    shown = text(d, IDC_PIPE_RADIUS);
    locked = box_on(d, IDC_FACET_CREATE) && !enabled(d, IDC_FACET_CREATE);
    shoot("pipe");
    refused = refused_then_ok(d, IDC_PIPE_RADIUS, "abc", "4");
  });
  check(shown == "2.5", "the radius shows 2.5, not " + shown);
  check(refused, "a radius abc refuses OK");
  check(locked, "faceted 2 locked on the pipe");
  check(r == 1 && radius == 4.0f && faceted == 1 && caps == 0 && refine == 0, "OK with 4: radius 4, faceted 1");
  radius = 3;
  const int c = with_dialog([&] { return run_pipe_dialog(&radius, &caps, &faceted, &refine); }, [&](wxDialog* d) {
    type_text(d, IDC_PIPE_RADIUS, "9");
    click(d, wxID_CANCEL);
  });
  check(c == 0 && radius == 3, "Cancel keeps the radius");
}

void rotate_skin() {
  int axis = 2, centre = 5, faceted = 0;
  bool two_pages = false, y_on = false;
  const int r = with_dialog([&] { return rotate_surface_dialog(&axis, &centre, &faceted); }, [&](wxDialog* d) {
    two_pages = !has(d, IDC_FACET_CREATE) && has(d, IDC_XYZ_X) && has(d, 31064);
    y_on = radio_on(d, IDC_XYZ_Y) && radio_on(d, 31064);
    shoot("rotate-two-pages");
    choose(d, IDC_XYZ_Z);
    choose(d, 31066);
    click(d, wxID_OK);
  });
  check(two_pages, "faceted 0: two pages");
  check(y_on, "axis 2 shows Y-axis, the centre Axis");
  check(r == 1 && axis == 3 && centre == 1 && faceted == 0, "Z and Fixpoint: axis 3, centre 1, faceted 0");
  faceted = -1;
  bool unchecked = false;
  with_dialog([&] { return rotate_surface_dialog(&axis, &centre, &faceted); }, [&](wxDialog* d) {
    unchecked = has(d, IDC_FACET_CREATE) && !box_on(d, IDC_FACET_CREATE) && enabled(d, IDC_FACET_CREATE);
    click(d, wxID_OK);
  });
  check(unchecked && faceted == 0, "faceted -1: the page shown unchecked");

  int method = 2;
  faceted = 3;
  bool bezier = false, free_box = false;
  const int s = with_dialog([&] { return skin_surface_dialog(&method, &faceted); }, [&](wxDialog* d) {
    bezier = radio_on(d, 31180);
    free_box = box_on(d, IDC_FACET_CREATE) && enabled(d, IDC_FACET_CREATE);
    shoot("skin");
    choose(d, 31178);
    click(d, wxID_OK);
  });
  check(bezier && free_box, "Bezier preset, faceted checked and free");
  check(s == 1 && method == 1 && faceted == 1, "B-spline gives 1, faceted 1");
}

void build_steps() {
  forget_build_step_places();
  int state = 9;
  bool back_off = false;
  wxRect first, second;
  const int r = with_dialog([&] { return run_build_step_dialog(0, &state); }, [&](wxDialog* d) {
    back_off = has(d, IDC_BUILD_BACK) && !enabled(d, IDC_BUILD_BACK) && radio_on(d, IDC_BUILD_MIRROR) &&
               !has(d, IDC_BUILD_SILHOUETTE);
    shoot("build-step");
    d->Move(d->GetPosition() + wxPoint(37, 23));
    first = d->GetScreenRect();
    choose(d, IDC_BUILD_ROTATE);
    click(d, IDC_BUILD_NEXT);
  });
  check(back_off, "after 0: Back disabled, Mirror checked");
  check(r == 1 && state == 2, "Next with Rotate gives 2, not " + std::to_string(state));
  bool rotate_kept = false, back_on = false;
  const int r2 = with_dialog([&] { return run_build_step_dialog(2, &state); }, [&](wxDialog* d) {
    second = d->GetScreenRect();
    rotate_kept = radio_on(d, IDC_BUILD_ROTATE);
    back_on = enabled(d, IDC_BUILD_BACK);
    click(d, wxID_OK);
  });
  check(second.GetPosition() == first.GetPosition(), "the next step opens where the last was left");
  check(rotate_kept && back_on, "after 2: Rotate checked, Back enabled");
  check(r2 == 1 && state == 3, "Done gives 3");
  wxRect third;
  with_dialog([&] { return run_build_step_dialog(3, &state); }, [&](wxDialog* d) {
    third = d->GetScreenRect();
    click(d, IDC_BUILD_BACK);
  });
  check(third.GetPosition() != first.GetPosition(), "after Done the default place");
  check(state == -1, "Back gives -1");

  // The silhouette variant, and a place left off every display.
  wxRect left;
  const int s = with_dialog([&] { return run_build_step_dialog_silhouette(1, &state); }, [&](wxDialog* d) {
    shoot("build-step-silhouette");
    d->Move(-5000, -5000);
    click(d, IDC_BUILD_SILHOUETTE);
  });
  check(s == 1 && state == 4, "Apply Silhouette gives 4");
  with_dialog([&] { return run_build_step_dialog_silhouette(4, &state); }, [&](wxDialog* d) {
    left = d->GetScreenRect();
    d->EndModal(wxID_CANCEL);
  });
  check(left.x >= 0 && left.y >= 0, "a place off the display is moved onto it: " + std::to_string(left.x) + "," +
                                        std::to_string(left.y));
  state = 7;
  const int c = with_dialog([&] { return run_build_step_dialog(1, &state); },
                            [&](wxDialog* d) { d->EndModal(wxID_CANCEL); });
  check(c == 0 && state == 7, "Escape answers 0 and writes nothing");
}

void spiral() {
  float tolerance = 0.1f;
  int loops = 1;
  std::string shown;
  bool refused_loops = false, refused_tol = false;
  const int r = with_dialog([&] { return run_surface_spiral_dialog(&tolerance, &loops); }, [&](wxDialog* d) {
    shown = text(d, IDC_SPIRAL_TOLERANCE_EDIT) + "|" + text(d, IDC_SPIRAL_LOOPS_EDIT);
    shoot("surface-spiral");
    type_text(d, IDC_SPIRAL_LOOPS_EDIT, "many");
    click(d, wxID_OK);
    refused_loops = d->IsModal();
    type_text(d, IDC_SPIRAL_LOOPS_EDIT, "3");
    refused_tol = refused_then_ok(d, IDC_SPIRAL_TOLERANCE_EDIT, "fine", "0.05");
  });
  check(shown == "0.1|1", "opens with 0.1 and 1, not " + shown);
  check(refused_loops && refused_tol, "loops or tolerance that is no number refuses OK");
  check(r == 1 && loops == 3 && std::fabs(tolerance - 0.05f) < 1e-7f, "OK gives 3 loops at 0.05");
}

void extend() {
  const struct {
    float distance;
    const char* shown;
  } cases[] = {{2.5f, "2.5"}, {0.5f, "0.5"}, {10.0f, "10."}};
  for (const auto& c : cases) {
    float distance = c.distance;
    int direction = 1;
    std::string shown;
    const int r = with_dialog([&] { return run_extend_dialog(&distance, &direction); }, [&](wxDialog* d) {
      shown = text(d, IDC_EXTEND_DISTANCE);
      check(!has(d, IDC_EXTEND_CROSSWISE), "a direction given: no direction asked");
      if (c.distance == 2.5f) shoot("extend");
      type_text(d, IDC_EXTEND_DISTANCE, "7");
      click(d, wxID_CANCEL);
    });
    check(shown == c.shown, std::string("the distance shows ") + c.shown + ", not " + shown);
    check(r == 0 && distance == c.distance && direction == 1, "Cancel changes nothing");
  }
  float distance = 1;
  int direction = 0;
  bool cross = false, refused = false;
  const int r = with_dialog([&] { return run_extend_dialog(&distance, &direction); }, [&](wxDialog* d) {
    cross = radio_on(d, IDC_EXTEND_CROSSWISE);
    shoot("extend-direction");
    choose(d, IDC_EXTEND_LENGTHWISE);
    refused = refused_then_ok(d, IDC_EXTEND_DISTANCE, "far", "3.25");
  });
  check(cross, "the direction opens at Crosswise");
  check(refused, "a distance that is no number refuses OK");
  check(r == 1 && distance == 3.25f && direction == 1, "Lengthwise and 3.25 come back");
}

int g_edition = 4;
int edition() { return g_edition; }

void extrude() {
  shell_services().edition_number = edition;
  int method = 1, side = 0, caps = 1, faceted = 2, remove = 0;
  bool locked = false, graphic_off = false, from_curve = false;
  const int r = with_dialog([&] { return extrude_surface_dialog(&method, 0, &side, &caps, &faceted, &remove); },
                            [&](wxDialog* d) {
                              locked = !enabled(d, IDC_CAPS_SIMPLE) && !enabled(d, IDC_CAPS_COMPLEX) &&
                                       radio_on(d, IDC_CAPS_SIMPLE) && has(d, IDC_FACET_CREATE);
                              graphic_off = !enabled(d, IDC_EXTRUDE_GRAPHIC) && radio_on(d, IDC_EXTRUDE_GRAPHIC);
                              from_curve = radio_on(d, IDC_EXTRUDE_FROM_CURVE) && has(d, IDC_SURFACE_DELETE);
                              shoot("extrude-surface");
                              choose(d, IDC_EXTRUDE_THROUGH_CURVE);
                              choose(d, IDC_EXTRUDE_NUMERIC);
                              click(d, wxID_OK);
                            });
  check(locked, "caps 1 and facet 2: the kinds locked at simple");
  check(graphic_off, "graphic not allowed: Graphic greyed");
  check(from_curve, "From curve checked, Delete surfaces shown");
  check(r == 1 && side == 2 && method == 2 && caps == 1 && faceted == 1 && remove == 0,
        "Through curve, Numeric: side 2, method 2, caps 1, faceted 1");
  g_edition = 2;
  caps = -1, faceted = 1, remove = -1;
  bool no_facet = false;
  with_dialog([&] { return extrude_surface_dialog(&method, 1, &side, &caps, &faceted, &remove); },
              [&](wxDialog* d) {
                no_facet = !has(d, IDC_FACET_CREATE) && !has(d, IDC_CAPS_CREATE) && !has(d, IDC_SURFACE_DELETE);
                click(d, wxID_OK);
              });
  check(no_facet && faceted == 1 && caps == 0 && remove == 0, "edition 2: no facet page, faceted 1 unchanged");
  g_edition = 4;

  int direction = 4;
  float distance = 10;
  bool four = false;
  std::string shown;
  const int d4 = with_dialog([&] { return extrude_direction_dialog(&direction, &distance); }, [&](wxDialog* d) {
    four = has(d, IDC_XYZ_NORMAL) && radio_on(d, IDC_XYZ_NORMAL);
    shown = text(d, IDC_EXTRUDE_DISTANCE);
    shoot("extrude-direction");
    choose(d, IDC_XYZ_X);
    type_text(d, IDC_EXTRUDE_DISTANCE, "x");
    click(d, wxID_OK);
    check(d->IsModal(), "a distance that is no number refuses OK");
    type_text(d, IDC_EXTRUDE_DISTANCE, "12.5");
    click(d, wxID_OK);
  });
  check(four, "direction 4: four choices, Normal checked");
  check(shown == "10.", "the distance shows 10., not " + shown);
  check(d4 == 1 && direction == 1 && distance == 12.5f, "X-axis gives 1, distance 12.5");
  direction = 2;
  bool three = false;
  with_dialog([&] { return extrude_direction_dialog(&direction, &distance); }, [&](wxDialog* d) {
    three = !has(d, IDC_XYZ_NORMAL) && radio_on(d, IDC_XYZ_Y);
    click(d, wxID_OK);
  });
  check(three && direction == 2, "direction 2: the three axes, Y checked");
}

void curve_settings() {
  int mode = 2, count = 12, placement = 1;
  float distance = 2.5f, depth = 4;
  bool depth_only = false, fix_disables = false;
  std::string shown;
  const int r = with_dialog([&] { return run_surface_curve_settings_dialog(&mode, &distance, &count, &placement, &depth); },
                            [&](wxDialog* d) {
                              depth_only = !enabled(d, IDC_SPACEC_DISTANCE) && !enabled(d, IDC_SPACEC_COUNT) &&
                                           !enabled(d, IDC_SPACEC_DISTANCE_EDIT) && !enabled(d, IDC_SPACEC_COUNT_EDIT) &&
                                           enabled(d, IDC_SPACEC_AT_FIXPOINT) && enabled(d, IDC_SPACEC_DEPTH_EDIT) &&
                                           !radio_on(d, IDC_SPACEC_DISTANCE) && !radio_on(d, IDC_SPACEC_COUNT);
                              shown = text(d, IDC_SPACEC_DISTANCE_EDIT) + "|" + text(d, IDC_SPACEC_COUNT_EDIT) + "|" +
                                      text(d, IDC_SPACEC_DEPTH_EDIT);
                              shoot("surface-curve-settings");
                              type_text(d, IDC_SPACEC_DEPTH_EDIT, "6.5");
                              choose(d, IDC_SPACEC_AT_FIXPOINT);
                              fix_disables = !enabled(d, IDC_SPACEC_DEPTH_EDIT);
                              click(d, wxID_OK);
                            });
  check(depth_only, "item mode 2: only the depth part editable");
  check(shown == "2.5|12|4.", "the texts 2.5, 12 and 4., not " + shown);
  check(fix_disables, "At fix point disables the depth edit");
  check(r == 1 && mode == 2 && placement == 0 && depth == 6.5f && count == 12,
        "mode 2 kept, at the fix point, the depth text still read: 6.5");
  mode = 0;
  bool refused = false;
  const int r2 = with_dialog([&] { return run_surface_curve_settings_dialog(&mode, &distance, &count, &placement, &depth); },
                             [&](wxDialog* d) {
                               choose(d, IDC_SPACEC_COUNT);
                               type_text(d, IDC_SPACEC_COUNT_EDIT, "some");
                               click(d, wxID_OK);
                               refused = d->IsModal();
                               type_text(d, IDC_SPACEC_COUNT_EDIT, "7");
                               click(d, wxID_OK);
                             });
  check(refused, "a count that is no number refuses OK");
  check(r2 == 1 && mode == 1 && count == 7, "Count 7 comes back");
}

void print_scale() {
  CurvePrintScale s;
  double factor = 0;
  bool fit = false;
  const int r = with_dialog([&] { return value_dialog_hooks().curve_print_scale(&s); }, [&](wxDialog* d) {
    fit = radio_on(d, kPrintModeIds[0]) && !enabled(d, IDC_PRINT_BIGGER_LIST) && !enabled(d, IDC_PRINT_SMALLER_LIST) &&
          !enabled(d, IDC_PRINT_BIGGER_EDIT) && !enabled(d, IDC_PRINT_SMALLER_EDIT) &&
          text(d, IDC_PRINT_SMALLER_EDIT) == "1.000";
    shoot("curve-printing");
    choose(d, kPrintModeIds[3]);
    auto* list = dynamic_cast<wxChoice*>(d->FindWindow(IDC_PRINT_SMALLER_LIST));
    list->SetSelection(2);
    wxCommandEvent e(wxEVT_CHOICE, IDC_PRINT_SMALLER_LIST);
    e.SetEventObject(list);
    e.SetInt(2);
    list->GetEventHandler()->ProcessEvent(e);
    click(d, wxID_OK);
  });
  check(fit, "opens at fit to page, every input disabled, 1.000");
  check(r == 1 && curve_print_scale_factor(s, &factor) && factor == 0.25, "Make smaller 1 : 4 gives 0.25");
  bool reopened = false;
  std::string clamped_low, clamped_high;
  double low = -1, high = -1;
  with_dialog([&] { return value_dialog_hooks().curve_print_scale(&s); }, [&](wxDialog* d) {
    auto* list = dynamic_cast<wxChoice*>(d->FindWindow(IDC_PRINT_SMALLER_LIST));
    reopened = radio_on(d, kPrintModeIds[3]) && list && list->GetSelection() == 2 && enabled(d, IDC_PRINT_SMALLER_LIST) &&
               !enabled(d, IDC_PRINT_BIGGER_LIST) && !enabled(d, IDC_PRINT_SMALLER_EDIT);
    choose(d, kPrintModeIds[5]);
    type_text(d, IDC_PRINT_SMALLER_EDIT, "-5");
    clamped_low = text(d, IDC_PRINT_SMALLER_EDIT);
    type_text(d, IDC_PRINT_BIGGER_EDIT, "20000000");
    clamped_high = text(d, IDC_PRINT_BIGGER_EDIT);
    click(d, wxID_OK);
    check(d->IsModal(), "numeric smaller 0 refuses OK");
    type_text(d, IDC_PRINT_SMALLER_EDIT, "2.5");
    click(d, wxID_OK);
  });
  low = s.numeric_smaller;
  high = s.numeric_bigger;
  check(reopened, "reopened: Make smaller, 1 : 4, only that list enabled");
  check(clamped_low == "0.000" && clamped_high == "10000000.000", "-5 and 20000000 become " + clamped_low + " and " + clamped_high);
  check(high == 10000000, "the clamped bigger value is stored");
  check(curve_print_scale_factor(s, &factor) && std::fabs(factor - 0.4) < 1e-12 && low == 2.5, "Numeric smaller 2.5 gives 0.4");
  const CurvePrintScale kept = s;
  with_dialog([&] { return value_dialog_hooks().curve_print_scale(&s); }, [&](wxDialog* d) {
    choose(d, kPrintModeIds[1]);
    click(d, wxID_CANCEL);
  });
  check(s.mode == kept.mode, "Cancel keeps the choices");
}

void value_dialogs() {
  ValueDialogMemory& m = value_dialog_memory();
  std::string shown, extents;
  bool refused = false;
  const int r = with_dialog([&] { return value_dialog_hooks().slice_fix(&m.slice_gap); }, [&](wxDialog* d) {
    shown = text(d, IDC_FIXS_GAPTOL);
    shoot("fix-slices");
    refused = refused_then_ok(d, IDC_FIXS_GAPTOL, "abc", "0.02");
  });
  check(shown == "0.001", "the gap tolerance opens at 0.001, not " + shown);
  check(refused && r == 1 && m.slice_gap == 0.02f, "abc refused, 0.02 kept");
  const int t = with_dialog([&] { return value_dialog_hooks().thin_wall(&m.thin_wall); }, [&](wxDialog* d) {
    shown = text(d, IDC_STL_THIN_WALL);
    extents = text(d, IDC_THIN_WALL_EXTENTS);
    shoot("check-thin-wall");
    type_text(d, IDC_STL_THIN_WALL, "0.4");
    click(d, wxID_OK);
  });
  check(shown == "0.1", "the thickness opens at 0.1, not " + shown);
  check(extents == "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm", "nothing selected: zero extents, not " + extents);
  check(t == 1 && m.thin_wall == 0.4f, "0.4 kept");
  float distance = 0;
  const int e = with_dialog([&] { return value_dialog_hooks().stl_extrude(&distance); }, [&](wxDialog* d) {
    shown = text(d, IDC_STL_EXTRUDE_DIST);
    shoot("stl-extrude");
    type_text(d, IDC_STL_EXTRUDE_DIST, "3");
    click(d, wxID_CANCEL);
  });
  check(shown == "0." && e == 0 && distance == 0, "STL Extrude opens at 0., Cancel keeps it");

  // A filtered edit: a typed letter goes, the caret stays or ends the text.
  with_dialog([&] { return value_dialog_hooks().stl_extrude(&distance); }, [&](wxDialog* d) {
    auto* edit = dynamic_cast<wxTextCtrl*>(d->FindWindow(IDC_STL_EXTRUDE_DIST));
    edit->ChangeValue("12a5");
    edit->SetSelection(3, 3);
    const std::string f = sanitize_number_edit(edit);
    long from = 0, to = 0;
    edit->GetSelection(&from, &to);
    check(f == "125" && text(d, IDC_STL_EXTRUDE_DIST) == "125" && from == 3 && to == 3, "12a5 becomes 125, caret at 3");
    edit->ChangeValue("7x");
    edit->SetSelection(2, 2);
    sanitize_number_edit(edit);
    edit->GetSelection(&from, &to);
    check(text(d, IDC_STL_EXTRUDE_DIST) == "7" && from == 1 && to == 1, "7x becomes 7, caret at the end");
    click(d, wxID_CANCEL);
  });
}

void text_input() {
  TextInputValues v;
  v.family = "DejaVu Sans";
  v.text = "A B";
  std::string shown;
  const int r = with_dialog([&] { return value_dialog_hooks().text_input(&v); }, [&](wxDialog* d) {
    shown = text(d, IDC_TRUETYPE_FONTNAME) + "|" + text(d, IDC_TRUETYPE_POINTSIZE) + "|" + text(d, IDC_TRUETYPE_SIZE);
    shoot("text-input");
    click(d, wxID_OK);
  });
  check(shown == "DejaVu Sans|36|1.00", "opens with the face, 36 points and size 1.00, not " + shown);
  check(r == 1 && v.glyphs == 2 && text_char_at(0) == U'A' && text_char_at(1) == U'B' && text_char_at(2) == 0,
        "A B gives 2 characters, the space only advancing: " + std::to_string(v.glyphs));
  // Without a chosen font it opens on Arial (what fontconfig gives for it).
  TextInputValues fresh;
  std::string fresh_font;
  with_dialog([&] { return value_dialog_hooks().text_input(&fresh); }, [&](wxDialog* d) {
    fresh_font = text(d, IDC_TRUETYPE_FONTNAME);
    click(d, wxID_CANCEL);
  });
  check(fresh_font == "Arial", "a first run opens on Arial, not " + fresh_font);

  // The rules of the generate choices; nothing chosen keeps the dialog open.
  bool triangles_rule = false, one_rule = false, full_disables = false, kept_open = false;
  const int r2 = with_dialog([&] { return value_dialog_hooks().text_input(&v); }, [&](wxDialog* d) {
    auto* tri = dynamic_cast<wxCheckBox*>(d->FindWindow(IDC_TRUETYPE_TRIANGULATE));
    auto toggle = [&](int id, bool on) {
      auto* c = dynamic_cast<wxCheckBox*>(d->FindWindow(id));
      c->SetValue(on);
      wxCommandEvent e(wxEVT_CHECKBOX, id);
      e.SetEventObject(c);
      e.SetInt(on);
      c->GetEventHandler()->ProcessEvent(e);
    };
    choose(d, IDC_TRUETYPE_ONE_GRP);
    toggle(IDC_TRUETYPE_GENSURF, true);
    toggle(IDC_TRUETYPE_TRIANGULATE, true);
    triangles_rule = !box_on(d, IDC_TRUETYPE_GENCURVES) && !box_on(d, IDC_TRUETYPE_GENSURF) &&
                     radio_on(d, IDC_TRUETYPE_SEP_GRP);
    choose(d, IDC_TRUETYPE_ONE_GRP);
    one_rule = !tri->GetValue() && box_on(d, IDC_TRUETYPE_GENSURF);
    toggle(IDC_TRUETYPE_GENSURF, false);
    click(d, wxID_OK);
    kept_open = d->IsModal();
    toggle(IDC_TRUETYPE_GEN_FULL, true);
    full_disables = !enabled(d, IDC_TRUETYPE_TEXT);
    toggle(IDC_TRUETYPE_GENCURVES, true);
    click(d, wxID_OK);
  });
  check(triangles_rule, "Triangles clears Curves and Surfaces and picks separate");
  check(one_rule, "one then clears Triangles and sets Surfaces");
  check(kept_open, "nothing chosen: the dialog stays open");
  check(full_disables, "the full set disables the text field");
  check(r2 == 1 && v.full_set == 1 && v.glyphs > 150 && v.glyphs < 251 && text_char_at(0) == U'!',
        "the full set: codes without outline add nothing: " + std::to_string(v.glyphs));

  // Edition 2 shows neither the generation choices nor the point size.
  g_edition = 2;
  shell_services().edition_number = edition;
  bool hidden = false;
  with_dialog([&] { return value_dialog_hooks().text_input(&v); }, [&](wxDialog* d) {
    hidden = !d->FindWindow(IDC_TRUETYPE_GENCURVES)->IsShown() && !d->FindWindow(IDC_TRUETYPE_ONE_GRP)->IsShown() &&
             !d->FindWindow(IDC_TRUETYPE_GEN_FULL)->IsShown() && !d->FindWindow(IDC_TRUETYPE_POINTSIZE)->IsShown() &&
             d->FindWindow(IDC_TRUETYPE_TEXT)->IsShown();
    shoot("text-input-edition-2");
    click(d, wxID_CANCEL);
  });
  g_edition = 4;
  check(hidden, "edition 2: the generation choices, the point size and the full set hidden");
}

void extrude_object() {
  CExtrudeICSurfDialog dialog;
  std::string size;
  bool solid = false;
  after_ms(300, [&] {
    wxDialog* d = probe::open_modal_dialog();
    if (!d) return check(false, "the Extrude dialog is open");
    size = text(d, IDC_EXTRUDE_SIZE);
    solid = box_on(d, IDC_EXTRUDE_SOLID) && radio_on(d, kExtrudeDirectionIds[1]);
    shoot("extrude-object");
    type_text(d, IDC_EXTRUDE_THICKNESS, "-1");
    click(d, wxID_OK);
    check(d->IsModal(), "a thickness below 0 refuses OK");
    type_text(d, IDC_EXTRUDE_THICKNESS, "1.5");
    choose(d, kExtrudeDirectionIds[6]);
    click(d, wxID_OK);
  });
  const int r = dialog.ShowModal();
  check(size == "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm", "no selection: zero extents, not " + size);
  check(solid, "Yes, create solid checked, +X chosen");
  check(r == wxID_OK && dialog.thickness == 1.5f && dialog.direction == 6, "1.5 and Normal come back");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"build-pages", build_pages}, {"pipe", pipe},       {"rotate-skin", rotate_skin},
      {"build-steps", build_steps}, {"spiral", spiral},   {"extend", extend},
      {"extrude", extrude},         {"extrude-object", extrude_object}, {"curve-settings", curve_settings},
      {"print-scale", print_scale},   {"value-dialogs", value_dialogs},
      {"text-input", text_input},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert,
                           [] {
                             install_surface_dialogs();
                             install_operation_param_dialogs();
                             install_value_dialogs();
                           },
                           [] { g_timers.clear(); });
}
