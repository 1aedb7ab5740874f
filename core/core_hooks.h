// Services of the libraries above the core that core code calls.
//
// The core sits low on the library ladder and never includes the curve,
// surface, mesh or model headers. Where its code needs them (sampling a curve
// for a box, the wireframe of a surface, releasing the mesh topology of a
// deleted record, bringing the model list up to date after the model buffer
// moved), it calls through this table. Each higher library installs its part
// at start-up: curves_init, surfaces_init, mesh_init and model_init (which
// calls the other three); a program calls model_init once before anything
// else.
//
// Until installed, the mesh and model-list entries answer as if no mesh
// context or model list existed, the B-spline conversion and the trim-group
// preparation answer 0; a curve or surface entry stops the program
// with a message, since nothing can stand in for a missing sampler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RecordBuffer;

struct CoreHooks {
  // Curve library.
  void (*tessellate_bezier_curve_2d)(const int32_t* curve, int first_segment_end,
                                     int last_index, int steps, int32_t* out);
  void (*tessellate_bezier_curve_3d)(const int32_t* curve, int first_segment_end,
                                     int last_index, int steps, int32_t* out);
  int (*bezier_surface_wireframe)(const int32_t* surface, int steps_rows, int steps_columns,
                                  int trim_steps, const int32_t* trim_set,
                                  const int32_t* texture_set, int32_t* out, std::size_t capacity);
  // Joint smoothing of a 2D / 3D Bezier-form curve in place: joints whose
  // handles turn by less than `limit` radians become tangent-continuous.
  void (*smooth_sharp_corners_2d)(int32_t* curve, double limit);
  void (*smooth_sharp_corners_3d)(int32_t* curve, double limit);
  // Surface library.
  void (*tessellate_bspline_curve_2d)(const int32_t* chain, int first_span, int last_span,
                                      int steps, int32_t* out);
  void (*tessellate_bspline_curve_3d)(const int32_t* chain, int first_span, int last_span,
                                      int steps, int32_t* out);
  int (*bspline_surface_wireframe)(const int32_t* surface, int lines_across_rows,
                                   int lines_along_rows, int steps, const int32_t* trim_group,
                                   const int32_t* extra_curves, int32_t* out,
                                   std::size_t capacity);
  // Control polygon of a B-spline grid's iso-curve at the row span ending at
  // row a and table step `index` (a BSP_CURV3 record of last_column points at
  // `out`, which needs 12 + 3 * last_column words).
  void (*bspline_surface_isocurve)(const int32_t* surface, int a, int index, int first_span,
                                   int last_column, int32_t* out);
  // The B-spline surface through a CURVESET of equal 3D row curves: `out`
  // becomes a NODE / SURFACE record whose rows are BSP_CTRL3 polygons
  // interpolating the curves' columns; 1, or 0 when the set does not qualify.
  int (*bspline_surface_from_rows)(const int32_t* curve_set, std::vector<int32_t>* out);
  // A 2D trim or texture-space curve of a grid surface mapped onto it: `out`
  // becomes a NODE / INTERSET3 list of 3D pieces; 1 when mapped.
  int (*trim_curve_to_3d)(const int32_t* surface, const int32_t* curve,
                          std::vector<int32_t>* out);
  // The 2D chain `a` (POLYL2 or POLYG2) cut where the chain `b` crosses it:
  // `out` becomes a NODE / LINESET list of the polyline pieces in order
  // along `a`. 1 when cut, 0 when not (one piece), -1 for overlapping
  // curves.
  int (*intersect_curves_2d)(const int32_t* a, const int32_t* b, std::vector<int32_t>* out);
  // The Bezier form of a 2D B-spline chain of n >= 4 points at `out` (its
  // header and 8 (n - 3) words); 1 when written (default: 0, nothing).
  int (*bspline_curve_to_bezier_2d)(const int32_t* chain, int32_t* out);
  // The Bezier form of a B-spline grid surface as the root of the empty
  // buffer `out`; 1 when converted (default: 0, nothing converted).
  int (*bspline_surface_to_bezier)(const int32_t* surface, RecordBuffer* out);
  // Both open ends of a B-spline / Bezier tube capped: `group` (a grid
  // surface) replaced by the capped surface; 1 when capped (default: 0, the
  // group unchanged).
  int (*cap_bspline_surface_ends)(std::vector<int32_t>& group);
  int (*cap_bezier_surface_ends)(std::vector<int32_t>& group);
  // Formats library: the trim group `group` of a surface prepared for the
  // triangulation into `out`; 1 when made (default: 0).
  int (*prepare_trim_group)(const int32_t* surface, const int32_t* group, std::vector<int32_t>* out);
  // Mesh library: a record is about to be deleted (default answers 1), and the
  // box of a triangle-set record's part (default answers 0, box unknown).
  int (*release_mesh_topology)(int32_t* rec);
  int (*mesh_subobject_bounds)(const int32_t* rec, float lo[3], float hi[3]);
  // Model library: the model buffer moved from old_base to new_base, its
  // records moved by `words` inside it, or the records from `from` on moved
  // by `words` (defaults do nothing).
  void (*model_list_relocate)(const int32_t* old_base, int32_t* new_base);
  void (*model_list_shift_all)(std::ptrdiff_t words);
  void (*model_list_shift_from)(const int32_t* from, std::ptrdiff_t words);
  // View library: the callback that does nothing, called by the core's
  // forwarding status hook (default: nothing).
  void (*noop_callback)();
  // Model library: the triangles of an ICSURF object, corners as doubles,
  // called back in order; 1 when walked (default: 0, no triangles).
  int (*for_each_object_triangle)(int32_t* object, void (*triangle)(const double corner[3][3], void* user),
                                  void* user);
};

// The installed table; higher libraries set their entries.
CoreHooks& core_hooks();
// Tests: every entry back to its default.
void core_hooks_reset();

// The entry points under the names the core's code uses; core sources say
// `using namespace hook;`.
namespace hook {
inline void tessellate_bezier_curve_2d(const int32_t* c, int f, int l, int s, int32_t* out) {
  core_hooks().tessellate_bezier_curve_2d(c, f, l, s, out);
}
inline void tessellate_bezier_curve_3d(const int32_t* c, int f, int l, int s, int32_t* out) {
  core_hooks().tessellate_bezier_curve_3d(c, f, l, s, out);
}
inline int bezier_surface_wireframe(const int32_t* surface, int a, int b, int st,
                                    const int32_t* trim, const int32_t* texture, int32_t* out,
                                    std::size_t capacity) {
  return core_hooks().bezier_surface_wireframe(surface, a, b, st, trim, texture, out, capacity);
}
inline void smooth_sharp_corners_2d(int32_t* curve, double limit) {
  core_hooks().smooth_sharp_corners_2d(curve, limit);
}
inline void smooth_sharp_corners_3d(int32_t* curve, double limit) {
  core_hooks().smooth_sharp_corners_3d(curve, limit);
}
inline void tessellate_bspline_curve_2d(const int32_t* c, int f, int l, int s, int32_t* out) {
  core_hooks().tessellate_bspline_curve_2d(c, f, l, s, out);
}
inline void tessellate_bspline_curve_3d(const int32_t* c, int f, int l, int s, int32_t* out) {
  core_hooks().tessellate_bspline_curve_3d(c, f, l, s, out);
}
inline int bspline_surface_wireframe(const int32_t* surface, int a, int b, int st,
                                     const int32_t* trim, const int32_t* extra, int32_t* out,
                                     std::size_t capacity) {
  return core_hooks().bspline_surface_wireframe(surface, a, b, st, trim, extra, out, capacity);
}
inline void bspline_surface_isocurve(const int32_t* s, int a, int index, int first, int last,
                                     int32_t* out) {
  core_hooks().bspline_surface_isocurve(s, a, index, first, last, out);
}
inline int bspline_surface_from_rows(const int32_t* curve_set, std::vector<int32_t>* out) {
  return core_hooks().bspline_surface_from_rows(curve_set, out);
}
inline int trim_curve_to_3d(const int32_t* surface, const int32_t* curve,
                            std::vector<int32_t>* out) {
  return core_hooks().trim_curve_to_3d(surface, curve, out);
}
inline int intersect_curves_2d(const int32_t* a, const int32_t* b, std::vector<int32_t>* out) {
  return core_hooks().intersect_curves_2d(a, b, out);
}
inline int bspline_curve_to_bezier_2d(const int32_t* chain, int32_t* out) {
  return core_hooks().bspline_curve_to_bezier_2d(chain, out);
}
inline int bspline_surface_to_bezier(const int32_t* surface, RecordBuffer* out) {
  return core_hooks().bspline_surface_to_bezier(surface, out);
}
inline int prepare_trim_group(const int32_t* surface, const int32_t* group,
                              std::vector<int32_t>* out) {
  return core_hooks().prepare_trim_group(surface, group, out);
}
inline int release_mesh_topology(int32_t* rec) { return core_hooks().release_mesh_topology(rec); }
inline int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]) {
  return core_hooks().mesh_subobject_bounds(rec, lo, hi);
}
inline void model_list_relocate(const int32_t* old_base, int32_t* new_base) {
  core_hooks().model_list_relocate(old_base, new_base);
}
inline void model_list_shift_all(std::ptrdiff_t words) { core_hooks().model_list_shift_all(words); }
inline void model_list_shift_from(const int32_t* from, std::ptrdiff_t words) {
  core_hooks().model_list_shift_from(from, words);
}
}  // namespace hook
