// Flat trimmed surfaces that fill closed planar curves, and the two ends of
// a tube.
//
// A fill is a 2 x 2 patch Bezier surface (SWEEP, 8 rows of 8 points) in the
// curves' plane, covering twice their extent about the centre of their box,
// followed by its trim group "fill" (INTERSET2): two equal frame loops that
// cancel under the odd-parity rule, then the curves as closed 2D polygons in
// parameter units, their box mapped onto [0.5, 1.5]^2 of the [0, 2]^2
// domain. Results grow in vectors sized from their inputs.
#pragma once

#include <cstdint>
#include <vector>

// Catalogue message for an input that is no closed planar 3D curve or set.
constexpr int32_t kMsgFillNeedsCurve = 2700;
// Warning hook message for a curve set that is not flat after alignment.
constexpr int32_t kMsgFillNotPlanar = 3635;

// Appends the fill surface and its trim group of a 3D curve (SUBOBJECT
// level) or curve set (OBJECT level) to the NODE list *out. 1; 0 after
// message 2700 for a surface-like record, a record above the OBJECT level,
// points that are not 3D, or curves without extent in the plane (a straight
// or single-point curve), *out then unchanged.
int fill_closed_curves(const int32_t* curves, std::vector<int32_t>* out);

// *out becomes a NODE / GROUP list holding a fill and its trim group for
// each end row of a tube (a B-spline or Bezier surface with closed rows,
// open across them) that is not a single point: the first row, then the
// last. 1; 0 for any other surface (*out untouched).
int fill_surface_ends(const int32_t* surface, std::vector<int32_t>* out);
