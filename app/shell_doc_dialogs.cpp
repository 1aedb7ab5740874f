// The document's dialogs as the program shows them.
#include <wx/app.h>

#include "app/file_dialog.h"
#include "app/operation_mode_dlg.h"
#include "app/password_dlg.h"
#include "app/shell_doc.h"
#include "app/units_dialogs.h"

namespace {

class ToolkitDocDialogs : public DocDialogs {
 public:
  bool RunOpen(OpenDialogRequest& request) override {
    CMyFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, request);
    return dialog.Run();
  }
  bool RunSave(SaveDialogRequest& request) override {
    CMyFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, request);
    return dialog.Run();
  }
  bool AskPassword(bool save, std::string* password) override {
    Password dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, save);
    return dialog.Run(password);
  }
  bool AskUnits(int* choice, const float extents[3]) override {
    CChooseUnitsDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, *choice, extents);
    if (dialog.ShowModal() != wxID_OK) return false;
    *choice = dialog.choice();
    return true;
  }
  void AskSchemes(int* scene, int* materials) override {
    CScematConflictDlg dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    dialog.m_nScene = *scene;
    dialog.m_nMaterials = *materials;
    dialog.ShowModal();
    *scene = dialog.m_nScene;
    *materials = dialog.m_nMaterials;
  }
  int ChooseOperationMode() override { return RunOperationModeChooser(); }
};

}  // namespace

DocDialogs& toolkit_doc_dialogs() {
  static ToolkitDocDialogs dialogs;
  return dialogs;
}
