// Turning the triangles of triangle models over: every triangle of a model,
// or those of one of its shells.
#pragma once

#include <cstdint>

// Every triangle of the mesh context of group turned over (corner order
// reversed, normal negated), the group itself left as it is. 1; 0 without
// context or tree.
int reverse_mesh_triangles(int32_t* group);
// For a triangle-model GROUP (is_mesh_object) with a mesh context: every
// triangle's corner order reversed and its normal negated; the group
// stamped. 1; 0 for another record or a group without context.
int flip_mesh_group_normals(int32_t* record);
// For a shell OBJECT (is_mesh_subobject) of a triangle model in the model
// buffer: the triangles of its shell number within its box (the cached box,
// else its bounds) turned over as above; the model stamped. 1; 0 for
// another record, a model without context or a shell without box.
int flip_mesh_shell_normals(int32_t* record);
