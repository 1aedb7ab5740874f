// The curve editor's geometry core: the point layout of its curves kept
// consistent through selection, insertion, deletion, weights and moves, and
// the sampled spans of spline curves.
//
// Layout: a run of coincident entries is one point, its first entry carrying
// the run length (1..3) as weight, the copies 0. Splines are uniform cubic
// B-splines over the entries: open ones start and end with weight 3, closed
// ones end with three wrap entries copying entries 0, 1, 2 (weight 1). A
// repeated curve is built of units of repeat_length entries that copy the
// first unit (shifted, point-mirrored or turned about the fixed point).
//
// Curves are passed by index into the editor's curve table.
#pragma once

#include <cstdint>
#include <vector>

#include "curveedit/editor_state.h"

// Ordinal (number of points before it) of entry i; of count, the points.
int point_ordinal(int32_t curve, int i);
int point_index_of_ordinal(int32_t curve, int n);

int is_point_selected(int32_t curve, int entry);
// Position of the pair in the selection; 0 when absent.
int find_selected_point(int32_t curve, int entry);
// 1 when selected now, 0 when deselected or refused (outside the curve, or
// beyond the base unit of a repeated curve).
int toggle_point_selection(int32_t curve, int entry);
void deselect_point(int32_t curve, int entry);
void clear_point_selection();
// 1 when every selection entry names an entry of an existing curve.
int selection_is_valid();

// 0 for polygons and curves below 4 entries; 1 when the cache exists.
int alloc_span_cache(int32_t curve);
void free_span_cache(int32_t curve);
// Samples span i into its slot; 0 for a span outside the curve.
int evaluate_span(int32_t curve, int i);
// Samples every empty slot (all cores; the same samples for any thread
// count); 0 for curves without spans.
int fill_span_cache(int32_t curve);

// Entry primitives. They free the span cache when the entry count changes.
// Run lengths are 1..3; others are refused.
int32_t insert_point_entries(int32_t curve, float x, float y, float z, int n, int weight);
void remove_point_entries(int32_t curve, int i);
int32_t set_entry_multiplicity(int32_t curve, int i, int weight);
void place_point_entries(int32_t curve, int i, float x, float y, float z);

// Operations that keep repeats, closure and end weights consistent.
int insert_point(int32_t curve, float x, float y, float z, int i, int weight);
int insert_point_at_pixel(int32_t curve, int view, int pixel_x, int pixel_y, int i, int weight);
void delete_point(int32_t curve, int i);
int32_t set_point_weight(int32_t curve, int i, int weight);
// Moves the point of entry i under the curve's lock mode and its copies,
// then normalises; with i < 0 only normalises.
int32_t move_point(int32_t curve, int i, float x, float y, float z);
// The entries of a repeated, point-mirrored curve that mirror the point of
// entry f (none for other curves).
void mirror_copy_entries(int32_t curve, int f, std::vector<int>& out);
int32_t toggle_curve_closed(int32_t curve);
void reverse_curve(int32_t curve);
// Appends a copy of the curve under a key no other curve has; the new
// number of curves.
int duplicate_curve(int32_t curve);
// 0.2 x (sample - centre of curvature) in pixels of view 0 at parameter s
// (span plus fraction); 0, 0 where the samples are missing or straight.
void curvature_vector(int32_t curve, float s, float* x, float* y);
