// SURFACE records as spline definition contexts of cubic patches for the
// numeric library and the triangulation engine (tri_engine.h).
//
// A grid of R rows of C control points has R / 4 x C / 4 Bezier patches when
// it is a Bezier grid, else (R - 3) x (C - 3) patches, one starting at every
// row and column that leaves four points. A B-spline grid is first converted
// to Bezier form through the core hook bspline_surface_to_bezier.
#pragma once

#include <cstdint>

struct UtilHandle;
struct TriEngine;

// The spline context of a SURFACE-class record (free with free_util_handle),
// or null: maintype other than 400, no conversion, no context, or a patch
// method failed. *grid is the grid used: a converted copy (*converted = 1,
// free with mm_free) or the record itself (*converted = 0); null when nothing
// was used.
UtilHandle* surface_to_spline_context(const int32_t* surface, int32_t** grid, int* converted);

int surface_patch_count_u(const int32_t* grid);
int surface_patch_count_v(const int32_t* grid);

// A new context of degree 3 both ways, "s" and "t" with the patch counts as
// segments, breakpoints 0, 1, ... (multiplicity 1 for Bezier, else 3) and a
// selected basis object of type 3 (Bezier) or 2; null on failure.
UtilHandle* define_surface_spline(int bezier, int patches_u, int patches_v);
// Sets the breakpoints of the current direction; 1, or 0 on failure.
int set_surface_breakpoints(UtilHandle* context, int bezier, int direction, int segments);

// Hands every surface of the group, with the trim record behind it, to the
// engine. params: the parameter block; doubles 2 and 3 (from 0) become
// engine options 2 and 3, the block itself option 7 of the inner context and
// double 0 the trim tolerance. The largest surface number the engine gave,
// or 0 when it refused a surface or its trim loops.
int add_surfaces_to_triangulation(const int32_t* group, const double* params, TriEngine* engine);

// The engine's number for the surface (kind 2, degrees 3), 0 when refused;
// an accepted surface counts into surfaces_added_to_engine.
int add_surface_to_engine(TriEngine* engine, int patches_u, int patches_v, UtilHandle* spline);
int& surfaces_added_to_engine();
