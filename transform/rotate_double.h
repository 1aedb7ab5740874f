// Rotation of the selection in double precision: the triangle-to-plane and
// plane-to-plane rotations compute their axis and angle from three picked
// points and turn the selected objects about the rotate fix point with 3 x 4
// double matrices of their own.
#pragma once

#include <array>
#include <cstdint>

// 12 doubles row by row (m00 m01 m02 m03 / m10 ... / m20 ... m23): a point p
// maps to (m00 x + m01 y + m02 z + m03, ...). Builders apply the new
// operation after the matrix.
using DoubleMatrix3x4 = std::array<double, 12>;

void set_identity_3x4d(DoubleMatrix3x4& m);
// Adds to the translation column.
void translate_matrix_3x4d(DoubleMatrix3x4& m, double dx, double dy, double dz);
void matrix_3x4d_to_float(const DoubleMatrix3x4& m, float out[12]);
// m becomes r applied after m: rotation part r m, translation r t_m + t_r.
void compose_matrix_3x4d(DoubleMatrix3x4& m, const DoubleMatrix3x4& r);
// An elementary rotation (radians) about axis 1 X, 2 Y, 3 Z composed onto
// m; another axis leaves m unchanged.
void rotate_matrix_3x4d(DoubleMatrix3x4& m, double angle, int axis);
// A rotation by angle degrees about a direction through the origin composed
// onto m (a zero direction is taken as +Z).
void rotate_matrix_about_axis_d(DoubleMatrix3x4& m, double angle, const double axis[3]);

void cross3d(const double a[3], const double b[3], double out[3]);
double dot3d(const double a[3], const double b[3]);
// Unit length; a vector of length 0 becomes (0, 0, 1).
void normalize3d_or_z(double v[3]);
double deg_to_rad_d(double deg);
double rad_to_deg_d(double rad);
// The arc cosine in degrees of a cosine that rounding may have pushed out of
// [-1, 1] (clamped into it first).
double angle_of_cosine_d(double c);

// One float point through the matrix, computed in double.
void transform_point_d(float p[3], const DoubleMatrix3x4& m);
// Every 3D point of a record tree; triangle-model groups and mesh objects go
// through their meshes. Cached boxes on the way are marked invalid.
void transform_record_d(int32_t* rec, const DoubleMatrix3x4& m);

// The rotation that turns the normal of the plane through the three points
// onto the normal of the work plane (transform/user_plane.h): axis a unit
// vector, angle in degrees. Three collinear points make no plane: angle 0,
// axis +Z and 0 returned; else 1.
int plane_rotation_to_work_axis(const double points[3][3], double axis[3], double* angle);

// Rotates every selected object by angle degrees about the rotate fix
// point: axis kind 1 X, 2 Y, 3 Z, any other the axis vector. No undo step and
// no repeat parameters are recorded. 0 without change when the current
// record has nothing to draw or the angle is 0; else 1.
int rotate_selection_about_axis(double angle, int axis_kind, const double axis[3]);
