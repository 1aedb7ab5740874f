// The dialogs of the numeric transform commands live above the shell: the
// program installs them here at start-up and the commands reach them through
// this table. Each answers 1 for OK (values written back) and 0 for Cancel
// (nothing written); a missing dialog counts as Cancel.
#pragma once

#include <string>

// "Move parameters": the fix point shown, absolute (0) or relative (1) new
// values, the new-value texts (in and out).
struct MoveEditptValues {
  float fix[3] = {0, 0, 0};
  int mode = 0;
  std::string fix_text[3];
  std::string value_text[3];
};

struct TransformDialogHooks {
  int (*move_editpt)(MoveEditptValues* values) = nullptr;
  // The fix point texts: the last entered in; the dialog shows the current
  // fix point (null when there is none) and gives back the texts on OK.
  int (*fixpoint)(const double* current, std::string texts[3]) = nullptr;
  // axis 1 X, 2 Y, 3 Z; degrees, -360 to 360.
  int (*rotate)(int* axis, double* angle) = nullptr;
  // 1 -X, 2 -Y, 3 -Z, 4 +X, 5 +Y, 6 +Z; the offset of the mirror plane.
  int (*mirror)(int* direction, double* offset) = nullptr;
  // The factors (1 unchanged) against the selection's extents.
  int (*scale)(const double extents[3], double* sx, double* sy, double* sz) = nullptr;
  // The placing moves' points: minimum point, centre (with the bottom
  // level as z), bottom level.
  int (*move_positive)(double xyz[3]) = nullptr;
  int (*move_center)(double xyz[3]) = nullptr;
  int (*move_level)(double* z) = nullptr;
  // "Convert unit": the current unit code in, the chosen one (1-7) out.
  int (*convert_unit)(int current_code, int* new_code) = nullptr;
  // The dialogs that do their own work, by template id (move 10094, scale
  // 10095, rotate 10096, mirror 10097, move point 10100, mm and inches
  // 10101); 0 when the dialog is not there.
  int (*run_plain)(int template_id) = nullptr;
};
TransformDialogHooks& transform_dialog_hooks();
void transform_dialog_hooks_reset();
