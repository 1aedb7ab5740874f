#include "app/trim_editor_hooks.h"

TrimEditorHooks& trim_editor_hooks() {
  static TrimEditorHooks h;
  return h;
}
