#include "app/transform_dialog_hooks.h"

namespace {
TransformDialogHooks g_hooks;
}  // namespace

TransformDialogHooks& transform_dialog_hooks() { return g_hooks; }
void transform_dialog_hooks_reset() {
  g_hooks = {};
}
