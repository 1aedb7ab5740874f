// Surface services that the mesh tools ask of the surface library: B-spline
// to Bezier conversion, the triangulation of a (trimmed) surface into facets,
// and rectangular trim loops over a parameter domain. The triangulation and
// the trim loops are not available in this edition yet: each answers 0 and
// changes nothing.
#pragma once

#include <cstdint>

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

// Adds a rectangular loop over the parameter domain of u_count by v_count to
// the trim set `*trim_set` of `buffer` (the variable follows a move). 1 when
// added; 0: not available.
int add_param_rect_trim(int u_count, int v_count, int32_t** trim_set, int flag,
                        RecordBuffer* buffer);
