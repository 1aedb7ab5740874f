// Preparing and finishing the cut of a crossed triangle: spreading the ends
// of intersection polygons that meet at one corner, and giving the pieces of
// a cut triangle the parent's texture coordinates and corner colours.
#pragma once

#include <cstdint>

#include "mesh/polygon.h"
#include "mesh/trace.h"

// Most polygon ends one corner takes; more are reported and left unmoved.
inline constexpr int CUT_MAX_VERTEX_ENDS = 9;

// Moves the polygon ends at corner i of the record's triangle (points with
// code i + 3) onto edge i: sorted by how close the curve leaves to the edge
// direction (closest farthest), the k-th smallest moves by
// point_tolerance / 10 x 2^k along the edge and gets code i. With 10 or more
// ends one line goes to stderr and nothing moves.
void move_vtx_cuts(TriIntersections* entry, int i, int ends);
// Counts the polygon ends at each corner and, when a corner has more than
// one, runs move_vtx_cuts for every such corner in order 0, 1, 2.
void spread_vertex_cuts(TriIntersections* entry);

// Texture block of one piece from the parent's (created when missing): each
// corner on a parent corner, on a parent edge or inside the parent takes the
// pair found there; with all three mapped the piece takes the parent's
// texture number and shell. 0 when the block cannot be allocated.
int piece_texture_coords(const TopoTriangle* parent, TopoTriangle* piece);
// piece_texture_coords over a list when the parent is textured; answers 1.
int pieces_texture_coords(const TopoTriangle* parent, TriCell* pieces);
// The parent's three corner colour words onto every piece, corner by corner.
void pieces_copy_colours(const TopoTriangle* parent, TriCell* pieces);
