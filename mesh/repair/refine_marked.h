// Refinement of marked triangles.
//
// Every triangle that carries an error or mark flag and matches the mark
// type (toptri_matches_kind) is replaced by the sub-triangles of the
// subdivision service (retri_triangle) for a target edge length. An unmarked
// neighbour across an edge that received new points is split into a fan
// from its opposite corner, so the mesh stays conforming; two marked
// neighbours are both subdivided and their mutual links cleared. New
// triangles keep the parent's status bytes, shell, group and orientation and
// get their own vertices; the topology between them is left for the caller to
// rebuild.
//
// Operations answer 1 on success and 0 on failure with the error word set to 1
// (exhausted memory or a failed tree insertion); triangles already replaced
// stay replaced. A user stop (topo_poll_stop) answers 0 without it.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"

// Mean length of the list's triangle edges; with more than 10 edges the
// longest and the shortest are left out. 0 for an empty list.
double mean_edge_length(const TriCell* list);

// Refines the marked triangles of the context's tree. target (may be null):
// the longest edge wanted; without it half the mean edge of the collected
// triangles. *collected (may be null) receives their number. Marked
// triangles replaced or split lose their mark bit and leave the edge records
// of the polygons in borders (may be null).
int mesh_refine_triangles(int32_t* collected, const double* target, int mark_kind,
                          PolygonNode* borders, int* err, MeshContext* ctx);

// Inserts every triangle of the list into the tree with a new record (box
// widened by the point tolerance, new running id). 1, or 0 with *err = 1.
int insert_tri_list(TriCell* list, MeshContext* ctx, int* err);
