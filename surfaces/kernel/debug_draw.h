// Debug drawing of the kernel's solvers: a pen that moves and draws to
// points, and marks. Each drawn segment becomes a two-point 3D polyline
// record handed to the output hook, which draws nothing unless one is set.
#pragma once

#include <cstdint>

// A two-point 3D polyline: listtype 31 (POLYL3), subtype 100 (PDATA), a
// colour code and 6 data words, the points as floats.
struct DebugPolyline {
  int32_t listtype = 31;
  int32_t subtype = 100;
  int32_t colour = 0;
  int32_t data_words = 6;
  int32_t data[6] = {};  // x1 y1 z1 x2 y2 z2, bit patterns of floats
};

using DebugDrawOutput = void (*)(const DebugPolyline* record, void* user);

struct DebugDrawState {
  int enabled = 1;
  int colour = 22;
  float pen[3] = {0, 0, 0};
  DebugPolyline record;
  DebugDrawOutput output = nullptr;
  void* output_user = nullptr;
};

// Where each drawn segment goes; null (the default) draws nothing.
void set_debug_draw_output(DebugDrawOutput output, void* user);
void debug_draw_output(const DebugPolyline* record);

void disable_debug_draw();
int debug_draw_enabled();
// Answers the previous colour code.
int set_debug_draw_colour(int colour);
// Null while drawing is off, else p.
const double* debug_move_to(const double p[3]);
void debug_line_to(const double p[3]);
void debug_mark_point(const double p[3]);
// As debug_mark_point; answers the colour code (0 while drawing is off).
int debug_mark_point_colour(const double p[3]);
// Hooks the solvers call around their drawing; they do nothing.
void debug_draw_begin(int id);
void debug_draw_select(int id);
void debug_draw_label(const double p[3], int id);
void debug_draw_end(int id);
