// Piecewise polynomial space curves as lists of segments over a breakpoint
// vector. Segment i runs between breakpoints i and i + 1 (from 0) and holds,
// per coordinate, power coefficients, Bezier control values or B-spline
// control values of its span, normally in a local parameter on [0, 1].
// Functions answer 1 for success and 0 for failure unless said otherwise.
#pragma once

#include <cstdint>

#include "util/breakpoints.h"
#include "util/realarray.h"

enum CurveSegmentForm : int32_t {
  SEGMENT_POWER = 0,
  SEGMENT_BEZIER = 1,
  SEGMENT_BSPLINE = 2,
};

struct CurveSegment {
  int32_t form;
  int32_t degree;
  RealArray c[3];  // x, y, z: degree + 1 values each (automatic, owned)
};

struct CurveSegmentList {
  CurveSegment** items;          // owned unless shared
  int32_t capacity;
  int32_t count;
  BreakpointVector* breakpoints; // count + 1 breakpoints, owned
  int32_t sharers;               // lists sharing this list's segments
  CurveSegmentList* owner;       // the list whose segments this one shares
  int32_t heap;                  // 1: made by new_curve_segment_list
};

// Affine map of segment control values: flag bit 0 translation only, bit 1
// linear part only, both identity.
struct SegmentTransform {
  uint8_t flags;
  double m[12];  // r00 r01 r02 r10 r11 r12 r20 r21 r22 t0 t1 t2
};

// ---- segments --------------------------------------------------------------

CurveSegment* new_curve_segment(int degree);
CurveSegment* copy_curve_segment(const CurveSegment* segment);
void free_curve_segment(CurveSegment* segment);
// A class-0 view of one coordinate's values.
void curve_segment_component(CurveSegment* segment, int component, RealArray* view);
int segment_to_bezier(CurveSegment* segment);
int segment_to_power(CurveSegment* segment);
int segment_to_bspline(CurveSegment* segment, const BreakpointVector* knots, int knot_index);
// Segment in power form.
void evaluate_curve_segment(const CurveSegment* segment, double t, double result[3]);
void substitute_curve_segment(CurveSegment* segment, double a, double b);
void reverse_curve_segment(CurveSegment* segment);
void map_curve_segment(CurveSegment* segment, const double interval[2]);
int split_curve_segment(const CurveSegment* segment, double t, CurveSegment* first, CurveSegment* second);
int transform_curve_segment(CurveSegment* segment, const SegmentTransform* transform);
bool same_curve_segment(const CurveSegment* a, const CurveSegment* b);
int extend_box_by_segment(CurveSegment* segment, double minimum[3], double maximum[3]);

// ---- lists -----------------------------------------------------------------

CurveSegmentList* new_curve_segment_list();
void reset_curve_segment_list(CurveSegmentList* list);
void clear_curve_segment_list(CurveSegmentList* list);
void detach_curve_segment_list(CurveSegmentList* list);
int reserve_curve_segments(CurveSegmentList* list, int n);
int push_curve_segment(CurveSegmentList* list, CurveSegment* segment);
int push_power_segment(CurveSegmentList* list, CurveSegment* segment);
int insert_curve_segment_slot(CurveSegmentList* list, int index);
void remove_curve_segment(CurveSegmentList* list, int index);
void move_curve_segment_list(CurveSegmentList* source, CurveSegmentList* target);
void share_curve_segment_list(CurveSegmentList* source, CurveSegmentList* target);
int append_curve_segment_list(CurveSegmentList* target, CurveSegmentList* source);
int copy_curve_segment_list(const CurveSegmentList* source, CurveSegmentList* target);
bool same_curve_segment_list(const CurveSegmentList* a, const CurveSegmentList* b);
int max_curve_segment_degree(const CurveSegmentList* list);
int list_to_bezier(CurveSegmentList* list);
int list_to_power(CurveSegmentList* list);
int list_to_bspline(CurveSegmentList* list);
int transform_curve_segment_list(CurveSegmentList* list, const SegmentTransform* transform);
int curve_segment_list_box(CurveSegmentList* list, double minimum[3], double maximum[3], int keep);
void reverse_curve_segment_list(CurveSegmentList* list);
void map_curve_segment_list(CurveSegmentList* list);
void evaluate_curve_segment_list_item(const CurveSegmentList* list, int index, double t, double result[3]);
int split_curve_segment_list_at(CurveSegmentList* list, double x);
// 1, 0 on failure, -1 when [a, b] covers the whole list (nothing done).
int trim_curve_segment_list(CurveSegmentList* list, const double range[2]);
void free_curve_segment_list(CurveSegmentList* list);

// Halvings that bring n to 1; the flag says whether n is not a power of 2
// (then one more is answered).
int log2_ceil(int n, int* inexact);
bool is_not_a_number(double x);
