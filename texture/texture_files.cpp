#include "texture/texture_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/file_io.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "texture/texture_cache.h"

namespace fs = std::filesystem;

namespace {

int32_t g_max_texture_size = 0;
int32_t g_texture_side_limit = kDefaultTextureSideLimit;

std::string base_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

int32_t max_texture_size() { return g_max_texture_size; }
void set_max_texture_size(int32_t size) { g_max_texture_size = std::max(size, 0); }

int set_texture_side_limit(int side) { return std::exchange(g_texture_side_limit, side); }
int32_t texture_side_limit() { return g_texture_side_limit; }

int texture_size_for_gl(int32_t width, int32_t height, int32_t* out_width, int32_t* out_height) {
  int64_t cap = std::max(texture_side_limit(), 64);
  if (max_texture_size() > 0) cap = std::min<int64_t>(cap, max_texture_size());
  int64_t largest = 64;
  while (largest * 2 <= cap) largest *= 2;
  const auto side = [largest](int32_t v) {
    int64_t p = 64;
    while (p < v && p < largest) p *= 2;
    return int32_t(p);
  };
  *out_width = side(width);
  *out_height = side(height);
  return *out_width != width || *out_height != height ? 1 : 0;
}

namespace {

// Box filter of a source image whose pixel (x, y) fetch(x, y, rgba) gives.
template <typename Fetch>
std::vector<uint8_t> box_resample(int32_t sw, int32_t sh, Fetch fetch, int32_t w, int32_t h,
                                  bool keep_aspect) {
  std::vector<uint8_t> out;
  if (sw < 1 || sh < 1 || w < 1 || h < 1) return out;
  try {
    out.resize(size_t(w) * size_t(h) * 4);
  } catch (const std::bad_alloc&) {
    return out;
  }
  double sx = double(sw) / w, sy = double(sh) / h, ox = 0, oy = 0;
  if (keep_aspect) {
    const double a = double(sw) / sh;
    if (a > 1) {
      ox = sw * (1 - 1 / a) / 2;
      sx = (sw - 2 * ox) / w;
    } else {
      oy = sh * (1 - a) / 2;
      sy = (sh - 2 * oy) / h;
    }
  }
  for (int32_t i = 0; i < h; ++i) {
    const int64_t y0 = int64_t(oy + i * sy), y1 = std::min<int64_t>(int64_t(oy + (i + 1) * sy + 0.5), sh - 1);
    for (int32_t j = 0; j < w; ++j) {
      const int64_t x0 = int64_t(ox + j * sx), x1 = std::min<int64_t>(int64_t(ox + (j + 1) * sx + 0.5), sw - 1);
      uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x, ++n) {
          uint8_t px[4];
          fetch(size_t(x), size_t(y), px);
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
        }
      uint8_t* d = &out[(size_t(i) * size_t(w) + size_t(j)) * 4];
      if (n == 0) {
        d[0] = d[1] = d[2] = 0, d[3] = 255;
      } else {
        for (int c = 0; c < 4; ++c) d[c] = uint8_t(sum[c] / n);
      }
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> resample_image_rgba(int32_t sw, int32_t sh, const uint8_t* src, int32_t w,
                                         int32_t h, bool keep_aspect) {
  if (!src) return {};
  const auto fetch = [src, sw](size_t x, size_t y, uint8_t* px) {
    std::memcpy(px, src + (y * size_t(sw) + x) * 4, 4);
  };
  return box_resample(sw, sh, fetch, w, h, keep_aspect);
}

fs::path find_texture_file_variant(const fs::path& dir, const std::string& stem) {
  std::error_code ec;
  fs::path best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.has_extension() && p.stem() == stem && it->is_regular_file(ec) && (best.empty() || p < best))
      best = p;
  }
  return best;
}

int32_t load_texture_image_file(const fs::path* folder, const std::string& name, ImagePixels* out) {
  if (name.empty()) return kImageNone;
  fs::path path;
  if (!folder) {
    const fs::path textures = get_textures_dir();
    if (textures.empty()) return kImageNone;
    path = textures / name;
  } else {
    path = folder->empty() ? fs::path(name) : *folder / name;
  }
  if (!path.has_extension()) {
    if (!path.has_parent_path()) return kImageNone;
    path = find_texture_file_variant(path.parent_path(), path.filename().string());
    if (path.empty()) return kImageNone;
  }
  std::vector<uint8_t> bytes;
  if (!read_image_bytes(path, &bytes)) return kImageNone;
  return decode_image_any(bytes, out);
}

namespace {

// RGBA, bottom row first, from a reader's pixels; has_alpha set.
bool to_gl_rgba(const ImagePixels& src, std::vector<uint8_t>* rgba, int32_t* has_alpha) {
  const size_t w = size_t(src.width), h = size_t(src.height), ch = size_t(src.channels);
  try {
    rgba->assign(w * h * 4, 255);
  } catch (const std::bad_alloc&) {
    return false;
  }
  *has_alpha = 0;
  for (size_t r = 0; r < h; ++r) {
    const uint8_t* s = src.pixels.data() + r * w * ch;
    uint8_t* d = rgba->data() + (h - 1 - r) * w * 4;
    for (size_t x = 0; x < w; ++x, s += ch, d += 4) {
      std::memcpy(d, s, ch);
      if (ch == 4 && s[3] != 255) *has_alpha = 1;
    }
  }
  return true;
}

// The reader's pixels resized to w x h as RGBA, bottom row first, without a
// copy at the reader's size: the same pixels as to_gl_rgba, then
// resample_image_rgba. Empty when memory is short.
std::vector<uint8_t> resample_reader_pixels(const ImagePixels& src, int32_t w, int32_t h) {
  const size_t sw = size_t(src.width), sh = size_t(src.height), ch = size_t(src.channels);
  const uint8_t* p = src.pixels.data();
  const auto fetch = [=](size_t x, size_t y, uint8_t* px) {
    const uint8_t* s = p + ((sh - 1 - y) * sw + x) * ch;
    px[3] = 255;
    std::memcpy(px, s, ch);
  };
  return box_resample(src.width, src.height, fetch, w, h, false);
}

bool any_alpha(const ImagePixels& src) {
  if (src.channels != 4) return false;
  for (size_t i = 3; i < src.pixels.size(); i += 4)
    if (src.pixels[i] != 255) return true;
  return false;
}

// Fills the image from a reader's pixels (resized to the texture size when
// `scaled`); false when memory is short. An image larger than its texture
// size is named on the status bar.
bool fill_image(const ImagePixels& px, int32_t code, bool scaled, const std::string& name,
                TextureImage* image) {
  std::vector<uint8_t> rgba;
  int32_t has_alpha = 0;
  int32_t w = px.width, h = px.height, gw = w, gh = h;
  if (scaled && texture_size_for_gl(w, h, &gw, &gh)) {
    rgba = resample_reader_pixels(px, gw, gh);
    if (rgba.empty()) return false;
    has_alpha = any_alpha(px) ? 1 : 0;
    if (gw < w || gh < h) {
      const std::string text = "Texture image " + name + " (" + std::to_string(w) + " x " +
                               std::to_string(h) + ") is scaled down to " + std::to_string(gw) +
                               " x " + std::to_string(gh) + ".";
      SetStatusText(text.c_str());
    }
    w = gw;
    h = gh;
  } else if (!to_gl_rgba(px, &rgba, &has_alpha)) {
    return false;
  }
  image->kind = code;
  image->has_alpha = has_alpha;
  image->source_width = px.width;
  image->source_height = px.height;
  image->source_channels = px.channels;
  image->width = w;
  image->height = h;
  image->rgba = std::move(rgba);
  image->loaded = 1;
  return true;
}

int load_into(const fs::path* folder, const std::string& name, TextureImage* image, bool scaled) {
  if (!image) return 0;
  image->kind = kImageNone;
  ImagePixels px;
  const int32_t code = load_texture_image_file(folder, name, &px);
  if (code == kImageNone || !fill_image(px, code, scaled, name, image)) {
    image->kind = kImageNone;
    return 0;
  }
  image->folder = folder ? folder->string() : std::string();
  image->file_name = name;
  return 1;
}

}  // namespace

int load_texture_image(const fs::path* folder, const std::string& name, TextureImage* image) {
  return load_into(folder, name, image, true);
}

int load_texture_image_unscaled(const fs::path* folder, const std::string& name, TextureImage* image) {
  return load_into(folder, name, image, false);
}

bool read_texture_image(const fs::path& path, TextureImage* out) {
  std::vector<uint8_t> bytes;
  ImagePixels px;
  TextureImage image;
  if (!read_image_bytes(path, &bytes)) return false;
  const int32_t code = decode_image_any(bytes, &px);
  if (code == kImageNone || !fill_image(px, code, false, {}, &image)) return false;
  *out = std::move(image);
  return true;
}

fs::path find_texture_file_dir(const std::string& name, const fs::path& document_dir,
                               TextureImage* out) {
  const std::string base = base_name(name);
  if (base.empty() || base == "." || base == "..") return {};
  for (const fs::path& dir : {get_texture_cache_dir(), document_dir, get_textures_dir()}) {
    if (dir.empty()) continue;
    if (read_texture_image(dir / base, out)) return dir;
  }
  return {};
}

int find_texture_file_variant(const std::string& name, const fs::path& document_dir,
                              fs::path* found) {
  const std::string base = base_name(name);
  if (base.empty() || base == "." || base == "..") return 0;
  const fs::path file(base);
  for (const fs::path& dir : {document_dir, get_texture_cache_dir(), get_textures_dir()}) {
    if (dir.empty()) continue;
    std::error_code ec;
    const fs::path p = file.has_extension() ? dir / file : find_texture_file_variant(dir, base);
    if (!p.empty() && fs::is_regular_file(p, ec)) {
      *found = p;
      return 1;
    }
  }
  return 0;
}

fs::path find_texture_file_dir(const std::string& name, const fs::path& document_dir, int* found,
                               fs::path* path) {
  fs::path p;
  *found = find_texture_file_variant(name, document_dir, &p);
  if (!*found) return {};
  *path = p;
  return p.parent_path();
}

fs::path load_texture_image_searched(const std::string& name, const fs::path& folder,
                                     const fs::path& document_dir, TextureImage* image) {
  const std::string base = base_name(name);
  if (!image || base.empty() || base == "." || base == "..") return {};
  for (const fs::path& dir : {folder, document_dir, get_texture_cache_dir(), get_textures_dir()}) {
    if (dir.empty()) continue;
    if (load_texture_image(&dir, base, image)) return dir;
  }
  return {};
}

bool dynamic_texture_make(TextureImage* image) {
  constexpr int32_t kSide = 128, kSquare = 16;
  std::vector<uint8_t> px;
  try {
    px.resize(static_cast<std::size_t>(kSide) * kSide * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t i = 0; i < kSide; ++i)
    for (int32_t j = 0; j < kSide; ++j) {
      uint8_t* p = &px[(static_cast<std::size_t>(i) * kSide + static_cast<std::size_t>(j)) * 4];
      p[0] = p[1] = p[2] = ((j / kSquare + i / kSquare) % 2) ? 59 : 164;
      p[3] = 255;
    }
  image->rgba = std::move(px);
  image->width = image->height = kSide;
  image->folder = "dynamic";
  image->file_name = "dynamic";
  image->loaded = 1;
  return true;
}

bool preview_texture_thumbnail(const TextureImage& preview, TextureImage* thumb) {
  constexpr int32_t kThumb = 108;
  thumb->folder = preview.folder;
  thumb->file_name = preview.file_name;
  thumb->width = thumb->height = kThumb;
  thumb->rgba.clear();
  thumb->loaded = 0;
  thumb->gl_texture = 0;
  thumb->uploaded = 0;
  if (preview.width <= 0 || preview.height <= 0 ||
      preview.rgba.size() < static_cast<std::size_t>(preview.width) * preview.height * 4)
    return false;
  thumb->rgba = resample_image_rgba(preview.width, preview.height, preview.rgba.data(), kThumb, kThumb, false);
  thumb->loaded = thumb->rgba.empty() ? 0 : 1;
  return thumb->loaded != 0;
}

int find_texture_file(const std::string& name, const fs::path& document_dir, std::string* path) {
  path->clear();
  if (name.empty()) return 0;
  const auto opens = [](const std::string& p) { return std::ifstream(p, std::ios::binary).is_open(); };
  *path = name;
  if (opens(name)) return 1;
  static constexpr const char* kPrefixes[] = {"", "tex", "rypic", "pvpic"};
  static constexpr const char* kExtensions[] = {"", "rgb", "raw", "tif", "bmp", "pic", "ras", "jpg", "png"};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const fs::path& dir : {document_dir, get_texture_cache_dir(), get_textures_dir()}) {
    if (dir.empty()) continue;
    std::string base = dir.string();
    std::replace(base.begin(), base.end(), '\\', '/');
    for (const char* prefix : kPrefixes)
      for (const char* ext : kExtensions) {
        std::string candidate = base + (*prefix ? "/" + std::string(prefix) + "_" : "/") + name;
        if (*ext && lower.find("." + std::string(ext)) == std::string::npos) candidate += "." + std::string(ext);
        *path = candidate;
        if (opens(candidate)) return 1;
      }
  }
  return 0;
}
