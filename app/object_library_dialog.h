// The object library dialog ("Object library"): a tree of the library's
// folders beside the thumbnails of the items in the chosen folder. Read
// mode (1) gives back the chosen item files (several with Ctrl+click); store
// mode (0) stores the document's model in the chosen folder under a typed
// name: "<name>.rv", a thumbnail of the view "<name>.bmp" and the item file
// "<name>.dct". UI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <string>
#include <vector>

class CRVListCtrl;
class wxTextCtrl;

constexpr int IDD_OBJECT_LIBRARY = 10213;

// The library's folders: the root and every folder below it.
class CObjlibTreeCtrl : public wxTreeCtrl {
 public:
  CObjlibTreeCtrl(wxWindow* parent, wxWindowID id);
  // Rebuilds the items from the root folder and selects the root: one top
  // item (the root folder's name, or top_label) over the folders below it,
  // each level sorted by name; the top item expanded.
  void Fill(const std::filesystem::path& root, const wxString& top_label = wxString());
  // The selected item's folder, or empty.
  std::filesystem::path SelectedFolder() const;
  // Selects the item of that folder; false when no item has it.
  bool SelectFolder(const std::filesystem::path& folder);

 private:
  void AddFolders(const wxTreeItemId& parent, const std::filesystem::path& folder);
};

class CObjectLibraryDlg : public wxDialog {
 public:
  // mode 1 read, 0 store; the jewelry flag, its text and the delete flag are
  // the jewelry database's.
  CObjectLibraryDlg(int mode, int jewelry, const std::string& text, int remove, wxWindow* parent);

  // Read mode after OK: the chosen item files, in the list's order.
  const std::vector<std::string>& ChosenItems() const { return chosen_; }

 private:
  void ShowFolder();
  void OnListClick(wxMouseEvent& e);
  void OnOk();
  bool StoreModel();

  int mode_;
  int jewelry_;
  std::string text_;
  int remove_;
  CObjlibTreeCtrl* tree_ = nullptr;
  CRVListCtrl* list_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  std::string thumbnail_;  // store mode: the view's, taken before the dialog shows
  std::vector<std::string> chosen_;
};

// The library folder last selected in a library window, for the next one to
// start in; empty at first. Kept for the run.
std::filesystem::path& last_library_folder();

// The dialogs the document runs; null entries take the windows above.
struct ObjectLibraryHooks {
  // Read mode: 1 for OK with the chosen item files, 0 for Cancel.
  int (*run_read)(int flag, const std::string& text, std::vector<std::string>* items) = nullptr;
  // Store mode: 1 for OK.
  int (*run_store)() = nullptr;
  // Jewelry store mode under the part's name: 1 for OK, the folder stored
  // in left in last_library_folder().
  int (*run_jewelry_store)(const std::string& name) = nullptr;
  // Jewelry delete mode: 1 for OK with the chosen item files.
  int (*run_jewelry_delete)(std::vector<std::string>* items) = nullptr;
};
ObjectLibraryHooks& object_library_hooks();

// Store to Library: the dialog in store mode, modally; 1 for OK.
int run_object_library_store();
// The jewelry modes, modally: the model stored under the part's name (the
// folder left in last_library_folder()); the items to delete picked.
int run_object_library_jewelry_store(const std::string& name);
int run_object_library_jewelry_delete(std::vector<std::string>* items);
