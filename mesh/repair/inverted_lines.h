// Boundaries between regions of opposite normal direction.
//
// When the orientation of a shell finds two neighbours whose orientations
// disagree across their shared edge, both get the inverted-normal bit (33).
// The lines here follow the edges between such pairs, traced with the chain
// tracer (chains.h) under rules of their own:
//   an edge j of t is inverted when t has a neighbour across it that carries
//   bit 33 and does not hold the edge the opposite way
//   (toptri_edge_consistent); every other edge is linked;
//   a triangle starts a line when it is not stamped in this pass, carries bit
//   33 and has 1 or 2 edges with a marked neighbour that disagrees;
//   a line continues at corner k when exactly one of the edges k and k - 1
//   has a neighbour that disagrees.
// A triangle across an inverted edge just put on a line is stamped, so that
// the pair's edge is traced once. Lines carry edge records and points of
// code 1; no status bit is set.
#pragma once

#include <cstdint>

#include "mesh/mesh_context.h"
#include "mesh/polygon.h"
#include "mesh/repair/chains.h"

// Whether the traced lines are also written into the entity; off at start
// and set by no step of the verify run.
extern int inverted_lines_display;

// The hooks of the tracer for these lines (data: the context).
ChainHooks inverted_line_hooks(MeshContext* ctx);

// Frees the polygons of *list, raises the visit stamp and traces every line
// that starts in a leaf overlapping filter's box (every leaf when filter is
// null); *count rises by one per line started. With inverted_lines_display on,
// a list that is not empty and an entity (a record of model_buffer's tree),
// the lines are written into the entity: a red curve set (NODE / INTERSET3,
// object kind 21) holding one red polyline (POLYG3 when closed, else POLYL3;
// PDATA) per line with points; the entity's object kind becomes 2. 1, or 0
// with *err = 1 when memory ran out or a start triangle had no or three
// inverted edges (lines already traced stay in the list).
int trace_inverted_boundaries(int32_t* entity, const TriRecord* filter, PolygonNode** list,
                              int* count, int* err, MeshContext* ctx);
// Writes the lines of list into the entity as trace_inverted_boundaries does;
// the entity may move with the model buffer: the answer is where it lies
// afterwards (null when the entity is null or not in the tree).
int32_t* inverted_lines_write(int32_t* entity, const PolygonNode* list);
