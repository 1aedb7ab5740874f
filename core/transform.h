// Affine matrices of the core and transforms of record trees.
//
// 2D matrices are 2 x 3 floats, 3D matrices 3 x 4 floats, row by row, the last
// column the translation: x' = m00 x + m01 y + m02 z + m03, and so on.
// Builders apply the new operation after the matrix: M = A x M (a translation
// adds to the last column). Angles in radians, counter-clockwise about the
// positive axis.
#pragma once

#include <cstdint>

void set_identity_2x3(float m[6]);
void set_identity_3x4(float m[12]);
void copy_matrix_2x3(float dst[6], const float src[6]);
void copy_matrix_3x4(float dst[12], const float src[12]);
void translate_matrix_2x3(float m[6], float dx, float dy);
void translate_matrix_3x4(float m[12], float dx, float dy, float dz);
void scale_matrix_2x3(float m[6], float sx, float sy);
void scale_matrix_3x4(float m[12], float sx, float sy, float sz);
void rotate_matrix_2x3(float m[6], float angle);
void rotate_matrix_2x3_cs(float m[6], float c, float s);
// Axis 1 = X, 2 = Y, 3 = Z; any other axis leaves m unchanged.
void rotate_matrix_3x4(float m[12], float angle, int axis);
// m = a x m.
void multiply_matrix_2x3(float m[6], const float a[6]);
void multiply_matrix_3x4(float m[12], const float a[12]);
// Upper three rows of a column-major 4 x 4 matrix: m[r][c] = g[c * 4 + r].
void matrix_3x4_from_gl(float m[12], const float g[16]);

// p = M p.
void transform_point2d(float p[2], const float m[6]);
void transform_point3d(float p[3], const float m[12]);

// Every point of every 2D point list in the tree.
void transform_record_2d(int32_t* tree, const float m[6]);
// Every point of every 3D point list; cached boxes of surface-like records on
// the way are marked invalid.
void transform_record_3d(int32_t* tree, const float m[12]);
void translate_record_2d(int32_t* tree, float dx, float dy);
// Cached boxes are not touched.
void translate_record_3d(int32_t* tree, float dx, float dy, float dz);
void translate_record_3d_b(int32_t* tree, float dx, float dy, float dz);
// New x from source axis ax (2 = old y, 3 = old z, else x), new y from ay
// (1 = old x, 3 = old z, else y), new z from az (1 = old x, 2 = old y, else z).
void permute_record_axes(int32_t* tree, int ax, int ay, int az);

// Write a 3D (2D) copy of a 2D (3D) tree at dst; the caller gives room for it
// (3 / 2 of the source's data for a 2D to 3D copy, plus headers).
void convert_record_2d_to_3d(const int32_t* src, int32_t* dst);
void convert_record_3d_to_2d(const int32_t* src, int32_t* dst);

// m moves p to the origin and turns d onto the Z axis; minv undoes it. d is
// turned about X in place on the way.
void make_axis_alignment_matrices(const float p[3], float d[3], float m[12], float minv[12]);
// m scales by s, lays the local X axis along p0 - p1 and maps the origin to p0.
void make_placement_matrix(const float p0[3], const float p1[3], float s, float m[12]);

// The bends and the wrap smooth the joints of the Bezier-form lists they move
// (the curve library's smoothing, through the core hooks): the bends those
// turning by less than 135 degrees, the wrap those below its corner angle
// (radians). A B-spline surface is wrapped through its iso-curves and
// refitted (the surface library's services, through the core hooks). They
// answer 1 when done as asked, 0 when a refitted B-spline surface found no
// room in its tree (its control points are wrapped instead).
// Bends a 2D point list about (cx, cy); turn 2 bends across y; mode 1 or 2.
int bend_record_2d(int32_t* list, int turn, float cx, float cy, int mode);
// Bends the 3D point lists of a tree about (cx, cy, cz).
int bend_record_3d(int32_t* tree, int turn, int kind, float cx, float cy, float cz, int mode);
// Wraps 3D geometry (surfaces of the main model included) around a cylinder
// about the Y axis.
int bend_record_around_cylinder(int32_t* tree, float circumference, float corner_angle);
