// The modeless "Display Options" sheet: its pages come from a page table
// (the "Clipping" page first; the viewing and colour pages join there). The
// main frame creates it hidden at start-up; the Display Options Window
// command shows and hides it and does nothing while it does not exist.
// Closing only hides it; it keeps its place on the screen between runs
// (STG_DISPLAY_OPT_DLG_POS_X/_Y, default 200 each).
#pragma once

#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

struct DisplayOptionsPage {
  int dialog_id;        // the page's dialog template, for its language texts
  std::string tab;      // the tab's default text
  std::function<wxWindow*(wxWindow* book)> make;
};
// The sheet's pages, in tab order; add before the sheet is created.
std::vector<DisplayOptionsPage>& display_options_pages();

class CMyPropertySheet : public wxPropertySheetDialog {
 public:
  explicit CMyPropertySheet(wxWindow* parent);
  ~CMyPropertySheet() override;
  // The tab texts from the language file (the entry of each page's dialog
  // id), else their default texts.
  void TranslateTabs();
};

// The program's sheet, null while there is none.
extern CMyPropertySheet* display_options_sheet;
// Makes the sheet hidden; false (no sheet) when it cannot be made.
bool create_display_options_sheet(wxWindow* parent);
// Shown when hidden, hidden when shown; nothing without a sheet.
void toggle_display_options_sheet();
bool display_options_sheet_shown();
// The sheet's end: its place stored, the window destroyed.
void destroy_display_options_sheet();
