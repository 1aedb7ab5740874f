// Points, derivatives, normals and curvature of one cubic segment of a
// Bezier-form curve, and a few line and joint tests.
//
// A segment is addressed by its first control point a (1-based; P0..P3 are the
// points a..a+3) and a table step j in 0..1024 or a parameter t in [0, 1].
// Results go to float vectors of 2 or 3 components. A segment that does not lie
// inside the curve gives a zero vector (and 0 from the routines answering int).
#pragma once

#include <cstdint>

// Points.
void bezier_point_2d_at_step(const int32_t* curve, int a, int j, float out[2]);
void bezier_point_3d_at_step(const int32_t* curve, int a, int j, float out[3]);
void bezier_point_2d(const int32_t* curve, int a, float t, float out[2]);
// (1-s)^2 P1 + s(1-s) P2 + s(1-s) P3 + s^2 P3 - B(j); the 3D form also gives B(j).
void bezier_chord_offset_2d_at_step(const int32_t* curve, int a, int j, float out[2]);
void bezier_chord_offset_3d_at_step(const int32_t* curve, int a, int j, float out[3],
                                    float point[3]);

// First derivatives; the stepped 3D one sets components below 1e-6 to 0.
void bezier_derivative_2d_at_step(const int32_t* curve, int a, int j, float out[2]);
void bezier_derivative_2d(const int32_t* curve, int a, float t, float out[2]);
void bezier_derivative_3d_at_step(const int32_t* curve, int a, int j, float out[3]);
void bezier_segment_tangent(const int32_t* curve, int a, float t, float out[3]);

// Second derivatives.
void bezier_second_derivative_2d(const int32_t* curve, int a, float t, float out[2]);
void bezier_second_derivative_2d_at_step(const int32_t* curve, int a, int j, float out[2]);
void bezier_second_derivative_3d_at_step(const int32_t* curve, int a, int j, float out[3]);
void bezier_segment_second_derivative(const int32_t* curve, int a, float t, float out[3]);
// The 3D second derivative; at step 1024 before a corner, the difference of the
// unit tangents across the corner.
void bezier_bend_vector_3d_at_step(const int32_t* curve, int a, int j, float out[3]);

// Unit normals; 1, or 0 when a >= point count or the normal is too short.
// The 2D one is the tangent turned by -90 degrees, the bisector's normal at a corner.
int bezier_normal_2d_at_step(const int32_t* curve, int a, int j, float out[2]);
// Principal normal; at a corner the unit tangent after minus the one before.
int bezier_normal_3d_at_step(const int32_t* curve, int a, int j, float out[3]);
// Principal normal of the segment alone.
int bezier_segment_normal_3d_at_step(const int32_t* curve, int a, int j, float out[3]);
// Curvature at step j (clamped to 0..1024).
double bezier_curvature_3d_at_step(const int32_t* curve, int a, int j);

// Tangent continuity of a 3D curve at the joint nearest `index` (closedness
// 1 open, 2 closed); a reversing cusp counts as smooth.
bool bezier_joint_is_smooth_3d(int index, const int32_t* curve, int closedness);
// p2 on the line through p0 and p1 (axis-parallel lines within 1e-8, others by
// the ratio test within `tolerance`).
bool point_on_line_2d(const float* p0, const float* p1, const float* p2, float tolerance);
// Mode -2 puts the point at 2/3 of a-b, -1 at 1/3, any other mode at its foot
// on the line a-b. Answers point.
float* project_point_on_line_3d(float point[3], const float* a, const float* b, int mode);
// Replaces the point by its foot on the line through a and b.
void foot_on_line_3d(const float* a, const float* b, float point[3]);
