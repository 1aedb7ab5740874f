// libFuzzer target: arbitrary bytes as a VRML file, parsed into its scene
// graph and counted; the graph is freed again. The input is written into a
// folder of its own, so that Inline names resolve beside it and nowhere else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/folder_file.h"
#include "vrml/vrml_parse.h"

namespace {

fuzz::FolderFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return g_file.create("fuzz_vrml", "input.wrl") ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.fill(data, size)) return 0;
  auto scene = parse_vrml_file(g_file.path());
  (void)count_vrml_scene(*scene);
  return 0;
}
