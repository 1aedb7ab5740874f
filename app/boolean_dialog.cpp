#include "app/boolean_dialog.h"

namespace {

BooleanDialogHooks g_hooks;
ConnectDialogHooks g_connect_hooks;

}  // namespace

BooleanDialogHooks& boolean_dialog_hooks() { return g_hooks; }
void boolean_dialog_hooks_reset() {
  g_hooks = BooleanDialogHooks{};
  g_connect_hooks = ConnectDialogHooks{};
}
ConnectDialogHooks& connect_dialog_hooks() { return g_connect_hooks; }

bool boolean_dialog_available() {
  return g_hooks.exists && g_hooks.create && g_hooks.picking_step && g_hooks.destroy &&
         g_hooks.enable_ok && g_hooks.show;
}

bool boolean_multiple_available() { return g_hooks.multiple_join != nullptr; }
