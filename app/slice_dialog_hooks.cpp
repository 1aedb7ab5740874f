#include "app/slice_dialog_hooks.h"

SliceDialogHooks& slice_dialog_hooks() {
  static SliceDialogHooks hooks;
  return hooks;
}
