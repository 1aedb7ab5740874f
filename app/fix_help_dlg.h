// The Fix Help window in the main frame's "Fix Help" bar: the steps of the
// repair process as picture buttons (automatic repair, gap filling, manual
// repair, offset) and a read-only help text. Closing the bar sets expert
// mode.
#pragma once

#include <wx/panel.h>

#include <string>

class wxBitmapButton;
class wxTextCtrl;

namespace fixhelp_ids {
constexpr int IDD_FIXHELP = 10593;
constexpr int IDC_FH_VERIFY = 32347;
constexpr int IDC_FH_REPAIR = 30094;
constexpr int IDC_FH_SELFINTERSECT = 30075;
constexpr int IDC_FH_FILL_GAP = 32408;
constexpr int IDC_FH_JOIN_GAPS = 32409;
constexpr int IDC_FH_SUR_SELECT = 32403;
constexpr int IDC_FH_SUR_DELETE = 32405;
constexpr int IDC_FH_LOCATE_ERRORS_BTN = 32420;
constexpr int IDC_FH_TRIANGLE_EDIT_BTN = 32421;
constexpr int IDC_FH_OFFSET = 32419;
constexpr int IDC_FH_TEXT_STATIC = 32400;
constexpr int IDC_FH_TEXT = 32399;
// Pictures of the locate-errors button: off, on, disabled.
constexpr int kLocateOff = 10834;
constexpr int kLocateOn = 10835;
constexpr int kLocateDisabled = 10837;
}  // namespace fixhelp_ids

class CFixHelpDlg : public wxPanel {
 public:
  explicit CFixHelpDlg(wxWindow* parent);
  ~CFixHelpDlg() override;

  void SetHelpText(const std::string& text);
  std::string HelpText() const;
  // The locate-errors button's pictures for the current error display mode.
  void UpdateLocateButton();
  // The picture the locate-errors button shows now (10834 or 10835).
  int LocatePicture() const { return locate_picture_; }

  // A step as its button starts it.
  void StartStep(int button_id);

 private:
  void PlaceText();
  void PostCommand(int command, const char* operation);
  void DeleteStep();

  wxTextCtrl* text_ = nullptr;
  wxBitmapButton* locate_ = nullptr;
  int locate_picture_ = 0;
  bool initialised_ = false;
};

// The open Fix Help window, or null.
CFixHelpDlg* fix_help_dialog();
// Makes the window inside the frame's Fix Help bar.
CFixHelpDlg* create_fix_help_in(wxWindow* bar);
// A close request of the bar: expert mode, the bar hidden.
void fix_help_close_request();
