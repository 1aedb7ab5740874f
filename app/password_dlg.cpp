#include "app/password_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/shell.h"

namespace {

constexpr int IDS_TYPE_PASSWRD = 41640;
constexpr int IDS_RETYPE_PASSWRD = 41641;
constexpr int IDS_RETYPE_ERROR = 41642;

}  // namespace

std::string PasswordSteps::Prompt() const {
  if (mode_ == 3) return GetLangTextOr(IDS_RETYPE_PASSWRD, "Please RETYPE the password\nand then press the OK button:");
  return GetLangTextOr(IDS_TYPE_PASSWRD, "Please type the password\nand then press the OK button:");
}

PasswordSteps::Outcome PasswordSteps::Ok(std::string entered) {
  switch (mode_) {
    case 1:
      accepted_ = std::move(entered);
      return kAccepted;
    case 2:
      if (entered.empty()) {
        MsgBoxOk("An empty password cannot protect a file.");
        return kAgain;
      }
      first_ = std::move(entered);
      mode_ = 3;
      return kAgain;
    default: {
      const bool same = first_ && *first_ == entered;
      if (same) {
        accepted_ = std::move(entered);
        first_.reset();
        return kAccepted;
      }
      SecretText wipe;
      wipe = std::move(entered);
      first_.reset();
      MsgBoxOk(GetLangTextOr(IDS_RETYPE_ERROR, "The password you retyped does not match the first one.").c_str());
      mode_ = 2;
      return kAgain;
    }
  }
}

std::string PasswordSteps::TakePassword() {
  std::string out = accepted_ ? *accepted_ : std::string();
  accepted_.reset();
  return out;
}

Password::Password(wxWindow* parent, bool save)
    : wxDialog(parent, wxID_ANY, "Password"), steps_(save ? 2 : 1) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  prompt_ = new wxStaticText(this, 30365, wxString::FromUTF8(steps_.Prompt()));
  edit_ = new wxTextCtrl(this, 30341, wxString(), wxDefaultPosition, wxSize(260, -1),
                         wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  sizer->Add(prompt_, 0, wxALL, 8);
  sizer->Add(edit_, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &Password::OnOk, this, wxID_OK);
  edit_->Bind(wxEVT_TEXT_ENTER, &Password::OnOk, this);
  edit_->SetFocus();
}

Password::~Password() {
  // The entry's text goes with the window; clear it first.
  if (edit_) edit_->ChangeValue(wxString());
}

void Password::OnOk(wxCommandEvent&) {
  std::string entered = edit_->GetValue().utf8_string();
  edit_->ChangeValue(wxString());
  if (steps_.Ok(std::move(entered)) == PasswordSteps::kAccepted) {
    EndModal(wxID_OK);
    return;
  }
  prompt_->SetLabel(wxString::FromUTF8(steps_.Prompt()));
  Layout();
  edit_->SetFocus();
}

bool Password::Run(std::string* password) {
  if (ShowModal() != wxID_OK) return false;
  *password = steps_.TakePassword();
  return true;
}
