// The cell walk: every cell of a run's grid, column by column from left to
// right and bottom to top within a column, becomes triangles. A cell with a
// trim node on its boundary goes through its polygons and the polygon sweep;
// a cell with four inside corners is triangulated here from every node on
// its four sides, so that no node of a finer neighbour is left hanging; any
// other cell gives nothing.
//
// Triangles run clockwise in the run's (u, v) plane (u to the right, v up).
#pragma once

#include "triangulate/vdamesh/cell_walk_core.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

struct FirstEngineCellWalkPolicy {
  using Node = GridNode;
  using List = VertexList;
  static double level();  // the run's parameter tolerance
  static VertexList* next_line(VertexList* line);
  static const VertexList* u_line_of(const GridNode* n) { return n->u_line_end; }
};
using FirstEngineCellWalk = CellWalk<FirstEngineCellWalkPolicy>;

// One cell: its corners and the extra nodes (T-junctions) on each side.
using CellCorners = CellCornersOf<GridNode>;

// Every cell of the grid into out (and second, when given). loops
// (null-terminated) and boxes are the run's; the u-line ring is opened for
// the walk and closed again. 1, or 0 when the sweep or a growth failed (the
// triangles made stay); no ring or no usable line: 1 and nothing.
int triangulate_cells(VdameshRun& run, UtilHandle* definition, const int* patch_counts,
                      trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* u_lines,
                      VertexList* v_lines, TriangleArray& out, TriangleArray* second);

// From the right walker (the cell's bottom-right corner candidate) finds the
// cell: its corners and side counts into cell; the walkers end at its top
// corners. *end is set when the cell's top-right corner ends its u-line,
// *trimmed when a trim node lies on the cell's boundary.
void scan_cell_u(GridNode** left, GridNode** right, CellCorners* cell, bool* end, bool* trimmed);

// The triangles of an untrimmed cell from every node of its sides: two
// along BR-TL without extra nodes, else fans over the short sides and a
// zipper between the long ones. 1, or 0 when a triangle could not be added.
int triangulate_cell_sides(VdameshRun& run, const CellCorners& cell, UtilHandle* definition,
                           const int* patch_counts, TriangleArray& out, TriangleArray* second);

// Adds the triangle with corners c, b, a (in that order). 1 or 0.
int emit_node_triangle(VdameshRun& run, const GridNode* a, const GridNode* b, const GridNode* c,
                       UtilHandle* definition, const int* patch_counts, TriangleArray& out,
                       TriangleArray* second);

}  // namespace vdm
