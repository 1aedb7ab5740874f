#include "app/instructions_window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/html/htmlwin.h>

#include <filesystem>

#include "app/command_ids.h"
#include "app/html_message_box.h"
#include "app/menus.h"
#include "app/operation_mode.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "core/folder_registry.h"

namespace {

constexpr int IDD_INSTRUCTIONS_DLG = 10748;
constexpr int IDC_INSTRUCTIONS_BROWSER = 32512;
constexpr int IDC_DONT_SHOW_CHECK = 32424;
constexpr int kShowId = 1960, kPosXId = 1961, kPosYId = 1962;  // STG_INSTRUCTIONS_DLG_*

CInstructionsDlg* g_window = nullptr;

}  // namespace

std::string CInstructionsDlg::PageAddress() {
  return "file://" + get_system_dir().string() + "/html/page1.htm";
}

CInstructionsDlg::CInstructionsDlg(wxWindow* parent)
    : wxDialog(parent, IDD_INSTRUCTIONS_DLG, "MorvelPro", wxDefaultPosition, wxSize(620, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  browser_ = new wxHtmlWindow(this, IDC_INSTRUCTIONS_BROWSER);
  check_ = new wxCheckBox(this, IDC_DONT_SHOW_CHECK, "Don't show this window after Auto Repair");
  new wxButton(this, wxID_OK, "Close");
  // The page is the program's own and holds no scripts; the widget runs none.
  show_html_file(browser_, (get_system_dir() / "html" / "page1.htm").string());
  int show = 1;
  settings_get_int(kShowId, show);
  check_->SetValue(show == 0);
  int x = 400, y = 200;
  settings_get_int(kPosXId, x);
  settings_get_int(kPosYId, y);
  Move(x, y);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDontShowCheck(); }, IDC_DONT_SHOW_CHECK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) Hide(); else e.Skip();
  });
  Bind(wxEVT_SIZE, &CInstructionsDlg::OnSize, this);
  wxSizeEvent first(GetClientSize());
  OnSize(first);
}

CInstructionsDlg::~CInstructionsDlg() {
  const wxPoint p = GetPosition();
  settings_set_int(kPosXId, p.x);
  settings_set_int(kPosYId, p.y);
  if (g_window == this) g_window = nullptr;
}

void CInstructionsDlg::OnDontShowCheck() {
  const int show = check_->GetValue() ? 0 : 1;
  shell_values().instructions_dialog = show;
  settings_set_int(kShowId, show);
}

void CInstructionsDlg::OnSize(wxSizeEvent& e) {
  const wxSize c = GetClientSize();
  browser_->SetSize(11, 11, c.x - 23, c.y - 55);
  const wxSize cs = check_->GetBestSize();
  check_->SetSize(11, c.y - cs.y - 15, cs.x, cs.y);
  if (wxWindow* ok = FindWindow(wxID_OK)) {
    const wxSize bs = ok->GetBestSize();
    ok->SetSize(c.x - bs.x - 11, c.y - bs.y - 11, bs.x, bs.y);
  }
  e.Skip();
}

CInstructionsDlg* instructions_window() { return g_window; }

void ShowInstructionsWindow() {
  if (!g_window) g_window = new CInstructionsDlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  g_window->Show();
  g_window->Raise();
}

void DestroyInstructionsWindow() {
  if (g_window) g_window->Destroy();
  g_window = nullptr;
}

void install_instructions_command(wxEvtHandler* handler) {
  operation_mode_hooks().show_instructions = ShowInstructionsWindow;
  if (!handler) return;
  const int id = ID_SHOW_INSTRUCTIONS;
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { ShowInstructionsWindow(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
  note_command_handler(id);
}
