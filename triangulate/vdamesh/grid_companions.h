// Companions of trim extrema, the line iteration of the cell walk and the
// release of a run's grid lines.
//
// A trim node where its loop touches a grid line and turns back (a local
// extremum of the loop across the line) hands its place in the loop to a
// companion moved a tiny step off the line into the loop's side, and becomes
// an ordinary grid node itself, so that no cell polygon meets its line in a
// single point.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/grid_nodes.h"

namespace vdm {

// Skip flag of the extremum passes: 1 leaves the next extremum alone (and
// becomes 2); 0 gives every extremum a companion.
inline constexpr int kSkipNext = 1;
inline constexpr int kSkipDone = 2;

// Pass 0 moves the minima in u of the loops on the u-line, pass 1 the maxima:
// each gets a companion at u ± 2·(offset step) (type 8 on the node's v-line
// when it has one there, else type 10 on no line). 1, or 0 when a companion
// could not be made.
int offset_u_extremes(trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* line,
                      int pass, int* skip);
// The same for a v-line: extrema in v, companions of type 7 on u-lines.
int offset_v_extremes(trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* line,
                      int pass, int* skip);
// A type-10 node that takes the node's place, loop number and point number
// in its trim ring (into *companion); the node leaves the ring. 1, or 0 when
// no node could be made.
int take_over_trim_vertex(GridNode* node, GridNode** companion);
// 1 when the trim ring through start only touches the grid lines (no node
// lies on a line run or where the ring crosses its line); 0 otherwise or
// without a start node.
int loop_only_touches_lines(trimk::TrimLoop* const* loops, VertexList* u_lines, VertexList* v_lines,
                            GridNode* start);
// The next line after line (an opened ring ends at null) whose first and
// last nodes differ, or null.
VertexList* next_nonempty_line(VertexList* line);
// Releases the u-lines of the ring and their nodes, with the trim chains
// and companions that hang on them: 1, or 0 for no line.
int free_u_lines(VertexList* first);
// Releases the v-line records of the ring: 1, or 0 for no line.
int free_v_lines(VertexList* first);
// Unlinks and pools the type-8 companions that follow node on its v-line.
void free_companion_chain(GridNode* node);

}  // namespace vdm
