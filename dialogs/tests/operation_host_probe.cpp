// Drives the real operation page host on the X display of DISPLAY:
// `dialogs_operation_host_probe <scenario>`; one line per failed check, exit
// 0 when every check held.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/probe_main.h"
#include "dialogs/operation_host.h"

namespace {

std::vector<std::string> g_failures;

void check(bool ok, const std::string& what) {
  if (!ok) g_failures.push_back(what);
}

// A page with one text field that holds a number; saving fails while the
// text is no number.
class NumberPage : public MasterPage {
 public:
  NumberPage(int template_id, int width, const char* text)
      : MasterPage(template_id), width_(width), text_(text) {}
  void BuildControls(wxPanel* panel) override {
    field_ = new wxTextCtrl(panel, wxID_ANY, "");
    panel->SetClientSize(width_, 30);
  }
  void LoadControls() override { field_->SetValue(text_); }
  bool SaveControls() override {
    const std::string t(field_->GetValue().utf8_str());
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atoi(t.c_str());
    ++saves;
    return true;
  }
  wxTextCtrl* field_ = nullptr;
  int value = -1;
  int saves = 0;

 private:
  int width_;
  std::string text_;
};

void click(wxDialog& d, int id) {
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(d.FindWindow(id));
  d.FindWindow(id)->GetEventHandler()->ProcessEvent(e);
}

void narrow_page() {
  OKCancelDialog host("Narrow", 0, kHostAnchorIds, nullptr);
  NumberPage page(20001, 20, "1");
  check(host.AddChildPage(&page) == 1, "the page is taken");
  host.InitPages();
  const int ok_width = host.FindWindow(wxID_OK)->GetSize().GetWidth();
  check(host.GetSize().GetWidth() == 3 * ok_width, "the host is three OK buttons wide");
  check(!host.FindWindow(wxID_HELP)->IsShown(), "Help is hidden");
  const int ok_x = host.FindWindow(wxID_OK)->GetPosition().x;
  const int cancel_x = host.FindWindow(wxID_CANCEL)->GetPosition().x;
  check(ok_x > 0 && cancel_x > ok_x + ok_width, "OK and Cancel spread across the host");
  check(host.GetTitle() == "Narrow", "the caption is the operation's");
}

void same_template_twice() {
  OKCancelDialog host("Twice", 0, kHostAnchorIds, nullptr);
  NumberPage a(20001, 200, "1"), b(20001, 200, "2");
  host.AddChildPage(&a);
  host.AddChildPage(&b);
  host.InitPages();
  check(a.Window()->IsShown(), "the first page is shown");
  check(!b.Window()->IsShown(), "the second page of the same template stays hidden");
  const int ok_y = host.FindWindow(wxID_OK)->GetPosition().y;
  check(ok_y == a.Window()->GetSize().GetHeight() + b.Window()->GetSize().GetHeight(),
        "room is kept for both");
}

void eleventh_page() {
  std::vector<NumberPage*> pages;
  for (int i = 0; i < 11; ++i) pages.push_back(new NumberPage(20001 + i, 100, "1"));
  {
    OKCancelDialog host("Many", 1, kHostAnchorIds, nullptr);
    int taken = 0;
    for (NumberPage* p : pages) taken += host.AddChildPage(p);
    check(taken == 10, "ten pages taken");
    host.InitPages();
    check(pages[10]->Window() == nullptr, "the eleventh page has no window");
    check(pages[9]->Window() != nullptr, "the tenth page has its window");
    check(host.FindWindow(wxID_HELP)->IsShown(), "Help is shown");
  }
  check(pages[0]->Window() == nullptr, "the host took the page windows with it");
  for (NumberPage* p : pages) delete p;
}

void validation_keeps_host_open() {
  OKCancelDialog host("Three", 0, kHostAnchorIds, nullptr);
  NumberPage a(20001, 200, "1"), b(20002, 200, "x"), c(20003, 200, "3");
  host.AddChildPage(&a);
  host.AddChildPage(&b);
  host.AddChildPage(&c);
  int result = -1;
  wxTheApp->CallAfter([&] {
    click(host, wxID_OK);
    check(host.IsModal(), "a bad second page keeps the host open");
    check(a.saves == 1 && c.saves == 0, "the pages after the failing one are not saved");
    b.field_->SetValue("2");
    click(host, wxID_OK);
  });
  result = host.ShowModal();
  check(result == wxID_OK, "the host ends with OK once the page is right");
  check(a.saves == 2 && b.saves == 1 && c.saves == 1, "OK saves all three again");
  check(b.value == 2 && c.value == 3, "the fields hold the values");
  check(a.Window() == nullptr, "the page windows are gone with the host");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<probe::Scenario> scenarios = {
      {"narrow-page", narrow_page},
      {"eleventh-page", eleventh_page},
      {"same-template-twice", same_template_twice},
      {"validation", validation_keeps_host_open},
  };
  return probe::probe_main(argc, argv, scenarios, g_failures, 300, probe::exit_on_assert);
}
