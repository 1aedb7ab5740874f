// CSelectDirDialog, "Select directory": the one folder chooser of the
// settings pages and dialogs. The caller sets `path`, runs the dialog and,
// after OK, reads the chosen folder from `path`. The dialog browses from the
// top level (the root folder and the home folder) down through the folders,
// with a breadcrumb of the current folder, Up, top level, New folder and
// Update buttons, and a path field that OK checks: a path that does not exist
// is refused with a warning and the dialog stays open. Icons come from the
// toolkit's art provider. The window's place is kept in two settings.
// UI thread.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxBitmapComboBox;
class wxListCtrl;
class wxTextCtrl;

constexpr int IDD_SELECT_DIR_DIALOG = 10590;
constexpr int IDC_SELDIR_BREADCRUMB = 32352;
constexpr int IDC_SELDIR_UPBUTTON = 32348;
constexpr int IDC_SELDIR_HOMEBUTTON = 32349;
constexpr int IDC_SELDIR_NEWBUTTON = 32350;
constexpr int IDC_SELDIR_DIRLIST = 32342;
constexpr int IDC_SELDIR_PATHEDIT = 32344;
constexpr int IDC_SELDIR_UPDATEBUTTON = 32351;

// The path without trailing slashes ("/" stays).
std::string folder_without_slash(const std::string& path);
// The path field's text for a current folder and a selected entry.
std::string folder_path_text(const std::string& current, const std::string& selected);
// The breadcrumb's folders of a current folder: "" (the top level), then
// "/" and each folder down to the current one.
std::vector<std::string> folder_breadcrumb(const std::string& current);

class CSelectDirDialog : public wxDialog {
 public:
  explicit CSelectDirDialog(wxWindow* parent);
  ~CSelectDirDialog() override;

  std::string path;            // in: the start; out after OK: the choice
  std::string current_folder;  // empty: the top level
  std::string selected_entry;  // a folder name, or a top-level path

  bool TransferDataToWindow() override;
  // The buttons and list events.
  bool OnOk();  // true when the dialog ended
  void OnUp();
  void OnTopLevel();
  void OnNewFolder();
  void OnUpdate();
  void OnListClick(const std::string& entry);
  void OnListDoubleClick(const std::string& entry);
  void OnBreadcrumb(int entry);
  // The breadcrumb, the list and the path field from the members.
  void RefreshWindow();

  wxListCtrl* list() const { return list_; }
  wxTextCtrl* path_edit() const { return edit_; }
  wxBitmapComboBox* breadcrumb() const { return crumbs_; }
  // The list's entries in order.
  std::vector<std::string> Entries() const;

 private:
  void RewritePathEdit();
  void FillList();

  wxBitmapComboBox* crumbs_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxTextCtrl* edit_ = nullptr;
};
