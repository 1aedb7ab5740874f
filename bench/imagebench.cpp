// imagebench FILE [--rgba OUT]: one image file loaded into a texture image as
// the program loads textures (read, RGBA bottom up, resized to its texture
// size), timed. Prints "stage load SECONDS", the counts format, width,
// height, channels, has_alpha, gl_width, gl_height, and peak_mb. --rgba writes
// the reader's pixels as RGBA, top row first.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/stage_clock.h"
#include "core/file_io.h"
#include "texture/texture_files.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string file, rgba_out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rgba") == 0 && i + 1 < argc)
      rgba_out = argv[++i];
    else if (file.empty() && argv[i][0] != '-')
      file = argv[i];
    else
      file.clear(), i = argc;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: imagebench FILE [--rgba OUT]\n");
    return 2;
  }
  const Clock::time_point t = Clock::now();
  const fs::path none;
  TextureImage image;
  if (!load_texture_image(&none, file, &image)) {
    std::fprintf(stderr, "imagebench: cannot read %s\n", file.c_str());
    return 1;
  }
  std::printf("stage load %.4f\n", seconds_since(t));
  std::printf("count format %d\n", image.kind);
  std::printf("count width %d\n", image.source_width);
  std::printf("count height %d\n", image.source_height);
  std::printf("count channels %d\n", image.source_channels);
  std::printf("count has_alpha %d\n", image.has_alpha);
  std::printf("count gl_width %d\n", image.width);
  std::printf("count gl_height %d\n", image.height);
  if (!rgba_out.empty()) {
    ImagePixels px;
    if (!load_texture_image_file(&none, file, &px)) return 1;
    std::vector<uint8_t> rgba(size_t(px.width) * size_t(px.height) * 4, 255);
    for (size_t i = 0, n = size_t(px.width) * size_t(px.height); i < n; ++i)
      std::memcpy(&rgba[4 * i], &px.pixels[i * size_t(px.channels)], size_t(px.channels));
    ReplacementFile out(rgba_out);
    if (!out.is_open() || !out.write(rgba.data(), rgba.size()) || !out.commit(false)) {
      std::fprintf(stderr, "imagebench: cannot write %s\n", rgba_out.c_str());
      return 1;
    }
  }
  std::printf("peak_mb %.1f\n", peak_mb());
  return 0;
}
