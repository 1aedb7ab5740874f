// Mesh reduction by edge collapse.
//
// reduce_mesh thins the triangle mesh of a context in place: the two ends of
// an edge merge into one new vertex and the one or two triangles on the edge
// disappear. Edges are visited from the shortest to the longest (equal
// lengths by triangle id, then edge slot), and a collapse is refused when it
// would move a kept feature (region, texture or colour seams, sharp open
// borders), turn a triangle too far, leave the surface too far, or damage the
// topology (an edge of more than two triangles, two triangles on the same
// corners, an interior edge between two border vertices).
//
// The caller has linked the neighbours (topology build). On return the tree
// holds the remaining triangles with fresh boxes and planes; the triangles'
// and vertices' scratch marks are 0. Everything that splits runs on every
// core; the result is the same for any number of threads.
#pragma once

#include <cstdint>

struct MeshContext;

// Main reduction methods.
inline constexpr int32_t REDUCE_MIN_EDGE_LENGTH = 0;  // collapse edges up to min_edge_length
inline constexpr int32_t REDUCE_MAX_TRIANGLES = 1;    // until max_triangles remain
inline constexpr int32_t REDUCE_MAX_DEVIATION = 2;    // while the surface stays within max_deviation
inline constexpr int32_t REDUCE_CHECKS_ONLY = 3;      // every edge; the checks decide

// Settings of a reduction, in the order of the settings record.
struct ReduceParams {
  int32_t method = REDUCE_MIN_EDGE_LENGTH;  // other values make no edge a candidate
  int32_t keep_surface_edges = 1;   // keep region seams and sharp open borders
  int32_t keep_texture_edges = 0;   // keep texture seams
  int32_t keep_colour_edges = 0;    // keep colour seams
  int32_t triangle_count_flag = 0;  // the dialog's check box; not read here
  int32_t max_triangles = 10000;    // triangle count at which method 1 stops
  int32_t normal_change_check = 1;  // refuse collapses that turn a triangle too far
  int32_t edge_length_flag = 1;     // the dialog's check box; not read here
  int32_t deviation_check = 0;      // method 0 also keeps within max_deviation
  float min_edge_length = 1.0f;     // method 0's longest edge; base of the growth limit
  float max_length_multiplier = 2.0f;  // growth limit factor (method 0)
  float max_deviation = 0.1f;       // model units
  float max_change_angle = 10.0f;   // degrees
  float sharp_open_edge_angle = 135.0f;     // degrees
  float sharp_texture_edge_angle = 135.0f;  // degrees
  float sharp_colour_edge_angle = 135.0f;   // degrees
  // Not in the settings record: open borders stay exactly as they are (no
  // border edge collapses, no border vertex moves), so that pieces cut from
  // one model still meet after each was reduced on its own.
  int32_t keep_open_borders = 0;
};

// Figures of the last reduce_mesh run.
struct ReduceStats {
  int64_t edges = 0;       // edge records made
  int64_t candidates = 0;  // candidates counted at the start
  int64_t collapses = 0;   // edges collapsed
  int64_t triangles = 0;   // triangles left
};

// Reduces the mesh of ctx. 1 on success; 0 when memory ran out or the user
// stopped it in the progress window (then progress_stop_flag is set). The
// collapses made before a failure stay. stats may be null.
int reduce_mesh(MeshContext* ctx, const ReduceParams& params, ReduceStats* stats = nullptr);
