// The dialogs that edit the user's shortcut table (view/shortcuts.h):
// CShortcutDlg edits one binding (a key with Ctrl, Shift and Alt, and the
// command it runs), CShortcutTableDlg lists the table with Add, Delete,
// Modify and the presets. The table dialog edits the live table and keeps a
// copy from its start: Cancel puts the copy back, OK keeps the edits.
// OnEditShortcuts runs it and, after OK, gives the frame its new keys and
// the menus their labels and writes the user's shortcut file. Refusals come in plain message boxes (MsgBoxOk)
// and keep the dialog open. UI thread.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxListCtrl;
class wxTextCtrl;
class wxButton;
class wxStaticBox;
struct ShortcutEntry;

constexpr int IDD_SHORTCUT_DLG = 10373;
constexpr int IDD_SHORTCUTTAB_DLG = 10376;
constexpr int IDC_FUNCTION_LIST = 31455;
constexpr int IDC_FUNCTION_FIELD = 31465;
constexpr int IDC_VIRTKEY_LIST = 31202;
constexpr int IDC_CONTROL_CHK = 31461;
constexpr int IDC_SHIFT_CHK = 31462;
constexpr int IDC_ALT_CHK = 31463;
constexpr int IDC_SCUT_LISTCTL = 31473;
constexpr int IDC_SCUT_ADD_BTN = 30000;
constexpr int IDC_SCUT_DEL_BTN = 30001;
constexpr int IDC_SCUT_MODIFY_BTN = 30002;
constexpr int IDC_SCUT_TABLE_GRP = 31456;
constexpr int IDC_SCUT_TABLE_LIST = 31457;
constexpr int IDC_SCUT_TABLE_BTN = 30045;

// A binding as the dialogs edit it: -1 for no key or no command.
struct ShortcutValues {
  int key_code = -1;
  int ctrl = 0, shift = 0, alt = 0;
  int command_id = -1;
};

// The row texts of a binding: "Ctrl", "Shift", "Alt" as set, the first
// alone and each further one with "+", or "-" when none is set.
std::string shortcut_modifiers_text(int ctrl, int shift, int alt);
// The edition bit of the command table for the running edition.
int shortcut_edition_mask();

class CShortcutDlg : public wxDialog {
 public:
  CShortcutDlg(wxWindow* parent, const ShortcutValues& values);
  ShortcutValues values;  // read back after OK

  // The checks of OK: true when the binding may be taken; otherwise the
  // message was shown and the dialog stays.
  bool Accept();
  // The user's choices, as the controls report them.
  void OnFunctionSelected();
  void OnKeySelected();
  wxListBox* functions() const { return functions_; }
  wxChoice* keys() const { return keys_; }
  wxTextCtrl* function_field() const { return field_; }
  wxCheckBox* modifier(int id) const;

 private:
  ShortcutValues opened_;
  wxListBox* functions_ = nullptr;
  wxTextCtrl* field_ = nullptr;
  wxChoice* keys_ = nullptr;
  wxCheckBox* ctrl_ = nullptr;
  wxCheckBox* shift_ = nullptr;
  wxCheckBox* alt_ = nullptr;
};

class CShortcutTableDlg : public wxDialog {
 public:
  explicit CShortcutTableDlg(wxWindow* parent);
  ~CShortcutTableDlg() override;

  // Runs the one-binding dialog; true after OK. Tests put their own in.
  std::function<bool(ShortcutValues&)> edit_shortcut;

  void FillList();
  // The row under the selection becomes the selected entry.
  void OnListClick();
  void OnAdd();
  void OnDelete();
  void OnModify();
  void OnPresetSelected();
  void OnLoad();
  // OK keeps the edited table, Cancel puts the copy back; the dialog ends.
  void Finish(bool ok);

  wxListCtrl* list() const { return list_; }
  int selected_row() const { return selected_row_; }
  wxButton* button(int id) const;
  wxChoice* presets() const { return presets_; }

 private:
  void SetRowTexts(long row, const ShortcutEntry& e);
  ShortcutEntry* SelectedEntry() const;

  wxListCtrl* list_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* modify_ = nullptr;
  wxStaticBox* group_ = nullptr;
  wxChoice* presets_ = nullptr;
  wxButton* load_ = nullptr;
  int count_ = 0;
  int selected_row_ = -1;
  // The selected entry by its keys: entries move when the table changes.
  bool has_selection_ = false;
  std::string sel_key_;
  int sel_ctrl_ = 0, sel_shift_ = 0, sel_alt_ = 0;
  bool finished_ = false;
};

// Edit > Shortcuts...: the table dialog; after OK the frame's accelerators
// are built anew from the table, the menus' key labels rewritten and the
// user's shortcut file written (a failure told in a message box).
void OnEditShortcuts();
