// The open of a .wrl file as File > Open does it, for the VRML fuzz targets:
// the file input dispatcher (the VRML import), the merge that replaces the
// model and the scene's lights; what it made is freed again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/alloc.h"
#include "fuzz/fuzz_util.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/stl_records.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_lights.h"

namespace fuzz {

inline void open_vrml_file(const std::filesystem::path& path) {
  file_input_reset();
  reset_operation_state();
  vrml_ask_missing_images = 0;
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(path, &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "a", "b", records))
    vrml_apply_lights_to_scene(model_buffer);
  vrml_clear_lights();
  free_mesh_contexts(model_buffer);
  free_mesh_contexts(work_buffer);
  model_buffer_new_root();
}

}  // namespace fuzz
