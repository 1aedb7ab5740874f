// Edge lines of the current triangle model: walks along a line, the four
// edits (add, delete, split, merge) and the picks of edges and vertices
// under the cursor.
//
// Everything works on the mesh context of the current node's entity, which
// must be an ICKTXT group; otherwise the walks find nothing. Vertices are
// compared as objects (the topology shares them). The walks mark the
// vertices they step onto (MeshVertex::mark), so a closed line is walked
// once; each walk clears the marks of the mesh first.
//
// The bits and the change records are in edge_line_bits.h.
#pragma once

#include <cstdint>
#include <vector>

#include "model/edge_line_bits.h"

struct MeshContext;
struct TopoTriangle;

// One half-edge: edge `edge` of the triangle.
struct EdgeLineEdge {
  TopoTriangle* tri = nullptr;
  int edge = -1;
};

// The context of the current node's ICKTXT group with a tree, else null.
MeshContext* edgeline_context();
// Sets the mark of every vertex of the current model to 0.
void edgeline_clear_marks();

// ---- Walks (each: 1 and the found edge, or 0) -------------------------------------

int edgeline_twin(TopoTriangle* t, int edge, TopoTriangle** twin, int* twin_edge);
// The neighbouring edge on the same line before / after the edge.
int edgeline_prev(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
int edgeline_next(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
// The line's start / end edge.
int edgeline_first(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
int edgeline_last(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
// The mesh edge that best continues an edge being added at its start / end
// vertex (at most 45 degrees off; none where another line meets the vertex).
// Looks only at the triangles around that vertex.
int edgeline_extend_back(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
int edgeline_extend_forward(TopoTriangle* t, int edge, TopoTriangle** out, int* out_edge);
// Angle in radians between the directions of two edges; pi for an invalid one.
double edge_angle(const TopoTriangle* a, int edge_a, const TopoTriangle* b, int edge_b);

// The edge and every edge of its line reached walking back and forward.
std::vector<EdgeLineEdge> edgeline_line_edges(TopoTriangle* t, int edge);

// Line bits in the whole context: mesh edges carrying the line bit (each
// edge once, a half without a twin as one), and the start and end bits.
struct EdgeLineCounts {
  int64_t edges = 0;
  int64_t starts = 0;
  int64_t ends = 0;
};
EdgeLineCounts edgeline_count(MeshContext* ctx);

// ---- Edits (1 when the input was valid) ----------------------------------------------

// The edge and its twin become line edges; unless segment_only the line is
// extended both ways and gets its start and end.
int edgeline_add(TopoTriangle* t, int edge, int segment_only);
// Clears the edge and its twin; unless segment_only the whole line.
int edgeline_delete(TopoTriangle* t, int edge, int segment_only);
// Splits the line through the edge at vertex k of vt into two lines.
int edgeline_split(TopoTriangle* t, int edge, TopoTriangle* vt, int k);
// Joins two lines at a common end vertex; 1 when they have one.
int edgeline_merge(TopoTriangle* a, int edge_a, TopoTriangle* b, int edge_b);
int edgeline_can_merge(TopoTriangle* a, int edge_a, TopoTriangle* b, int edge_b);

// ---- Picks (window pixels, y from the top) -----------------------------------------------

// What the picks ask of the view; null entries find nothing.
struct EdgeLinePickHooks {
  // The triangle of a triangle model under the point, its ICSURF face record
  // and the point hit; 0 when nothing is there.
  int (*locate)(int x, int y, TopoTriangle** tri, int32_t** face, double point[3]) = nullptr;
  // The window point of a model point in the active pane; 0 without one.
  int (*project)(const float p[3], double* wx, double* wy) = nullptr;
};
EdgeLinePickHooks& edgeline_pick_hooks();
void edgeline_pick_hooks_reset();

// The ICKTXT group of the model under the cursor, or null.
int32_t* pick_model_group(int x, int y);
// The nearest edge of the triangle under the cursor (of the group's model).
int pick_triangle_edge(const int32_t* group, int x, int y, TopoTriangle** t, int* edge, double* dist);
// The nearest line edge near the point under the cursor.
int pick_line_edge(const int32_t* group, int x, int y, TopoTriangle** t, int* edge, double* dist);
// The nearest vertex of the line through the edge: vertex *k of *vt.
int pick_line_vertex(int x, int y, TopoTriangle* t, int edge, double* dist, TopoTriangle** vt, int* k);
// Screen distance from the cursor to a segment (0 when the foot lies outside
// it or the segment is a point on screen) / to a point.
int screen_dist_to_segment(int x, int y, const float* a, const float* b, double* dist);
int screen_dist_to_point(int x, int y, const float* p, double* dist);
