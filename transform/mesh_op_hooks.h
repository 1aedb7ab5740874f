// Installs the transform library's moves, turns, fix point and pin shells
// into the hook table of the mesh operations (model/ops/transform_hooks.h).
#pragma once

void install_mesh_op_transform_hooks();
