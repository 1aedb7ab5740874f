// The document's side of the object library: the chosen items' models
// opened in turn.
#include <string>
#include <vector>

#include "app/object_library.h"
#include "app/object_library_dialog.h"
#include "app/main_frame.h"
#include "app/shell_doc.h"
#include "core/folder_registry.h"

int CShellDoc::ReadFromLibrary(int flag, const std::string& text) {
  std::vector<std::string> items;
  if (ObjectLibraryHooks& hooks = object_library_hooks(); hooks.run_read) {
    if (hooks.run_read(flag, text, &items) != 1) return 0;
  } else {
    CObjectLibraryDlg dlg(1, flag, text, 0, g_main_frame);
    if (dlg.ShowModal() != wxID_OK) return 0;
    items = dlg.ChosenItems();
  }
  const std::filesystem::path root = get_objlib_dir();
  bool first = true;
  for (const std::string& item : items) {
    if (flag == 1) TakeJewelryItem(item);
    const auto model = library_item_model(item, root);
    if (!model) continue;
    if (first) ResetErrorLocator();
    first = false;
    const int keep = m_bLibraryLoad;
    m_bLibraryLoad = 1;
    OnOpenDocument(wxString::FromUTF8(model->string()));
    m_bLibraryLoad = keep;
  }
  return 1;
}
