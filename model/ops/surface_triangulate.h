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

// The triangle callback of triangulate_surface: corners (9 doubles), corner
// normals (9) and the corners' (u, v) in the surface's Bezier patch units.
using SurfaceTriangleFn = void (*)(const double corners[9], const double normals[9], const double params[6],
                                   void* data);
// Installs the callback for triangulate_surface on this thread while the
// guard lives (the one before comes back at its end); each thread has a slot
// of its own, so surfaces can be triangulated on all cores at once.
class ScopedSurfaceTriangleCallback {
 public:
  ScopedSurfaceTriangleCallback(SurfaceTriangleFn fn, void* data);
  ~ScopedSurfaceTriangleCallback();
  ScopedSurfaceTriangleCallback(const ScopedSurfaceTriangleCallback&) = delete;
  ScopedSurfaceTriangleCallback& operator=(const ScopedSurfaceTriangleCallback&) = delete;

 private:
  SurfaceTriangleFn fn_;
  void* data_;
};

// Triangulates a SURFACE-class grid (Bezier form, or a B-spline grid turned
// into Bezier form first) within its trim set (null: the whole domain) by the
// trimmed-patch engine at the tolerance and the second tolerance (edge
// length, 0 none), and hands every triangle to this thread's callback; with
// normals 0 the normals handed are zero. *triangles (when given) gets the
// number handed. 1 when done; 0 when the surface is no grid, has no engine,
// an engine call failed or no callback is installed (triangles handed before
// a failed call stay handed).
int triangulate_surface(const int32_t* surface, const int32_t* trim, double tolerance, double second_tolerance,
                        int normals, int* triangles);

// Puts the two hooks in place.
void surface_triangulate_install();
