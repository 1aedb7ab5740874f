#include "model/model_state.h"

#include "model/mesh_model_file.h"
#include "model/model_list.h"
#include "model/temp_files.h"

void model_state_reset() {
  model_list_reset();
  mesh_model_file_reset();
  temp_files_reset();
}
