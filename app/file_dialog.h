// The open and save dialog of the document: the toolkit's file dialog with
// an option panel below it (Encrypt on native rows; Separate files,
// numbering, ASCII and the scope on STL rows).
#pragma once

#include <wx/filedlg.h>

#include <memory>

struct OpenDialogRequest;
struct SaveDialogRequest;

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
  OpenDialogRequest* open_ = nullptr;
  SaveDialogRequest* save_ = nullptr;
  std::unique_ptr<Options> options_;
};
