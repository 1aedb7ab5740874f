// libFuzzer target: arbitrary bytes as a DXF file.
//
// Each input is read into a fresh model by the DXF reader and import, once
// from a file as File > Open does and once from memory through the section
// loop; the header variables the input set are put back afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/records.h"
#include "formats/dxf_import.h"
#include "formats/dxf_read.h"
#include "formats/dxf_records.h"
#include "fuzz/fuzz_util.h"

namespace {

void fresh_model() {
  model_block_init();
  init_record(model_buffer, NODE, ROOT);
  model_buffer[W_DATALEN] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static fuzz::MemoryFile file;
  if (!started) {
    fuzz::start_file_target();
#ifdef RV_PRIMITIVES_DIR
    set_primitives_dir(RV_PRIMITIVES_DIR);
#endif
    if (!file.create("dxf")) return 0;
    started = true;
  }
  if (!file.fill(data, size)) return 0;
  fresh_model();
  read_dxf_model("fuzz", file.path(), nullptr);

  fresh_model();
  dxf_build_keyword_table();
  dxf_import_begin(size);
  {
    DxfInput in(std::string(reinterpret_cast<const char*>(data), size));
    read_dxf_sections(in);
  }
  dxf_import_finish("fuzz");
  free_dxf_tables();
  dxf_header_reset();
  return 0;
}
