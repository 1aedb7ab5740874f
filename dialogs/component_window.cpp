#include "dialogs/component_window.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/main_frame.h"
#include "app/object_library.h"
#include "app/object_library_dialog.h"
#include "app/shell_app.h"
#include "app/shell_doc.h"
#include "app/thumbnail_list.h"
#include "app/window_texts.h"
#include "core/folder_registry.h"

namespace fs = std::filesystem;

namespace {

CComponentDlg* g_window = nullptr;  // the open window
CComponentDlg* g_made = nullptr;    // the program-wide one, once made
int g_log_count = 0;

constexpr int kLogLines = 7;

}  // namespace

std::vector<std::string> component_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) continue;
    const std::string name = it->path().filename().string();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".dct") == 0)
      names.push_back(name.substr(0, dot));
  }
  std::sort(names.begin(), names.end());
  return names;
}

CComponentDlg::CComponentDlg()
    : wxDialog(nullptr, IDD_COMPONENTDIALOG, "Library", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  tree_ = new CObjlibTreeCtrl(this, IDC_COMPONENT_TREE);
  tree_->SetMinSize(wxSize(220, 200));
  list_ = new CDragListCtrl(this, IDC_COMPONENT_LIST);
  list_->SetMinSize(wxSize(220, 260));
  log_ = new wxTextCtrl(this, IDC_COMPONENT_LOG, "", wxDefaultPosition, wxDefaultSize,
                        wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  log_->SetMinSize(wxSize(220, log_->GetCharHeight() * kLogLines + 6));
  top->Add(tree_, 0, wxEXPAND | wxALL, 4);
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  top->Add(log_, 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  WindowTexts texts(this);
  ApplyDialogLangTexts(IDD_COMPONENTDIALOG, texts);

  Log("");
  root_ = get_objlib_dir();
  g_window = this;
  list_->event_log = [this](const char* event) { Log(event); };
  {
    wxBusyCursor busy;
    list_->DeleteAllItems();
    tree_->Fill(root_, "Root");
  }
  // The folder chosen last, else the library itself.
  const fs::path last = last_library_folder();
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
    if (list_->dragging) return;
    Log("OnSelchangedObjectlibTree");
    ShowSelectedFolder();
  });
  if (!last.empty()) tree_->SelectFolder(last);
  if (fs::path(list_->GetFolder()) != tree_->SelectedFolder() || tree_->SelectedFolder().empty())
    ShowSelectedFolder();

  list_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    e.Skip();
    if (!list_->dragging) OnListClick(e.GetX(), e.GetY());
  });
  list_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    e.Skip();
    if (!list_->dragging) OnListDoubleClick(e.GetX(), e.GetY());
  });
  list_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    if (list_->dragging) return;
    Log("OnSetfocusObjectlibList");
    if (wxGetMouseState().LeftIsDown()) {
      const wxPoint at = list_->ScreenToClient(wxGetMousePosition());
      OnListClick(at.x, at.y);
    }
  });
  // The close box only hides the window; at the program's end it goes.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const bool ending = shell_session_ending() || (g_main_frame && g_main_frame->IsClosing()) || !top ||
                        top == this || top->IsBeingDeleted();
    if (e.CanVeto() && !ending) {
      e.Veto();
      Hide();
    } else {
      Destroy();
    }
  });
}

CComponentDlg::~CComponentDlg() {
  if (g_window == this) g_window = nullptr;
  if (g_made == this) g_made = nullptr;
}

void CComponentDlg::Log(const char* event) {
  char head[32];
  std::snprintf(head, sizeof head, "%d ", ++g_log_count);
  log_text_ += head;
  log_text_ += event;
  log_text_ += "\r\n";
  std::string shown = log_text_;
  // The pane's lines are the events, without an empty one after the last.
  shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
  shown.pop_back();
  log_->ChangeValue(wxString::FromUTF8(shown));
  if (log_->GetNumberOfLines() > kLogLines) log_->ShowPosition(log_->GetLastPosition());
}

void CComponentDlg::ShowSelectedFolder() {
  wxBusyCursor busy;
  const fs::path folder = tree_->SelectedFolder();
  if (!folder.empty()) last_library_folder() = folder;
  list_->DeselectAll();
  list_->DeleteAllItems();
  list_->SetFolder(folder.string());
  list_->ResetScroll();
  int at = 0;
  if (!folder.empty())
    for (const std::string& name : component_names(folder)) list_->InsertItem(at++, name);
  list_->Refresh();
}

void CComponentDlg::OnListClick(int x, int y) {
  // A click toggles the item under the cursor.
  if (list_->SelectAtPoint(x, y, 1, 0, 0) >= 0) Log("OnClickObjectlibList");
}

void CComponentDlg::OnListDoubleClick(int x, int y) {
  Log("OnDblclkObjectlibList");
  // The item under the cursor becomes the only one selected.
  list_->DeselectAll();
  if (list_->SelectAtPoint(x, y, 1, 1, 1) >= 0) LoadComponent();
}

int CComponentDlg::LoadComponent() {
  Log("LoadComponent");
  CShellDoc* doc = current_document();
  int item = -1;
  for (int i = 0; i < list_->GetItemCount() && item < 0; ++i)
    if (list_->IsSelected(i)) item = i;
  if (!doc || item < 0) return 0;
  const fs::path file = fs::path(list_->GetFolder()) / (list_->GetItemText(item) + ".dct");
  const auto model = library_item_model(file.string(), root_);
  if (!model) return 0;
  CShellDoc::ResetErrorLocator();
  if (!doc->LoadMyDocument(model->string(), 0, nullptr, nullptr, 1)) return 0;
  doc->SetModifiedFlag(1);
  return 1;
}

CComponentDlg* component_window() { return g_made; }

bool component_window_shown() { return g_made && g_made->IsShown(); }

void toggle_component_window() {
  if (!g_made) g_made = new CComponentDlg();
  g_made->Show(!g_made->IsShown());
  if (g_made->IsShown()) g_made->Raise();
}

void install_component_window(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(CG_ID_VIEW_COMPONENTDLG);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { toggle_component_window(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
    e.Enable(true);
    if (e.IsCheckable()) e.Check(component_window_shown());
  }, id);
  note_command_handler(CG_ID_VIEW_COMPONENTDLG);
}
