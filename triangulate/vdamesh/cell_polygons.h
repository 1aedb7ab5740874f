// The polygons of a trimmed cell: the closed pieces of the cell that lie in
// the kept region, bounded by stretches of the cell's sides and of the trim
// rings through it.
//
// The cell's boundary is walked counter-clockwise from BL with a side
// number: 4 along the bottom (u-next), 3 up the right side (v-next), 2 along
// the top (u-prev), 1 down the left side (v-prev). Grid nodes carry type 12
// (outside) or 13 (inside); trim rings keep the kept region on their left.
// Nodes are compared by place within 2^-52 in u and v; the run's parameter
// tolerance decides which side a trim node lies on.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/cell_polygons_core.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Fills the set with the cell's polygons (entries numbered 1..n). A broken
// trim walk leaves error 11 set in the run and a one-entry polygon in the
// set; the gathering goes on.
void gather_cell_polygons(GridNode* bl, GridNode* tl, GridNode* tr, GridNode* br, PolygonSet& set);

// Walks from the walker node, in mode 1 along trim-next, in any other mode
// along the cell's boundary from side `side`, appending to the polygon until
// it comes back to `first` (1) or meets a trim node with no trim-next, one on
// no side or a node taken twice (0 with error 11). A null first becomes the
// walker's node.
int follow_trim_in_cell(int mode, GridNode* walker, int side, GridNode* first, GridNode* bl,
                        GridNode* tl, GridNode* tr, GridNode* br, CellPolygon& polygon);

// 1 when the node's trim-next lies in the closed box bl-tr and the step to it
// does not run along a side with the kept region outside.
int trim_next_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr);
// 1 when the node's trim-prev lies in the box likewise, or, with the
// trim-prev outside, when its u-next, u-prev, v-next or v-prev is an inside
// node in the box, or else when the ring's turn at the node keeps the
// direction towards the cell's centre.
int trim_prev_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr);

// 1 with kind kFoldBack when node equals two_back; 1 with kind kFoldMiddle
// when the three lie on one u (or one v) and one_back is not strictly between
// the other two; else 0.
int collinear_nodes(const GridNode* node, const GridNode* two_back, int* kind, const GridNode* one_back);

// Drops repeated closing entries and fold-backs at the polygon's seam
// (nothing below 3 entries).
void prune_polygon_tail(CellPolygon& polygon);
// Drops the polygon's first entry, moving the later nodes up.
void shift_polygon(CellPolygon& polygon);
// Numbers the entries 1..n.
void number_polygon(CellPolygon& polygon);

// 1 when bl.u <= u <= tr.u and bl.v <= v <= tr.v.
int node_in_box(double u, double v, const GridNode* bl, const GridNode* tr);
// The direction code of the step from `from` to `node`: tens 1 (2) when u
// grows (falls) by more than the parameter tolerance, units 2 (1) when v
// grows (falls); 0 at the same place.
int direction_code(const GridNode* node, const GridNode* from);

}  // namespace vdm
