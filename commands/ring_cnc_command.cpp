#include "commands/ring_cnc_command.h"

#include <wx/event.h>
#include <wx/filedlg.h>

#include <filesystem>

#include "app/command_ids.h"
#include "app/macros.h"
#include "app/menus.h"
#include "app/shell_doc.h"
#include "commands/operation_frame.h"
#include "core/operation_status.h"
#include "core/shell.h"
#include "model/ops/ring_cnc.h"

namespace {

RingCncHooks g_hooks;

bool toolkit_save(const std::string& folder, const std::string& name, std::string* path) {
  wxFileDialog d(nullptr, "Save As", wxString::FromUTF8(folder), wxString::FromUTF8(name),
                 "Ring CNC files (*.anc)|*.anc", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (d.ShowModal() != wxID_OK) return false;
  std::filesystem::path p(d.GetPath().utf8_string());
  if (p.extension().empty()) p += ".anc";
  *path = p.string();
  return true;
}

}  // namespace

RingCncHooks& ring_cnc_hooks() { return g_hooks; }
void ring_cnc_hooks_reset() { g_hooks = RingCncHooks{}; }

void ring_cnc_proposal(const std::string& path_name, std::string* folder, std::string* name) {
  const std::filesystem::path file(path_name);
  *folder = file.parent_path().string();
  // The extension is cut from the file's name, never from a folder's.
  *name = file.filename().string();
  const std::size_t dot = name->rfind('.');
  if (dot != std::string::npos) name->erase(dot);
  if (name->empty()) *name = GetLangTextOr(41085, "Untitled");
}

bool ring_cnc_enabled() {
  return g_hooks.run_dialog && update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

int OnRingCnc() {
  if (!ring_cnc_enabled()) return 0;
  RingCncParams p;
  if (!g_hooks.run_dialog(&p)) return 0;
  std::string folder, name;
  CShellDoc* doc = current_document();
  ring_cnc_proposal(doc ? doc->GetFilename().utf8_string() : std::string(), &folder, &name);
  std::string path;
  if (!(g_hooks.choose_path ? g_hooks.choose_path : toolkit_save)(folder, name, &path)) return 0;
  return ring_cnc_export(p.kind, p.output_type, path.c_str(), p.points_per_segment, p.step_angle);
}

void install_ring_cnc_command(wxEvtHandler* handler) {
  if (!handler) return;
  const int id = menu_item_id(ID_RING_CNC);
  handler->Bind(wxEVT_MENU, [](wxCommandEvent&) { OnRingCnc(); }, id);
  handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(ring_cnc_enabled()); }, id);
  note_command_handler(ID_RING_CNC);
}
