#include "app/file_dialog.h"

#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/doc_files.h"
#include "app/editions.h"
#include "app/message_boxes.h"
#include "app/output_options_hooks.h"
#include "app/shell_doc.h"
#include "model/io/file_input.h"
#include "model/operation_values.h"
#include "vrml/vrml_import.h"

namespace fs = std::filesystem;

namespace {

// The row of the filter shown; before the user picks one the toolkit knows
// none and the dialog's start filter holds.
int current_filter_row(const wxFileDialog& dialog) {
  const int row = dialog.GetCurrentlySelectedFilterIndex();
  return row == wxNOT_FOUND ? dialog.GetFilterIndex() : row;
}

// The file type of the filter shown, 0 for none.
template <class Request>
int current_filter_type(const wxFileDialog& dialog, const Request& request) {
  const int row = current_filter_row(dialog);
  if (row < 0 || row >= static_cast<int>(request.rows.size())) return 0;
  return request.rows[static_cast<std::size_t>(row)].type;
}

// GTK does not always tell a panel of a filter change: the panel also
// follows the filter of the shown dialog a few times a second (its controls
// end with the dialog's modal run).
void follow_filter(wxTimer& timer, wxFileDialog& dialog, wxFileDialogCustomizeHook& panel) {
  timer.Bind(wxEVT_TIMER, [&dialog, &panel](wxTimerEvent&) {
    if (dialog.IsShown()) panel.UpdateCustomControls();
  });
  timer.Start(200);
}

}  // namespace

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
    scope_->SetSelection(request_.scope >= 0 && request_.scope <= 2 ? request_.scope : 2);
    properties_ = c.AddButton("Properties");
    separate_->SetValue(request_.one_per_object);
    ascii_->SetValue(request_.stl_text);
    // The full product writes only its own formats: no output options.
    if (is_full_product(g_edition)) properties_->Hide();
    properties_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProperties(); });
    follow_filter(follow_, dialog_, *this);
  }

  void UpdateCustomControls() override {
    const int type = current_filter_type(dialog_, request_);
    const bool native = type == FT_NATIVE_SIBLING;
    const bool stl = type == FT_STL;
    encrypt_->Enable(native);
    separate_->Enable(stl);
    numbered_->Enable(stl && separate_->GetValue());
    ascii_->Enable(stl);
    scope_->Enable(stl || type == FT_QNR || type == FT_DXF);
    properties_->Enable(file_type_has_output_options(type) && output_options_hooks().run);
  }

  // The row's output options; after OK the STL choice shows in the panel.
  void OnProperties() {
    if (!save_row_properties(request_, current_filter_row(dialog_), &dialog_)) return;
    separate_->SetValue(request_.one_per_object);
    ascii_->SetValue(request_.stl_text);
    if (request_.one_per_object) scope_->SetSelection(2);
    UpdateCustomControls();
  }

  // The options count for the filter shown at OK, whatever the panel last
  // showed.
  void TransferDataFromCustomControls() override {
    const int type = current_filter_type(dialog_, request_);
    const bool native = type == FT_NATIVE_SIBLING;
    const bool stl = type == FT_STL;
    request_.encrypt = native && encrypt_->GetValue();
    request_.one_per_object = stl && separate_->GetValue();
    request_.numbered = request_.one_per_object && numbered_->GetValue();
    request_.stl_text = stl && ascii_->GetValue();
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
  wxFileDialogButton* properties_ = nullptr;
  wxTimer follow_;
};

// Open and Insert: "Retriangulate trims" on the VRML row, the reader's
// option as the user leaves it.
class CMyFileDialog::OpenOptions : public wxFileDialogCustomizeHook {
 public:
  OpenOptions(wxFileDialog& dialog, OpenDialogRequest& request) : dialog_(dialog), request_(request) {}

  void AddCustomControls(wxFileDialogCustomize& c) override {
    nonconvex_ = c.AddCheckBox("Retriangulate trims");
    nonconvex_->SetValue(vrml_nonconvex_option != 0);
    nonconvex_->Bind(wxEVT_CHECKBOX,
                     [](wxCommandEvent& e) { vrml_nonconvex_option = e.IsChecked() ? 1 : 0; });
    follow_filter(follow_, dialog_, *this);
  }

  void UpdateCustomControls() override {
    const bool vrml = current_filter_type(dialog_, request_) == FT_VRML;
    if (shown_ == static_cast<int>(vrml)) return;
    shown_ = vrml;
    nonconvex_->Show(vrml);
  }

 private:
  wxFileDialog& dialog_;
  OpenDialogRequest& request_;
  wxFileDialogCheckBox* nonconvex_ = nullptr;
  int shown_ = -1;
  wxTimer follow_;
};

namespace {

// One filter's patterns for the toolkit; each is given in both cases so that
// GTK, which compares them exactly, matches names without case.
wxString toolkit_patterns(const std::string& list) {
  wxString patterns;
  for (wxString p : wxSplit(wxString::FromUTF8(list), ';')) {
    p.Trim(true).Trim(false);
    if (p.empty()) continue;
    if (!patterns.empty()) patterns += ';';
    patterns += p;
    if (p.Lower() != p) patterns += ';' + p.Lower();
    if (p.Upper() != p) patterns += ';' + p.Upper();
  }
  return patterns;
}

// The toolkit's filter list of the rows.
template <class Row>
wxString dialog_filters(const std::vector<Row>& rows) {
  wxString text;
  for (const Row& r : rows) {
    if (!text.empty()) text += '|';
    text += wxString::FromUTF8(r.label) + '|' + toolkit_patterns(r.patterns);
  }
  return text;
}

}  // namespace

std::vector<FilterRow> filter_rows(const std::string& filter) {
  std::vector<FilterRow> rows;
  std::size_t at = 0;
  while (at < filter.size()) {
    const std::size_t bar = filter.find('|', at);
    if (bar == std::string::npos || bar == at) break;
    const std::size_t end = std::min(filter.find('|', bar + 1), filter.size());
    rows.push_back({filter.substr(at, bar - at), filter.substr(bar + 1, end - bar - 1)});
    at = end + 1;
  }
  return rows;
}

wxString toolkit_filter(const std::string& filter) { return dialog_filters(filter_rows(filter)); }

void save_request_from_stored_options(SaveDialogRequest& request) {
  const OperationValues& ov = operation_values();
  request.stl_text = ov.stl_ascii != 0;
  const int row = request.filter_index - 1;
  const bool stl_start = row >= 0 && row < static_cast<int>(request.rows.size()) &&
                         request.rows[static_cast<std::size_t>(row)].type == FT_STL;
  request.one_per_object = stl_start && ov.stl_separate != 0;
  if (request.one_per_object) request.scope = 2;
}

bool save_row_properties(SaveDialogRequest& request, int row, wxWindow* parent) {
  if (row < 0 || row >= static_cast<int>(request.rows.size())) return false;
  const int type = request.rows[static_cast<std::size_t>(row)].type;
  OutputOptionsHooks& hooks = output_options_hooks();
  if (!file_type_has_output_options(type) || !hooks.run) return false;
  if (!hooks.run(type, parent)) return false;
  if (type == FT_STL) {
    // The DXF and IGES dialogs leave their choice in the writers' options.
    const OperationValues& ov = operation_values();
    request.stl_text = ov.stl_ascii != 0;
    request.one_per_object = ov.stl_separate != 0;
    if (request.one_per_object) request.scope = 2;
  }
  return true;
}

CMyFileDialog::CMyFileDialog(wxWindow* parent, OpenDialogRequest& request)
    : wxFileDialog(parent, request.open ? "Open" : "Insert", wxString::FromUTF8(request.folder),
                   wxString(), dialog_filters(request.rows),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE),
      open_(&request) {
  SetFilterIndex(request.filter_index - 1);
  open_options_ = std::make_unique<OpenOptions>(*this, request);
  SetCustomizeHook(*open_options_);
}

CMyFileDialog::CMyFileDialog(wxWindow* parent, SaveDialogRequest& request)
    : wxFileDialog(parent, "Save As", wxString::FromUTF8(request.folder),
                   wxString::FromUTF8(request.file_name), dialog_filters(request.rows),
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT),
      save_(&request) {
  SetFilterIndex(request.filter_index - 1);
  save_request_from_stored_options(request);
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
