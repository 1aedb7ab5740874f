// libFuzzer target: arbitrary bytes opened as File > Open does (the file
// input dispatcher, then the merge that replaces the model).
//
// The first byte chooses how: 0 an STL file, 1 an STL file in Large-STL
// mode, anything else a native model file (protected inputs with the
// password "fuzz"). The rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/native_file.h"
#include "core/records.h"
#include "fuzz/fuzz_util.h"
#include "mesh/mesh_context.h"
#include "model/io/file_input.h"
#include "model/io/input_merge.h"
#include "model/io/stl_records.h"

namespace {

fuzz::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  return g_file.create("file_input") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  if (!g_file.fill(data + 1, size - 1)) return 0;
  file_input_reset();
  reset_operation_state();
  if (mode <= 1) {
    chosen_file_type = FT_STL;
    stl_input_options.large_file = mode;
    stl_input_options.colour = 1;
  } else {
    chosen_file_type = FT_NATIVE_SEALED;
    if (fuzz::classify_input(data + 1, size - 1) == fuzz::Input::kProtected) password_text = "fuzz";
  }
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(g_file.path(), &result, &short_name, &base_name, &records))
    merge_input_into_model(1, result, nullptr, short_name, base_name, "a", "b", records);
  fuzz::free_mesh_contexts(model_buffer);
  fuzz::free_mesh_contexts(work_buffer);
  model_buffer_new_root();
  return 0;
}
