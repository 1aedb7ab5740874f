// Silhouette curves of a surface whose rows are cross-sections: two curves
// through the sections' extreme points as seen along a coordinate axis, kept
// as a silhouette set (SPROJSET) in front of the surface; after the user
// edited them, every section is moved and scaled so that the surface's
// silhouette follows them. The axes of the last computation are in
// sweep_context().
#pragma once

#include <cstdint>
#include <vector>

// What one silhouette computation makes.
struct SilhouetteSections {
  // One 3D B-spline control polygon (BSP_CURV3) per section; on a surface
  // closed across its rows the first section again at the end.
  std::vector<std::vector<int32_t>> sections;
  // TMPSET of the two extreme polylines (POLYL3), one point per section.
  std::vector<int32_t> polylines;
  // SPROJSET of the two B-spline curves through them (colour code 242).
  std::vector<int32_t> set;
};

// Extreme point of a 3D B-spline curve sampled at 8 steps a span: code +k the
// largest, -k the smallest coordinate k (1 x, 2 y, 3 z); the first of equal
// points wins, and the last point of the sampling must beat the best by
// 0.01. 1 with the point and its 1-based sample index; 0 for an empty curve.
int curve_extreme_point(const int32_t* curve, int code, float point[3], int* index);

// The sections of a B-spline grid surface (the iso-curves at the starts of
// its row spans) and the two tracks of their extreme points across the view
// axis (1 X, 2 Y, 3 Z), along the axis the sections travel least on, kept on
// their sides from section to section. Writes the travel axis and the end
// condition across rows to sweep_context(). 1; 0 for a surface of fewer than
// 4 rows.
int silhouette_section_extremes(const int32_t* surface, SilhouetteSections& out, int view_axis,
                                int* travel_axis);

// Mode "sil": the view axis preset from the active pane (X when oblique) and
// asked (run_silhouette_direction_dialog), the sections computed, the
// SPROJSETs directly in front of the surface replaced by the new set, which
// is answered. Mode "emp": the axis from existing_set's header word 11; the
// sections and tracks go to out and record is answered; nothing is stored.
// Null after a Cancel, message 2894 (axis 0) or the warning that a surface
// cannot be brought to B-spline form.
int32_t* compute_silhouette(int32_t* record, int32_t* surface, const int32_t* existing_set,
                            SilhouetteSections* out, const char* mode);

// Command cores on a record of the main model. create_silhouette answers
// the new silhouette set; null after message 176 (the model root) or 203
// (no surface). apply_silhouette refuses the model root (176) and then runs
// deform_surface_to_silhouette, which answers the reshaped surface (in the
// source's place, keeping its header) or null after message 203, 3688 (no
// silhouette set), 2720 (not two curves), 3724 (not B-spline curves) or 48
// (the curves do not match the sections). Failures change nothing.
int32_t* create_silhouette(int32_t* record);
int32_t* apply_silhouette(int32_t* record);
int32_t* deform_surface_to_silhouette(int32_t* record);
