// The scratch mark word of the mesh vertices.
#pragma once

struct MeshContext;

// Sets the mark word of every vertex of every triangle of the context to 0
// (edge-line walks set it to 1). Takes a new visit stamp.
void mesh_clear_vertex_marks(MeshContext* ctx);
