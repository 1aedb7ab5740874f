// Triangulation of planar regions bounded by closed polygons (caps of cuts
// and the faces of cut triangles).
//
// The polygons are seen along an axis (0-2; 3-5 act as 0-2): u is coordinate
// (axis + 1) % 3, v is (axis + 2) % 3. The region filled is the set of points
// enclosed by an odd number of the polygons, so outer outlines, holes and
// islands may come in any orientation and order. Each polygon is a ring; a
// last point repeating the first is not used. Before triangulating, points
// whose u lie within 1e-5 of a smaller u of the set (in u order) are moved
// onto it, which changes the polygons' points.
//
// Triangles come out clockwise seen from the positive axis, as new
// TopoTriangles with new vertices at the points, the points' colours and,
// when all three points carry texture coordinates, a texture block; each with
// a new record (box widened by point_tolerance) pushed on *list.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

enum : int { CAP_REFUSED_INCONSISTENT = 1, CAP_REFUSED_EDGE_TOO_LONG = 2 };

// Triangulates the region of count polygons. max_edge > 0 limits the length of
// every new edge for this call only; 0 or less lifts the limit. Without
// snap_u the points keep their u exactly (faces of cut triangles, whose
// slivers the snap would drop). 1 with
// *tri_count triangles (polygons of fewer than 3 distinct points add nothing);
// 0 with *refusal = CAP_REFUSED_* or, when memory ran out, *refusal = 0.
// Triangles made before a refusal stay on the list.
int cap_triangulate(IntersectionPolygon* const* polygons, int32_t count, int axis, double max_edge,
                    int* tri_count, TriCell** list, MeshContext* ctx, int* refusal,
                    bool snap_u = true);

// The polygons of a list as one set: a last point repeating the first within
// point_tolerance is first removed from each polygon. 1 with the triangles
// pushed on *list; 0 with *refused = 1 when the set was refused, or *err = 1
// when memory ran out. An empty list succeeds.
int triangulate_plg_list(int axis, PolygonNode* list, TriCell** out, int* refused, int* err,
                         MeshContext* ctx, double max_edge = 0.0, bool snap_u = true);
