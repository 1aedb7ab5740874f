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

#include "vrml/vrml_parse.h"

namespace {

std::filesystem::path g_file;

void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(g_file.parent_path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fuzz_vrml-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return 1;
  g_file = dir / "input.wrl";
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return 0;
  }
  auto scene = parse_vrml_file(g_file);
  (void)count_vrml_scene(*scene);
  return 0;
}
