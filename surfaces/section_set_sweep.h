// Section-set sweeps: the 2D sections of a SECTIONSET placed at the stations
// of a 2D B-spline spine (a NODE list of one or two BSP_CURV2 chains), each
// turned perpendicular to the spine, into a BUILD list of 3D section curves.
//
// The spine lies in the plane x = 0 of the result: a spine point (x, y)
// becomes (0, x', y), x' = x for an XPROJSET spine group and -x otherwise. A
// spine of n control points has n - 4 stations when clamped, n - 3 when
// closed and n - 2 otherwise: its knot points, or the control point itself
// where a point is repeated, so that a sweep passes exactly through corners.
// The set is expanded into one slot per station; an empty slot becomes the
// blend of the neighbouring defined sections weighted by arc length along the
// stations (wrapping round a closed spine). Sections of different point
// counts are first brought to one count (equalize_section_points' presets).
//
// Modes: 0 the surface; -2 a preview handed to the drawing hooks and
// dropped; any other negative mode the stations alone as marks; 6 to 9 fill
// the slots and insert nothing (7 then merges them into the set as the user
// picks, 8 copies every slot back into the set's section of its number). The
// projection-outline modes place only each section's points at its
// smallest and largest x and interpolate the two chains of them into 2D
// Bezier curves, seen as a view: 1, 2 and 4 the Y view (x, z) in a YPROJSET
// of YPROJ curves, 3 and 5 the Z view (x, y) in a ZPROJSET, 10 and 11 the
// length view (x, arc length along the spine) in an LPROJSET. Across
// distinct rails, 4 and 11 sweep as 5, and 4, 5 and 11 give the first
// outline the widths of the sweep across the rails (its y values as x).
// Outlines go after the spine group. Failures show the message that names
// the check and leave the set as it was.
#pragma once

#include <cstdint>
#include <vector>

// Sweeps `set` along `spines`; `rails` is the same group, or a second one
// across which empty slots are blended first. `box` holds the source and
// target boxes (x0, y0, x1, y1 each) of the spine-only marks, also handed to
// the view before a preview is drawn. The result goes into *result when
// given, else in mode 0 after the set (past following DRAWING records), in
// the outline modes after the spine group, in the tree `parent`; in modes 6
// to 9 *result gets the filled slots (mode 7 with no tree: the merged set,
// `set` unchanged). 1, or 0 after messages 92 (no NODE
// lists), 93 (not one or two curves), 94 (point counts differ), 2726 (no 2D
// set), the section-set checks, 95 (the set does not fit the stations), 96
// (mode 7 on a set of one section per station) or those of the sweep
// routines.
int sweep_section_set(const int32_t* spines, const int32_t* rails, int32_t* set, int32_t* parent,
                      const float box[8], int mode, std::vector<int32_t>* result);

// The stations of a 2D B-spline chain (x, y pairs); empty for a chain of
// fewer than 4 points.
std::vector<float> spine_stations(const int32_t* chain);

// One spine: the slots (the children of the NODE list `slots`, one per
// station) placed along the group's first curve; empty slots are filled in
// place. 1; 0 after message 97 (no B-spline chain) or 98 (slots and stations
// differ in number).
int sweep_sections_along_spine(const int32_t* spines, std::vector<int32_t>& slots,
                               const float box[8], int mode, std::vector<int32_t>& out);

// Two spines: each section spans the station pair (I, K), scaled in y only or
// uniformly, its lowest y at I and turned towards K. 1; 0 after message 99
// (not two curves), 100 (no B-spline chains), 94 (sizes differ) or 98.
int sweep_sections_between_spines(const int32_t* spines, std::vector<int32_t>& slots,
                                  const float box[8], int mode, int uniform,
                                  std::vector<int32_t>& out);

// The slot becomes the blend of a (weight w) and b (weight 1 - w): a copy of
// a for w > 0.99, of b for w < 0.01; otherwise a SECTION of scale 1 whose
// point i is (w a(i) / sa + (1 - w) b(i) / sb) (w sa + (1 - w) sb), sa and sb
// the sections' sizes (box diagonals with the sweep context's size mode, else
// 1) over their scale floats. Bezier-form blends get their corners below 9.9
// degrees smoothed.
void interpolate_section_in_set(std::vector<int32_t>& slot, const int32_t* a, const int32_t* b,
                                float w);
