// libFuzzer target: arbitrary bytes as a .wrl file opened as File > Open
// opens it: the file input dispatcher (the VRML import with its face sets,
// primitive shapes, inline images and lights), the merge that replaces the
// model and the scene's lights. The input is written into a folder of its
// own, with the texture cache beside it, so that Inline and texture names
// resolve there and nowhere else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "fuzz/folder_file.h"
#include "fuzz/fuzz_util.h"
#include "mesh/mesh_context.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/stl_records.h"
#include "texture/texture_cache.h"
#include "vrml/vrml_import.h"
#include "vrml/vrml_lights.h"

namespace {

fuzz::FolderFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  if (!g_file.create("fuzz_vrml_open", "input.wrl")) return 1;
  std::error_code ec;
  std::filesystem::create_directories(g_file.folder() / "cache", ec);
  if (ec) return 1;
  texture_cache_set_dir(g_file.folder() / "cache");
  texture_cache_install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  file_input_reset();
  reset_operation_state();
  vrml_ask_missing_images = 0;
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(g_file.path(), &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "a", "b", records))
    vrml_apply_lights_to_scene(model_buffer);
  vrml_clear_lights();
  fuzz::free_mesh_contexts(model_buffer);
  fuzz::free_mesh_contexts(work_buffer);
  model_buffer_new_root();
  // Inline images of the input go with it.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_file.folder() / "cache", ec))
    std::filesystem::remove(e.path(), ec);
  return 0;
}
