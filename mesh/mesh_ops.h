// Mesh operations on model records that the model store calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct TriRecord;

// Releases the mesh topology attached to a record before it goes away.
// For an ICSURF object inside the main model: removes the triangles of its part
// (header word 34) from its group's mesh context and sets its part number to 0;
// answers 0 when the group holds no mesh context. For an ICKTXT group that holds
// a mesh context: frees the context and clears header word 26. Answers 1
// otherwise.
int release_mesh_topology(int32_t* rec);

// The neighbour and cut links of the triangles of the n records (records
// without one skipped) dropped as toptri_detach_neighbours then
// toptri_detach_cuts of each in turn drop them: from split_min records on,
// on all cores, with the same links at the end.
void records_detach_triangles(TriRecord* const* recs, std::size_t n, std::size_t split_min = 16384);

// Box of the triangles of an ICSURF object's part (header word 34) from its
// group's mesh context: minimum point in lo, maximum in hi. Answers 0 for
// another kind of record or when the group holds no mesh context, else 1.
int mesh_subobject_bounds(const int32_t* rec, float lo[3], float hi[3]);

// Transforms of the triangle meshes that model records hold: a triangle-model
// group (ICKTXT) through its whole mesh context, a mesh object (ICSURF)
// through the triangles of its part. Matrices are 3 x 4, row by row, the last
// column the translation (core/transform.h). Each vertex moves once; normals
// follow the matrix (their sense kept with the corner order), record boxes are
// measured anew and the spatial tree is rebuilt; the cached boxes of the mesh
// objects are marked invalid. 1, or 0 for another record or one whose mesh is
// missing (nothing changed).
int translate_mesh_group(int32_t* group, float dx, float dy, float dz);
int transform_mesh_group(int32_t* group, const float m[12]);
int transform_mesh_group_d(int32_t* group, const double m[12]);
int translate_mesh_object(int32_t* object, float dx, float dy, float dz);
int transform_mesh_object(int32_t* object, const float m[12]);
int transform_mesh_object_d(int32_t* object, const double m[12]);
// The triangles of one part (part >= 0) of a group's mesh, wherever the group
// lies (a copy outside the model too). 1, or 0 as above.
int transform_mesh_part(int32_t* group, int32_t part, const float m[12]);
// Reverses the corner order (and normal) of every triangle of a group's mesh
// or of a mesh object's part. 1, or 0 as above.
int reverse_mesh_group(int32_t* group);
int reverse_mesh_object(int32_t* object);
// The same for one part (part >= 0) of a group's mesh, wherever the group
// lies.
int reverse_mesh_part(int32_t* group, int32_t part);
// Clears the mark word of every vertex of a group's mesh. 1, or 0 as above.
int reset_mesh_vertex_marks(int32_t* group);
// The signed volume enclosed by the triangles of a mesh object's part
// (positive when they face outward), summed in double precision. 1, or 0
// with *volume 0 for another record or one whose mesh is missing. With
// clear_marks, the walk also clears the marks of every vertex of the mesh
// (not only the part's), as reset_mesh_vertex_marks does, when it answers 1.
int mesh_object_volume(const int32_t* object, double* volume, bool clear_marks = false);
// The box of the corners of a mesh object's triangles (no widening): minimum
// in lo, maximum in hi. 1, or 0 for another record, a missing mesh or a part
// without triangles.
int mesh_object_vertex_bounds(const int32_t* object, float lo[3], float hi[3]);
