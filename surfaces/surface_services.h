// Surface services that the mesh tools ask of the surface library: B-spline
// to Bezier conversion, the triangulation of a (trimmed) surface into facets,
// and rectangular trim loops over a parameter domain. The triangulation is
// not available in this edition yet: it answers 0 and changes nothing.
#pragma once

#include <cstdint>
#include <vector>

struct RecordBuffer;

// Converts a B-spline surface grid to Bezier form (bspline_grid_to_bezier)
// into the empty buffer `out`, whose root it becomes; `limit` is not used.
// 1 when converted; 0 for a record that is no 3D B-spline grid of at least
// 4 by 4 points, a buffer that is not empty or one that cannot grow.
int bspline_surface_to_bezier(const int32_t* surface, RecordBuffer* out, int limit);

// Triangulates a Bezier-form surface, trimmed by `trim_set` when given,
// within the two tolerances (patch_triangulation.h) into a facet set (POLYHD)
// appended to `out`'s root list. 1 when done; 0 when the triangulation failed
// or gave no triangle (no engine installed: always).
int triangulate_surface_to_facets(const int32_t* surface, const int32_t* trim_set,
                                  double tolerance, double second_tolerance, RecordBuffer* out);

// The frame loop (POLYG2 / FRAME) (-margin, -margin), (a + margin, -margin),
// (a + margin, b + margin), (-margin, b + margin).
std::vector<int32_t> param_rect_loop(double a, double b, double margin);
// Inserts the frame loop (POLYG2 / FRAME) (-margin, -margin), (a + margin,
// -margin), (a + margin, b + margin), (-margin, b + margin) as the first child
// of the list *group of `buffer` (the variable follows a move of the block).
// 1; 0 when the buffer cannot grow.
int add_param_rect_trim(double a, double b, int32_t** group, double margin, RecordBuffer* buffer);
// Inserts the loop (POLYG2 / INTER) (x1, y0), (x1, y1), (x0, y1), (x0, y0),
// then (i + 0.25, y0) for i = 0 .. c - 1 and (c - 0.25, y0), c the integer
// part of x1, as the first child of *group. 1; 0 when the buffer cannot grow
// or for a corner that is not finite or an x1 outside 0 .. kMaxStripPatches.
constexpr float kMaxStripPatches = 100000;
int add_param_strip_trim(int32_t** group, float x0, float y0, float x1, float y1, RecordBuffer* buffer);
