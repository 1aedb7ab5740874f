// Groove measure: cross sections laid across a profile curve, their samples
// projected along an axis onto the group's triangle model, and the depths of
// each section (relative to its end samples, the deepest moved to the middle
// column) written as a table. Numbers are written in the C locale.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct GrooveParams {
  int axis = 2;  // 0 X, 1 Y, 2 Z: the projection direction
  float profile_length = 0;
  float cross_distance = 1;
  float cross_length = 0;  // reported only
  int samples = 5;
  float sample_distance = 0.1f;
  int cylindric = 0;  // the nearest hit instead of the first
};
GrooveParams& groove_params();

using GroovePoint = std::array<float, 3>;

// The sections along the 3D B-spline curve (a SUBOBJECT), inserted as an
// INTERSET3 set right after the curve's object: the set, or null.
int32_t* groove_cross_sections(const int32_t* curve, int axis, float profile_length, float cross_distance,
                               float sample_distance, int samples);
// The set's records (a NODE of INTERSET3 with POLYL3 sections) for the
// polyline (3D points). 1, or 0 for a polyline of fewer than 2 points.
int groove_build_sections(const int32_t* polyline, std::vector<int32_t>* set, int axis,
                          float profile_length, float cross_distance, float sample_distance, int samples);
// Point j (1..samples) = centre + (j - 1 - samples / 2) * d * dir.
void groove_section_points(std::vector<GroovePoint>* out, const float centre[3], const float dir[3],
                           float sample_distance, int samples);
// Measures the section set (an OBJECT) against the triangles of its group and
// writes the report to `path`. 1 when written; 0 after a warning.
int groove_measure(int32_t* set, int axis, float profile_length, float cross_length, float cross_distance,
                   float sample_distance, int samples, int cylindric, const char* path);
// Whether the point's projection along the axis lies in the box's (bounds
// included); box = min x, y, z, max x, y, z.
bool groove_box_contains_projection(const float p[3], const float box[6], int axis);
// Where the line through p along the axis meets the triangle (its projection
// inside or on the border of the triangle's); false when it does not or the
// line runs nearly parallel to its plane.
bool groove_axis_face_hit(const float p[3], int axis, const float corners[3][3], const float box[6],
                          float hit[3]);
