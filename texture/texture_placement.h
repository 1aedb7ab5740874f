// Placement of texture areas on their surfaces: the corners written in an
// order that keeps the image readable from the current view, boxes kept
// inside the surface's domain, wrapping round a closed surface, mirroring
// and rotating the image inside its rectangle, the per-surface boxes of the
// "Around" and "Center" placements on several surfaces, and the surface
// parameters under a window point.
//
// A box is ua, ub, va, vb: P1 = (ua, va) and P3 = (ub, vb) are opposite
// corners; ua may exceed ub and va vb. u is a point's first stored
// coordinate (along a row of the surface's grid), v its second. The
// selection forms work on the area matched from the end of each selected
// surface's list (texture_record_ops.h) and need at least two surfaces.
// Every operation is null-safe: null areas and records that are no surface
// give 0 and change nothing.
#pragma once

#include <cstdint>

// The surface whose texture list is `list`: the first surface among the
// children of the list's parent whose list it is; null when none.
int32_t* surface_of_texture_list(int32_t* list);
// The surface whose texture list holds the area; null when none.
int32_t* texture_area_surface(int32_t* area);

// 1 when the surface's parameter normal at the box's first corner points to
// the camera, 2 when away, 0 without a surface or domain. A triangle-model
// kind always gives 1.
int texture_area_facing_view(int32_t* area, double ua, double ub, double va, double vb);
int texture_area_facing(int32_t* area, double ua, double ub, double va, double vb);

// Writes the four corners in the order the facing asks (counter-clockwise in
// (u, v) when the surface faces the camera) and the arrow. 1; 0 for null.
int write_texture_area_box(int32_t* area, double ua, double ub, double va, double vb);

// box = {ua, ub, va, vb}. The surface's whole domain 0, U, 0, V; or each
// value clamped into -U..U and -V..V. 1 when the surface has a domain.
int whole_domain_box(const int32_t* surface, double box[4]);
int clamp_box_to_domain(const int32_t* surface, double box[4]);

// Wraps the area round its surface's period (from the list's FRAME):
// direction 0 "Horizontal", 1 "Vertical". An area that already spans a whole
// period is refused with message 41203 (direction 0) or 41204 (1). 1 done.
int wrap_texture_area(int32_t* area, int direction);
// Mirrors all nine points about the area's centre: direction 1 exchanges the
// image's left and right, 0 its top and bottom. 1 done.
int mirror_texture_area(int32_t* area, int direction);
// Relabels the corners: rotation 0 = 90 degrees, 1 = 180, anything else 270.
int rotate_texture_area(int32_t* area, int rotation);
int page_wrap_texture_area(int32_t* area, int direction);
int page_mirror_texture_area(int32_t* area, int direction);
int page_rotate_texture_area(int32_t* area, int rotation);
// The same on the matched area of every selected surface; 1 when the
// selection designates at least two surfaces and index lies in 0..count-1.
int selection_wrap_texture(int index, int count, int direction);
int selection_mirror_texture(int index, int count, int direction);
int selection_rotate_texture(int index, int count, int rotation);

// Per-surface boxes on the selection, applied as a box change set with the
// box mode (0 clamps): Around (u - U, u, va, vb) with each surface's U;
// Centre about (cu, cv) through the corner (ub, vb), the far corner moved
// back into the domain by one period.
int selection_place_texture_around(int index, int count, double u, double va, double vb,
                                   int box_mode);
int selection_place_texture_centre(int index, int count, double cu, double ub, double cv,
                                   double vb, int box_mode);

// The union of the selected surfaces' domains, starting from 0 each; 0 and
// the values untouched when fewer than two surfaces are designated.
int selection_texture_domain(double* umin, double* umax, double* vmin, double* vmax);
// The domain of the current entity, or of the surface of a current texture
// area; 0 (all 0) otherwise.
int get_current_surface_domain(double* umin, double* umax, double* vmin, double* vmax);

// The surface parameters under a window point (y from the top), cast along
// the view on a Bezier work copy of the surface. The selection form tries
// the selected surfaces in order (at least two) and gives the first hit's
// surface; the current form the current surface alone. 1 on a hit; 0 with
// u = v = 0 (and no surface) on a miss.
int pick_selection_surface_uv(int x, int y, double* u, double* v, int32_t** surface);
int pick_current_surface_uv(int x, int y, double* u, double* v);
