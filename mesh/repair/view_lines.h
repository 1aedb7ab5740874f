// Outline crossings and hidden lines of a 2D drawing view.
//
// The model has been turned so that the eye looks along the negative z axis
// (larger z is nearer) and its triangles stand in the view context's tree.
// The outline (face borders, silhouettes and, in a section view, the section
// polygons of kind kSectionKind) first gets a point wherever one polyline
// crosses another in the view plane, so that each segment is wholly visible or
// wholly hidden; then every segment's midpoint is tested against the
// triangles above it and runs of segments of one class become the visible and
// the hidden polylines.
//
// A polyline receives the crossing point only from segments that reach up to
// it: the search around a segment runs in z from the bottom of the model to
// the segment's top, so a segment wholly nearer the eye than another is never
// split by it while the lower one is. Section polygons are never split and
// split nothing, and they are always visible.
//
// Operations answer 1, or 0 with *err = 1 when memory ran out.
#pragma once

#include "mesh/polygon.h"

struct MeshContext;

inline constexpr int32_t kSectionKind = 111;

// Inserts the crossing points into the outline's polylines (their edge
// records are dropped first).
int outline_split_crossings(PolygonNode* outline, int* err, MeshContext* view);

struct OutlineClassify {
  PolygonNode* outline = nullptr;
  const double* depth = nullptr;            // section plane's z, or null
  const PolygonNode* sections = nullptr;    // section polygons, or null
  PolygonNode** visible = nullptr;
  int* visible_count = nullptr;
  PolygonNode** hidden = nullptr;
  int* hidden_count = nullptr;
  int* err = nullptr;
  MeshContext* view = nullptr;
};

// Classifies every segment (ends apart by more than the point tolerance) and
// pushes a new polyline at the head of the visible or hidden list whenever
// the class changes along a polygon.
int outline_classify(const OutlineClassify& job);

// 1 visible, 2 hidden, 0 failure. With depth, only triangles behind the
// plane (hit below depth + t) hide; with sections, a segment no triangle
// hides is hidden when its midpoint lies inside an odd number of them.
int segment_visibility(const IntersectionPolygon* plg, int32_t index, const double* depth,
                       const PolygonNode* sections, int* err, MeshContext* view);

// ---- Segment tests in the view plane (x, y) ---------------------------------------------

// 1 when in x or in y all four points agree with a0 within the point
// tolerance, or the directions are parallel within it (a zero direction counts
// as parallel).
int segments_parallel(const float* a0, const float* a1, const float* b0, const float* b1);
// Crossing of the lines through a and b. *split_a / *split_b say which segment
// takes its point (pa on a, pb on b, both in three coordinates): within both
// segments, the one whose ends it differs from; b ending short of a by up to
// 100 t of its length splits a; a ending short of b splits b. 1 when a split
// is asked.
int segments_cross_2d(float* pa, const float* a0, const float* a1, const float* b0,
                      const float* b1, int* split_a, float* pb, int* split_b);
// The point where an end of a lies strictly inside collinear c by more than
// t (first a0, then a1): the foot on c, 1. 0 when none.
int segment_touch_point(const float* a0, const float* a1, const float* c0, const float* c1,
                        float* point);

// Where the vertical line from top to bottom meets the triangle's plane:
// *code 2 strictly inside the triangle (in x, y), 1 on its border, 3 outside
// or no hit. 0 when two corners or the line's ends coincide.
int ray_triangle_hit(const float* const corners[3], const float* top, const float* bottom,
                     float* hit, int* code, double* param);

// 0 when the length lies within the single-precision epsilon; else the vector
// becomes unit and 1.
int vec_normalize_n(double* v, int n);
double vec_dot_n(const double* a, const double* b, int n);
void point_midpoint(const float* a, const float* b, float* out);
