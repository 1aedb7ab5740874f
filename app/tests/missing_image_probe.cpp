// Drives the "Missing Image" question and the open dialog's VRML option as a
// user would, on the X display of DISPLAY: `app_missing_image_probe
// <scenario>`. Prints one line per failed check; exit code 0 when every
// check held.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "app/file_dialog.h"
#include "app/missing_image.h"
#include "app/shell_doc.h"
#include "app/tests/probe_main.h"
#include "core/shell.h"
#include "model/io/file_input.h"
#include "vrml/vrml_import.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

void press(wxWindow& d, int id) {
  auto* browse = dynamic_cast<CImageBrowseDialog*>(&d);
  wxWindow* button = browse ? browse->Item(id) : d.FindWindow(id);
  check(button != nullptr, "button " + std::to_string(id));
  if (!button) return;
  wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
  ev.SetEventObject(button);
  button->ProcessWindowEvent(ev);
}

// The modal dialog of that kind that is open now, or null.
template <class D>
D* open_dialog() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<D*>(w); d && d->IsShown() && d->IsModal()) return d;
  return nullptr;
}

// Acts on each dialog of kind D that opens while `run` runs, one action per
// 150 ms tick; the count of actions taken.
template <class D>
std::size_t with_user(std::vector<std::function<void(D&)>> actions, const std::function<void()>& run) {
  wxTimer timer;
  std::size_t next = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    D* d = open_dialog<D>();
    if (!d || next >= actions.size()) return;
    actions[next++](*d);
  });
  timer.Start(150);
  run();
  timer.Stop();
  return next;
}

std::vector<std::string> listed(CImageBrowseDialog& d) {
  std::vector<std::string> out;
  auto* list = dynamic_cast<wxComboBox*>(d.Item(IDC_MISSING_LIST));
  if (list)
    for (const wxString& s : list->GetStrings()) out.push_back(s.utf8_string());
  return out;
}

// Earlier answers of the same name are offered once each, the first chosen;
// Select answers it and keeps asking on.
void select_earlier() {
  install_missing_image_service();
  missing_image_answers() = {{"tex/wood.png", "/img/a.png"}, {"tex/wood.png", ""},
                             {"other.png", "/img/o.png"},    {"tex/wood.png", "/img/a.png"},
                             {"tex/wood.png", "/img/b.png"}};
  int ask = 1;
  std::string got;
  const std::size_t acted = with_user<CImageBrowseDialog>(
      {[](CImageBrowseDialog& d) {
        check(d.GetTitle() == "Missing Image", "title: " + d.GetTitle().utf8_string());
        auto* name = dynamic_cast<wxTextCtrl*>(d.Item(IDC_MISSING_NAME));
        check(name && name->GetValue() == "tex/wood.png" && !name->IsEditable(),
              "the missing name is shown read-only");
        check(listed(d) == std::vector<std::string>{"/img/a.png", "/img/b.png"},
              "each earlier answer of the name once");
        auto* list = dynamic_cast<wxComboBox*>(d.Item(IDC_MISSING_LIST));
        check(list && list->GetSelection() == 0 && list->IsEnabled(), "the first is chosen");
        check(d.Item(IDC_MISSING_SELECT)->IsEnabled(), "Select enabled");
        check(d.Item(1)->GetLabel() == "Browse..." &&
                  d.Item(2)->GetLabel() == "Skip" &&
                  d.Item(IDC_DONT_BROWSE)->GetLabel() == "Skip All",
              "button texts");
        list->SetSelection(1);
        press(d, IDC_MISSING_SELECT);
      }},
      [&] { got = ask_missing_image("tex/wood.png", &ask); });
  check(acted == 1, "the dialog was shown once");
  check(got == "/img/b.png", "Select answers the chosen path: " + got);
  check(ask == 1, "Select keeps asking on");
  check(missing_image_answers().size() == 6 && missing_image_answers().back().missing == "tex/wood.png" &&
            missing_image_answers().back().answer == "/img/b.png",
        "the question is recorded with its answer");
  shell_services_reset();
}

// Without earlier answers the list and Select are disabled; Skip All stops
// the questions, and a call that does not ask still records the name.
void skip_all() {
  install_missing_image_service();
  missing_image_answers().clear();
  missing_image_answers().push_back({"tex/wood.png", "/img/a.png"});
  int ask = 1;
  std::string first = "x", second = "x";
  const std::size_t acted = with_user<CImageBrowseDialog>(
      {[](CImageBrowseDialog& d) {
        check(listed(d).empty(), "no answers for another name");
        check(!d.Item(IDC_MISSING_LIST)->IsEnabled() &&
                  !d.Item(IDC_MISSING_SELECT)->IsEnabled(),
              "list and Select disabled");
        press(d, IDC_DONT_BROWSE);
      }},
      [&] {
        first = ask_missing_image("stone.jpg", &ask);
        second = ask_missing_image("stone.jpg", &ask);
      });
  check(acted == 1, "Skip All: no second question");
  check(first.empty() && second.empty(), "no answer after Skip All");
  check(ask == 0, "Skip All clears the ask flag");
  check(missing_image_answers().size() == 3 && missing_image_answers()[1].missing == "stone.jpg" &&
            missing_image_answers()[2].missing == "stone.jpg" &&
            missing_image_answers()[2].answer.empty(),
        "both calls recorded with an empty answer");
  shell_services_reset();
}

class BrowseDialog : public CImageBrowseDialog {
 public:
  using CImageBrowseDialog::CImageBrowseDialog;
  std::string started;
  std::string pick;

 protected:
  std::string BrowseForImage(const std::string& start_name) override {
    started = start_name;
    return pick;
  }
};

// Browse... starts from the file name alone and ends with OK, chosen or not;
// Skip ends with Cancel and no answer.
void browse_and_skip() {
  struct Case {
    const char* missing;
    const char* pick;
    int button;  // 1 Browse..., 2 Skip
    const char* start;
    int result;
  };
  const Case cases[] = {
      {"C:\\maps\\tex\\wood.jpg", "/img/wood.tif", 1, "wood.jpg", wxID_OK},
      {"maps/stone.png", "", 1, "stone.png", wxID_OK},
      {"plain.rgb", "", 2, "", wxID_CANCEL},
  };
  for (const Case& c : cases) {
    BrowseDialog dlg(nullptr);
    dlg.missing = c.missing;
    dlg.pick = c.pick;
    dlg.answer = "stale";
    int result = 0;
    with_user<BrowseDialog>({[&](BrowseDialog& d) { press(d, c.button); }},
                            [&] { result = dlg.DoModal(); });
    const std::string what = std::string(c.missing) + ": ";
    check(result == c.result, what + "result " + std::to_string(result));
    check(dlg.started == c.start, what + "browse started from " + dlg.started);
    check(dlg.answer == c.pick, what + "answer " + dlg.answer);
    check(dlg.skip_all == 0, what + "no Skip All");
  }
}

wxCheckBox* find_box(wxWindow* w, const wxString& label) {
  if (auto* b = dynamic_cast<wxCheckBox*>(w); b && b->GetLabel() == label) return b;
  for (wxWindow* c : w->GetChildren())
    if (wxCheckBox* b = find_box(c, label)) return b;
  return nullptr;
}

// "Retriangulate trims" shows on the VRML row only and sets the reader's
// option when it changes.
void open_vrml_option() {
  vrml_nonconvex_option = 0;
  OpenDialogRequest request;
  request.rows = {{"STL (*.stl)", "*.stl", FT_STL}, {"VRML (*.wrl)", "*.wrl", FT_VRML}};
  request.filter_index = 1;
  CMyFileDialog dlg(nullptr, request);
  // The toolkit's file dialog counts as no modal window of its own: it is
  // driven while it is shown. It updates its options on its own signals, so
  // each state is awaited for up to 40 ticks.
  int step = 0;
  int waited = 0;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!dlg.IsShown()) return;
    wxCheckBox* box = find_box(&dlg, "Retriangulate trims");
    const bool last_try = ++waited >= 40;
    if (step == 0) {
      if (box && box->IsShown() && !last_try) return;
      check(box != nullptr, "the option is made");
      check(box && !box->IsShown(), "hidden on the STL row");
      dlg.SetFilterIndex(1);
    } else if (step == 1) {
      if (box && !box->IsShown() && !last_try) return;
      check(box && box->IsShown(), "shown on the VRML row");
      check(box && !box->GetValue(), "off as the option is");
      if (box) {
        box->SetValue(true);
        wxCommandEvent ev(wxEVT_CHECKBOX, box->GetId());
        ev.SetEventObject(box);
        ev.SetInt(1);
        box->ProcessWindowEvent(ev);
      }
      check(vrml_nonconvex_option == 1, "the box sets the option");
      dlg.EndModal(wxID_CANCEL);
    }
    ++step;
    waited = 0;
  });
  timer.Start(150);
  const bool chosen = dlg.Run();
  timer.Stop();
  check(!chosen && step == 2, "the open dialog was driven: step " + std::to_string(step));
  vrml_nonconvex_option = 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"select-earlier", select_earlier},
      {"skip-all", skip_all},
      {"browse-and-skip", browse_and_skip},
      {"open-vrml-option", open_vrml_option},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 60, probe::exit_on_assert);
}
