#include "model/io/model_state.h"

#include "model/io/cad_converters.h"
#include "model/io/file_input.h"
#include "model/io/file_upgrades.h"
#include "model/io/mesh_model_file.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/io/stl_records.h"
#include "model/temp_files.h"
#include "model/io/undo_snapshots.h"

void model_state_reset() {
  model_list_reset();
  mesh_model_file_reset();
  temp_files_reset();
  file_input_reset();
  reset_operation_state();
  converter_folder.clear();
  texture_space_counter = 0;
  operation_values_reset();
  undo_snapshots_reset();
}
