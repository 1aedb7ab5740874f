// libFuzzer target: arbitrary bytes as an XYZ point file, read into a fresh
// model as File > Open reads it.
#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "core/records.h"
#include "formats/point_readers.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  static fuzz::MemoryFile file;
  if (!started) {
    fuzz::start_file_target();
    if (!file.create("xyz")) return 0;
    started = true;
  }
  if (!file.fill(data, size)) return 0;
  model_block_init();
  init_record(model_buffer, NODE, ROOT);
  model_buffer[W_DATALEN] = 0;
  read_xyz_list(file.path());
  return 0;
}
