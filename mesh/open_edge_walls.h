// Side walls along the open edges of a triangle list, as an extrusion makes
// them between a moved surface and where it was.
#pragma once

#include "mesh/triangles.h"

struct MeshContext;

// Status bit of a triangle an extrusion moved (status byte 0, bit value 2).
inline constexpr int TRI_BIT_EXTRUDED = 1;

// Marks every listed triangle extruded and, along each edge without a
// neighbour, pushes onto *walls two triangles that join the edge to the same
// edge moved by v; they run the edge opposite to its triangle, so an outward
// surface gets outward walls. Records of the new triangles carry no box or
// id. *count (may be null) is raised by the number made. 1; 0 with *err = 1
// when memory ran out (*walls then holds what was made).
int extrude_open_edges(TriCell* list, const float v[3], TriCell** walls, int* count, int* err,
                       MeshContext* ctx);
