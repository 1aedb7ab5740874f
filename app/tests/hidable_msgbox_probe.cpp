// Drives the real hidable message box as a user would, on the X display of
// DISPLAY: `app_hidable_msgbox_probe <scenario>`. Prints one line per failed
// check and exits with 0 when every check held, 1 otherwise, 2 for an
// unknown scenario or when the toolkit cannot start.
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/hidable_msgbox.h"
#include "app/message_boxes.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "app/tests/probe_main.h"

namespace {

constexpr int32_t kHideId = 2031;  // STG_HD_SEPARATE_FACES_OFF

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

std::string str(int v) { return std::to_string(v); }

// Counts the hidable boxes that are really shown.
class CountingUi : public MessageBoxUi {
 public:
  int shown = 0;
  void Beep() override { toolkit_message_box_ui().Beep(); }
  int ShowBox(const std::string& text, int type) override {
    return toolkit_message_box_ui().ShowBox(text, type);
  }
  bool AskText(const std::string& title, const std::string& prompt,
               std::string& value) override {
    return toolkit_message_box_ui().AskText(title, prompt, value);
  }
  int RunHidable(HidableBoxSetup& box) override {
    ++shown;
    return toolkit_message_box_ui().RunHidable(box);
  }
  void BeginWait() override {}
  void RestoreWait() override {}
  void EndWait() override {}
};

CHidableMsgboxDlg* shown_box() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<CHidableMsgboxDlg*>(w); d && d->IsShown() && d->IsModal()) return d;
  return nullptr;
}

template <typename T>
T* child(CHidableMsgboxDlg& d, int id) {
  return dynamic_cast<T*>(d.FindWindow(id));
}

wxPoint centre_on_screen(wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// A real mouse click in the middle of the control.
void click(wxWindow* w) {
  wxUIActionSimulator sim;
  sim.MouseMove(centre_on_screen(w));
  sim.MouseClick();
}

void press_key(CHidableMsgboxDlg& d, int key) {
  wxUIActionSimulator sim;
  sim.MouseMove(centre_on_screen(&d));  // the keyboard follows the pointer without a window manager
  sim.Char(key);
}

using Action = std::function<void(CHidableMsgboxDlg&)>;

// Runs the call while the actions act one by one, 150 ms apart, on the box
// it shows; the last action must close the box.
int with_user(const std::function<int()>& call, std::vector<Action> actions) {
  wxTimer timer;
  std::size_t next = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    CHidableMsgboxDlg* d = shown_box();
    if (!d || next >= actions.size()) return;
    actions[next++](*d);
  });
  timer.Start(150);
  const int result = call();
  timer.Stop();
  check(next == actions.size(), "the box closed after " + str(static_cast<int>(next)) + " of " +
                                    str(static_cast<int>(actions.size())) + " actions");
  return result;
}

int hide_setting() {
  int v = -1;
  settings_get_int(kHideId, v);
  return v;
}

void tick_and_no() {
  CountingUi counting;
  set_message_box_ui(&counting);
  settings_set_int(kHideId, 0);
  const int result = with_user(
      [] { return HidableMsgBoxStyle4("Separate the faces of the model?", kHideId); },
      {[](CHidableMsgboxDlg& d) {
         check(d.GetTitle() == wxTheApp->GetAppDisplayName(), "title: " + d.GetTitle().utf8_string());
         click(child<wxCheckBox>(d, IDC_HIDE_MSGBOX_CHECK));
       },
       [](CHidableMsgboxDlg& d) {
         check(child<wxCheckBox>(d, IDC_HIDE_MSGBOX_CHECK)->GetValue(), "the check box is ticked");
         check(hide_setting() == 1, "ticking sets the setting at once: " + str(hide_setting()));
         wxButton* no = child<wxButton>(d, wxID_CANCEL);
         check(no->GetLabel() == "No", "second button: " + no->GetLabel().utf8_string());
         click(no);
       }});
  check(result == 0, "No answers 0, got " + str(result));
  check(hide_setting() == 1, "the setting stays 1 after No");
  check(counting.shown == 1, "shown once");

  check(HidableMsgBoxStyle4("Separate the faces of the model?", kHideId) == kHiddenMsgBox,
        "a hidden box answers -999");
  check(HidableMsgBox("x", 1, 1, 1, kHideId) == kHiddenMsgBox, "HidableMsgBox answers -999");
  g_switches.quiet_mode_flag = 1;
  check(HidableMsgBox("x", 4, 1, 1, kHideId) == kHiddenMsgBox, "quiet: -999 while hidden");
  check(HidableMsgBoxStyle4("x", kHideId) == 1, "quiet style 4 answers 1");
  g_switches.quiet_mode_flag = 0;
  check(counting.shown == 1, "the hidden box was not shown again: " + str(counting.shown));

  settings_clear_message_box_hides();
  with_user([] { return HidableMsgBoxStyle4("again", kHideId); },
            {[](CHidableMsgboxDlg& d) { click(child<wxButton>(d, wxID_OK)); }});
  check(counting.shown == 2, "shown again after the hides were cleared");
  set_message_box_ui(nullptr);
}

void untick_and_yes() {
  settings_set_int(kHideId, 0);
  const int result = with_user(
      [] { return HidableMsgBoxStyle4("Go on?", kHideId); },
      {[](CHidableMsgboxDlg& d) { click(child<wxCheckBox>(d, IDC_HIDE_MSGBOX_CHECK)); },
       [](CHidableMsgboxDlg& d) {
         check(hide_setting() == 1, "ticked: 1");
         click(child<wxCheckBox>(d, IDC_HIDE_MSGBOX_CHECK));
       },
       [](CHidableMsgboxDlg& d) {
         check(hide_setting() == 0, "unticked: 0");
         click(child<wxButton>(d, wxID_OK));
       }});
  check(result == 1, "Yes answers 1, got " + str(result));
  check(hide_setting() == 0, "the setting stays 0");
}

void ok_only_layout() {
  settings_set_int(kHideId, 0);
  HidableBoxLayout seen;
  const int result = with_user(
      [] { return HidableMsgBoxStyle1("Short.", kHideId); },
      {[&](CHidableMsgboxDlg& d) {
        seen = d.layout();
        wxButton* ok = child<wxButton>(d, wxID_OK);
        check(ok->GetLabel() == "OK", "first button: " + ok->GetLabel().utf8_string());
        check(!child<wxButton>(d, wxID_CANCEL)->IsShown(), "set 1 hides the second button");
        check(ok->GetPosition().x + ok->GetSize().x == seen.text.right(),
              "OK is right-aligned under the text");
        const wxPoint at = d.GetPosition();
        check(at.x == seen.left && at.y == seen.top,
              "placed at " + str(at.x) + "," + str(at.y) + " not " + str(seen.left) + "," +
                  str(seen.top));
        check(seen.left == (1280 - seen.window_width) / 2, "centred across the screen");
        click(ok);
      }});
  check(result == 1, "OK answers 1");
  check(seen.text.width == 280 || seen.text.width > 280, "template width kept or widened");
  check(seen.text.height == 32, "a short message keeps the template height: " + str(seen.text.height));
  check(seen.text.x == 65 && seen.text.y == 15, "text at (65, 15)");
}

void long_text_escape() {
  settings_set_int(kHideId, 0);
  std::string text;
  for (int i = 0; i < 8; ++i) text += "A line of a message that is longer than the template allows.\n";
  text += "Last line";
  HidableBoxLayout seen;
  const int result = with_user([&] { return HidableMsgBoxStyle1(text.c_str(), kHideId); },
                               {[&](CHidableMsgboxDlg& d) {
                                 seen = d.layout();
                                 const wxSize best = child<wxStaticText>(d, IDC_HIDABLE_MSGBOX_TEXT)
                                                         ->GetBestSize();
                                 check(seen.text.width >= best.x && seen.text.height >= best.y,
                                       "the text control holds the message");
                                 check(d.GetClientSize().y == seen.client_height,
                                       "the box grows with its text");
                                 press_key(d, WXK_ESCAPE);
                               }});
  check(seen.text.width > 280 && seen.text.height > 32, "a long message widens and heightens");
  check(result == 0, "Escape answers 0, got " + str(result));
  check(hide_setting() == 0, "Escape leaves the setting");
}

void too_wide_close_box() {
  settings_set_int(kHideId, 0);
  const std::string text(400, 'W');
  HidableBoxLayout seen;
  const int result = with_user([&] { return HidableMsgBoxStyle2(text.c_str(), kHideId); },
                               {[&](CHidableMsgboxDlg& d) {
                                 seen = d.layout();
                                 check(d.GetPosition().x == 0, "a box wider than the screen at left 0");
                                 d.Close();
                               }});
  check(seen.window_width > 1280, "the box is wider than the screen: " + str(seen.window_width));
  check(result == 0, "the close box answers 0, got " + str(result));
}

void default_second() {
  settings_set_int(kHideId, 0);
  const int result = with_user([] { return HidableMsgBox("Retry?", 3, 4, 2, kHideId); },
                               {[](CHidableMsgboxDlg& d) {
                                 wxButton* second = child<wxButton>(d, wxID_CANCEL);
                                 check(child<wxButton>(d, wxID_OK)->GetLabel() == "Retry",
                                       "set 3 first button Retry");
                                 check(wxWindow::FindFocus() == second,
                                       "default button 2 has the focus");
                                 press_key(d, WXK_RETURN);
                               }});
  check(result == 0, "Return on the second button answers 0, got " + str(result));
}

// The toolkit's message boxes: the key goes to the box in the middle of the
// screen once it is up.
int key_on_box(const std::function<int()>& call, int key) {
  wxTimer timer;
  int ticks = 0;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (++ticks != 3) return;
    wxUIActionSimulator sim;
    sim.MouseMove(640, 512);
    sim.Char(key);
  });
  timer.Start(150);
  const int result = call();
  timer.Stop();
  return result;
}

void message_boxes() {
  // The boxes open over the main window, as in the program.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Morvel Pro", wxPoint(0, 0), wxSize(1280, 1024));
  frame->Show();
  wxTheApp->SetTopWindow(frame);
  check(key_on_box([] { return MsgBoxYesNo("Yes is the default"); }, WXK_RETURN) == 1,
        "Return on a Yes/No box answers 1");
  check(key_on_box([] { return MsgBoxQuestion("No is the default", 0); }, WXK_RETURN) == 0,
        "Return on a question with No as default answers 0");
  check(key_on_box([] { return MsgBoxYesNoCancel("Escape cancels"); }, WXK_ESCAPE) == 2,
        "Escape on a Yes/No/Cancel box answers 2");
  check(key_on_box([] { return MsgBoxIdYesNo(40673); }, WXK_RETURN) == IDYES,
        "Return on an id Yes/No box answers IDYES");
  check(key_on_box([] { return MsgBox("Retry?", MB_RETRYCANCEL, 0); }, WXK_RETURN) == IDRETRY,
        "Return on a Retry/Cancel box answers IDRETRY");
  check(key_on_box([] { return MsgBoxOk("Noted."); }, WXK_ESCAPE) == 1,
        "an OK box closed by Escape answers 1");
  frame->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"tick-no", tick_and_no},
      {"untick-yes", untick_and_yes},
      {"ok-only-layout", ok_only_layout},
      {"long-text-escape", long_text_escape},
      {"too-wide-close-box", too_wide_close_box},
      {"default-second", default_second},
      {"message-boxes", message_boxes},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert,
                           [] { install_message_box_services(); });
}
