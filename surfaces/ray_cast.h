// Lines cast onto grid surfaces through a program-wide cache of the surface's
// Bezier patch nets: the nearest hit of one ray, curves projected onto a
// surface, and curve groups draped onto it.
#pragma once

#include <cstdint>
#include <vector>

// Frees the patch-net cache; it is empty afterwards.
void release_patch_net_cache();
// Patches in the cache (0 when empty).
int patch_net_cache_patches();

// The hit nearest to `origin` of the line along `dir` (normalised; a line
// within 1e-6 of the z axis is tilted by 1e-6 in x and y) on the surface (B-
// spline or Bezier form; the cache is rebuilt unless `reuse` is set and a
// cache exists). 1 with the hit point and its surface-wide parameters (patch
// row + u, patch column + v) when a patch was hit away from the origin; 0
// when none was hit (outputs untouched) or the nearest hit is the origin
// itself (outputs written).
int ray_surface_nearest_hit(const int32_t* surface, const float origin[3], const float dir[3],
                            float hit[3], float* column_param, float* row_param, int reuse);

// The 3D curve projected onto the surface along `dir`, or radially from the
// centre in the curve's header vector (x and y only) when all of dir is
// below 1e-6: into `out`, a copy of the curve's header with the projected
// points. A B-spline curve casts its knot points (leaving out those next to
// clamped ends) and is interpolated again (closed stays closed); a Bezier
// curve keeps its points and is smoothed at 150 degrees. A point whose line
// misses the surface (or, radially, that lies on the centre) stays as it is.
// 1; 0 for a record that is no 3D curve.
int project_curve_onto_surface(const int32_t* curve, const int32_t* surface, const float dir[3],
                               int reuse, std::vector<int32_t>* out);

// Moves every point of the group's 3D curves in place onto the surface,
// keeping its offset from the reference point: mode 1, 2, 3 along the x, y,
// z axis, 4 radially about the centre (x and y); sub-mode 1 along `dir`,
// 2 or more towards the centre (2 keeping the direction horizontal). Points
// whose line misses the surface stay. 1; 0 (nothing moved) for radial draping
// with the reference on the centre, which has no offset to keep.
int drape_curves_onto_surface(int32_t* group, const int32_t* surface, const float reference[3],
                              const float centre[3], const float dir[3], int mode, int sub_mode,
                              int reuse);
