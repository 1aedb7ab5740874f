#include "mesh/mesh_init.h"

#include "core/core_hooks.h"
#include "mesh/mesh_ops.h"

void mesh_init() {
  CoreHooks& h = core_hooks();
  h.release_mesh_topology = release_mesh_topology;
  h.mesh_subobject_bounds = mesh_subobject_bounds;
}
