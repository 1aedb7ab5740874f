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
