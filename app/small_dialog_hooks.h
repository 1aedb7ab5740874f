// The small modal dialogs of the texture and surface
// commands live above the shell: the program installs them here at start-up
// and the commands reach them through this table. Each answers 1 for OK
// (values written back) and 0 for Cancel (nothing written); a command whose
// dialog is missing is disabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "Form options" (CFormOptions): up to two positive integers of a painting
// form. A row without a setter is hidden; a row with a settings id stores
// its value there on OK as well.
struct FormOptionsSetup {
  int (*set_line_width)(int) = nullptr;  // each setter answers the old value
  int (*get_line_width)() = nullptr;
  int (*set_head_length)(int) = nullptr;
  int (*get_head_length)() = nullptr;
  int32_t line_width_setting = 0;  // 0: none
  int32_t head_length_setting = 0;
  std::string caption;  // empty: "Form options"
};

struct SmallDialogHooks {
  int (*form_options)(const FormOptionsSetup& setup) = nullptr;
  // "Separate Triangular" (CSeparateDegenSurface): which kinds of
  // triangular surfaces to separate.
  int (*separate_triangular)(int* trimmed, int* untrimmed) = nullptr;
  // "Create Array" (CCreateArrayDlg): per axis X, Y, Z whether it repeats,
  // the copies and the gap between them.
  int (*create_array)(int used[3], int count[3], float offset[3]) = nullptr;
};
SmallDialogHooks& small_dialog_hooks();
void small_dialog_hooks_reset();
