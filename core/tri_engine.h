// The trimmed-surface triangulation engine as the core's surface bridge
// (surface_bridge.h) calls it. The engine installs its entry points in this
// table; until then every call refuses (answers 0 or null).
#pragma once

#include <cstdint>

struct UtilHandle;
struct TriEngine;
struct TriContext;

struct TriEngineTable {
  // Codes 4, 6, 9 and 11 switch engine flags, 8 stores a user pointer, the
  // others (2 and 3 among them) take a double into the parameter block.
  int (*set_option)(TriEngine* engine, int code, const void* value);
  TriContext* (*inner_context)(TriEngine* engine);
  // Option 7: the caller's parameter block of doubles.
  int (*context_set_option)(TriContext* context, int code, const void* value);
  // Kind 2, degrees, patch counts and the spline definition context, which
  // the engine keeps when it accepts the surface. The engine's number for the
  // surface, 0 when refused.
  int (*add_surface)(TriEngine* engine, int kind, int degree_u, int degree_v, int patches_u,
                     int patches_v, UtilHandle* spline, void* output);
  // The trim loops of surface number `surface` (grid: the surface grid;
  // trim: the prepared trim record or null). Nonzero on success.
  int (*add_trim_loops)(TriContext* context, const int32_t* grid, const int32_t* trim, int surface,
                        double tolerance);
};

TriEngineTable& tri_engine_table();
// Tests: every entry back to refusing.
void tri_engine_table_reset();

inline int tri_engine_set_option(TriEngine* engine, int code, const void* value) {
  return tri_engine_table().set_option(engine, code, value);
}
inline TriContext* tri_engine_inner_context(TriEngine* engine) {
  return tri_engine_table().inner_context(engine);
}
inline int tri_context_set_option(TriContext* context, int code, const void* value) {
  return tri_engine_table().context_set_option(context, code, value);
}
inline int tri_engine_add_surface(TriEngine* engine, int kind, int degree_u, int degree_v,
                                  int patches_u, int patches_v, UtilHandle* spline, void* output) {
  return tri_engine_table().add_surface(engine, kind, degree_u, degree_v, patches_u, patches_v,
                                        spline, output);
}
inline int tri_context_add_trim_loops(TriContext* context, const int32_t* grid, const int32_t* trim,
                                      int surface, double tolerance) {
  return tri_engine_table().add_trim_loops(context, grid, trim, surface, tolerance);
}
