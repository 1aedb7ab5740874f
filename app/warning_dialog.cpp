#include "app/warning_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/language.h"
#include "app/window_texts.h"

CWarningDlg::CWarningDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Warning") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)), 0,
           wxALL, 8);
  text_ = new wxStaticText(this, IDC_WARNING_TEXT, "", wxDefaultPosition, wxSize(320, -1));
  row->Add(text_, 1, wxEXPAND | wxALL, 8);
  top->Add(row, 1, wxEXPAND);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  check_ = new wxCheckBox(this, IDC_DONT_ASK_ANYMORE, "Don't ask this anymore");
  bottom->Add(check_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
  bottom->AddStretchSpacer();
  auto* yes = new wxButton(this, wxID_YES, "Yes");
  auto* no = new wxButton(this, wxID_NO, "No");
  bottom->Add(yes, 0, wxALL, 4);
  bottom->Add(no, 0, wxALL, 4);
  top->Add(bottom, 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  yes->SetDefault();
  SetEscapeId(wxID_NO);
  check_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { silenced = e.IsChecked() ? 1 : 0; });
  yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnYes(); });
  no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNo(); });
}

bool CWarningDlg::TransferDataToWindow() {
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_WARNING_DLG, texts);
  text_->SetLabel(wxString::FromUTF8(question));
  text_->Wrap(320);
  check_->SetValue(silenced != 0);
  GetSizer()->SetSizeHints(this);
  return true;
}

void CWarningDlg::OnYes() {
  silenced = check_->GetValue() ? 1 : 0;
  if (IsModal()) EndModal(wxID_OK);
}

void CWarningDlg::OnNo() {
  if (IsModal()) EndModal(wxID_CANCEL);
}
