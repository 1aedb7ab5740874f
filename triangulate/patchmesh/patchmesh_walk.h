// The cell walk of the engine: every cell of the finished grid is found with
// the nodes on its sides; a cell a loop passes through goes to the polygon
// gathering and sweep, a cell whose four corners are inside is cut into
// triangles through every node on its sides (no crack against a finer
// neighbour), any other cell gives nothing. All triangles of a cell are
// wound by the cell's reference normal. The first engine's walk, with this
// engine's node type and the tolerance 1e-5.
//
// Corners of a cell in the engine's (u, v) naming: ll = bl (low u, low v),
// lr = tl (low u, high v), ur = tr, ul = br (high u, low v); the extra nodes
// of its sides: left (ll to ul) = bottom, right (lr to ur) = top, lower (ll
// to lr) = left, upper (ul to ur) = right in CellCorners2's fields.
//
// Results: 1 for success, 0 for failure.
#pragma once

#include "triangulate/patchmesh/patchmesh_types.h"
#include "triangulate/vdamesh/cell_walk_core.h"

namespace pmesh {

using CellCorners2 = vdm::CellCornersOf<GridNode2>;

// Nodes whose v differ by no more are level.
inline constexpr double kCellTol2 = 1e-5;

// Every cell of the grid's u-lines (the ring is opened and closed again).
// 0 when a cut cell's sweep or the output failed.
int triangulate_cells2(PatchRun2& run, const SubGrid2& grid);
// From upper (on the cell's high-u line; *lower its partner below) finds
// the cell: corners and extra nodes into cell, the walkers end at its high-v
// corners; *end when the cell is its line's last, *cut when a trim node lies
// on its border.
void scan_cell_u2(GridNode2** lower, GridNode2** upper, CellCorners2* cell, bool* end, bool* cut);
// The reference normal of the cell ll, lr, ur, ul into out: from the first
// three of the corners that are different points (5e-6 per coordinate),
// a = C1 - C0, b = C2 - C0, normalised b x a (not floored: a sliver keeps its
// direction). The zero vector when every corner is one point.
void cell_normal2(const PatchRun2& run, const GridNode2* ll, const GridNode2* lr, const GridNode2* ur,
                  const GridNode2* ul, double out[3]);
// Two triangles (ul, ll, lr) and (ur, ul, lr) without extra nodes, else
// fans and a zipper through every node on the sides.
int triangulate_cell_sides2(PatchRun2& run, const CellCorners2& cell);

}  // namespace pmesh
