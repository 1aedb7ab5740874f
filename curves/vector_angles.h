// Angles between directions and the rotation of a point chain about an axis.
#pragma once

#include <cstdint>

// Angle in radians between a and b; both are normalised in place first (a zero
// vector becomes (0, 0, 1) or (0, 1)). A dot product past +-1 gives 0 or pi.
double vec_angle(float a[3], float b[3]);
double vec_angle_2d(float a[2], float b[2]);

// The angle as a float strictly within 0.1 of 0.
bool vec_parallel(float a[3], float b[3]);
// The angle as a float strictly within 0.1 of pi.
bool vec_antiparallel(float a[3], float b[3]);
// vec_angle(a, b) above pi/2 + 0.01 (on the double).
bool vec_obtuse(float a[3], float b[3]);
// vec_angle(b, a) as a float above pi/2 + 0.01.
bool vec_obtuse_single(float a[3], float b[3]);

// Rotates every 3D point of the record tree by `angle` radians about the axis
// from p to q (right-handed about p -> q); nothing when p and q coincide.
void rotate_points_about_axis(int32_t* chain, const float p[3], const float q[3], float angle);
