// libFuzzer target: arbitrary bytes as a 2D drawing file (.rvd), read into
// the drawing table as the editor's Open does; a file that reads is walked
// as the editor walks it first (the views' measures, the header cells).
#include <cstddef>
#include <cstdint>

#include "drawing2d/sheet/drawing_table.h"
#include "fuzz/fuzz_util.h"

namespace {

fuzz::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  init_drawing_table();
  return g_file.create("drawing_file") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  if (read_drawing_file(g_file.path()) == 0) return 0;
  drawings_have_measures();
  read_header_cells();
  return 0;
}
