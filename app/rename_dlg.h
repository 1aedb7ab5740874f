// The name entry dialog: asks for one name under the caller's title and
// question, proposing a name that is shown fully selected.
#pragma once

#include <wx/dialog.h>

#include <cstddef>
#include <string>

class wxStaticText;
class wxTextCtrl;

constexpr int IDD_RENAME_DIALOG = 10316;
constexpr int IDC_RENAME_QUESTION = 31151;
constexpr int IDC_RENAME_NAME = 30339;

// Limits of the texts, in characters.
constexpr std::size_t kRenameNameMax = 100;
constexpr std::size_t kRenameQuestionMax = 50;

// The message that refuses a name longer than kRenameNameMax characters;
// empty when the name fits.
std::string rename_name_refusal(const std::string& name);

class CRenameDlg : public wxDialog {
 public:
  explicit CRenameDlg(wxWindow* parent);

  // Set by the caller before DoModal; name holds the confirmed name after OK.
  // Cancel leaves them as they were.
  std::string title;
  std::string name;
  std::string question;

  // wxID_OK or wxID_CANCEL.
  int DoModal() { return ShowModal(); }

  bool TransferDataToWindow() override;
  // Refuses a name that is too long (message shown, the dialog stays open).
  bool TransferDataFromWindow() override;

 private:
  wxStaticText* question_ = nullptr;
  wxTextCtrl* edit_ = nullptr;
};
