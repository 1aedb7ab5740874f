// The one-value dialogs of the mesh and printing commands live above the
// shell: the program installs them here at start-up and the commands reach
// them through this table, with the values those commands keep for the
// program's run. Each answers 1 for OK (value written back) and 0 for Cancel
// (nothing written); a missing dialog counts as Cancel.
#pragma once

#include "util/field_text.h"

struct ValueDialogHooks {
  // "STL Extrude": the distance the picked triangles are pushed out.
  int (*stl_extrude)(float* distance) = nullptr;
  // "Check Thin Wall": the allowed minimum wall thickness, beside the
  // extents of the selected objects.
  int (*thin_wall)(float* thickness) = nullptr;
  // "Fix slices": the gap tolerance.
  int (*slice_fix)(float* tolerance) = nullptr;
  // "Curve printing": the scale mode and its choices.
  int (*curve_print_scale)(CurvePrintScale* scale) = nullptr;
};
ValueDialogHooks& value_dialog_hooks();

// The values the commands keep between their runs.
struct ValueDialogMemory {
  float stl_extrude = 0.0f;
  float thin_wall = 0.1f;
  float slice_gap = 0.001f;
  CurvePrintScale print_scale;
};
ValueDialogMemory& value_dialog_memory();
