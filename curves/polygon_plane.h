// Planar tests of 3D polygons and constraining 2D points to a line.
#pragma once

#include <cstdint>

// Moves the 2D point onto the line from origin towards through (direction d,
// a zero direction becomes (0, 1)). Mode 1 keeps y (nothing when |d.y| <
// 1e-6), mode 2 keeps x (nothing when |d.x| < 1e-6), any other mode projects
// orthogonally.
void constrain_point_on_line(float p[2], const float origin[2], const float through[2], int mode);

// The plane (a, b, c, d: a x + b y + c z + d = 0, unit normal by Newell's
// method) of a 3D point list of SUBOBJECT level. True when every point lies
// within the tolerance (0.001 when null) of it; count (when given) is the
// number of points farther off. A record of another kind gives false with
// the plane zeroed and count 0; a zero normal gives false with the plane
// zeroed and every point counted.
bool fit_polygon_plane(const int32_t* curve, double plane[4], int* count, const double* tolerance);
// The curve editor's form of the same test: 1 when the curve's points lie
// within the tolerance of the plane it gives; off_plane (when given) counts
// the points farther off.
int curve_fit_plane(const int32_t* curve, double plane[4], int* off_plane, double tolerance);

// Stores the vector as floats in the record's vector words; 1 (nothing for a
// null record).
int store_record_vector(int ignored, int32_t* rec, const double v[3]);
