#include "app/small_dialog_hooks.h"

SmallDialogHooks& small_dialog_hooks() {
  static SmallDialogHooks hooks;
  return hooks;
}

void small_dialog_hooks_reset() { small_dialog_hooks() = SmallDialogHooks{}; }
