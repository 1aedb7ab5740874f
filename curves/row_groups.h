// Curves swept into row groups: extrusion along an axis or a direction,
// extrusion of a 2D curve about a position, a section scaled along a profile
// and a section revolved along a polar path. Results replace `out`.
//
// Row groups: a SWEEP group of CONTROL rows for B-spline (BSP_CTRL3, each end
// row three times) and Bezier input (BEZ_CTRL3, rows evenly spaced, four a
// patch); for polylines the faces (a POLYHD group) between the two end rows.
// A closed polygon is swept as an open row with its first point appended.
#pragma once

#include <cstdint>
#include <vector>

// Extrudes a 3D curve along axis 1, 2 or 3 (X, Y, Z), any other axis along
// (dx, dy, dz) as given (not normalised): mode 2 from -dist to +dist, any
// other mode from 0 to +dist. With finish the ends are capped. 1 when done as
// asked; 0 when the caps could not be made (the uncapped result is in out).
int extrude_curve(const int32_t* curve, int mode, int axis, float dist, float dx, float dy,
                  float dz, int finish, std::vector<int32_t>& out);

// Places a 2D curve in the plane across axis 1, 2 or 3 ((0, x, y), (x, 0, y)
// or (x, y, 0)) and extrudes it from offset - width / 2 to offset + width / 2
// along the axis; any other axis leaves an empty group. Answers as
// extrude_curve.
int curve_to_row_group(const int32_t* curve, float width, float offset, int axis, int finish,
                       std::vector<int32_t>& out);

// A ROTATE group of one row per profile point (px, py): the 2D section scaled
// about (cx, cy) by px / ref, at height py. Kind 2 makes B-spline rows, any
// other 3D polylines (closed for a closed section); kind 1 with a closed
// profile repeats the first row at the end. 0 for a zero ref (no rows).
int scale_section_along_profile(const int32_t* profile, const int32_t* section, float cx, float cy,
                                float ref, std::vector<int32_t>& out, int kind);

// A ROTATE group of one copy of the 3D section per path point (x, y): scaled
// by (c, c, 1), c = |(x, y)| / a with a the path box's largest x (at least
// 0.001 in size), and turned about Z by atan2(y, x). Kind 2 gives B-spline
// rows, 3 Bezier rows, both transposed so the section runs across the rows;
// kind 1 with a closed path repeats the first row. 1.
int rotate_section_along_path(const int32_t* section, const int32_t* path,
                              std::vector<int32_t>& out, int kind);

// Caps the two end rows of a B-spline or Bezier tube through the surface
// library's hook: 1 with the capped group; 0, the group unchanged, when it is
// no tube (or no surface library is installed).
int cap_bspline_tube_ends(std::vector<int32_t>& group);
int cap_bezier_tube_ends(std::vector<int32_t>& group);
