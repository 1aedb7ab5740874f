// Triangle refinement by edge splitting.
//
// Refines one triangle whose edges are longer than a target length: each long
// edge is divided into equal pieces by inserted points, and the outline with
// the inserted points (a circular ring) is cut back into triangles by ear
// clipping that prefers well-shaped ears (smallest largest angle). Every
// produced triangle goes to a callback, with the input's normal and
// orientation.
//
// A facet is 12 floats: normal (3), corner 0, corner 1, corner 2. Arithmetic
// runs in double. The settings and the ring nodes' free list are program-wide
// (single-threaded): nodes released from a ring are kept for reuse.
#pragma once

#include <cstddef>
#include <cstdint>

// Receives a produced facet; its result is passed back (0 stops the refinement).
using RetriEmitFn = int (*)(void* data, const float* facet);

struct RetriSettings {
  int retri_flags;       // bit 0: refine produced triangles again (not used)
  double target_length;  // the longest edge allowed
  void* emit_data;
  RetriEmitFn emit_cb;
};

// The program-wide settings; the caller sets target_length, emit_cb and
// emit_data after retri_reset.
RetriSettings& retri_settings();
// Clears the settings.
void retri_reset();

struct RingNode {
  RingNode* next;
  RingNode* prev;
  int32_t is_corner;  // 1 for the triangle's corners
  int32_t edge;       // 0 for corners; e for a point on the edge from corner e - 1
  float point[3];
  RingNode* free_next;
};

// Most points inserted on one edge; an edge that would need more fails the
// refinement.
inline constexpr double RETRI_MAX_EDGE_POINTS = 1e6;

// Refines the facet. When no edge is too long the facet goes to the callback
// unchanged (its result is answered, *ring_out := null). Otherwise the ring is
// clipped into triangles; 1, the callback's 0, or 0 when a node could not be
// allocated or an edge would need too many points. When ring_out is given it
// receives a separate ring of the triangle with its long edges split (free it
// with ring_free). A target that is not a positive finite number splits nothing.
int retri_triangle(const float* facet, RingNode** ring_out);

// The ring of the three corners (corner 0 first), or null.
RingNode* ring_from_facet(const float* facet);
// A new non-corner node after node, or null.
RingNode* ring_insert_after(RingNode* node, const float* point, int32_t edge);
// Unlinks the node and puts it on the free list.
void ring_remove(RingNode* node);
// Removes every node of the ring (null is ignored).
void ring_free(RingNode* node);
// Nodes on the free list (tests).
std::size_t ring_free_list_size();

// Angle at a between b - a and c - a; pi when either vector has length 0.
double corner_angle(const float* a, const float* b, const float* c);
// Largest angle of the triangle (prev, node, next).
double ear_max_angle(const RingNode* node);
// Whether any squared edge length exceeds target_length^2.
int edges_too_long(const float* facet);
// |(c1 - c0) x (c2 - c0)|^2 < 1e-7.
int corners_collinear(const float* facet);
// Mean of the three edge lengths.
double facet_mean_edge(const float* facet);

// Small vector routines (double precision).
void retri_sub(const float* a, const float* b, double* out);  // a - b
double retri_length_sq(const double* v);
double retri_length(const double* v);
double retri_distance_sq(const float* a, const float* b);
double retri_distance(const float* a, const float* b);
