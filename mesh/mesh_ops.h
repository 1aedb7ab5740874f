// Mesh operations on model records that the model store calls.
#pragma once

#include <cstdint>

// Releases the mesh topology attached to a record before it goes away.
// For an ICSURF object inside the main model: removes the triangles of its part
// (header word 34) from its group's mesh context and sets its part number to 0;
// answers 0 when the group holds no mesh context. For an ICKTXT group that holds
// a mesh context: frees the context and clears header word 26. Answers 1
// otherwise.
int release_mesh_topology(int32_t* rec);

// Box of the triangles of an ICSURF object's part (header word 34) from its
// group's mesh context: minimum point in lo, maximum in hi. Answers 0 for
// another kind of record or when the group holds no mesh context, else 1.
int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]);
