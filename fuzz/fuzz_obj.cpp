// libFuzzer target: arbitrary bytes as an OBJ file.
//
// Each input is read from a file as File > Open does (the reader, the
// triangle model in the work buffer) and once more from memory, whose
// triangles must all name vertices of the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "formats/obj_read.h"
#include "fuzz/fuzz_util.h"
#include "mesh/mesh_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static fuzz::MemoryFile file;
  if (!started) {
    fuzz::start_file_target();
    if (!file.create("obj")) return 0;
    started = true;
  }
  if (!file.fill(data, size)) return 0;
  model_block_init();
  if (read_obj_model(file.path()) == 1)
    mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(work_buffer)));

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  ObjData d;
  obj_read_stream(in, d);
  for (const uint32_t v : obj_triangles(d))
    if (v >= d.vertex_count()) std::abort();
  return 0;
}
