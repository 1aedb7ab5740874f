// Iso-curve wireframe of Bezier-form grid surfaces, cut by their trim loops,
// with the trim and texture-space curves mapped onto the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes into `out` (capacity in words) a NODE list of subtype INTERSET3 of
// POLYL3 pieces in the surface's colour: per patch a lines of constant u
// (along the rows) and b lines of constant v (across them), each sampled at c
// points a span (a, b of 0 or less: no lines that way), thinned to about
// wireframe_line_limit lines a direction, cut by the POLYG2 loops of the trim
// set; then, when switched on, the trim set's curves (in their colours) and
// the texture-space set's curves mapped onto the surface. Answers 1, or 0
// when the capacity is too small (the group holds what fitted; callers grow
// the buffer and call again). A record that is no 3D grid of at least one
// patch gives an empty group.
int bezier_surface_wireframe(const int32_t* surface, int a, int b, int c, const int32_t* trim_set,
                             const int32_t* texture_set, int32_t* out, std::size_t capacity);

// Appends to `out` (kept ascending) where the POLYG2 loops of the trim set
// cross the iso-line: direction 1 the line u = parameter (crossings as v),
// direction 0 the line v = parameter (crossings as u). Loops whose box,
// shrunk by 1e-6, misses the parameter are skipped.
void trim_crossings_on_iso_line(int direction, float parameter, const int32_t* trim_set,
                                std::vector<float>* out);
// The crossings of one 2D loop (POLYG2, closing back to its first point) or
// polyline (POLYL2) with the line, ascending, appended to `out`; answers
// their number. A vertex on the line counts once: the line is nudged off it.
int loop_crossings_at(int direction, float parameter, const int32_t* loop,
                      std::vector<float>* out);

// Samples the Bezier-form 3D iso-curve (segments ending at points first, +4,
// ... up to last) at `steps` points a span and appends to `group` (a NODE
// record) the POLYL3 pieces inside the trim: with no crossing list all of
// it; with one, the stretches between crossings (curve parameters, one unit
// a segment), inside first after an even number of crossings at or below
// 1e-6. Pieces of 2 points or fewer are dropped unless the curve is one
// segment.
void sample_iso_curve_trimmed(const int32_t* iso_curve, int first, int last, int steps,
                              const std::vector<float>* crossings, std::vector<int32_t>* group);

// How an iso-curve's control polygon is sampled: the four basis tables
// (4 x 1025 floats, table 0 weighting a span's last point), the control
// points a span moves on by (4 Bezier, 1 B-spline) and whether the two end
// spans of a clamped polygon are sampled at four times the stride.
struct IsoSampling {
  const float* tables = nullptr;
  int span_points = 4;
  bool coarse_clamped_ends = false;
};
// The sampler above for any such form; parameters are span units (span
// ending at point e: (e - 4) / span_points + step / 1024).
void sample_iso_curve_trimmed(const IsoSampling& form, const int32_t* iso_curve, int first,
                              int last, int steps, const std::vector<float>* crossings,
                              std::vector<int32_t>* group);

// An empty INTERSET3 list, the group wireframe pieces are gathered in.
std::vector<int32_t> new_wireframe_group();

// Appends the children of `pieces` to the list at `out` (capacity in words),
// each recoloured like `recolour` when given; false (nothing more appended)
// once one would pass the capacity.
bool append_pieces_within(const int32_t* pieces, const int32_t* recolour, int32_t* out,
                          std::size_t capacity);
// Maps the 2D children of a trim or texture-space set onto the surface
// (trim_curve_to_3d through the core's hooks) and appends the pieces, in the
// curve's colour when recolour is set. False when the capacity ran out.
bool append_mapped_curves(const int32_t* surface, const int32_t* set, bool recolour,
                          int32_t* out, std::size_t capacity);

// P3 T0[j] + P2 T1[j] + P1 T2[j] + P0 T3[j] for the segment whose last
// control point is at p3 (points read backwards from it).
void bezier_point_3d_back_at_step(const int32_t* p3, int j, float out[3]);
