#include "app/display_options_sheet.h"

#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/language.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/viewing_dialog.h"
#include "core/shell.h"

CMyPropertySheet* display_options_sheet = nullptr;

std::vector<DisplayOptionsPage>& display_options_pages() {
  static std::vector<DisplayOptionsPage> pages = {
      {IDD_VIEWINGDIALOG, "Clipping", [](wxWindow* book) { return new CViewingDialog(book); }},
  };
  return pages;
}

CMyPropertySheet::CMyPropertySheet(wxWindow* parent) {
  SetSheetStyle(wxPROPSHEET_NOTEBOOK);
  Create(parent, wxID_ANY, wxString::FromUTF8(GetLangTextOr(40000, "Display Options")),
         wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  wxBookCtrlBase* book = GetBookCtrl();
  for (const DisplayOptionsPage& p : display_options_pages())
    if (wxWindow* page = p.make(book)) book->AddPage(page, wxString::FromUTF8(p.tab));
  if (book->GetPageCount() > 0) book->SetSelection(0);
  LayoutDialog();
  int x = 200, y = 200;
  settings_get_int(stg::STG_DISPLAY_OPT_DLG_POS_X, x);
  settings_get_int(stg::STG_DISPLAY_OPT_DLG_POS_Y, y);
  Move(x, y);
  TranslateTabs();
  // Closing hides it; the next toggle shows it with the same page.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (e.CanVeto()) {
      e.Veto();
      Hide();
      return;
    }
    e.Skip();
  });
}

CMyPropertySheet::~CMyPropertySheet() {
  if (display_options_sheet == this) display_options_sheet = nullptr;
}

void CMyPropertySheet::TranslateTabs() {
  wxBookCtrlBase* book = GetBookCtrl();
  const auto& pages = display_options_pages();
  for (std::size_t i = 0; i < pages.size() && i < book->GetPageCount(); ++i) {
    const std::vector<LangRow>* rows = language_strings().FindDialogStrings(pages[i].dialog_id);
    const LangRow* row = rows ? CLanguageStrings::FindDialogItem(*rows, pages[i].dialog_id) : nullptr;
    if (row) book->SetPageText(i, wxString::FromUTF8(std::string(row->text()).substr(0, 255)));
  }
}

bool create_display_options_sheet(wxWindow* parent) {
  if (display_options_sheet) return true;
  display_options_sheet = new CMyPropertySheet(parent);
  display_options_sheet->Hide();
  return true;
}

void toggle_display_options_sheet() {
  CMyPropertySheet* s = display_options_sheet;
  if (!s) return;
  if (s->IsShown()) {
    s->Hide();
    return;
  }
  s->Show();
  if (ViewingPage && s->GetBookCtrl()->GetCurrentPage() == ViewingPage) ViewingPage->OnSetActive();
}

bool display_options_sheet_shown() { return display_options_sheet && display_options_sheet->IsShown(); }

void destroy_display_options_sheet() {
  CMyPropertySheet* s = display_options_sheet;
  if (!s) return;
  const wxPoint p = s->GetPosition();
  settings_set_int(stg::STG_DISPLAY_OPT_DLG_POS_X, p.x);
  settings_set_int(stg::STG_DISPLAY_OPT_DLG_POS_Y, p.y);
  display_options_sheet = nullptr;
  s->Destroy();
}
