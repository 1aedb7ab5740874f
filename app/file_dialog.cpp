#include "app/file_dialog.h"

#include <wx/filedlgcustomize.h>
#include <wx/filename.h>

#include <filesystem>

#include "app/doc_files.h"
#include "app/message_boxes.h"
#include "app/shell_doc.h"
#include "model/file_input.h"

namespace fs = std::filesystem;

class CMyFileDialog::Options : public wxFileDialogCustomizeHook {
 public:
  Options(wxFileDialog& dialog, SaveDialogRequest& request) : dialog_(dialog), request_(request) {}

  void AddCustomControls(wxFileDialogCustomize& c) override {
    encrypt_ = c.AddCheckBox("Encrypt");
    separate_ = c.AddCheckBox("Separate files");
    numbered_ = c.AddCheckBox("Number the files");
    ascii_ = c.AddCheckBox("ASCII");
    const wxString scopes[3] = {"Selection", "Visible", "All"};
    scope_ = c.AddChoice(3, scopes);
    scope_->SetSelection(2);
  }

  void UpdateCustomControls() override {
    // Before the user picks a filter the toolkit knows none: the dialog's
    // start filter holds.
    int row = dialog_.GetCurrentlySelectedFilterIndex();
    if (row == wxNOT_FOUND) row = dialog_.GetFilterIndex();
    int type = 0;
    if (row >= 0 && row < static_cast<int>(request_.rows.size()))
      type = request_.rows[static_cast<std::size_t>(row)].type;
    const bool native = type == FT_NATIVE_SIBLING;
    const bool stl = type == FT_STL;
    native_ = native;
    stl_ = stl;
    encrypt_->Enable(native);
    separate_->Enable(stl);
    numbered_->Enable(stl && separate_->GetValue());
    ascii_->Enable(stl);
    scope_->Enable(stl || type == FT_QNR || type == FT_DXF);
  }

  void TransferDataFromCustomControls() override {
    request_.encrypt = native_ && encrypt_->GetValue();
    request_.one_per_object = stl_ && separate_->GetValue();
    request_.numbered = request_.one_per_object && numbered_->GetValue();
    request_.stl_text = stl_ && ascii_->GetValue();
    request_.scope = scope_->GetSelection();
  }

 private:
  wxFileDialog& dialog_;
  SaveDialogRequest& request_;
  wxFileDialogCheckBox* encrypt_ = nullptr;
  wxFileDialogCheckBox* separate_ = nullptr;
  wxFileDialogCheckBox* numbered_ = nullptr;
  wxFileDialogCheckBox* ascii_ = nullptr;
  wxFileDialogChoice* scope_ = nullptr;
  bool native_ = false;
  bool stl_ = false;
};

namespace {

// The toolkit's filter list; patterns are given in both cases so that GTK,
// which compares them exactly, matches names without case.
template <class Row>
wxString dialog_filters(const std::vector<Row>& rows) {
  wxString text;
  for (const Row& r : rows) {
    if (!text.empty()) text += '|';
    wxString patterns;
    wxString one;
    for (const wxString& p : wxSplit(wxString::FromUTF8(r.patterns), ';')) {
      if (!patterns.empty()) patterns += ';';
      patterns += p;
      if (p.Lower() != p) patterns += ';' + p.Lower();
      if (p.Upper() != p) patterns += ';' + p.Upper();
    }
    text += wxString::FromUTF8(r.label) + '|' + patterns;
  }
  return text;
}

}  // namespace

CMyFileDialog::CMyFileDialog(wxWindow* parent, OpenDialogRequest& request)
    : wxFileDialog(parent, request.open ? "Open" : "Insert", wxString::FromUTF8(request.folder),
                   wxString(), dialog_filters(request.rows),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE),
      open_(&request) {
  SetFilterIndex(request.filter_index - 1);
}

CMyFileDialog::CMyFileDialog(wxWindow* parent, SaveDialogRequest& request)
    : wxFileDialog(parent, "Save As", wxString::FromUTF8(request.folder),
                   wxString::FromUTF8(request.file_name), dialog_filters(request.rows),
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT),
      save_(&request) {
  SetFilterIndex(request.filter_index - 1);
  options_ = std::make_unique<Options>(*this, request);
  SetCustomizeHook(*options_);
}

CMyFileDialog::~CMyFileDialog() = default;

bool CMyFileDialog::Run() {
  if (ShowModal() != wxID_OK) return false;
  if (open_) {
    wxArrayString paths;
    GetPaths(paths);
    open_->paths.clear();
    for (const wxString& p : paths) open_->paths.push_back(p.utf8_string());
    open_->filter_index = GetFilterIndex() + 1;
    return !open_->paths.empty();
  }
  save_->path = GetPath().utf8_string();
  save_->filter_index = GetFilterIndex() + 1;
  if (save_->encrypt) {
    fs::path p(save_->path);
    p.replace_extension(".rve");
    save_->path = p.string();
  }
  if (save_->one_per_object && save_->numbered) {
    // Files that the numbering would replace are listed first.
    const fs::path chosen(save_->path);
    const std::string base = (chosen.parent_path() / chosen.stem()).string() + "-";
    wxString list;
    for (const fs::path& p : existing_numbered_files(base, save_->object_count))
      list += wxString::FromUTF8(p.string()) + "\n";
    if (!list.empty()) {
      const std::string question = "These files exist already:\n" + list.utf8_string() + "Overwrite them?";
      if (MsgBoxYesNo(question.c_str()) != 1) return Run();
    }
  }
  return true;
}
