#include "app/mesh_tool_dialog_hooks.h"

MeshToolDialogHooks& mesh_tool_dialog_hooks() {
  static MeshToolDialogHooks hooks;
  return hooks;
}

void mesh_tool_dialog_hooks_reset() { mesh_tool_dialog_hooks() = MeshToolDialogHooks{}; }
