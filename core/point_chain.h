// Point chains: point counts, point equality, end conditions, and the start of
// polyline records written by the samplers.
#pragma once

#include <cstddef>
#include <cstdint>

// Points of a chain whose points have `dim` floats; 0 for a negative data length.
int chain_point_count(const int32_t* chain, int dim);
// Address of point k (1-based) of a chain with `dim` floats per point.
const int32_t* chain_point(const int32_t* chain, int dim, int k);

// points2d_equal / points3d_equal (the 0.001 test) come from the model store.
#include "core/geometry.h"

// End condition of a chain: 2 closed (points 1-3 repeated as the last three),
// 1 clamped (first point and last point each stored three times), else 0.
// Chains of fewer than 3 points answer 0.
int curve2d_end_condition(const int32_t* chain);
int curve3d_end_condition(const int32_t* chain);

// Table samples per span: entry j stands for the local parameter j / 1024.
constexpr int kBasisTableSteps = 1024;
constexpr int kBasisTableSamples = kBasisTableSteps + 1;

// Steps per span of a resolution level: 0 below 0, 2^level for 0..10, 8 above.
int curve_steps_for_level(int level);
// Steps per span of display resolution level i (0, 1: surfaces' u and v, 2:
// curves), as set in display_resolution_levels.
int display_level_steps(int i);
// 2^n; 1 for n of 0 or below (2^30 above 30).
int pow2_steps(int n);

// Words for a polyline sampled from n control points at s steps per span with d
// coordinates per point, header included: d * (n * s + 1) + 100. Steps that are
// not a power of two (or below 1) are sized for the points the samplers emit.
std::size_t polyline_record_size(int n, int s, int d);

// Largest header a sampled polyline takes over from its source.
constexpr int32_t kMaxCopiedHeaderWords = 100;

// Starts a polyline record of `listtype` and subtype PDATA with data length 0 at
// `out`: a copy of src's header, or a fresh header when src has none usable.
void begin_polyline_record(int32_t* out, const int32_t* src, int32_t listtype);

// Samples the cubic span ending at point `last_point` (1-based; the span uses
// points last_point-3 .. last_point) through four basis tables of 1025 samples
// (tables[0] weights the span's last point), every `stride` samples, the end
// sample only with include_end; writes dim floats per sample at out and
// answers the number of samples written.
int sample_cubic_span(const int32_t* chain, int dim, int last_point, const float* const tables[4],
                      int stride, bool include_end, int32_t* out);
