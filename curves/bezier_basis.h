// Cubic Bernstein basis tables and the sampling of Bezier-form curves.
#pragma once

#include <cstdint>

#include "core/point_chain.h"  // kBasisTableSteps, kBasisTableSamples

// Fills the four program-wide tables, stored back to back (table k, step j at
// k * 1025 + j): T0 = s^3, T1 = 3s^2(1-s), T2 = 3s(1-s)^2, T3 = (1-s)^3.
// A segment point is P3*T0 + P2*T1 + P1*T2 + P0*T3.
void init_bezier_basis_tables();
// The block of 4 * 1025 floats; zeros until init_bezier_basis_tables ran.
const float* bernstein_tables();
// Entry j (0..1024) of table k (0..3).
float bernstein_table(int k, int j);
// Tests: back to zeros.
void bezier_basis_tables_reset();

// Samples a Bezier-form point list (4 control points per cubic segment) into a
// polyline record at `out` (POLYL2 or POLYL3, subtype PDATA, the source's header
// otherwise). Segments end at points first_segment_end, +4, +8, ... up to
// last_index (4 and the point count for a whole curve; a first end below 4 is
// taken as 4). Each segment gives its samples at the table steps 0, c, 2c, ...
// (c = 1024 / steps, steps clamped to 1..1024), the last segment also its end
// point. A source with fewer points than last_index gives an empty polyline.
// `out` needs polyline_record_size(point count, steps, dim) words.
void tessellate_bezier_curve_2d(const int32_t* curve, int first_segment_end, int last_index,
                                int steps, int32_t* out);
void tessellate_bezier_curve_3d(const int32_t* curve, int first_segment_end, int last_index,
                                int steps, int32_t* out);

// Closedness of a point list (any point record, polylines too): 2 when the first
// and last points coincide within 0.001 in every coordinate, else 1. An empty
// list is open.
int curve2d_is_closed(const int32_t* curve);
int curve3d_is_closed(const int32_t* curve);
// The same on `count` points held as doubles, 3 per point.
int curve3d_is_closed(const double* p, int count);

// Length of the 2D segment starting at point a, summed over its samples at
// `steps` steps (double); 0 unless 1 <= a <= point count - 3.
double bezier_segment_length_2d(const int32_t* curve, int a, int steps);
// The same with |dx| + |dy| per step, summed in single precision.
float bezier_segment_manhattan_length_2d(const int32_t* curve, int a, int steps);

// The sample nearest (x, y) over every segment at every 32nd table step; of
// equal distances the later sample wins. Gives its step, the index of its
// segment's last point and its coordinates (nothing for a curve without a whole
// segment); answers the point count.
int nearest_bezier_sample_2d(float x, float y, int* step, int* segment_end, float* sx, float* sy,
                             const int32_t* curve);
// The 3D search over all 1025 steps of every segment: gives the segment's first
// point index, step / 1024 and the sample; answers the point count.
int nearest_bezier_sample_3d(const float q[3], const int32_t* curve, int* segment_start,
                             float* param, float sample[3]);

// Walks the 3D curve at 1024 / steps table steps (steps clamped to 1..1024)
// until the running length exceeds `length`; gives that segment's first point
// index, the parameter of the sample reached and the sample one stride before
// it. Answers 1, or 0 with nothing written when the curve is not that long.
int bezier_point_at_arc_length_3d(const int32_t* curve, float length, int* segment_start,
                                  float* param, float point[3], int steps);

// True when the points a..a+3 of a 2D curve coincide in sequence (points2d_close);
// false for a segment outside the curve.
bool bezier_segment_is_point_2d(const int32_t* curve, int a);
// |dx| < 0.001 and |dy| < 0.001.
bool points2d_close(const float* p, const float* q);
// Every component below 0.001 in magnitude.
bool is_small_vector2d(const float* v);
bool is_small_vector3d(const float* v);
