// libFuzzer target: arbitrary bytes as an image file loaded into a texture
// image, through every reader in the loader's order and the resizing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/file_io.h"
#include "texture/texture_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "fuzz_image_load_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    // Removed at exit through a copy that outlives the static path.
    static char copy[4096];
    std::snprintf(copy, sizeof copy, "%s", tmpl.c_str());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(copy, ec);
    });
    return fs::path(tmpl);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    ReplacementFile f(scratch() / "in.img");
    if (!f.is_open() || !f.write(data, size) || !f.commit(false)) return 0;
  }
  TextureImage image;
  if (load_texture_image(&scratch(), "in.img", &image) &&
      image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
    __builtin_trap();
  return 0;
}
