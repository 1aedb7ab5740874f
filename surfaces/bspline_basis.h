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
