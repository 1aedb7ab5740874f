#include "app/folder_chooser.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/language.h"
#include "app/message_boxes.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/window_texts.h"
#include "core/shell.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCreateTitle = 41381;   // IDS_SELDIR_CREATE_TITLE
constexpr int kCreatePrompt = 41382;  // IDS_SELDIR_CREATE_PROMPT
constexpr int kBadPath = 41384;       // IDS_SELDIR_BAD_PATH
constexpr int kEmptyName = 41385;     // IDS_SELDIR_EMPTY_NAME
constexpr int kCreateFailed = 41386;  // IDS_SELDIR_CREATE_FAIL
constexpr int kOpenFailed = 41388;    // IDS_SELDIR_OPEN_FAIL
constexpr const char* kTopLevel = "Computer";

// Icons of the shared image list.
enum Icon { kIconComputer, kIconDisk, kIconHome, kIconFolder };

std::string home_folder() {
  std::string h = get_home_dir();
  return h.empty() ? std::string() : folder_without_slash(h);
}

// The top level's entries: the root, then the home folder.
std::vector<std::string> top_level_entries() {
  std::vector<std::string> out{"/"};
  const std::string home = home_folder();
  if (!home.empty() && home != "/") out.push_back(home);
  return out;
}

bool exists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(fs::path(p), ec);
}

wxString wx_text(const std::string& s) { return wxString::FromUTF8(s); }

}  // namespace

std::string folder_without_slash(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string folder_path_text(const std::string& current, const std::string& selected) {
  const std::string c = folder_without_slash(current);
  if (selected.empty()) return c;
  if (c.empty()) return selected;
  return c == "/" ? "/" + selected : c + "/" + selected;
}

std::vector<std::string> folder_breadcrumb(const std::string& current) {
  std::vector<std::string> out{""};
  const std::string c = folder_without_slash(current);
  if (c.empty() || c[0] != '/') return out;
  out.push_back("/");
  std::size_t at = 1;
  while (at < c.size()) {
    std::size_t end = c.find('/', at);
    if (end == std::string::npos) end = c.size();
    if (end > at) out.push_back(c.substr(0, end));
    at = end + 1;
  }
  return out;
}

CSelectDirDialog::CSelectDirDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select directory", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const wxSize small(16, 16);
  auto* images = new wxImageList(16, 16, true);
  images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, small));
  images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, small));
  images->Add(wxArtProvider::GetBitmap(wxART_GO_HOME, wxART_OTHER, small));
  images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, small));

  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  bar->Add(new wxStaticText(this, 32341, "Open:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  crumbs_ = new wxBitmapComboBox(this, IDC_SELDIR_BREADCRUMB, "", wxDefaultPosition, wxSize(260, -1), 0, nullptr,
                                 wxCB_READONLY);
  bar->Add(crumbs_, 1, wxALIGN_CENTER_VERTICAL);
  struct ButtonArt {
    int id;
    wxArtID art;
    const char* tip;
  };
  const ButtonArt buttons[] = {
      {IDC_SELDIR_UPBUTTON, wxART_GO_DIR_UP, "Up one level"},
      {IDC_SELDIR_HOMEBUTTON, wxART_HARDDISK, "Up to the top level"},
      {IDC_SELDIR_NEWBUTTON, wxART_NEW_DIR, "Create a directory"},
  };
  for (const ButtonArt& b : buttons) {
    auto* button = new wxBitmapButton(this, b.id, wxArtProvider::GetBitmap(b.art, wxART_BUTTON));
    button->SetToolTip(b.tip);
    bar->Add(button, 0, wxLEFT, 4);
  }
  top->Add(bar, 0, wxEXPAND | wxALL, 6);

  list_ = new wxListCtrl(this, IDC_SELDIR_DIRLIST, wxDefaultPosition, wxSize(380, 220),
                         wxLC_LIST | wxLC_SINGLE_SEL);
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);

  top->Add(new wxStaticText(this, 32343, "Directory path:"), 0, wxLEFT | wxTOP, 6);
  auto* path_row = new wxBoxSizer(wxHORIZONTAL);
  edit_ = new wxTextCtrl(this, IDC_SELDIR_PATHEDIT, "");
  path_row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  auto* update = new wxBitmapButton(this, IDC_SELDIR_UPDATEBUTTON, wxArtProvider::GetBitmap(wxART_REDO, wxART_BUTTON));
  update->SetToolTip("Update the directory list");
  path_row->Add(update, 0, wxLEFT, 4);
  top->Add(path_row, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUp(); }, IDC_SELDIR_UPBUTTON);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTopLevel(); }, IDC_SELDIR_HOMEBUTTON);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewFolder(); }, IDC_SELDIR_NEWBUTTON);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpdate(); }, IDC_SELDIR_UPDATEBUTTON);
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnListClick(e.GetText().utf8_string()); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED,
              [this](wxListEvent& e) { CallAfter([this, name = e.GetText().utf8_string()] { OnListDoubleClick(name); }); });
  crumbs_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
    const int entry = e.GetSelection();
    CallAfter([this, entry] { OnBreadcrumb(entry); });
  });
}

CSelectDirDialog::~CSelectDirDialog() {
  const wxPoint p = GetPosition();
  settings_set_int(stg::STG_SELDIR_DIALOG_POS_X, p.x);
  settings_set_int(stg::STG_SELDIR_DIALOG_POS_Y, p.y);
}

bool CSelectDirDialog::TransferDataToWindow() {
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_SELECT_DIR_DIALOG, texts);
  current_folder.clear();
  selected_entry.clear();
  const std::string start = folder_without_slash(path);
  const std::vector<std::string> tops = top_level_entries();
  if (std::find(tops.begin(), tops.end(), start) != tops.end()) {
    selected_entry = start;
  } else if (const std::size_t slash = start.rfind('/'); slash != std::string::npos && !start.empty()) {
    current_folder = slash == 0 ? "/" : start.substr(0, slash);
    selected_entry = start.substr(slash + 1);
  }
  RefreshWindow();
  edit_->ChangeValue(wx_text(start.empty() ? folder_path_text(current_folder, selected_entry) : start));
  int x = 300, y = 200;
  settings_get_int(stg::STG_SELDIR_DIALOG_POS_X, x);
  settings_get_int(stg::STG_SELDIR_DIALOG_POS_Y, y);
  Move(x, y);
  return true;
}

void CSelectDirDialog::RewritePathEdit() {
  edit_->ChangeValue(wx_text(folder_path_text(current_folder, selected_entry)));
}

void CSelectDirDialog::RefreshWindow() {
  crumbs_->Clear();
  const std::vector<std::string> crumbs = folder_breadcrumb(current_folder);
  const wxImageList* images = list_->GetImageList(wxIMAGE_LIST_SMALL);
  const std::string home = home_folder();
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    const std::string& c = crumbs[i];
    const int icon = i == 0 ? kIconComputer : c == "/" ? kIconDisk : c == home ? kIconHome : kIconFolder;
    const std::string label = i == 0 ? kTopLevel : c == "/" ? "/" : fs::path(c).filename().string();
    crumbs_->Append(wx_text(label), images->GetBitmap(icon));
  }
  crumbs_->SetSelection(static_cast<int>(crumbs.size()) - 1);
  FillList();
  RewritePathEdit();
  crumbs_->Refresh();
  list_->Refresh();
}

void CSelectDirDialog::FillList() {
  list_->DeleteAllItems();
  std::vector<std::pair<std::string, int>> entries;
  if (current_folder.empty()) {
    const std::string home = home_folder();
    for (const std::string& t : top_level_entries()) entries.emplace_back(t, t == home ? kIconHome : kIconDisk);
  } else {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder_without_slash(current_folder)), ec);
    if (ec) {
      MsgBoxIdWarn(kOpenFailed);
      return;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code dir_ec;
      if (it->is_directory(dir_ec)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) entries.emplace_back(n, kIconFolder);
  }
  long selected = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), wx_text(entries[i].first), entries[i].second);
    if (!selected_entry.empty() && wx_text(entries[i].first).IsSameAs(wx_text(selected_entry), false)) selected = row;
  }
  if (selected >= 0) {
    // Selecting it here must not count as the user's click.
    const std::string keep = selected_entry;
    list_->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list_->EnsureVisible(selected);
    selected_entry = keep;
  }
}

std::vector<std::string> CSelectDirDialog::Entries() const {
  std::vector<std::string> out;
  for (long i = 0; i < list_->GetItemCount(); ++i) out.push_back(list_->GetItemText(i).utf8_string());
  return out;
}

bool CSelectDirDialog::OnOk() {
  const std::string text = edit_->GetValue().utf8_string();
  if (text.empty()) return false;
  if (!exists(text)) {
    MsgBoxIdWarn(kBadPath);
    return false;
  }
  path = text;
  if (IsModal()) EndModal(wxID_OK);
  return true;
}

void CSelectDirDialog::OnUp() {
  const std::string c = folder_without_slash(current_folder);
  if (c.empty() || c == "/") {
    current_folder.clear();
  } else {
    const std::size_t slash = c.rfind('/');
    current_folder = slash == 0 || slash == std::string::npos ? "/" : c.substr(0, slash);
  }
  selected_entry.clear();
  RefreshWindow();
}

void CSelectDirDialog::OnTopLevel() {
  current_folder.clear();
  selected_entry.clear();
  RefreshWindow();
}

void CSelectDirDialog::OnNewFolder() {
  if (current_folder.empty()) return;
  std::string name;
  if (!InputTextDlg(kCreateTitle, kCreatePrompt, name)) return;
  if (name.empty()) {
    MsgBoxIdWarn(kEmptyName);
    return;
  }
  std::error_code ec;
  // One new folder inside the current one, never a path elsewhere.
  const bool plain = name.find('/') == std::string::npos && name != "." && name != "..";
  if (!plain || !fs::create_directory(fs::path(folder_without_slash(current_folder)) / name, ec) || ec) {
    MsgBoxIdWarn(kCreateFailed);
    return;
  }
  RefreshWindow();
}

void CSelectDirDialog::OnUpdate() {
  const std::string text = edit_->GetValue().utf8_string();
  if (!exists(text)) {
    MsgBoxIdWarn(kBadPath);
    return;
  }
  current_folder = folder_without_slash(text);
  selected_entry.clear();
  RefreshWindow();
  edit_->ChangeValue(wx_text(text));
}

void CSelectDirDialog::OnListClick(const std::string& entry) {
  selected_entry = entry;
  RewritePathEdit();
}

void CSelectDirDialog::OnListDoubleClick(const std::string& entry) {
  if (entry.empty()) return;
  current_folder = current_folder.empty() ? entry : folder_path_text(current_folder, entry);
  selected_entry.clear();
  RefreshWindow();
}

void CSelectDirDialog::OnBreadcrumb(int entry) {
  const std::vector<std::string> crumbs = folder_breadcrumb(current_folder);
  // The last entry is the current folder itself.
  if (entry < 0 || entry >= static_cast<int>(crumbs.size()) - 1) return;
  current_folder = crumbs[static_cast<std::size_t>(entry)];
  selected_entry.clear();
  RefreshWindow();
}
