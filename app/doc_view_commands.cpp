#include "app/doc_view_commands.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>

#include "app/command_ids.h"
#include "app/menus.h"
#include "app/model_bar.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/rv_tree_ctrl.h"
#include "app/shell_doc.h"
#include "core/operation_status.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/temp_files.h"
#include "platform/spawn.h"
#include "view/display_values.h"
#include "view/redraw.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace fs = std::filesystem;

namespace {

void record_macro(int id) {
  if (auto f = view_hooks().macro_command) f(id);
}

bool macro_recording() {
  auto f = view_hooks().macro_recording;
  return f && f() != 0;
}

fs::path xdg_email() { return find_program_in_path("xdg-email", std::getenv("PATH")); }

CShellDoc* doc_of_active_view() {
  CShellView* view = get_active_view();
  return view ? dynamic_cast<CShellDoc*>(view->GetDocument()) : nullptr;
}

}  // namespace

void doc_view_fit_object() {
  CRVTreeCtrl* tree = model_tree_ctrl();
  CShellView* view = get_active_view();
  if (!tree || !view || selection_count() == 0) {
    record_macro(ID_VIEW_FITOBJECT);
    return;
  }
  scene_draw_hold(1);
  view->HideAllObjects();
  tree->ShowSelected();
  scene_draw_hold(0);
  tree->FitIt(nullptr);
  view->ViewChanged();
  redraw_all_views("CShellDoc::OnViewFitobject");
  record_macro(ID_VIEW_FITOBJECT);
}

void doc_view_fit() {
  if (CRVTreeCtrl* tree = model_tree_ctrl()) tree->FitIt(nullptr);
  if (CShellView* view = get_active_view()) view->ViewChanged();
  redraw_all_views("CShellDoc::OnViewFit");
}

void doc_view_boxmode() {
  DisplayValues& d = display_values();
  d.use_box_mode = d.use_box_mode ? 0 : 1;
  settings_set_int(stg::STG_VIEW_USEBOXMODE, d.use_box_mode);
}

void doc_popup_properties() {
  ModelNode* node = current_node;
  if (!node || !model_tree_ctrl()) return;
  CModelProperties dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, node);
  if (dialog.ShowModal() == wxID_OK) CModelDialogBar::ShowNodeStatus(node);
}

void doc_open_web_page() { wxLaunchDefaultBrowser(kMakerWebAddress); }

bool send_mail_available() { return !xdg_email().empty(); }

void doc_send_mail(CShellDoc& doc) {
  const fs::path mailer = xdg_email();
  if (mailer.empty()) return;
  std::string name = doc.GetUserReadableName().utf8_string();
  if (name.empty() || name.find('/') != std::string::npos) name = "Model";
  const fs::path copy = get_temp_dir() / (fs::path(name).stem().string() + ".rvm");
  if (!doc.OnSaveDocument(wxString::FromUTF8(copy.string()))) return;
  spawn_and_wait_program(mailer, {"xdg-email", "--attach", copy.string()});
}

void doc_remote_clear_model(CShellDoc& doc) {
  if (current_node) {
    current_node = model_list_head;
    doc.DoDeleteObject(0, &doc.m_clipboard);
  }
  doc.SetModifiedFlag(0);
}

int doc_remote_open(CShellDoc& doc, const std::string& path) {
  if (!doc.OnOpenDocument(wxString::FromUTF8(path))) return 0;
  doc.m_strOpenDir = CShellDoc::FolderOfPath(path);
  doc.SetTitleFromPath(path);
  return 1;
}

void bind_doc_view_commands(wxEvtHandler& frame) {
  auto on = [&frame](int id, auto fn) {
    frame.Bind(wxEVT_MENU, [fn](wxCommandEvent&) { fn(); }, id);
    note_command_handler(id);
  };
  auto rule = [&frame](int id, auto fn) { frame.Bind(wxEVT_UPDATE_UI, fn, id); };
  on(ID_VIEW_FIT, [] { doc_view_fit(); });
  rule(ID_VIEW_FIT, [](wxUpdateUIEvent& e) { e.Enable(true); });
  on(ID_VIEW_FITOBJECT, [] { doc_view_fit_object(); });
  rule(ID_VIEW_FITOBJECT, [](wxUpdateUIEvent& e) { e.Enable(true); });
  on(ID_HELP_TARVOLUNDONTHEWEB, [] { doc_open_web_page(); });
  on(ID_VIEW_BOXMODE, [] { doc_view_boxmode(); });
  rule(ID_VIEW_BOXMODE, [](wxUpdateUIEvent& e) {
    e.Enable(current_node != nullptr);
    if (e.IsCheckable()) e.Check(display_values().use_box_mode != 0);
  });
  on(ID_POPUP_PROPERTIES, [] { doc_popup_properties(); });
  rule(ID_POPUP_PROPERTIES, [](wxUpdateUIEvent& e) {
    e.Enable(selection_count() <= 1 && !macro_recording() && current_node && GetOperationStatus() == 0);
  });
  on(ID_FILE_SEND_MAIL, [] {
    if (CShellDoc* doc = doc_of_active_view()) doc_send_mail(*doc);
  });
  rule(ID_FILE_SEND_MAIL, [](wxUpdateUIEvent& e) {
    e.Enable(!macro_recording() && model_list_head && GetOperationStatus() == 0 && send_mail_available());
  });
}
