// Help > Introduction to Fixing...: a modeless window showing the program's
// introduction page (html/page1.htm beside the program), with a check box
// that stops it opening by itself when Fix Model mode starts. It keeps its
// position between runs.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxEvtHandler;
class wxHtmlWindow;

class CInstructionsDlg : public wxDialog {
 public:
  explicit CInstructionsDlg(wxWindow* parent);
  ~CInstructionsDlg() override;
  // The page the window shows.
  static std::string PageAddress();
  wxCheckBox* DontShowCheck() const { return check_; }

 private:
  void OnDontShowCheck();
  void OnSize(wxSizeEvent& e);
  wxHtmlWindow* browser_ = nullptr;
  wxCheckBox* check_ = nullptr;
};

// Creates the window on first use, then shows it (the page is not reloaded).
void ShowInstructionsWindow();
// Destroys the window when it exists, storing its position.
void DestroyInstructionsWindow();
// The window, or null before the first showing.
CInstructionsDlg* instructions_window();

// Binds Help > Introduction to Fixing... (ID_SHOW_INSTRUCTIONS) on the handler
// and lets Fix Model mode open the window.
void install_instructions_command(wxEvtHandler* handler);
