// Scan-line intersection of plane polygons and the hatching of section
// polygons in 2D drawing views.
//
// Polygons in a plane (in-plane coordinates u, v; closed rings that repeat
// their first point) are crossed by evenly spaced lines of constant v; each
// line keeps its crossings sorted by u. The hatching turns the section
// polygons by 45 degrees, scans them, turns the crossings back and pairs them
// along each line into two-point polylines.
//
// Arithmetic is single precision, as the points are. The state here (the
// last error and the equal-crossing switch) is program-wide and single-
// threaded.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/polygon.h"

struct MeshContext;

// Polygons to intersect: per polygon two tags and its points (u, v pairs),
// the last point repeating the first.
struct ScanPolygon {
  int32_t tag[2] = {0, 0};
  std::vector<float> points;  // u0, v0, u1, v1, ...
  int32_t point_count() const { return static_cast<int32_t>(points.size() / 2); }
};

struct ScanPolygons {
  std::vector<ScanPolygon> polygons;
};

// One crossing of a line.
struct ScanNode {
  int32_t flag = 0;
  int32_t tag[2] = {0, 0};
  float u = 0.0f;  // position along the line
  float v = 0.0f;  // the line's position
};

struct ScanLine {
  float position = 0.0f;
  std::vector<ScanNode> nodes;  // sorted by u ascending
};

struct ScanLines {
  int32_t used = 0;  // lines that received at least one crossing
  std::vector<ScanLine> lines;
  int32_t count() const { return static_cast<int32_t>(lines.size()); }
};

// Reasons of the last failure.
enum : int { SCAN_ERR_MEMORY = 1, SCAN_ERR_SPACING = 2, SCAN_ERR_EQUAL = 3 };
inline constexpr float kScanTolerance = 0.00001f;
inline constexpr float kScanShift = 0.00005f;

extern int scan_error;
// 1: equal crossing positions on a line are kept; 0: they are an error.
extern int scan_allow_equal;

// The polygons' two in-plane coordinates for the axis code (u, v as
// pt_axis_u / pt_axis_v). 1, or 0 when memory ran out.
int scan_polygons_new(int axis, const PolygonNode* list, ScanPolygons* out);
void scan_polygons_free(ScanPolygons* set);
// Turns every point about the origin (degrees); nothing for |angle| below
// the single-precision epsilon.
void scan_polygons_rotate(double angle, ScanPolygons* set);
// Turns every crossing's (u, v) about the origin (degrees).
void scan_lines_rotate(double angle, ScanLines* lines);

// Lines of positions start + k h covering the points' v range (the first
// lifted by the shift when it falls on the lowest point); each edge's
// crossings inserted sorted. Points lying on a line move up by the shift
// (shared ends with them). Lines with an odd number of crossings are
// reported on stderr. 1, or 0 with scan_error set (h too small, memory,
// equal crossings while they are refused).
int scan_intersect(ScanPolygons* set, double start, double h, ScanLines* lines);

// count = trunc((max v - min v) / h) + 2 empty lines (positions unset).
int scan_lines_new(const float* box, double h, ScanLines* lines);
void scan_lines_free(ScanLines* lines);
void scan_line_clear(ScanLine* line);
// A crossing at u in sorted place (after equal ones when they are allowed).
int scan_line_insert(int32_t tag0, int32_t tag1, float u, ScanLine* line);

// Pairs the crossings of each line from its first into two-point polygons
// pushed at the head of *list (the dropped coordinate set to level); an
// unpaired last crossing of a line is dropped. *count rises by one per
// polygon. 1, or 0 with *err = 1 when memory ran out.
int hatch_polylines(int axis, double level, const ScanLines* lines, int* count,
                    PolygonNode** list, int* err);

// 45-degree hatch lines of the section polygons (in the xy plane at the z of
// their first point) spaced by spacing (0: the view tree's x plus y extent
// over 40) into *list. A spacing too small hatches nothing and succeeds.
// 1, or 0 with *err = 1 when memory ran out.
int section_hatch(const PolygonNode* polygons, double spacing, PolygonNode** list, int* count,
                  int* err, const MeshContext* view);
