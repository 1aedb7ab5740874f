#include "app/boolean_dialog.h"

namespace {

BooleanDialogHooks g_hooks;

}  // namespace

BooleanDialogHooks& boolean_dialog_hooks() { return g_hooks; }
void boolean_dialog_hooks_reset() { g_hooks = BooleanDialogHooks{}; }

bool boolean_dialog_available() {
  return g_hooks.exists && g_hooks.create && g_hooks.picking_step && g_hooks.destroy &&
         g_hooks.enable_ok && g_hooks.show;
}

bool boolean_multiple_available() { return g_hooks.multiple_join != nullptr; }
