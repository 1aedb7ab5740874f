// Trim loop input: the caller's (u, v) point lists, their refinement against
// the surface and the loop they become.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

struct SurfaceDomain;

namespace trimk {

// Closing tolerance in u and in v (2^-21).
inline constexpr double kTrimCloseTol = 4.76837158203125e-7;

// Room for n more items: nothing when n is 0 or it is there already, else
// the capacity grows by n (by 17 when n is 1). 1, or 0 without memory.
int trim_point_list_reserve(TrimPointList* list, int32_t n);
int trim_point_list_push(TrimPointList* list, double u, double v);
// Inserts before item i (0 <= i <= count).
int trim_point_list_insert(TrimPointList* list, int32_t i, double u, double v);
// Frees the items and clears the list (null ignored).
void trim_point_list_free(TrimPointList* list);

// Splits the list's segments at their parameter midpoints until the surface
// points at the fractions 0.5, 0.3, 0.7, 0.85, 0.15 of each lie within
// tolerance of its 3D chord. 1; 0 when the tolerance is not a finite value
// above 0 (the list unchanged), an evaluation at a segment's end fails or a
// point cannot be inserted. Segments shorter than 2^-40 in (u, v) are not
// split.
int trim_refine_loop_points(TrimContext* context, int32_t surface, TrimPointList* list,
                            double tolerance);

// Turns n (u, v) points (xyz: their 3D points, or null to evaluate them) into
// a live loop of the surface; surface_domain (may be null) keeps corner and
// pole points when the loop is simplified. The new loop id, or 0 when the
// loop is not added.
int32_t trim_add_loop(TrimContext* context, SurfaceDomain* surface_domain, int32_t surface,
                      int32_t n, const TrimUV* points, const TrimVec* xyz);

}  // namespace trimk
