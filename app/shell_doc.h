// The document of the document template. Reading and writing model files
// come with the document's file input; for now opening a file only takes its
// name.
#pragma once

#include <wx/docview.h>

#include <vector>

class CShellDoc : public wxDocument {
 public:
  CShellDoc() = default;
  // The start file: the current folder becomes the file's folder, then the
  // file is opened.
  bool OpenStartFile(const wxString& path);
  bool OnOpenDocument(const wxString& path) override;
  // Never asks while the session ends.
  bool OnSaveModified() override;

 private:
  wxDECLARE_DYNAMIC_CLASS(CShellDoc);
};

// The path of every file a document opened, oldest first (the start file
// among them); tests and the start-up read it.
const std::vector<wxString>& opened_document_paths();
