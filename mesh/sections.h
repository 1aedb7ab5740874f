// Section contours of a topological mesh with planes perpendicular to a
// coordinate axis.
//
// Triangles that straddle the plane are found through the spatial tree; from
// each one the contour is walked through the neighbour links, with one point
// on every crossed edge and one edge record per crossed triangle, into an
// IntersectionPolygon (kind = the plane's axis). Corners closer than 1e-6 to
// the plane are first moved 0.0001 off it (the shared vertex itself moves), so
// that no crossing falls on a corner.
//
// Edge records: words = the crossing codes of the triangle's three edges (1
// rising, 2 falling, 0 none; the entry edge is written as 1), tri = the
// triangle's record, code = the corner code (2 when the corner at the start of
// the exit edge is cut off, 1 when the one at its end is, else 0).
//
// A series of parallel planes (swept upwards) reuses the triangles found for
// earlier planes: the slice state, program-wide and for one context at a time,
// keeps them with references until slice_drop_below ends the series. The
// tree's done marks and the context's visit stamp are used by each plane.
#pragma once

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

struct SlicePlane {
  int axis;          // 0 x, 1 y, 2 z
  double position;
  int with_normals;  // points carry the normal of the triangle beyond their edge
};

// Traces every contour of the plane into the list (polygons appended), then
// removes polygons whose points all lie within point_tolerance of one another
// and, without two_way, joins open polygons whose ends coincide. With two_way
// each contour is walked both ways from its start triangle, points on flat
// stretches are thinned and nothing is joined. 1, or 0 with *err = 1 (err may
// be null) when memory ran out (polygons traced so far stay in the list). An
// axis outside 0..2 traces nothing.
int slice_mesh_at_plane(const SlicePlane* plane, PolygonNode** list, int two_way, int* err,
                        MeshContext* ctx);
// Ends a series: frees the kept triangles, removes from the tree's leaves every
// triangle whose box lies wholly below the current position on the axis and
// turns subtrees whose leaves all became empty into empty leaves.
void slice_drop_below(MeshContext* ctx);

// Tests: drops the kept triangles (of the context they came from, which must
// still exist) and clears the state.
void slice_state_reset();
