#include "commands/jewelry_commands.h"

#include <string>

#include "app/jewelry_dialog_hooks.h"
#include "app/macros.h"
#include "app/shell_doc.h"
#include "commands/operation_frame.h"
#include "core/edition.h"

namespace {

// The item code dialog, then the routine with whatever it holds (Cancel
// leaves it empty).
void select_part(void (CShellDoc::*routine)(int, const std::string&)) {
  CShellDoc* doc = current_document();
  auto dialog = jewelry_dialog_hooks().CJewelryStringDlg;
  if (!doc || !dialog) return;
  std::string code;
  dialog(&code);
  (doc->*routine)(1, code);
}

template <void (CShellDoc::*Command)()>
void run() {
  if (CShellDoc* doc = current_document()) (doc->*Command)();
}

}  // namespace

void OnJewelryBuild() { run<&CShellDoc::OnJewelryBuild>(); }
void OnJewelrySave() { run<&CShellDoc::OnJewelrySave>(); }
void OnJewelryDelete() { run<&CShellDoc::OnJewelryDelete>(); }
void OnJewelryOrder() { run<&CShellDoc::OnJewelryOrder>(); }
void OnJewelryShank() { select_part(&CShellDoc::DoJewelryShank); }
void OnJewelrySetting() { select_part(&CShellDoc::DoJewelrySetting); }
void OnJewelryStone() { select_part(&CShellDoc::DoJewelryStone); }
void OnJewelryOther() { select_part(&CShellDoc::DoJewelryOther); }
void OnJewelryStart() { run<&CShellDoc::StartJewelry>(); }
void OnJewelryFinish() { run<&CShellDoc::FinishJewelry>(); }

bool jewelry_idle_enabled() {
  return macro_recording == 0 && current_document() && update_rule_enabled(UpdateRule::kIdle);
}

bool jewelry_build_enabled() {
  return (g_edition.edition == 3 || g_edition.edition == 4) && jewelry_idle_enabled();
}

bool jewelry_save_enabled() {
  return jewelry_dialog_hooks().CJewelrySaveDlg && current_document() &&
         update_rule_enabled(UpdateRule::kCommonSingleNotRecording);
}

bool jewelry_order_enabled() {
  if (!jewelry_dialog_hooks().CJewelryOrderDlg || !jewelry_idle_enabled()) return false;
  for (const std::string& items : current_document()->m_strJewelryItems)
    if (!items.empty()) return true;
  return false;
}

bool jewelry_select_enabled() { return jewelry_dialog_hooks().CJewelryStringDlg && jewelry_idle_enabled(); }
