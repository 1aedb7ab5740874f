#include "app/status_window.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "app/window_texts.h"
#include "core/shell.h"

namespace {

constexpr int IDD_STATUS_WINDOW = 10916;
constexpr int IDC_STATUS_OK = toolkit_window_id(32819), IDC_STATUS_CANCEL = toolkit_window_id(32820),
              IDC_STATUS_TEXT = toolkit_window_id(32821);
constexpr int IDC_STATUS_CHECK = toolkit_window_id(32825);
constexpr int IDS_OK = 41074, IDS_CANCEL = 41075, IDS_DONT_SHOW = 41627;

std::string ok_text() { return GetLangTextOr(IDS_OK, "OK"); }
std::string cancel_text() { return GetLangTextOr(IDS_CANCEL, "Cancel"); }
std::string check_text() { return GetLangTextOr(IDS_DONT_SHOW, "Don't show this window in the future"); }

wxString wx(const std::string& s) { return wxString::FromUTF8(s); }

class CStatusWindowDlg;

// The program-wide instance's fields; the window exists only while shown.
struct StatusWindowState {
  std::string message;
  std::string caption = "Information";
  int answered = 0;
  int open = 0;
  int result = 0;
  std::string cancel, ok, check;
  int check_state = 0;
  int show_check = 0;
  CStatusWindowDlg* window = nullptr;
};

StatusWindowState& state() {
  static StatusWindowState s;
  return s;
}

class CStatusWindowDlg : public wxDialog {
 public:
  CStatusWindowDlg()
      : wxDialog(nullptr, IDD_STATUS_WINDOW, "Information", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSTAY_ON_TOP) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
              0, wxALL, 8);
    text_ = new wxTextCtrl(this, IDC_STATUS_TEXT, wxEmptyString, wxDefaultPosition, wxSize(320, 120),
                           wxTE_MULTILINE | wxTE_READONLY);
    body->Add(text_, 1, wxEXPAND | wxALL, 8);
    top->Add(body, 1, wxEXPAND);
    check_ = new wxCheckBox(this, IDC_STATUS_CHECK, wxEmptyString);
    top->Add(check_, 0, wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_ = new wxButton(this, IDC_STATUS_OK, "OK");
    cancel_ = new wxButton(this, IDC_STATUS_CANCEL, "Cancel");
    buttons->Add(ok_, 0, wxRIGHT, 8);
    buttons->Add(cancel_);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(top);
    WindowTexts texts(this);
    ApplyDialogLangTexts(IDD_STATUS_WINDOW, texts);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { status_window_press(1); }, IDC_STATUS_OK);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { status_window_press(0); }, IDC_STATUS_CANCEL);
    // The window's own close box and Esc answer Cancel; the caller closes it.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
      if (e.CanVeto()) e.Veto();
      status_window_press(0);
    });
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_ESCAPE)
        status_window_press(0);
      else
        e.Skip();
    });
    StatusWindowState& s = state();
    s.open = 1;
    s.answered = 0;
    if (s.cancel.empty()) s.cancel = cancel_text();
    if (s.ok.empty()) s.ok = ok_text();
    if (s.check.empty()) s.check = check_text();
    Fill();
  }
  ~CStatusWindowDlg() override {
    StatusWindowState& s = state();
    s.open = 0;
    if (s.window == this) s.window = nullptr;
  }
  // The controls from the fields.
  void Fill() {
    const StatusWindowState& s = state();
    text_->ChangeValue(wx(s.message));
    ok_->SetLabel(wx(s.ok));
    cancel_->SetLabel(wx(s.cancel));
    check_->SetLabel(wx(s.check));
    check_->SetValue(s.check_state != 0);
    check_->Show(s.show_check != 0);
    SetTitle(wx(s.caption));
    Layout();
  }
  // The fields from the controls.
  void Read() { state().check_state = check_->GetValue() ? 1 : 0; }
  wxCheckBox* check() const { return check_; }

 private:
  wxTextCtrl* text_ = nullptr;
  wxCheckBox* check_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* cancel_ = nullptr;
};

void refill() {
  if (state().window) state().window->Fill();
}

}  // namespace

void status_window_set_text(const std::string& text) {
  state().message = text;
  refill();
}

void status_window_set_caption(const std::string& text) {
  state().caption = text;
  if (state().window) state().window->SetTitle(wx(text));
}

void status_window_set_ok_text(const std::string& text) {
  state().ok = text;
  refill();
}

void status_window_set_cancel_text(const std::string& text) {
  state().cancel = text;
  refill();
}

void status_window_set_check_text(const std::string& text) {
  state().check = text;
  if (state().window) state().window->check()->SetLabel(wx(text));
}

void status_window_show_check(int show) {
  state().show_check = show;
  if (CStatusWindowDlg* w = state().window) {
    w->check()->Show(show != 0);
    w->Layout();
  }
}

void status_window_show() {
  StatusWindowState& s = state();
  if (!s.window) s.window = new CStatusWindowDlg();
  s.window->Show();
  s.window->SetTitle(wx(s.caption));
}

void status_window_refresh() { refill(); }

int status_window_answered() { return state().answered; }

int status_window_result() { return state().result; }

int status_window_check_state() {
  if (state().window) state().window->Read();
  return state().check_state;
}

void status_window_close() {
  StatusWindowState& s = state();
  s.message.clear();
  s.caption = "Information";
  if (CStatusWindowDlg* w = s.window) {
    s.window = nullptr;
    w->Hide();
    w->Destroy();
  }
  s.cancel = cancel_text();
  s.ok = ok_text();
  s.check = check_text();
}

bool status_window_visible() { return state().window && state().window->IsShown(); }

StatusWindowTexts status_window_texts() {
  const StatusWindowState& s = state();
  return {s.message, s.caption, s.ok, s.cancel, s.check};
}

void status_window_press(int ok) {
  StatusWindowState& s = state();
  s.answered = 1;
  s.result = ok ? 1 : 0;
}
