// The component window ("Library"): the object library's folder tree, the
// components (".dct" item files) of the chosen folder as a list, and a pane
// that logs the window's events, numbered from 1 for the whole run. A
// double click on a component loads the model its item file names (inside
// the library only) into the current model. Modeless, made once on the
// first View > Component Window and hidden by its close box; the folder last
// chosen is kept for the next opening. UI thread.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <string>
#include <vector>

class CDragListCtrl;
class CObjlibTreeCtrl;
class wxEvtHandler;
class wxTextCtrl;

constexpr int IDD_COMPONENTDIALOG = 10523;
constexpr int IDC_COMPONENT_TREE = 32316;
constexpr int IDC_COMPONENT_LIST = 32317;
constexpr int IDC_COMPONENT_LOG = 32318;

// The components of a folder: the files whose name from its first "." is
// exactly ".dct", by the name before it, sorted.
std::vector<std::string> component_names(const std::filesystem::path& folder);

class CComponentDlg : public wxDialog {
 public:
  CComponentDlg();
  ~CComponentDlg() override;

  // Appends "<n> <event>" (n the run's next number) to the log and shows
  // its newest seven lines.
  void Log(const char* event);
  const std::string& LogText() const { return log_text_; }
  const std::filesystem::path& Root() const { return root_; }
  CObjlibTreeCtrl* Tree() const { return tree_; }
  CDragListCtrl* List() const { return list_; }
  // The list filled from the tree's selected folder.
  void ShowSelectedFolder();
  // Loads the first selected component; 1 when a model was loaded.
  int LoadComponent();
  // A window without a parent that must not keep the program running.
  bool ShouldPreventAppExit() const override { return false; }

 private:
  void OnListClick(int x, int y);
  void OnListDoubleClick(int x, int y);

  wxTextCtrl* log_ = nullptr;
  CObjlibTreeCtrl* tree_ = nullptr;
  CDragListCtrl* list_ = nullptr;
  std::filesystem::path root_;
  std::string log_text_;
};

// The one window, or null before the first opening.
CComponentDlg* component_window();
// View > Component Window: made on first use, then shown when hidden and
// hidden when shown.
void toggle_component_window();
bool component_window_shown();
// Binds the command and its update rule (always enabled, checked while
// shown) on the handler.
void install_component_window(wxEvtHandler* handler);
