#include "app/missing_image.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/file_dialog.h"
#include "app/language.h"
#include "core/shell.h"
#include "texture/image_files.h"

std::vector<MissingImageAnswer>& missing_image_answers() {
  static std::vector<MissingImageAnswer> answers;
  return answers;
}

std::vector<std::string> earlier_image_answers(const std::string& missing) {
  std::vector<std::string> out;
  for (const MissingImageAnswer& a : missing_image_answers()) {
    if (a.missing != missing || a.answer.empty()) continue;
    if (std::find(out.begin(), out.end(), a.answer) == out.end()) out.push_back(a.answer);
  }
  return out;
}

CImageBrowseDialog::CImageBrowseDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Missing Image") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "The following image file was not found:"), 0,
             wxLEFT | wxRIGHT | wxTOP, 8);
  name_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(360, -1),
                         wxTE_READONLY);
  sizer->Add(name_, 0, wxALL | wxEXPAND, 8);
  list_label_ = new wxStaticText(this, wxID_ANY, "Previously selected files:");
  sizer->Add(list_label_, 0, wxLEFT | wxRIGHT, 8);
  auto* list_row = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                         nullptr, wxCB_READONLY);
  list_row->Add(list_, 1, wxRIGHT, 8);
  select_ = new wxButton(this, wxID_ANY, "Select");
  list_row->Add(select_, 0);
  sizer->Add(list_row, 0, wxALL | wxEXPAND, 8);
  // The language files' OK (1) and Cancel (2) are Browse... and Skip.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* browse = new wxButton(this, wxID_OK, "Browse...");
  auto* skip = new wxButton(this, wxID_CANCEL, "Skip");
  skip_all_ = new wxButton(this, wxID_ANY, "Skip All");
  buttons->Add(browse, 0, wxRIGHT, 8);
  buttons->Add(skip, 0, wxRIGHT, 8);
  buttons->Add(skip_all_, 0);
  sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  select_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(); });
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  skip->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSkip(false); });
  skip_all_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSkip(true); });
}

wxWindow* CImageBrowseDialog::Item(int id) const {
  switch (id) {
    case 1: return FindWindow(wxID_OK);
    case 2: return FindWindow(wxID_CANCEL);
    case IDC_MISSING_NAME: return name_;
    case IDC_DONT_BROWSE: return skip_all_;
    case IDC_MISSING_LIST: return list_;
    case IDC_MISSING_SELECT: return select_;
    default: return nullptr;
  }
}

namespace {

class BrowseDialogTexts : public DialogTextTarget {
 public:
  explicit BrowseDialogTexts(CImageBrowseDialog* d) : d_(d) {}
  void SetTitle(const std::string& text) override { d_->SetLabel(wxString::FromUTF8(text)); }
  void SetItemText(int32_t id, const std::string& text) override {
    if (wxWindow* c = d_->Item(id)) c->SetLabel(wxString::FromUTF8(text));
  }

 private:
  CImageBrowseDialog* d_;
};

}  // namespace

bool CImageBrowseDialog::TransferDataToWindow() {
  BrowseDialogTexts texts(this);
  ApplyDialogLangTexts(IDD_IMAGEBROWSQUERY, texts);
  name_->ChangeValue(wxString::FromUTF8(missing));
  list_->Clear();
  for (const std::string& a : earlier_image_answers(missing)) list_->Append(wxString::FromUTF8(a));
  const bool any = list_->GetCount() > 0;
  if (any) list_->SetSelection(0);
  list_->Enable(any);
  list_label_->Enable(any);
  select_->Enable(any);
  return true;
}

namespace {
ImageOpenHook g_image_open = nullptr;
}  // namespace

void set_image_open_hook(ImageOpenHook hook) { g_image_open = hook; }

std::string CImageBrowseDialog::BrowseForImage(const std::string& start_name) {
  if (g_image_open) return g_image_open(this, start_name);
  wxFileDialog dlg(this, "Open", wxString(), wxString::FromUTF8(start_name),
                   toolkit_filter(MakeImageFileFilter(true)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return {};
  return dlg.GetPath().utf8_string();
}

void CImageBrowseDialog::OnSelect() {
  const int at = list_->GetSelection();
  answer = at == wxNOT_FOUND ? std::string() : list_->GetString(static_cast<unsigned>(at)).utf8_string();
  EndModal(wxID_OK);
}

void CImageBrowseDialog::OnBrowse() {
  const std::size_t slash = missing.find_last_of("/\\");
  answer = BrowseForImage(slash == std::string::npos ? missing : missing.substr(slash + 1));
  EndModal(wxID_OK);
}

void CImageBrowseDialog::OnSkip(bool all) {
  if (all) skip_all = 1;
  answer.clear();
  EndModal(wxID_CANCEL);
}

std::string query_missing_image(const char* missing, int* ask) {
  const std::string name = missing ? missing : "";
  std::string result;
  if (ask && *ask == 1) {
    CImageBrowseDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dlg.missing = name;
    dlg.DoModal();
    result = dlg.answer;
    if (result.empty() && dlg.skip_all) *ask = 0;
  }
  missing_image_answers().push_back({name, result});
  return result;
}

void install_missing_image_service() {
  ShellServices& s = shell_services();
  s.ask_missing_image = query_missing_image;
}
