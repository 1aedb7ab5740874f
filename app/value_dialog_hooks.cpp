#include "app/value_dialog_hooks.h"

ValueDialogHooks& value_dialog_hooks() {
  static ValueDialogHooks hooks;
  return hooks;
}

ValueDialogMemory& value_dialog_memory() {
  static ValueDialogMemory memory;
  return memory;
}
