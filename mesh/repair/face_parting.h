// Parting sides of the separation tool (separation type 3): which faces
// touch, and the upward and downward labels spread over the side walls.
//
// Each face's adjacency list (FaceAdjacency, through `neighbours`) holds the
// numbers of the faces its triangles touch; 0 stands for a triangle of no
// face. The propagation runs two passes; in pass 0 a side wall takes the
// label of an upward or downward face placed before it in the height order
// (9 from an upward face, else 10), in pass 1 any wall still unlabelled, or
// of the same kind, takes the kind of an adjacent labelled face. A relabelled
// wall's neighbours join the labelling face's list and its own list is freed.
#pragma once

#include <cstdint>

#include "mesh/repair/face_groups.h"

// Every face's list. 0 with *err = 1 when memory runs out.
int faces_build_adjacency(SeparationParams* params, MeshFaceSet* set, int* err);
int face_build_adjacency(MeshFace* face, int* err);
// False without a list; true for the face's own number or a listed one.
bool face_is_adjacent(const MeshFace* face, int32_t number);
// Appends a number (the list grows geometrically). 0 with *err = 1 when
// memory runs out.
int face_adjacency_add(MeshFace* face, int32_t number, int* err);
void face_adjacency_remove_at(MeshFace* face, int32_t index);
void faces_adjacency_free(MeshFaceSet* set);

// Both passes; an entry 0 prints "nbor stop at index -1" on the error stream
// each scan that reaches it. 1 (0 with *err = 1 when memory runs out; the
// kinds changed so far stay).
int faces_propagate_sides(SeparationParams* params, MeshFaceSet* set, int* err);
bool side_may_join(int32_t r, int32_t p, const MeshFaceSet* set, int not_downward, int pass);
void side_relabel(int pass, const MeshFace* p, MeshFace* r);
