#include "surfaces/kernel/debug_draw.h"

#include <bit>

#include "surfaces/kernel/kernel_context.h"

namespace {

DebugDrawState& state() { return kernel_context().debug_draw; }

void store_point(int32_t* words, const float p[3]) {
  for (int i = 0; i < 3; ++i) words[i] = std::bit_cast<int32_t>(p[i]);
}

void to_floats(const double p[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(p[i]);
}

}  // namespace

void set_debug_draw_output(DebugDrawOutput output, void* user) {
  state().output = output;
  state().output_user = user;
}

void debug_draw_output(const DebugPolyline* record) {
  const DebugDrawState& d = state();
  if (d.output) d.output(record, d.output_user);
}

void disable_debug_draw() { state().enabled = 0; }

int debug_draw_enabled() { return state().enabled; }

int set_debug_draw_colour(int colour) {
  const int old = state().colour;
  state().colour = colour;
  return old;
}

const double* debug_move_to(const double p[3]) {
  DebugDrawState& d = state();
  if (!d.enabled) return nullptr;
  d.record.listtype = 31;
  d.record.subtype = 100;
  d.record.data_words = 6;
  to_floats(p, d.pen);
  return p;
}

void debug_line_to(const double p[3]) {
  DebugDrawState& d = state();
  if (!d.enabled) return;
  float to[3];
  to_floats(p, to);
  d.record.colour = 11;
  store_point(d.record.data, d.pen);
  store_point(d.record.data + 3, to);
  debug_draw_output(&d.record);
  for (int i = 0; i < 3; ++i) d.pen[i] = to[i];
}

void debug_mark_point(const double*) {}

int debug_mark_point_colour(const double*) { return state().enabled ? state().colour : 0; }

void debug_draw_begin(int) {}
void debug_draw_select(int) {}
void debug_draw_label(const double*, int) {}
void debug_draw_end(int) {}
