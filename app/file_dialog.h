// The open and save dialog of the document: the toolkit's file dialog with
// an option panel below it (Encrypt on native rows; Separate files,
// numbering, ASCII and the scope on STL rows; "Properties" opens the
// output options of STL, DXF and IGES rows through output_options_hooks();
// "Retriangulate trims" on the VRML row of Open and Insert).
#pragma once

#include <wx/filedlg.h>

#include <memory>
#include <string>
#include <vector>

class wxWindow;

struct OpenDialogRequest;
struct SaveDialogRequest;

// Start of Save As: ASCII as stored; one file per object as stored when
// the dialog starts on an STL row.
void save_request_from_stored_options(SaveDialogRequest& request);
// "Properties" on the 0-based row: the row's output options through the
// hook; after OK an STL row's request takes the stored choice (text, one
// file per object, then the whole model). False when the row has no
// options, none are installed, or the user cancelled.
bool save_row_properties(SaveDialogRequest& request, int row, wxWindow* parent);

// A filter text of the form "description|patterns|...||" (patterns
// separated by ";" and spaces) as the toolkit's file dialogs take it.
wxString toolkit_filter(const std::string& filter);
// The description and pattern pairs of such a text, in order.
struct FilterRow {
  std::string label, patterns;
};
std::vector<FilterRow> filter_rows(const std::string& filter);

class CMyFileDialog : public wxFileDialog {
 public:
  // Open or Insert: several files may be chosen.
  CMyFileDialog(wxWindow* parent, OpenDialogRequest& request);
  // Save As: the rows of the request, one file.
  CMyFileDialog(wxWindow* parent, SaveDialogRequest& request);
  ~CMyFileDialog() override;

  // Shows the dialog and fills the request; true for OK.
  bool Run();

 private:
  class Options;
  class OpenOptions;
  OpenDialogRequest* open_ = nullptr;
  SaveDialogRequest* save_ = nullptr;
  std::unique_ptr<Options> options_;
  std::unique_ptr<OpenOptions> open_options_;
};
