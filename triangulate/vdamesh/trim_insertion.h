// Threading the trim loops of a run into its grid. Every loop becomes a ring
// of grid nodes through trim_prev/trim_next: a node wherever it crosses a grid
// line (put into that line's ring), a node for each loop point inside a cell,
// and the grid nodes along which it runs; each ring keeps the kept region on
// the left of trim_next. Then every other grid node is classified inside
// (13) or outside (12) the trimmed region.
//
// The loops are in the run's parameter plane; a loop point inserted where a
// loop crosses a line goes into the kernel's loop too (and into its matched
// neighbour's), unless the kernel keeps no 3D points.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Direction codes of a segment: tens 1 (u grows) or 2 (u falls), units 2
// (v grows) or 1 (v falls); 0 for a point.
inline constexpr int kMoveVUp = 2;
inline constexpr int kMoveVDown = 1;
inline constexpr int kMoveUUp = 10;
inline constexpr int kMoveUDown = 20;

// Tries of the orientation test before it decides by signed area and nesting.
inline constexpr int kOrientationTries = 8;

// The corners of a joined grid.
struct GridBox {
  double umin = 0, vmin = 0, umax = 0, vmax = 0;
  VertexList* left = nullptr;  // first u-line
  VertexList* right = nullptr; // last u-line
  VertexList* bottom = nullptr;  // first v-line
  VertexList* top = nullptr;     // last v-line
};

// The state of one loop's insertion.
struct LoopInsertion {
  VdameshRun* run = nullptr;
  trimk::TrimLoop* const* loops = nullptr;
  const LoopBox* boxes = nullptr;
  VertexList* u_lines = nullptr;
  VertexList* v_lines = nullptr;
  GridBox box;
  trimk::TrimLoop* loop = nullptr;
  int32_t number = 0;  // 1-based loop number
  GridNode* head = nullptr;
  GridNode* tail = nullptr;
  int32_t current = 0;  // entry of the current segment's start (after splits: the last new point)
  int previous_direction = 0;
  trimk::TrimUV p, c;   // the current segment, snapped
  int direction = 0;
};

// Inserts every loop, classifies the grid's nodes and gives the loops'
// extrema on lines their companions. 1, or 0 with the error code or the
// memory flag set.
int insert_trim_loops(VertexList* u_lines, VertexList* v_lines, trimk::TrimLoop* const* loops,
                      const LoopBox* boxes);
// One loop (number, from 1) into the grid; *head receives its ring's first
// node (null when it left nothing). 1 also when the loop is skipped; 0 on
// failure.
int insert_trim_loop(const LoopBox& box, GridNode** head, trimk::TrimLoop* const* loops,
                     const LoopBox* boxes, VertexList* u_lines, VertexList* v_lines,
                     trimk::TrimLoop* loop, int32_t number);
// Values within the parameter tolerance of the domain's sides (the box of
// the run's whole grid) go onto them.
void snap_to_domain(const GridBox& box, trimk::TrimUV* point);
int segment_direction(trimk::TrimUV p, trimk::TrimUV c);
// 1 when the kept region lies on the right of the loop's direction.
int loop_needs_reverse(trimk::TrimLoop* const* loops, const LoopBox* boxes, const trimk::TrimLoop* loop);
// Splits the current segment at the point (in the kernel, with its matched
// neighbour) and makes the new point the current one; nothing when the
// kernel keeps no 3D points or the point is at an end. 1, or 0 with error 8.
int split_loop_segment(LoopInsertion& s, trimk::TrimUV point);
int add_loop_point(LoopInsertion& s);
// A crossing of a u-line (u_line set) or a v-line at the point.
int add_line_crossing(LoopInsertion& s, VertexList* line, bool u_line, trimk::TrimUV point);
int add_corner_crossing(LoopInsertion& s, VertexList* u_line, trimk::TrimUV point);
// The current segment runs along the line.
int add_line_run(LoopInsertion& s, VertexList* line, bool u_line);
// The node of the line at the place of the point, or null.
GridNode* find_node_on_line(const VertexList* line, bool u_line, trimk::TrimUV point);
// Point numbers of the ring's nodes from the loop's points (count + 1 when
// none matches).
void renumber_loop_nodes(GridNode* head, const trimk::TrimLoop* loop);
void retype_loop_nodes(GridNode* head);
int32_t node_type_from_links(const GridNode* node);
void reverse_trim_ring(GridNode* head);

}  // namespace vdm
