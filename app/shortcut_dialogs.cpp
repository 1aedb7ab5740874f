#include "app/shortcut_dialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "app/doc_files.h"
#include "app/language.h"
#include "app/main_frame.h"
#include "app/menus.h"
#include "app/window_texts.h"
#include "core/edition.h"
#include "core/shell.h"
#include "view/shortcuts.h"
#include "view/view_settings.h"

namespace {

constexpr int kKeyUndefined = 40637;      // IDS_SCUT_NOKEY
constexpr int kFunctionUndefined = 40638;  // IDS_SCUT_NOFUNC
constexpr int kAlreadyDefined = 40639;     // IDS_SCUT_DEFINED
constexpr int kNoKeyName = 40845;          // IDS_SCUT_NONE
constexpr int kUnknownFunction = 40846;    // IDS_SCUT_UNKNOWN
constexpr std::size_t kKeyNameMax = 30;

wxString wx_text(const std::string& s) { return wxString::FromUTF8(s); }

std::string name_of(int command_id) {
  std::string name = command_translated_name(command_id);
  return name.empty() ? command_default_name(command_id) : name;
}

void warn(int id) { MsgBoxOk(GetLangText(id).c_str()); }

}  // namespace

std::string shortcut_modifiers_text(int ctrl, int shift, int alt) {
  std::string out;
  if (ctrl) out = "Ctrl";
  if (shift) out += out.empty() ? "Shift" : "+Shift";
  if (alt) out += out.empty() ? "Alt" : "+Alt";
  return out.empty() ? "-" : out;
}

int shortcut_edition_mask() {
  const int set = shortcut_set_for_edition(g_edition.edition, is_full_product(g_edition) ? 1 : 0);
  return set >= 1 ? 1 << (set - 1) : 0;
}

// ---- One binding ----------------------------------------------------------------------

CShortcutDlg::CShortcutDlg(wxWindow* parent, const ShortcutValues& v)
    : wxDialog(parent, wxID_ANY, "Command shortcuts"), values(v), opened_(v) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Program functions");
  functions_ = new wxListBox(group->GetStaticBox(), IDC_FUNCTION_LIST, wxDefaultPosition, wxSize(260, 260));
  group->Add(functions_, 1, wxEXPAND | wxALL, 4);
  top->Add(group, 1, wxEXPAND | wxALL, 6);

  // The key list follows the function list in the tab order.
  auto* side = new wxBoxSizer(wxVERTICAL);
  keys_ = new wxChoice(this, IDC_VIRTKEY_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT);
  // The modifiers are children of their box, placed with it.
  auto* mods = new wxStaticBoxSizer(wxHORIZONTAL, this, "Modifiers");
  ctrl_ = new wxCheckBox(mods->GetStaticBox(), IDC_CONTROL_CHK, "Ctrl");
  shift_ = new wxCheckBox(mods->GetStaticBox(), IDC_SHIFT_CHK, "Shift");
  alt_ = new wxCheckBox(mods->GetStaticBox(), IDC_ALT_CHK, "Alt");
  field_ = new wxTextCtrl(this, IDC_FUNCTION_FIELD, "", wxDefaultPosition, wxSize(220, -1), wxTE_READONLY);
  side->Add(new wxStaticText(this, 31464, "Function :"), 0, wxTOP, 4);
  side->Add(field_, 0, wxEXPAND | wxBOTTOM, 8);
  side->Add(new wxStaticText(this, 31459, "Keyboard key :"), 0);
  side->Add(keys_, 0, wxEXPAND | wxBOTTOM, 8);
  for (wxCheckBox* c : {ctrl_, shift_, alt_}) mods->Add(c, 0, wxALL, 4);
  side->Add(mods, 0, wxEXPAND | wxBOTTOM, 8);
  side->AddStretchSpacer();
  side->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxBOTTOM, 4);
  top->Add(side, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(top);

  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_SHORTCUT_DLG, texts);

  const int mask = shortcut_edition_mask();
  for (const CommandTableRow& r : command_table()) {
    if (!(r.sets & mask)) continue;
    const std::string name = name_of(r.id);
    if (!name.empty()) functions_->Append(wx_text(name));
  }
  keys_->Append(wx_text(GetLangText(kNoKeyName)));
  for (int code = 0; code < 256; ++code)
    if (const ShortcutKey* k = shortcut_key_by_code(code)) keys_->Append(wx_text(k->name));

  if (values.command_id >= 0) {
    const int at = functions_->FindString(wx_text(name_of(values.command_id)), true);
    if (at != wxNOT_FOUND) functions_->SetSelection(at);
  }
  OnFunctionSelected();
  ctrl_->SetValue(values.ctrl != 0);
  shift_->SetValue(values.shift != 0);
  alt_->SetValue(values.alt != 0);
  const ShortcutKey* key = shortcut_key_by_code(values.key_code);
  const int key_at = keys_->FindString(key ? wx_text(key->name) : wx_text(GetLangText(kNoKeyName)), true);
  keys_->SetSelection(key_at == wxNOT_FOUND ? 0 : key_at);

  functions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnFunctionSelected(); });
  keys_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnKeySelected(); });
  ctrl_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { values.ctrl = e.IsChecked() ? 1 : 0; });
  shift_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { values.shift = e.IsChecked() ? 1 : 0; });
  alt_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { values.alt = e.IsChecked() ? 1 : 0; });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
  functions_->SetFocus();
}

wxCheckBox* CShortcutDlg::modifier(int id) const {
  return id == IDC_CONTROL_CHK ? ctrl_ : id == IDC_SHIFT_CHK ? shift_ : id == IDC_ALT_CHK ? alt_ : nullptr;
}

void CShortcutDlg::OnFunctionSelected() {
  const int at = functions_->GetSelection();
  if (at == wxNOT_FOUND) {
    field_->ChangeValue(" ");
    values.command_id = -1;
    return;
  }
  const std::string name = functions_->GetString(static_cast<unsigned>(at)).utf8_string();
  int id = command_id_by_translated_name(name);
  if (id < 0) id = command_id_by_default_name(name);
  field_->ChangeValue(id < 0 ? wx_text(GetLangText(kUnknownFunction)) : wx_text(name));
  values.command_id = id;
}

void CShortcutDlg::OnKeySelected() {
  const int at = keys_->GetSelection();
  const ShortcutKey* k =
      at == wxNOT_FOUND ? nullptr : shortcut_key_by_name(keys_->GetString(static_cast<unsigned>(at)).utf8_string());
  values.key_code = k ? k->code : -1;
}

bool CShortcutDlg::Accept() {
  if (values.key_code < 0) {
    warn(kKeyUndefined);
    return false;
  }
  if (values.command_id < 0) {
    warn(kFunctionUndefined);
    return false;
  }
  const bool unchanged = values.key_code == opened_.key_code && values.ctrl == opened_.ctrl &&
                         values.shift == opened_.shift && values.alt == opened_.alt;
  std::string bound;
  if (!unchanged && shortcut_lookup_command(values.key_code, values.ctrl, values.shift, values.alt, bound)) {
    warn(kAlreadyDefined);
    return false;
  }
  return true;
}

// ---- The table ----------------------------------------------------------------------------

CShortcutTableDlg::CShortcutTableDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Command Shortcuts", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  list_ = new wxListCtrl(this, IDC_SCUT_LISTCTL, wxDefaultPosition, wxSize(380, 300),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->AppendColumn("Keyboard key", wxLIST_FORMAT_LEFT, 80);
  list_->AppendColumn("Modifiers", wxLIST_FORMAT_LEFT, 80);
  list_->AppendColumn("Command", wxLIST_FORMAT_LEFT, 200);
  top->Add(list_, 1, wxEXPAND | wxALL, 6);

  auto* side = new wxBoxSizer(wxVERTICAL);
  add_ = new wxButton(this, IDC_SCUT_ADD_BTN, "Add");
  delete_ = new wxButton(this, IDC_SCUT_DEL_BTN, "Delete");
  modify_ = new wxButton(this, IDC_SCUT_MODIFY_BTN, "Modify");
  for (wxButton* b : {add_, delete_, modify_}) side->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Shortcut table");
  group_ = group->GetStaticBox();
  group_->SetId(IDC_SCUT_TABLE_GRP);
  presets_ = new wxChoice(group_, IDC_SCUT_TABLE_LIST);
  load_ = new wxButton(group_, IDC_SCUT_TABLE_BTN, "Load");
  group->Add(presets_, 0, wxEXPAND | wxALL, 4);
  group->Add(load_, 0, wxEXPAND | wxALL, 4);
  side->Add(group, 0, wxEXPAND | wxTOP, 8);
  side->AddStretchSpacer();
  side->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND);
  top->Add(side, 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(top);

  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_SHORTCUTTAB_DLG, texts);

  shortcut_backup();
  FillList();
  delete_->Disable();
  modify_->Disable();
  for (const char* name : shortcut_preset_names()) presets_->Append(name);
  load_->Disable();
  if (is_full_product(g_edition)) {
    group_->Hide();
    presets_->Hide();
    load_->Hide();
  }

  edit_shortcut = [this](ShortcutValues& v) {
    CShortcutDlg dlg(this, v);
    if (dlg.ShowModal() != wxID_OK) return false;
    v = dlg.values;
    return true;
  };
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnListClick(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { OnListClick(); });
  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
  modify_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); });
  presets_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPresetSelected(); });
  load_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoad(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(true); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(false); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(false); });
}

CShortcutTableDlg::~CShortcutTableDlg() {
  // Gone without OK or Cancel: as Cancel.
  if (!finished_) shortcut_backup_restore();
}

wxButton* CShortcutTableDlg::button(int id) const {
  switch (id) {
    case IDC_SCUT_ADD_BTN: return add_;
    case IDC_SCUT_DEL_BTN: return delete_;
    case IDC_SCUT_MODIFY_BTN: return modify_;
    case IDC_SCUT_TABLE_BTN: return load_;
    default: return nullptr;
  }
}

void CShortcutTableDlg::SetRowTexts(long row, const ShortcutEntry& e) {
  list_->SetItem(row, 0, wx_text(e.key_name));
  list_->SetItem(row, 1, wx_text(shortcut_modifiers_text(e.ctrl, e.shift, e.alt)));
  list_->SetItem(row, 2, wx_text(e.command_name));
}

void CShortcutTableDlg::FillList() {
  list_->DeleteAllItems();
  count_ = 0;
  for (const ShortcutEntry& e : shortcut_table()) {
    const long row = list_->InsertItem(count_, wx_text(e.key_name));
    SetRowTexts(row, e);
    ++count_;
  }
  selected_row_ = -1;
  has_selection_ = false;
}

ShortcutEntry* CShortcutTableDlg::SelectedEntry() const {
  return has_selection_ ? shortcut_find_by_key_name(sel_key_, sel_ctrl_, sel_shift_, sel_alt_) : nullptr;
}

void CShortcutTableDlg::OnListClick() {
  selected_row_ = static_cast<int>(list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
  if (selected_row_ < 0) {
    has_selection_ = false;
    delete_->Disable();
    modify_->Disable();
    return;
  }
  sel_key_ = list_->GetItemText(selected_row_, 0).utf8_string().substr(0, kKeyNameMax);
  const std::string mods = list_->GetItemText(selected_row_, 1).utf8_string();
  sel_ctrl_ = mods.find("Ctrl") != std::string::npos;
  sel_shift_ = mods.find("Shift") != std::string::npos;
  sel_alt_ = mods.find("Alt") != std::string::npos;
  has_selection_ = true;
  if (SelectedEntry()) {
    delete_->Enable();
    modify_->Enable();
  }
}

void CShortcutTableDlg::OnAdd() {
  ShortcutValues v;
  if (!edit_shortcut(v) || v.key_code < 0 || v.command_id < 0) return;
  const ShortcutEntry* e = shortcut_add(v.key_code, v.ctrl, v.shift, v.alt, v.command_id);
  if (!e) return;
  const long row = list_->InsertItem(count_, wx_text(e->key_name));
  SetRowTexts(row, *e);
  ++count_;
}

void CShortcutTableDlg::OnDelete() {
  const ShortcutEntry* e = SelectedEntry();
  if (!e) return;
  if (selected_row_ >= 0 && selected_row_ < list_->GetItemCount()) {
    list_->DeleteItem(selected_row_);
    --count_;
  }
  shortcut_delete(e);
  has_selection_ = false;
  selected_row_ = -1;
  delete_->Disable();
  modify_->Disable();
}

void CShortcutTableDlg::OnModify() {
  ShortcutEntry* e = SelectedEntry();
  if (!e) return;
  ShortcutValues v{e->key_code, e->ctrl, e->shift, e->alt, e->command_id};
  if (!edit_shortcut(v) || v.key_code < 0 || v.command_id < 0) return;
  // The entry is found anew: the edit may not have kept it in place.
  e = SelectedEntry();
  if (!e || !shortcut_update(e, v.key_code, v.ctrl, v.shift, v.alt, v.command_id)) return;
  if (selected_row_ >= 0 && selected_row_ < list_->GetItemCount()) SetRowTexts(selected_row_, *e);
  sel_key_ = e->key_name;
  sel_ctrl_ = e->ctrl;
  sel_shift_ = e->shift;
  sel_alt_ = e->alt;
}

void CShortcutTableDlg::OnPresetSelected() { load_->Enable(); }

void CShortcutTableDlg::OnLoad() {
  const int at = presets_->GetSelection();
  if (at == wxNOT_FOUND) return;
  if (shortcut_load_preset(presets_->GetString(static_cast<unsigned>(at)).utf8_string())) {
    FillList();
    delete_->Disable();
    modify_->Disable();
  }
}

void CShortcutTableDlg::Finish(bool ok) {
  if (!finished_) {
    if (ok) shortcut_backup_discard();
    else shortcut_backup_restore();
    finished_ = true;
  }
  if (IsModal()) EndModal(ok ? wxID_OK : wxID_CANCEL);
}

void OnEditShortcuts() {
  wxWindow* parent = g_main_frame;
  CShortcutTableDlg dlg(parent);
  if (dlg.ShowModal() != wxID_OK) return;
  RefreshShortcutDescriptions();
  if (g_main_frame) {
    const wxAcceleratorTable* keys = BuildShortcutAccelerators();
    if (keys) g_main_frame->SetShortcutAccelerators(keys);
    else g_main_frame->ClearShortcutAccelerators();
  }
  main_menu_shortcuts_changed();
  // Kept for the next run.
  const std::filesystem::path file = shortcut_file_path(shortcuts_current_set());
  std::string why;
  if (!write_shortcut_file(file, &why))
    MsgBoxOk(("The shortcut file " + file.string() + " cannot be written: " + why).c_str());
}
