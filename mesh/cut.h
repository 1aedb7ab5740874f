// Cutting crossed triangles along their intersection polygons.
//
// cut_triangle cuts one record's triangle along its polygons into faces, puts
// each face on the side of the cutting surface it lies on and triangulates
// the faces into new triangles: pieces[CUT_INSIDE] lie against the cutting
// surface's normal, pieces[CUT_OUTSIDE] on the side it points to. Pieces take
// the parent's texture coordinates and corner colours.
//
// Geometric trouble (a zero normal, a polygon crossing itself in projection,
// a walk that runs away or meets a finished polygon again, a face that
// cannot be triangulated) leaves the triangle uncut: result 1, no pieces.
// Only exhausted memory fails (0 with *err = 1); a user stop (topo_poll_stop)
// answers 0 without it.
//
// Planar curve services seen along an axis (0-2; u is coordinate
// (axis + 1) % 3, v is (axis + 2) % 3) are shared with the plane cutting.
#pragma once

#include <cstdint>

#include "mesh/polygon.h"
#include "mesh/trace.h"

// Index of the piece lists of a record.
enum : int { CUT_INSIDE = 0, CUT_OUTSIDE = 1 };

// cut_triangle for every record in order; 0 at the first that fails.
int cut_triangles(IntersectionSet* set, const int options[2], int* err, MeshContext* ctx);
// Cuts the triangle of record index. options (may be null): both non-zero
// make a triangle whose faces all go undecided fall to one side whole, by
// its corners against the closed interior polygons.
int cut_triangle(IntersectionSet* set, int32_t index, const int options[2], int* err,
                 MeshContext* ctx);

// Adds to a list of face outlines, at its head, a copy of every polygon of
// the record whose both ends lie inside the triangle (code -1) and that has a
// point inside or on one of the outlines (seen along axis); a record of one
// polygon takes it untested, and in mode 2 first adds the whole triangle's
// outline. With 1000 or more polygons one line goes to stderr and nothing is
// added. 1, or 0 with *err = 1.
int add_internal_plgs(int axis, const TriIntersections* entry, int mode, PolygonNode** list,
                      int* err);

// 1 when two non-adjacent segments of the polygon cross in projection.
int plg_self_crossing(const IntersectionPolygon* plg, int axis);

// Orients every closed curve of the list by nesting: outer curves get kind -1,
// holes kind 1, open curves kind 0. With flag 1 outer curves run
// counter-clockwise in (u, v) and holes clockwise, with flag 0 the reverse;
// an outer curve met after a hole moves to the head. A curve whose points all
// coincide prints "note: degenerated slice curve" and keeps its kind. 1.
int orient_slice_curves(PolygonNode** list, int flag, int axis);
// Even-odd test against the closed curve (the last point joins the first),
// exact: 0 outside, 1 inside, 2 on the curve.
int point_in_curve(double u, double v, const IntersectionPolygon* curve, int axis);
// 1 when an odd number of the list's closed curves contain (u, v) (on the
// curve counts), else 0.
int curve_nesting_parity(double u, double v, const PolygonNode* list, int axis);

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
