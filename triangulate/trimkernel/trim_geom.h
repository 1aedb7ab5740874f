// Geometry of the trimming-loop kernel: (u, v) and 3D vector arithmetic,
// boxes, projections onto segments, parameter-segment intersection, the
// point-in-loop test and the projection of a 3D point onto the surface curve
// over a parameter segment.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Not-set marker for a double.
inline constexpr double kTrimNotSet = DBL_MAX;

// Projection codes.
inline constexpr int kProjInside = 0;
inline constexpr int kProjStart = -1;
inline constexpr int kProjEnd = -2;

// ---- vectors -------------------------------------------------------------------

TrimUV* trim_pair_clear(TrimUV* p);
bool trim_uv_equal(TrimUV a, TrimUV b);
TrimUV trim_uv_add(TrimUV a, TrimUV b);
TrimUV trim_uv_sub(TrimUV a, TrimUV b);
TrimUV trim_uv_mid(TrimUV a, TrimUV b);
TrimVec trim_vec_add(const TrimVec& a, const TrimVec& b);
TrimVec trim_vec_sub(const TrimVec& a, const TrimVec& b);
TrimVec trim_vec_mid(const TrimVec& a, const TrimVec& b);
TrimUV trim_uvpoint_mid(const TrimUVPoint* a, const TrimUVPoint* b);
double trim_uv_dot(TrimUV a, TrimUV b);
double trim_vec_dot(const TrimVec& a, const TrimVec& b);
TrimVec trim_vec_cross(const TrimVec& a, const TrimVec& b);
double trim_vec_triple(const TrimVec& a, const TrimVec& b, const TrimVec& c);
double trim_uv_length2(TrimUV a);
double trim_uv_distance2(TrimUV a, TrimUV b);
double trim_vec_length2(const TrimVec& a);
double trim_vec_length(const TrimVec& a);
double trim_vec_distance2(const TrimVec& a, const TrimVec& b);
double trim_vec_distance(const TrimVec& a, const TrimVec& b);
// (a wa + b wb) / (wa + wb) per component, the weights narrowed to float first.
TrimVec trim_vec_weighted_mean(const TrimVec& a, uint32_t wa, const TrimVec& b, uint32_t wb);
TrimUVSegment trim_uv_segment_make(TrimUV a, TrimUV b);
TrimSegment trim_segment_make(const TrimVec& a, const TrimVec& b);
bool trim_value_set(double x);

// ---- boxes ---------------------------------------------------------------------

void trim_box_set_empty(TrimBox* box);
void trim_box_add_point(TrimBox* box, const TrimVec& p);
void trim_box_add_uv(TrimBox* box, TrimUV p);
void trim_box_add_point_margin(TrimBox* box, const TrimVec& p, double margin);
void trim_box_grow(TrimBox* box, double margin);
// out = per axis the smaller minimum and the larger maximum of a and b (out
// may be a or b).
void trim_box_union(const TrimBox& a, const TrimBox& b, TrimBox* out);
// 0 when disjoint on an axis (touching counts as overlap); else 1 and, when
// out is given, the intersection.
int trim_box_intersect(const TrimBox& a, const TrimBox& b, TrimBox* out);
int trim_box_intersect_uv(const TrimBox& a, const TrimBox& b, TrimBox* out);
// 0 when on some axis the gap between the boxes exceeds tol.
int trim_boxes_near(const TrimBox& a, const TrimBox& b, double tol);
int trim_boxes_near_uv(const TrimBox& a, const TrimBox& b, double tol);
bool trim_boxes_equal(const TrimBox& a, const TrimBox& b);
bool trim_boxes_equal_tol(const TrimBox& a, const TrimBox& b, double tol);
bool trim_point_in_box(const TrimVec& p, const TrimBox& box);
// Closed test against the box's u (x) and v (y) ranges.
bool trim_uv_in_box(TrimUV p, const TrimBox& box);
TrimUV trim_uv_clamp(TrimUV p, const TrimBox& box);
TrimBox trim_box_around_point(const TrimVec& p, double margin);
TrimBox trim_box_around_uv(TrimUV p, double margin);  // z pair zero
TrimBox trim_box_of_segment(const TrimVec& a, const TrimVec& b, double margin);
TrimBox trim_box_of_segment_pair(const TrimSegment& s, double margin);
TrimBox trim_box_of_uv_segment(TrimUV a, TrimUV b, double margin);  // z pair zero
TrimBox trim_box_of_uv_segment_pair(const TrimUVSegment& s, double margin);
TrimFloatBox trim_box_to_float(const TrimBox& box);
TrimBox trim_float_box_to_box(const TrimFloatBox& box);
// Recomputes the loop's 3D box from its points' TrimXYZPoint and its
// parameter box from their (u, v), over entries 0 to count - 2.
void trim_loop_boxes(TrimLoop* loop);

// ---- projections and intersections ---------------------------------------------

// Projection of p onto the segment: kProjInside with the foot point in out,
// kProjStart / kProjEnd with that end in out.
int trim_uv_project_segment(TrimUV p, const TrimUVSegment& s, TrimUV* out);
int trim_vec_project_segment(const TrimVec& p, const TrimSegment& s, TrimVec* out);
// Squared distance from p to its projection onto the segment.
double trim_vec_segment_distance2(const TrimVec& p, const TrimSegment& s);
double trim_uv_segment_distance2(TrimUV p, const TrimUVSegment& s);
// The line through the segment as a u + b v + c = 0.
void trim_uv_line(const TrimUVSegment& s, double* a, double* b, double* c);
// tol 0: exact equality; else |du| <= tol and |dv| <= tol.
int trim_uv_equal_tol(TrimUV p, TrimUV q, double tol);

// Contact codes of trim_uv_segment_intersect.
inline constexpr int kCrossNone = 0;
inline constexpr int kCrossProper = 1;
inline constexpr int kParallelS1Start = 2;
inline constexpr int kParallelS1End = 3;
inline constexpr int kParallelS2Start = 4;
inline constexpr int kParallelS2End = 5;
inline constexpr int kCrossAtS1Start = -2;
inline constexpr int kCrossAtS1End = -3;
inline constexpr int kCrossAtS2Start = -4;
inline constexpr int kCrossAtS2End = -5;
// Contact of two parameter segments within tol; out (may be null) receives
// the lines' meeting point when they are not parallel.
int trim_uv_segment_intersect(const TrimUVSegment& s1, const TrimUVSegment& s2, TrimUV* out,
                              double tol);
// 1 when p lies inside the loop (parity of crossings of a horizontal line; a
// vertex on that line counts once, by the half-open rule), else 0.
int trim_point_in_loop(const TrimLoop* loop, TrimUV p);
// 1 when any edge of the loop meets s (tolerance 0).
int trim_loop_crosses_segment(const TrimLoop* loop, const TrimUVSegment& s);
// -1 when p is (almost exactly) s's start, -2 its end, else 0.
int trim_uv_near_segment_end(const TrimUVSegment& s, TrimUV p);

// ---- surface ---------------------------------------------------------------------

// The context's evaluator at (u, v) of the surface; its result.
int trim_evaluate(const TrimContext* context, int32_t surface, TrimUV p, TrimVec* out);
// Both ends; stops at the first failure.
int trim_evaluate_segment(const TrimContext* context, int32_t surface, const TrimUVSegment& s,
                          TrimSegment* out);
// The point of the surface curve over s nearest to P (at most 10 steps of
// chord projection): out_uv and out_xyz receive it, *d2 (when given) its
// squared distance from P. 0 when an evaluation fails or the point is
// farther than the point tolerance; -1 / -2 when it is s's start / end;
// else the step at which the walk stopped (1 to 10), 11 when all ran.
int trim_project_point(TrimContext* context, const TrimVec& p, int32_t surface,
                       const TrimUVSegment& s, TrimUV* out_uv, TrimVec* out_xyz, double* d2);

}  // namespace trimk
