#include "app/shell_doc.h"

#include <wx/filename.h>

#include <vector>

#include "app/shell_app.h"

wxIMPLEMENT_DYNAMIC_CLASS(CShellDoc, wxDocument);

namespace {

std::vector<wxString> g_opened;

}  // namespace

bool CShellDoc::OpenStartFile(const wxString& path) {
  wxFileName name(path);
  name.MakeAbsolute();
  if (name.DirExists()) wxFileName::SetCwd(name.GetPath());
  return OnOpenDocument(name.GetFullPath());
}

bool CShellDoc::OnOpenDocument(const wxString& path) {
  g_opened.push_back(path);
  SetFilename(path, false);
  Modify(false);
  return true;
}

bool CShellDoc::OnSaveModified() {
  if (shell_session_ending()) return true;
  return wxDocument::OnSaveModified();
}

const std::vector<wxString>& opened_document_paths() { return g_opened; }
