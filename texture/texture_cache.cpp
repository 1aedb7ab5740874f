#include "texture/texture_cache.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/shell.h"
#include "formats/qnr_collect.h"
#include "formats/qnr_reader.h"
#include "texture/texture_files.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir_override;

bool plain_base_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

bool encode_png(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr) || size == 0)
    return false;
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, rgba, 0, nullptr)) return false;
  out->resize(size);
  return true;
}

// 1 written, 0 the name is taken, -1 failure.
int write_new_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return errno == EEXIST ? 0 : -1;
  if (!write_full(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0 ||
      fd.close() != 0) {
    ::unlink(p.c_str());
    return -1;
  }
  return 1;
}

bool same_contents(const fs::path& p, const std::vector<uint8_t>& bytes) {
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(p, &size);
  if (!fd.valid() || size != bytes.size()) return false;
  std::vector<uint8_t> have(bytes.size());
  return read_full_at(fd.get(), have.data(), have.size(), 0) && have == bytes;
}

void log_step(const fs::path& dir, const std::string& name, const fs::path& stored) {
  std::ofstream log(dir / "txcopy.log", std::ios::app);
  log << name << " -> " << stored.string() << '\n';
}

bool load_for_qnr(const std::string& name, int32_t* width, int32_t* height,
                  std::vector<uint8_t>* rgba) {
  TextureImage image;
  if (find_texture_file_dir(name, {}, &image).empty()) return false;
  *width = image.width;
  *height = image.height;
  *rgba = std::move(image.rgba);
  return true;
}

std::string store_for_qnr(const uint8_t* rgba, int width, int height, const std::string& name) {
  return store_texture_png_in_cache(rgba, width, height, name).string();
}

}  // namespace

fs::path texture_cache_dir() {
  if (!g_dir_override.empty()) return g_dir_override;
  const std::string home = get_home_dir();
  return home.empty() ? fs::path() : fs::path(home) / "texturecache";
}

void texture_cache_set_dir(const fs::path& dir) { g_dir_override = dir; }

fs::path store_texture_png_in_cache(const uint8_t* rgba, int width, int height,
                                    const std::string& name) {
  const fs::path dir = texture_cache_dir();
  if (dir.empty() || !rgba || width <= 0 || height <= 0 || !plain_base_name(name)) return {};
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  std::vector<uint8_t> png;
  if (!encode_png(rgba, width, height, &png)) return {};
  const fs::path base(name);
  const std::string stem = base.stem().string(), ext = base.extension().string();
  for (int k = -1;; ++k) {
    std::string candidate = name;
    if (k >= 0) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "%02d", k);
      candidate = stem + buf + ext;
    }
    const fs::path p = dir / candidate;
    const int r = write_new_file(p, png);
    if (r < 0) return {};
    if (r == 0 && !same_contents(p, png)) continue;
    log_step(dir, name, p);
    return p;
  }
}

void texture_cache_install() {
  qnr_texture_store = store_for_qnr;
  qnr_texture_load = load_for_qnr;
}
