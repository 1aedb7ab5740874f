// Command tips: small modeless "Tip" windows that show a text after a
// command, while Help > Show Command Tips is on (AreTxtMessageBoxesEnabled).
// Several may be open; every open one is in the program-wide list and their
// "Show Command Tips" check boxes all show the one switch. Close, Enter and
// Esc close a window after its handler has returned (CallAfter); the last
// closed window's place is where the next one opens (STG_TXT_MSGBOX_POS_X/_Y).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxCheckBox;
class wxEvtHandler;
class wxTextCtrl;

class CTxtMessageBox : public wxDialog {
 public:
  // Width and height above 100 each size the window; otherwise it keeps its own.
  CTxtMessageBox(wxWindow* parent, const std::string& text, int width, int height);
  ~CTxtMessageBox() override;
  // The check box from the switch.
  void RefreshCheck();
  wxCheckBox* TipsCheck() const { return check_; }
  wxTextCtrl* TextCtrl() const { return text_; }

 private:
  void OnSize(wxSizeEvent& e);
  void RequestClose();
  wxTextCtrl* text_ = nullptr;
  wxCheckBox* check_ = nullptr;
};

// The open tips windows.
class CTxtMsgboxList {
 public:
  virtual ~CTxtMsgboxList() = default;
  void Add(CTxtMessageBox* w) { windows_.push_back(w); }
  // False when the window is not listed.
  bool Remove(CTxtMessageBox* w);
  std::size_t Count() const { return windows_.size(); }
  const std::vector<CTxtMessageBox*>& Windows() const { return windows_; }

 private:
  std::vector<CTxtMessageBox*> windows_;
};
CTxtMsgboxList& txt_msgbox_list();

// Opens a tips window with the text; nothing for a null text, with the
// switch off or without a main window. The window, or null.
CTxtMessageBox* ShowTxtMessage(const char* text, int width = 0, int height = 0);
// Hides, unlists and destroys the window; 1 when it was null.
int CloseTxtMessageBox(CTxtMessageBox* w);
// Every open window's check box from the switch.
void RefreshTxtMessageBoxes();
// Destroys every open window (the frame closes).
void CloseAllTxtMessageBoxes();

// Binds Help > Show Command Tips (ID_SHOW_COMMAND_TIPS): inverts the switch,
// checked while it is on.
void install_command_tips_command(wxEvtHandler* handler);
