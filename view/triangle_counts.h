// Triangle counts of records and model-tree nodes, for the messages of the
// mesh commands.
//
// A POLYHD object counts the triangles of its FACE polygons (n corners
// makes n - 2); an ICKTXT group counts the triangles of its mesh context, an
// ICSURF face those of its shell in its group's context; groups and the ROOT
// add up their children. Other records (surfaces not yet triangulated,
// curves) count 0.
#pragma once

#include <cstdint>

struct ModelNode;

// The triangles of a record of the model buffer into *count. 1; 0 (and
// *count 0) for a null record or count.
int count_record_triangles(const int32_t* rec, int* count);

// The triangles of the node's model into *count; 0 when the node has none.
void node_triangle_count(const ModelNode* node, int* count);
