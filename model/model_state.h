// The model layer's program-wide state, and one reset for all of it.
//
// Each value is defined next to the code that uses it: the model list and the
// selection base (model_list.h), the undo file modes and key-derivation count
// (mesh_model_file.h).
// The point tolerance is the mesh kernel's (mesh/mesh_state.h).
#pragma once

// Puts every value above back to its start state; the model list is freed.
void model_state_reset();
