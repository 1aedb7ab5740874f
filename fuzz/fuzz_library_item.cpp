// Arbitrary bytes as an object library item file (".dct"): the model name
// read from memory, and the file read in a library folder of this process's
// own. A name has no line end and is at most 4096 characters; written back
// it reads the same; a model found lies inside the library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/object_library.h"
#include "fuzz/folder_file.h"

namespace {

fuzz::FolderFile g_file;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = g_file.create("fuzz_library_item", "item.dct");
  if (!ready) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::istringstream in(input);
  const auto name = read_library_item_name(in);
  if (name) {
    if (name->empty() || name->size() > 4096 || name->find_first_of("\r\n") != std::string::npos) std::abort();
    if (name->front() != ' ' && name->front() != '\t') {
      namespace fs = std::filesystem;
      const fs::path again = g_file.folder() / "again.dct";
      if (!write_library_item(again, *name)) std::exit(1);
      std::ifstream back(again, std::ios::binary);
      if (read_library_item_name(back) != name) std::abort();
    }
  }
  if (!g_file.fill(data, size)) std::exit(1);
  const auto model = library_item_model(g_file.path().string(), g_file.folder());
  if (model) {
    if (!name) std::abort();
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path rel =
        fs::weakly_canonical(*model, ec).lexically_relative(fs::weakly_canonical(g_file.folder(), ec));
    if (rel.empty() || rel.begin()->string() == "..") std::abort();
  }
  return 0;
}
