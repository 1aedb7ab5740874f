#include "app/transform_dialog_hooks.h"

namespace {
TransformDialogHooks g_hooks;
NumericTransformMemory g_memory;
}  // namespace

TransformDialogHooks& transform_dialog_hooks() { return g_hooks; }
void transform_dialog_hooks_reset() {
  g_hooks = {};
  g_memory = {};
}
NumericTransformMemory& numeric_transform_memory() { return g_memory; }
