// The model layer's program-wide state, and one reset for all of it.
//
// Each value is defined next to the code that uses it: the model list and the
// selection base (model_list.h), the tag list (model_buffer.h), the temporary
// folder, the system log and the batch flag (temp_files.h), the undo file modes and key-derivation count
// (mesh_model_file.h), the undo error code and snapshot counter (undo_snapshots.h), the file input's values and switches (file_input.h),
// Large-STL mode and the STL writer (stl_records.h), the converters' folder
// (cad_converters.h), the texture-space counter (file_upgrades.h) and the
// parameters of the operations (operation_values.h).
// The point tolerance is the mesh kernel's (mesh/mesh_state.h).
#pragma once

// Puts every value above back to its start state; the model list is freed.
void model_state_reset();
