#include "app/shell_values.h"

ShellValues g_shell_values;

namespace {
int g_txt_message_boxes = 1;
}  // namespace

void SetTxtMessageBoxesEnabled(int flag) { g_txt_message_boxes = flag; }
int AreTxtMessageBoxesEnabled() { return g_txt_message_boxes; }

void shell_values_reset() {
  g_shell_values = ShellValues{};
  g_txt_message_boxes = 1;
}
