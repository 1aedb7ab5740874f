#include "render/texture_sheet.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/render_sheet_undo.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/model_list.h"
#include "render/texture_page.h"
#include "texture/texture_record_ops.h"

namespace {

CTextureSheet* g_sheet = nullptr;

}  // namespace

CTextureSheet::CTextureSheet(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, GetLangTextOr(40382, "Render properties"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX) {
  g_sheet = this;
  // The step is recorded before the page changes anything.
  render_sheet_begin_undo();
  page_ = new CTexturePage(this);
  page_->ok_hook = [this] { OkHook(); };
  page_->cancel_hook = [this] { CancelHook(); };
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(page_, 1, wxEXPAND | wxALL, 4);
  auto* buttons = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  buttons->AddButton(ok);
  buttons->AddButton(cancel);
  buttons->Realize();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(top);
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reject(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Reject(); });
  page_->OnInitDialog();
  page_->OnSetActive();
}

CTextureSheet::~CTextureSheet() {
  if (g_sheet == this) g_sheet = nullptr;
}

void CTextureSheet::OkHook() {
  if (hooked_) return;
  hooked_ = true;
  render_sheet_drop_undo();
}

void CTextureSheet::CancelHook() {
  if (hooked_) return;
  if (!page_->IsModified()) {
    OkHook();
    return;
  }
  hooked_ = true;
  render_sheet_undo_changes();
}

void CTextureSheet::Accept() {
  page_->OnOK();
  if (g_sheet == this) g_sheet = nullptr;
  Destroy();
}

void CTextureSheet::Reject() {
  page_->OnCancel();
  if (g_sheet == this) g_sheet = nullptr;
  Destroy();
}

CTextureSheet* open_texture_sheet() { return g_sheet; }

CTextureSheet* OnTextureProperties() {
  if (g_sheet) {
    g_sheet->Raise();
    return g_sheet;
  }
  auto* sheet = new CTextureSheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  sheet->Show();
  return sheet;
}

bool texture_properties_enabled() {
  return !model_is_empty() && GetOperationStatus() == 0 && macro_recording == 0;
}

void install_texture_page_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int item = menu_item_id(ID_TEXTURE_PROPERTIES);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnTextureProperties(); }, item);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(texture_properties_enabled()); }, item);
  note_command_handler(ID_TEXTURE_PROPERTIES);
}
