#include "app/rename_dlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/language.h"
#include "app/text_format.h"
#include "app/window_texts.h"
#include "core/shell.h"

std::string rename_name_refusal(const std::string& name) {
  if (utf8_char_count(name) <= kRenameNameMax) return {};
  return format_inserts("Please enter no more than %1!d! characters.",
                        {static_cast<long long>(kRenameNameMax)});
}

CRenameDlg::CRenameDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, wxString()) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  question_ = new wxStaticText(this, IDC_RENAME_QUESTION, wxString());
  // The limit is checked on OK: a proposed name is never cut short unseen.
  edit_ = new wxTextCtrl(this, IDC_RENAME_NAME, wxString(), wxDefaultPosition, wxSize(220, -1));
  sizer->Add(question_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  sizer->Add(edit_, 0, wxALL | wxEXPAND, 8);
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
}

bool CRenameDlg::TransferDataToWindow() {
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_RENAME_DIALOG, texts);
  SetTitle(wxString::FromUTF8(title));
  question_->SetLabel(wxString::FromUTF8(question));
  edit_->ChangeValue(wxString::FromUTF8(name));
  Layout();
  edit_->SetFocus();
  edit_->SelectAll();
  return true;
}

bool CRenameDlg::TransferDataFromWindow() {
  const std::string entered = edit_->GetValue().utf8_string();
  if (const std::string refusal = rename_name_refusal(entered); !refusal.empty()) {
    MsgBoxOk(refusal.c_str());
    edit_->SetFocus();
    edit_->SelectAll();
    return false;
  }
  name = entered;
  return true;
}
