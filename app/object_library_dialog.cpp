#include "app/object_library_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <system_error>

#include "app/language.h"
#include "app/main_frame.h"
#include "app/object_library.h"
#include "app/thumbnail_list.h"
#include "app/window_texts.h"
#include "core/folder_registry.h"
#include "model/io/file_output.h"
#include "texture/image_files.h"
#include "view/view_print.h"

namespace fs = std::filesystem;

namespace {

constexpr int IDC_OBJLIB_TREE = 31880;
constexpr int IDC_OBJLIB_LIST = 31881;
constexpr int IDC_OBJLIB_NAME = 31882;
constexpr int IDC_OBJLIB_NAME_LABEL = 31883;

struct FolderData : wxTreeItemData {
  explicit FolderData(fs::path p) : path(std::move(p)) {}
  fs::path path;
};

std::vector<fs::path> sorted_entries(const fs::path& folder, bool folders) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (folders ? it->is_directory(kind) : (it->is_regular_file(kind) && it->path().extension() == ".dct"))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The view drawn once more and read back: the store's thumbnail.
std::string view_thumbnail() {
  const PrintImage image = read_view_image(false, {});
  const bool rgb = !image.empty() && image.channels == 3;
  return library_thumbnail(rgb ? image.pixels.data() : nullptr, image.width, image.height);
}

}  // namespace

CObjlibTreeCtrl::CObjlibTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxSize(200, 300),
                 wxTR_DEFAULT_STYLE | wxTR_SINGLE | wxTR_HIDE_ROOT) {}

void CObjlibTreeCtrl::Fill(const fs::path& root, const wxString& top_label) {
  DeleteAllItems();
  const wxTreeItemId hidden = AddRoot(wxString());
  const wxString label = !top_label.empty() ? top_label
                         : wxString::FromUTF8(root.filename().empty() ? root.string() : root.filename().string());
  const wxTreeItemId top = AppendItem(hidden, label, -1, -1, new FolderData(root));
  AddFolders(top, root);
  Expand(top);
  SelectItem(top);
}

void CObjlibTreeCtrl::AddFolders(const wxTreeItemId& parent, const fs::path& folder) {
  for (const fs::path& sub : sorted_entries(folder, true)) {
    const wxTreeItemId item =
        AppendItem(parent, wxString::FromUTF8(sub.filename().string()), -1, -1, new FolderData(sub));
    AddFolders(item, sub);
  }
}

fs::path CObjlibTreeCtrl::SelectedFolder() const {
  const wxTreeItemId item = GetSelection();
  if (!item.IsOk()) return {};
  const auto* data = dynamic_cast<const FolderData*>(GetItemData(item));
  return data ? data->path : fs::path();
}

bool CObjlibTreeCtrl::SelectFolder(const fs::path& folder) {
  // Depth first from the top item.
  std::vector<wxTreeItemId> open = {GetRootItem()};
  while (!open.empty()) {
    const wxTreeItemId item = open.back();
    open.pop_back();
    if (!item.IsOk()) continue;
    const auto* data = dynamic_cast<const FolderData*>(GetItemData(item));
    if (data && data->path == folder) {
      SelectItem(item);
      EnsureVisible(item);
      return true;
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(item, cookie); c.IsOk(); c = GetNextChild(item, cookie)) open.push_back(c);
  }
  return false;
}

fs::path& last_library_folder() {
  static fs::path folder;
  return folder;
}

CObjectLibraryDlg::CObjectLibraryDlg(int mode, int jewelry, const std::string& text, int remove,
                                     wxWindow* parent)
    : wxDialog(parent, IDD_OBJECT_LIBRARY, "Object library", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      mode_(mode),
      jewelry_(jewelry),
      text_(text),
      remove_(remove) {
  if (mode_ == 0) thumbnail_ = view_thumbnail();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* panes = new wxBoxSizer(wxHORIZONTAL);
  tree_ = new CObjlibTreeCtrl(this, IDC_OBJLIB_TREE);
  list_ = new CRVListCtrl(this, IDC_OBJLIB_LIST);
  list_->SetMinSize(wxSize(360, 300));
  panes->Add(tree_, 0, wxEXPAND | wxRIGHT, 8);
  panes->Add(list_, 1, wxEXPAND);
  sizer->Add(panes, 1, wxALL | wxEXPAND, 8);
  if (mode_ == 0) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, IDC_OBJLIB_NAME_LABEL, "Name:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    name_ = new wxTextCtrl(this, IDC_OBJLIB_NAME);
    row->Add(name_, 1);
    sizer->Add(row, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
  }
  sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
  SetSizerAndFit(sizer);
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { ShowFolder(); });
  list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { OnListClick(e); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_OBJECT_LIBRARY, texts);
  tree_->Fill(get_objlib_dir());
  if (!last_library_folder().empty()) tree_->SelectFolder(last_library_folder());
  ShowFolder();
  if (name_ && jewelry_) name_->ChangeValue(wxString::FromUTF8(text_));
  if (name_) name_->SetFocus();
}

void CObjectLibraryDlg::ShowFolder() {
  const fs::path folder = tree_->SelectedFolder();
  list_->DeleteAllItems();
  list_->SetFolder(folder.string());
  int at = 0;
  for (const fs::path& item : sorted_entries(folder, false))
    list_->InsertItem(at++, item.stem().string());
  list_->ResetScroll();
  list_->Refresh();
}

void CObjectLibraryDlg::OnListClick(wxMouseEvent& e) {
  const wxPoint at = e.GetPosition();
  // One item at a time in store mode; Ctrl+click adds or removes in read mode.
  const bool add = mode_ == 1 && e.ControlDown();
  const int hit = list_->SelectAtPoint(at.x, at.y, 1, add ? 0 : 1, add ? 0 : 1);
  if (hit >= 0 && name_) name_->ChangeValue(wxString::FromUTF8(list_->GetItemText(hit)));
  list_->SetFocus();
}

void CObjectLibraryDlg::OnOk() {
  if (mode_ == 0) {
    if (!StoreModel()) return;
  } else {
    chosen_.clear();
    const fs::path folder = tree_->SelectedFolder();
    for (int i = 0; i < list_->GetItemCount(); ++i)
      if (list_->IsSelected(i)) chosen_.push_back((folder / (list_->GetItemText(i) + ".dct")).string());
  }
  EndModal(wxID_OK);
}

bool CObjectLibraryDlg::StoreModel() {
  const std::string name = name_->GetValue().Trim().Trim(false).utf8_string();
  const fs::path folder = tree_->SelectedFolder();
  // A bare file name: the item stays in the chosen folder.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      folder.empty()) {
    wxBell();
    return false;
  }
  // The library's root comes with the first item stored.
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path model = folder / (name + ".rv");
  // The writer reports its own failures.
  if (!output_model_file(nullptr, model, OUT_NATIVE)) return false;
  write_bmp_file(reinterpret_cast<const uint8_t*>(thumbnail_.data()), kLibraryThumbSide, kLibraryThumbSide, 3,
                 folder / (name + ".bmp"));
  const fs::path item = folder / (name + ".dct");
  if (!write_library_item(item, name + ".rv")) {
    report_cannot_write(item, 0);
    return false;
  }
  if (jewelry_) last_library_folder() = folder;
  return true;
}

ObjectLibraryHooks& object_library_hooks() {
  static ObjectLibraryHooks hooks;
  return hooks;
}

int run_object_library_jewelry_store(const std::string& name) {
  if (object_library_hooks().run_jewelry_store) return object_library_hooks().run_jewelry_store(name);
  CObjectLibraryDlg dlg(0, 1, name, 0, g_main_frame);
  return dlg.ShowModal() == wxID_OK ? 1 : 0;
}

int run_object_library_jewelry_delete(std::vector<std::string>* items) {
  if (object_library_hooks().run_jewelry_delete) return object_library_hooks().run_jewelry_delete(items);
  CObjectLibraryDlg dlg(1, 1, std::string(), 1, g_main_frame);
  if (dlg.ShowModal() != wxID_OK) return 0;
  *items = dlg.ChosenItems();
  return 1;
}

int run_object_library_store() {
  if (object_library_hooks().run_store) return object_library_hooks().run_store();
  CObjectLibraryDlg dlg(0, 0, std::string(), 0, g_main_frame);
  return dlg.ShowModal() == wxID_OK ? 1 : 0;
}
