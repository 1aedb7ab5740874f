#include "app/txt_message_box.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/window_texts.h"

namespace {

constexpr int IDD_TXT_MSGBOX_DLG = 10902;
constexpr int IDC_TXTBOX_TEXT = toolkit_window_id(32772);
constexpr int IDC_TXTBOX_TIPS_CHECK = toolkit_window_id(32808);
constexpr int IDC_TXTBOX_CLOSE_BUTTON = toolkit_window_id(32773);

}  // namespace

CTxtMsgboxList& txt_msgbox_list() {
  static CTxtMsgboxList list;
  return list;
}

bool CTxtMsgboxList::Remove(CTxtMessageBox* w) {
  const auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it == windows_.end()) return false;
  windows_.erase(it);
  return true;
}

CTxtMessageBox::CTxtMessageBox(wxWindow* parent, const std::string& text, int width, int height)
    : wxDialog(parent, IDD_TXT_MSGBOX_DLG, "Tip", wxDefaultPosition, wxSize(420, 260),
               wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX) {
  SetExtraStyle(GetExtraStyle() & ~wxWS_EX_BLOCK_EVENTS);
  text_ = new wxTextCtrl(this, IDC_TXTBOX_TEXT, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY);
  text_->SetBackgroundColour(*wxWHITE);
  text_->SetForegroundColour(*wxBLACK);
  check_ = new wxCheckBox(this, IDC_TXTBOX_TIPS_CHECK, "Show Command Tips");
  auto* close = new wxButton(this, IDC_TXTBOX_CLOSE_BUTTON, "Close");
  close->SetDefault();
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_TXT_MSGBOX_DLG, texts);
  RefreshCheck();
  int x = 400, y = 300;
  settings_get_int(stg::STG_TXT_MSGBOX_POS_X, x);
  settings_get_int(stg::STG_TXT_MSGBOX_POS_Y, y);
  if (width > 100 && height > 100)
    SetSize(x, y, width, height);
  else
    Move(x, y);
  Bind(wxEVT_SIZE, &CTxtMessageBox::OnSize, this);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    SetTxtMessageBoxesEnabled(check_->GetValue() ? 1 : 0);
    RefreshTxtMessageBoxes();
  }, IDC_TXTBOX_TIPS_CHECK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestClose(); }, IDC_TXTBOX_CLOSE_BUTTON);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { RequestClose(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
      RequestClose();
    else
      e.Skip();
  });
  wxSizeEvent first(GetClientSize());
  OnSize(first);
}

CTxtMessageBox::~CTxtMessageBox() {
  const wxPoint p = GetScreenPosition();
  settings_set_int(stg::STG_TXT_MSGBOX_POS_X, p.x);
  settings_set_int(stg::STG_TXT_MSGBOX_POS_Y, p.y);
  txt_msgbox_list().Remove(this);
}

void CTxtMessageBox::RefreshCheck() { check_->SetValue(AreTxtMessageBoxesEnabled() != 0); }

void CTxtMessageBox::OnSize(wxSizeEvent& e) {
  const wxSize c = GetClientSize();
  text_->SetSize(11, 11, std::max(c.x - 22, 10), std::max(c.y - 51, 10));
  const wxSize cs = check_->GetBestSize();
  check_->SetSize(11, c.y - 5 - cs.y - 4, cs.x, cs.y);
  if (wxWindow* close = FindWindow(IDC_TXTBOX_CLOSE_BUTTON)) {
    const wxSize bs = close->GetBestSize();
    close->SetSize(c.x - bs.x - 10, c.y - bs.y - 5, bs.x, bs.y);
  }
  e.Skip();
}

void CTxtMessageBox::RequestClose() {
  // Destroyed after this handler returns, never inside it.
  CallAfter([this] { CloseTxtMessageBox(this); });
}

CTxtMessageBox* ShowTxtMessage(const char* text, int width, int height) {
  if (!text || !AreTxtMessageBoxesEnabled() || !wxTheApp || !wxTheApp->GetTopWindow()) return nullptr;
  auto* w = new CTxtMessageBox(wxTheApp->GetTopWindow(), text, width, height);
  txt_msgbox_list().Add(w);
  // Not activated: the main window keeps the focus.
  w->ShowWithoutActivating();
  return w;
}

int CloseTxtMessageBox(CTxtMessageBox* w) {
  if (!w) return 1;
  // A second request for a window already closed finds it unlisted.
  if (!txt_msgbox_list().Remove(w)) return 0;
  w->Hide();
  w->Destroy();
  return 0;
}

void RefreshTxtMessageBoxes() {
  for (CTxtMessageBox* w : txt_msgbox_list().Windows()) w->RefreshCheck();
}

void CloseAllTxtMessageBoxes() {
  const std::vector<CTxtMessageBox*> open = txt_msgbox_list().Windows();
  for (CTxtMessageBox* w : open) CloseTxtMessageBox(w);
}

void install_command_tips_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(ID_SHOW_COMMAND_TIPS);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) {
    SetTxtMessageBoxesEnabled(AreTxtMessageBoxesEnabled() ? 0 : 1);
    RefreshTxtMessageBoxes();
  }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    e.Check(AreTxtMessageBoxesEnabled() != 0);
  }, id);
  note_command_handler(ID_SHOW_COMMAND_TIPS);
}
