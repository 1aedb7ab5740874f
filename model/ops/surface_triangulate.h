// Triangulate: the surfaces of a model into a triangle model, through the
// loop engine (the whole model with its trims at once: verification, then
// triangulation) or surface by surface through the facet triangulation.
// model_init installs triangulate_surface_model and set_second_engine as
// the hooks of surfaces/surface_triangulation.h.
#pragma once

#include <cstdint>

#include "surfaces/surface_triangulation.h"

// The second settings set (the Triangulate command's second engine).
struct SecondSetSettings {
  int fill_gap = 0;          // the loop engine with the gap value
  int limit_edge_length = 0;
  int triangle_orientation = 0;  // kept, not read here
  float tolerance = 0.1f;
  float gap = 0.1f;
  float edge_length = 0.1f;
};
SecondSetSettings& second_set_settings();
void second_set_settings_reset();

// The hook: takes the command's second-engine settings.
void set_second_engine(const SecondEngineSettings& settings);

// The loop engine's parameter block: first (error tolerance), second
// (boundary accuracy), tolerance, longest edge (0: none).
struct LoopEngineParameters {
  double first = 0, second = 0, tolerance = 0, longest_edge = 0;
};
// From the second set (second_set != 0) or the Triangulate settings, the
// defaults standing for -1 (and -2 for the edge) resolved.
LoopEngineParameters loop_engine_parameters(int second_set);

// The hook: triangulates the model record (a GROUP, or a SURFACE-class
// record) into a new triangle-model group named `name` with the suffix
// `group_name`. The loop engine runs for second_set 0 or with the second
// set's fill_gap on, the facet triangulation otherwise. The new group in
// the model buffer, or null. *count gets the loop engine's answer: surfaces
// in error, -1 when the engine failed, -2 when the user stopped; the facet
// path leaves it as it was.
int32_t* triangulate_surface_model(int second_set, const char* name, int32_t* model, int* count,
                                   const char* group_name);
int32_t* triangulate_with_loop_engine(int second_set, const char* name, int32_t* model, int* count,
                                      const char* group_name);

// Puts the two hooks in place.
void surface_triangulate_install();
