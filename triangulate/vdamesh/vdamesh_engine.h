// The engine's interface: creation, options, surfaces and their loops,
// the per-surface runs, the results and release.
//
// Surface ids are 1-based and come from the kernel's surface counter, so that
// the kernel's loops and the engine's records agree; a failed add takes no id.
// Option values are passed by address.
//
// Results: 1 (or a positive id or count) for success, 0 for failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Option codes of vdamesh_set_option (and vdamesh_set_surface_option).
inline constexpr int kOptChordTol = 2;           // double
inline constexpr int kOptEdgeLengthTol = 3;      // double
inline constexpr int kOptSecondOutput = 4;       // int flag
inline constexpr int kOptRefineTol = 5;          // double
inline constexpr int kOptStreaming = 6;          // int flag
inline constexpr int kOptOutputCallback = 7;     // vdamesh_set_output_callback only
inline constexpr int kOptOutputData = 8;         // the address itself
inline constexpr int kOptStreamVariant = 9;      // int flag
inline constexpr int kOptSubdivisionLimit = 10;  // int
inline constexpr int kOptRefinePass = 11;        // int flag

// Surface kinds of vdamesh_add_surface.
inline constexpr int kAddDefinitionOnly = 0;
inline constexpr int kAddSpline = 2;

// Codes of vdamesh_surface_data.
inline constexpr int kDataTriangleCount = 2;  // size_t*: the number of triangles
inline constexpr int kDataTriangles = 3;      // OutputTriangle*: the triangle array (may be null)
inline constexpr int kDataSecond = 4;         // OutputTriangle*: the second array
inline constexpr int kDataDefinition = 5;     // UtilHandle*
inline constexpr int kDataReleased = 6;       // VdameshSurface* when released, else null

// Modes of vdamesh_add_loop.
inline constexpr int kLoopCountOnly = 1;
inline constexpr int kLoopPoints = 2;
inline constexpr int kLoopRectangle = 3;

// A new engine with its kernel context and the kernel's callbacks set, or
// null when memory is short.
VdameshEngine* vdamesh_new();
// Releases every surface with its triangle arrays, the key table, the kernel
// context and the engine. A caller that keeps an array resets the surface's
// record to TriangleArray{} first. Null is ignored.
void vdamesh_free(VdameshEngine* engine);

// 4, 6, 9, 11: the flag is set when the int at value is non-zero; 8: value
// becomes the output user data; 2, 3, 5: the double at value; 10: the int.
// Any other code: 0, nothing changed.
int vdamesh_set_option(VdameshEngine* engine, int code, void* value);
// Codes 2, 3, 5 and 10 into the surface's own option block; else 0.
int vdamesh_set_surface_option(VdameshEngine* engine, int32_t surface, int code, const void* value);
// Code 7 stores the function; else 0.
int vdamesh_set_output_callback(VdameshEngine* engine, int code, VdameshOutputFn fn);

// The engine's trimming-loop kernel context.
trimk::TrimContext* vdamesh_kernel(VdameshEngine* engine);

// Adds a surface: kind 0 keeps only the definition, kind 2 also its
// breakpoints, ranges and degeneracies (the patch counts must match them).
// The engine owns a kind-2 definition from a successful add on (released
// with the surface); a kind-0 one, or any after a failure (0), stays with
// the caller. twin (may be null) receives the id of an earlier
// surface with an identical definition, or 0.
int32_t vdamesh_add_surface(VdameshEngine* engine, int kind, int degree_u, int degree_v, int patches_u,
                            int patches_v, UtilHandle* definition, int32_t* twin);
// Enters (key, surface) into the key table; the first earlier surface of
// the same key whose definition is identical, 0 for none, -1 when the table
// could not grow.
int32_t vdamesh_find_twin(VdameshEngine* engine, uint32_t key, int32_t surface);
// Mode 2: the points clamped into the surface's ranges; mode 3: the
// surface's rectangle (points ignored), marked for refinement; mode 1: the
// count only. The kernel's loop id, or 0.
int32_t vdamesh_add_loop(VdameshEngine* engine, int32_t surface, int mode, int32_t count,
                         const trimk::TrimUV* points);

// A field of the surface by code (kData...); null for other codes or ids.
void* vdamesh_surface_data(VdameshEngine* engine, int32_t surface, int code);
// 1 when the engine holds a surface.
int vdamesh_has_surfaces(const VdameshEngine* engine);
// surface + 1, or 0 when surface is the last.
int32_t vdamesh_next_surface(const VdameshEngine* engine, int32_t surface);
// Frees the surface's definition and breakpoints and marks it released;
// its triangle arrays stay. A released surface is left alone.
void vdamesh_release_surface(VdameshEngine* engine, int32_t surface);
// 1 when both surfaces are live and their definitions agree within the
// tolerance.
int vdamesh_same_surface(VdameshEngine* engine, int32_t a, int32_t b, double tolerance);

// Triangulates the surface's loops group by group, appending to its
// triangle array. A surface without loops succeeds with no triangles. When a
// group fails, the triangles it made are dropped, the other groups still
// run, and the result is 0. A released surface fails.
int vdamesh_triangulate_surface(VdameshEngine* engine, int32_t surface, int keep);
// Every surface in the kernel's surface order (ids 1 to count when no
// order can be built); the first failure ends the walk with 0.
int vdamesh_triangulate_all(VdameshEngine* engine);

// Frees a block the engine handed out; null is accepted.
void vdamesh_free_block(void* block);
// Frees the surface's triangle array and empties its record.
void vdamesh_free_triangles(VdameshEngine* engine, int32_t surface);

// The kernel's domain callback (data: the engine): the surface's record.
int vdamesh_surface_domain(void* engine, int32_t surface, const SurfaceDomain** out);

// One group of the surface's loops (null-terminated): swapped to the run's
// (v, u), run, swapped back. The run's result.
int vdamesh_triangulate_group(VdameshSurface& surface, VdameshEngine* engine, trimk::TrimLoop* const* loops,
                              UtilHandle* basis);
// Exchanges u and v of every point of the loops (a closing repeat once);
// with kEngineStreamVariant in mode the 3D points' output words are cleared.
void vdamesh_swap_loop_uv(trimk::TrimLoop* const* loops, uint8_t mode);

}  // namespace vdm
