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

#include "fuzz/folder_file.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/vrml_file_open.h"
#include "texture/texture_cache.h"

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
  fuzz::open_vrml_file(g_file.path());
  // Inline images of the input go with it.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_file.folder() / "cache", ec))
    std::filesystem::remove(e.path(), ec);
  return 0;
}
