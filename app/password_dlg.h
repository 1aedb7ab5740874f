// The password dialog of protected native files (".rve"): typed once when
// opening, typed and retyped when saving. Entries are wiped when the dialog
// goes; the caller hands the password to one read or write.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "core/sealed_file.h"

class wxStaticText;
class wxTextCtrl;

// The dialog's steps without the window. Mode 1 open, 2 new password, 3
// retype.
class PasswordSteps {
 public:
  explicit PasswordSteps(int mode) : mode_(mode) {}
  enum Outcome { kAccepted, kAgain };
  // OK with the entered text. Saving refuses an empty password and a retype
  // that does not match (the message is shown, the steps start over).
  Outcome Ok(std::string entered);
  int mode() const { return mode_; }
  // The prompt of the current step.
  std::string Prompt() const;
  // The accepted password (moved out).
  std::string TakePassword();

 private:
  int mode_;
  SecretText first_;
  SecretText accepted_;
};

class Password : public wxDialog {
 public:
  // save: a new password, typed twice.
  Password(wxWindow* parent, bool save);
  ~Password() override;
  // Shows the dialog; true for OK with the text in *password.
  bool Run(std::string* password);

 private:
  void OnOk(wxCommandEvent& event);
  PasswordSteps steps_;
  wxStaticText* prompt_ = nullptr;
  wxTextCtrl* edit_ = nullptr;
};
