#include "app/fix_dialogs.h"

FixDialogHooks& fix_dialog_hooks() {
  static FixDialogHooks hooks;
  return hooks;
}

void fix_dialog_hooks_reset() { fix_dialog_hooks() = FixDialogHooks{}; }
