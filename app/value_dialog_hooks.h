// The one-value dialogs of the mesh and printing commands live above the
// shell: the program installs them here at start-up and the commands reach
// them through this table, with the values those commands keep for the
// program's run. Each answers 1 for OK (value written back) and 0 for Cancel
// (nothing written); a missing dialog counts as Cancel.
#pragma once

#include <string>

#include "util/field_text.h"

// "Text Input": the font, the text and what to generate. On OK the text's
// glyph outlines are in the text group (surfaces/text_outlines.h) and
// `glyphs` counts them.
struct TextInputValues {
  std::string family;    // a fontconfig family name; empty: none chosen
  int point_size = 36;   // 36 to 72
  float size = 1.0f;
  float height = 0.0f;
  std::string text;      // UTF-8
  int full_set = 0;      // the codes 1 to 255 (Windows-1252) instead of the text
  int curves = 1;
  int surfaces = 0;
  int triangles = 0;
  int one_group = 0;     // 0 "separate", 1 "one"
  int show_position = 0;
  int glyphs = 0;
};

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
  int (*text_input)(TextInputValues* values) = nullptr;
};
ValueDialogHooks& value_dialog_hooks();

// The values the commands keep between their runs.
struct ValueDialogMemory {
  float stl_extrude = 0.0f;
  float thin_wall = 0.1f;
  float slice_gap = 0.001f;
  CurvePrintScale print_scale;
  TextInputValues text_input;
};
ValueDialogMemory& value_dialog_memory();
