// Uniform cubic B-spline basis tables and the sampling of B-spline point chains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/point_chain.h"  // kBasisTableSteps, kBasisTableSamples

// Fills the four program-wide tables, stored back to back (table k, step i at
// k * 1025 + i), t = i / 1024: T0 = t^3/6, T1 = (1 + 3t + 3t^2 - 3t^3)/6,
// T2(i) = T1(1024 - i), T3(i) = T0(1024 - i). The point of the span ending at
// control point a is P[a]*T0 + P[a-1]*T1 + P[a-2]*T2 + P[a-3]*T3.
void init_bspline_basis_tables();
// The block of 4 * 1025 floats; zeros until init_bspline_basis_tables ran.
const float* bspline_basis_tables();
// Entry i (0..1024) of table k (0..3).
float bspline_basis_table(int k, int i);
// Tests: back to zeros.
void bspline_basis_tables_reset();

// Samples the spans first_span..last_span (named by their last control point;
// raised to 4, lowered to the point count) of a uniform cubic B-spline chain into
// a polyline record at `out` (POLYL2 or POLYL3, subtype PDATA, the source's header
// otherwise) at `steps` per span (clamped to 1..1024, stride 1024 / steps); only
// the last span gives its end point. In 3D the two end spans of a clamped chain
// are straight and sampled at four times the stride. `out` needs
// polyline_record_size(point count, steps, dim) words.
void tessellate_bspline_curve_2d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out);
void tessellate_bspline_curve_3d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out);

// Writes `count` points equally spaced in parameter over the spans first_span..
// last_span (raised to 4, lowered to the point count): e = (k - 1) * d with
// d = (last - first + 1) / (count - 1); the last point is the chain's end. A
// closed source (points 1-3 repeated at the end) gives a POLYG2 / POLYG3
// without the repeated last point, any other a POLYL2 / POLYL3. The 2D form
// keeps the source's header and subtype; the 3D form is a fresh PDATA record.
// Count below 2 or an empty span range writes no points. `out` needs its
// header plus count points.
void resample_bspline_curve_2d(const int32_t* chain, int first_span, int last_span, int count,
                               int32_t* out);
void resample_bspline_curve_3d(const int32_t* chain, int first_span, int last_span, int count,
                               int32_t* out);

// The curve point at the knot of control point a (2..n-1; the neighbours
// are read without a check): (P[a-1] + 4 P[a] + P[a+1]) / 6.
void bspline_curve_knot_point_2d(const int32_t* chain, int a, float out[2]);
void bspline_curve_knot_point_3d(const int32_t* chain, int a, float out[3]);

// The points a user defined a chain with: 0 for an empty chain, n - 4 for a
// clamped one, n - 3 for a closed one, n - 2 otherwise.
int bspline_defining_point_count_2d(const int32_t* chain);
int bspline_defining_point_count_3d(const int32_t* chain);
