// imagebench FILE [--rgba OUT]: one image file loaded into a texture image as
// the program loads textures (read, RGBA bottom up, resized to its texture
// size), timed. Prints "stage load SECONDS", the counts format, width,
// height, channels, has_alpha, gl_width, gl_height, and peak_mb. --rgba writes
// the reader's pixels as RGBA, top row first.
//
// imagebench --relief IMG [--stl OUT]: the picture loaded as the image
// relief loads it, its relief built into the model and, with --stl, written
// as binary STL. Stages load, relief, write; count triangles; peak_mb.
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/stage_clock.h"
#include "core/file_io.h"
#include "bench/stl_file.h"
#include "core/alloc.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "texture/texture_files.h"
#include "view/image_relief.h"

namespace fs = std::filesystem;

namespace {

int relief(const std::string& image, const std::string& stl) {
  Clock::time_point t = Clock::now();
  const fs::path path(image);
  if (!load_relief_image(path.parent_path().empty() ? fs::path(".") : path.parent_path(),
                         path.filename().string())) {
    std::fprintf(stderr, "imagebench: cannot read %s\n", image.c_str());
    return 1;
  }
  std::printf("stage load %.4f\n", seconds_since(t));
  t = Clock::now();
  if (!relief_from_loaded_image()) {
    std::fprintf(stderr, "imagebench: no relief of %s\n", image.c_str());
    return 1;
  }
  std::printf("stage relief %.4f\n", seconds_since(t));
  // The relief is the model's last object.
  const int32_t* mesh = get_last_child(get_last_child(model_buffer));
  std::vector<const int32_t*> faces;
  rec_for_each_child(mesh, [&](const int32_t* f) {
    faces.push_back(f);
    return true;
  });
  if (!stl.empty()) {
    t = Clock::now();
    double corners[9];
    const auto at = [&](std::size_t k) -> const double* {
      const int32_t* d = faces[k] + rec_headlen(faces[k]);
      for (int c = 0; c < 9; ++c) corners[c] = std::bit_cast<float>(d[c]);
      return corners;
    };
    if (!write_stl_triangles(stl, faces.size(), at, "imagebench")) return 1;
    std::printf("stage write %.4f\n", seconds_since(t));
  }
  std::printf("count triangles %zu\n", faces.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, rgba_out, relief_image, stl_out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--relief") == 0 && i + 1 < argc)
      relief_image = argv[++i];
    else if (std::strcmp(argv[i], "--stl") == 0 && i + 1 < argc)
      stl_out = argv[++i];
    else if (std::strcmp(argv[i], "--rgba") == 0 && i + 1 < argc)
      rgba_out = argv[++i];
    else if (file.empty() && argv[i][0] != '-')
      file = argv[i];
    else
      file.clear(), i = argc;
  }
  if (!relief_image.empty() && file.empty()) {
    const Clock::time_point whole = Clock::now();
    const int r = relief(relief_image, stl_out);
    if (r == 0) std::printf("stage total %.4f\npeak_mb %.1f\n", seconds_since(whole), peak_mb());
    return r;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: imagebench FILE [--rgba OUT] | imagebench --relief IMG [--stl OUT]\n");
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
