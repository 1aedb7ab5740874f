// Drives the query window as a user would, on the X display of DISPLAY:
// `app_query_window_probe <scenario>`. Prints one line per failed check; exit
// code 0 when every check held.
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/macros.h"
#include "app/query_window.h"
#include "app/tests/probe_main.h"
#include "core/shell.h"

namespace {

std::vector<std::string> g_failures;
std::vector<std::string> g_boxes;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

void install_services() {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = s.msg_box_warn = [](const char* t) {
    g_boxes.emplace_back(t);
    return 1;
  };
  s.run_query = run_query_window;
  shell_services_install(s);
}

CQueryWindow* open_window() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<CQueryWindow*>(w); d && d->IsModal()) return d;
  return nullptr;
}

using Action = std::function<void(CQueryWindow&)>;

// Runs `ask` while the actions act one by one on the open window, 150 ms
// apart; the last must close it.
int with_user(std::vector<Action> actions, const std::function<int()>& ask) {
  wxTimer timer;
  std::size_t next = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    CQueryWindow* w = open_window();
    if (!w || next >= actions.size()) return;
    actions[next++](*w);
  });
  timer.Start(150);
  const int answer = ask();
  timer.Stop();
  check(next == actions.size(), "closed after " + std::to_string(next) + " actions");
  return answer;
}

struct Answers {
  int count = 4;
  float step = 0.25f;
  double size = 2.5;
  char name[256] = "part1";
  int yes = 1;
  int side = 1;
  int kind = 2;
  float level = 0.5f;
};

void prepare(Answers& a) {
  que_prepare_messagef(1306, 1, &a.count);
  que_prepare_float(1285, &a.step);
  que_prepare_double(1286, &a.size);
  que_prepare_messagef(1670, 6, a.name);
  que_prepare_messagef(1657, 2, &a.yes);
  que_prepare_messagef(1590, 7, nullptr, &a.side, 1868, 1869);
  que_prepare_message(2632, 8, &a.kind, 1846, 1847, 1848);
  que_prepare_slider(1287, &a.level, "0", "2");
}

void press(CQueryWindow& w, int id) { check(probe::click_button(&w, id), "button " + std::to_string(id)); }

// Every kind shows its preset; edited values come back through their
// addresses on OK.
void answers() {
  install_services();
  Answers a;
  prepare(a);
  const int ok = with_user(
      {[](CQueryWindow& w) {
         check(w.Edit(0) && w.Edit(0)->GetValue() == "4", "integer shown with %d");
         check(w.Edit(1) && w.Edit(1)->GetValue() == "0.250", "float shown with %.3f");
         check(w.Edit(2) && w.Edit(2)->GetValue() == "2.500", "double shown with %.3f");
         check(w.Edit(3) && w.Edit(3)->GetValue() == "part1", "text shown");
         check(w.Choice(4) && w.Choice(4)->GetSelection() == 0, "two-way 1 selects the first");
         check(w.Choice(5) && w.Choice(5)->GetSelection() == 0, "question answer 1 first");
         check(w.Choice(6) && w.Choice(6)->GetCount() == 3 && w.Choice(6)->GetSelection() == 1,
               "three answers, the second preset");
         check(w.Slider(7) && w.Slider(7)->GetValue() == kQuerySliderSteps / 4,
               "slider at a quarter of 0..2");
         check(w.FindWindow(wxID_CANCEL) != nullptr, "Cancel shown for CANCEL");
         w.Edit(0)->SetValue(" 7 ");
         w.Edit(1)->SetValue("0.125");
         w.Edit(2)->SetValue("-3");
         w.Edit(3)->SetValue("part two");
         w.Choice(4)->SetSelection(1);
         w.Choice(5)->SetSelection(1);
         w.Choice(6)->SetSelection(2);
         w.Slider(7)->SetValue(kQuerySliderSteps);
         press(w, wxID_OK);
       }},
      [] { return que_wait_answer("OK", "CANCEL"); });
  check(ok == 1, "OK answers 1");
  check(a.count == 7 && a.step == 0.125f && a.size == -3.0, "numbers read back");
  check(std::strcmp(a.name, "part two") == 0, std::string("text read back: ") + a.name);
  check(a.yes == 0 && a.side == 2 && a.kind == 3, "choices read back");
  check(std::fabs(a.level - 2.0f) < 1e-6f, "slider read back");
  check(g_boxes.empty(), "no message");
  shell_services_reset();
}

// A number field holding no number keeps the window open with a message and
// writes nothing; Cancel then leaves every answer as it was.
void refuse_then_cancel() {
  install_services();
  Answers a;
  prepare(a);
  const int ok = with_user({[](CQueryWindow& w) {
                              w.Edit(3)->SetValue("changed");
                              w.Edit(1)->SetValue("1,5");
                              press(w, wxID_OK);
                            },
                            [](CQueryWindow& w) {
                              check(w.IsModal(), "a refused number keeps the window open");
                              check(g_boxes.size() == 1 && g_boxes[0] == "Please enter a number.",
                                    "the number message once");
                              w.Edit(1)->SetValue("abc");
                              w.Edit(0)->SetValue("2.5");
                              press(w, wxID_OK);
                            },
                            [](CQueryWindow& w) {
                              check(g_boxes.size() == 2, "a fraction in an integer field refused");
                              press(w, wxID_CANCEL);
                            }},
                           [] { return que_wait_answer("OK", "CANCEL"); });
  check(ok == 0, "Cancel answers 0");
  check(a.count == 4 && a.step == 0.25f && std::strcmp(a.name, "part1") == 0 && a.yes == 1,
        "Cancel leaves the answers");
  shell_services_reset();
}

// OK alone: no Cancel button, and Escape answers OK with the presets.
void ok_only() {
  install_services();
  int n = 3;
  que_prepare_messagef(1306, 1, &n);
  const int ok = with_user({[](CQueryWindow& w) {
                              check(w.FindWindow(wxID_CANCEL) == nullptr, "no Cancel without CANCEL");
                              w.Edit(0)->SetValue("9");
                              check(w.GetEscapeId() == wxID_OK, "Escape is OK without Cancel");
                              press(w, w.GetEscapeId());
                            }},
                           [] { return que_wait_answer("OK", nullptr); });
  check(ok == 1, "Escape answers OK without Cancel");
  check(n == 9, "the edit is taken");
  shell_services_reset();
}

// A macro played without "Ask parameters" takes the presets unseen.
void macro_presets() {
  install_services();
  macro_playing = 1;
  macro_ask_params = 0;
  int n = 5;
  que_prepare_messagef(1306, 1, &n);
  check(que_wait_answer("OK", "CANCEL") == 1 && n == 5, "presets answered");
  check(open_window() == nullptr, "no window shown");
  macro_playing = 0;
  shell_services_reset();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"answers", answers},
      {"refuse-then-cancel", refuse_then_cancel},
      {"ok-only", ok_only},
      {"macro-presets", macro_presets},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 60, probe::exit_on_assert);
}
