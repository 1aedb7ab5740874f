// Small geometric routines under the Bezier fitting: planarity of point
// chains, one cubic segment of a Bezier-form curve (point, chord blend,
// de Casteljau split, parameter at a coordinate), closest points of lines and
// segments, a line against a plane, and the foot of a point on a 2D line.
//
// A segment is addressed by its first control point i (1, 5, 9, ...); P0..P3
// are the points i..i+3 of the curve.
#pragma once

#include <cstdint>

// 1 when the 3D chain lies in one plane (runs of four points with a repeated
// point or three collinear points are skipped; under 4 points: planar).
int is_point_chain_planar(const int32_t* chain);
// 1 when every coordinate of a - b is below 0.001 in magnitude.
int points3d_near(const float* a, const float* b);

// The segment's point at t.
void bezier_segment_point(const int32_t* curve, int i, float t, float out[3]);
// The segment's point with both handles collapsed onto their ends.
void bezier_chord_point_3d(const int32_t* curve, int i, float t, float out[3]);
// Splits the segment at points next-4 .. next-1 at t into two segments; the
// record grows by 4 points in place (the caller provides the room).
void split_bezier_segment_at(int32_t* curve, int next, float t);
// The first segment whose end points straddle c on `axis` (1 x, 2 y, 3 z) and
// the parameter where it reaches c. 1 when found; 0 when no segment straddles
// c, or when c lies within d of that segment's ends (t stays 0.5), or when
// the search does not converge.
int find_bezier_param_at_coordinate(const int32_t* curve, int* segment, float* t, float c,
                                    int axis, float d);

// Parameters s on line a->b and t on line c->d of their closest points
// (unclamped, 0 at the first point and 1 at the second).
void closest_line_params3d(const float* a, const float* b, const float* c, const float* d,
                           double* s, double* t);
// Distance between the segments ab and cd, at the clamped parameters s and t.
float segment_distance3d(const float* a, const float* b, const float* c, const float* d,
                         double* s, double* t);
// 1 and lambda with p + lambda * (q - p) in the plane through a, b, c; 0 and
// lambda 0 for a degenerate plane or a line parallel to it.
int line_plane_param3d(const float* a, const float* b, const float* c, const float* p,
                       const float* q, double* lambda);
// Distance from p to the segment ab and the segment's nearest point.
float point_segment_distance3d(const float* p, const float* a, const float* b, float foot[3]);
// Replaces point by its foot on the line from origin through `through`.
void foot_on_line_2d(float point[2], const float* origin, const float* through);
