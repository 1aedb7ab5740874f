// CWarningDlg: a Yes/No question with the check box "Don't ask this
// anymore". The caller sets the question (of any length) and may preset the
// flag; ShowModal answers wxID_OK for Yes and wxID_CANCEL for No, and
// `silenced` holds the box's last state whichever button closed it. UI thread.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCheckBox;
class wxStaticText;

constexpr int IDD_WARNING_DLG = 10294;
constexpr int IDC_DONT_ASK_ANYMORE = 31096;
constexpr int IDC_WARNING_TEXT = 31097;

class CWarningDlg : public wxDialog {
 public:
  explicit CWarningDlg(wxWindow* parent);
  int silenced = 0;
  std::string question;

  bool TransferDataToWindow() override;
  // Yes and No as their buttons end the dialog.
  void OnYes();
  void OnNo();
  wxCheckBox* check_box() const { return check_; }
  wxStaticText* text() const { return text_; }

 private:
  wxCheckBox* check_ = nullptr;
  wxStaticText* text_ = nullptr;
};
