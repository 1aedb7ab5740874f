#include "texture/texture_files.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/file_io.h"
#include "core/folder_registry.h"
#include "texture/texture_cache.h"
#include "util/byteorder.h"

namespace fs = std::filesystem;

namespace {

bool size_ok(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= uint64_t(kMaxTextureImageSide) &&
         h <= uint64_t(kMaxTextureImageSide) && w * h <= kMaxTextureImagePixels;
}

bool read_png(const std::vector<uint8_t>& bytes, TextureImage* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (!size_ok(image.width, image.height)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  const auto stride = static_cast<png_int_32>(image.width * 4);
  try {
    out->rgba.assign(std::size_t(image.width) * image.height * 4, 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return false;
  }
  // A negative stride puts the bottom row first.
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), -stride, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  return true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Between setjmp and longjmp the pixels go to the caller's buffer and the
// row to libjpeg's own memory, so that a jump leaves nothing behind.
bool read_jpeg(const std::vector<uint8_t>& bytes, TextureImage* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.output_message = jpeg_quiet;
  std::vector<uint8_t>& px = out->rgba;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !size_ok(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::size_t w = cinfo.output_width, h = cinfo.output_height;
  if (cinfo.output_components != 3 || !size_ok(w, h)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  try {
    px.resize(w * h * 4);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(w * 3), 1);
  const JSAMPLE* row = rows[0];
  while (cinfo.output_scanline < h) {
    const std::size_t y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    uint8_t* dst = px.data() + (h - 1 - y) * w * 4;  // bottom row first
    for (std::size_t x = 0; x < w; ++x) {
      dst[4 * x] = row[3 * x];
      dst[4 * x + 1] = row[3 * x + 1];
      dst[4 * x + 2] = row[3 * x + 2];
      dst[4 * x + 3] = 255;
    }
  }
  const bool whole = cinfo.output_scanline == h;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (!whole) return false;
  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  return true;
}

// Uncompressed Windows bitmaps: 8-bit with a palette, 24-bit and 32-bit
// (its fourth byte taken as unused, as BI_RGB defines it).
bool read_bmp(const std::vector<uint8_t>& bytes, TextureImage* out) {
  const std::size_t n = bytes.size();
  if (n < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint8_t* b = bytes.data();
  const uint64_t pixels_at = get_le32(b + 10);
  const uint32_t info_size = get_le32(b + 14);
  if (info_size < 40 || 14 + uint64_t(info_size) > n) return false;
  const int32_t w = get_le_i32(b + 18), h_signed = get_le_i32(b + 22);
  const uint16_t planes = get_le16(b + 26), bits = get_le16(b + 28);
  const uint32_t compression = get_le32(b + 30);
  if (planes != 1 || compression != 0 || (bits != 8 && bits != 24 && bits != 32)) return false;
  if (w <= 0 || h_signed == 0 || h_signed == INT32_MIN) return false;
  const bool top_down = h_signed < 0;
  const uint64_t h = top_down ? uint64_t(-int64_t(h_signed)) : uint64_t(h_signed);
  if (!size_ok(uint64_t(w), h)) return false;
  const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
  if (pixels_at > n || stride * h > n - pixels_at) return false;
  std::vector<uint8_t> palette;
  if (bits == 8) {
    uint64_t colours = get_le32(b + 46);
    if (colours == 0 || colours > 256) colours = 256;
    const uint64_t at = 14 + uint64_t(info_size);
    if (at + colours * 4 > pixels_at) return false;
    palette.assign(b + at, b + at + colours * 4);
  }
  out->rgba.assign(std::size_t(w) * h * 4, 0);
  for (uint64_t y = 0; y < h; ++y) {
    const uint8_t* row = b + pixels_at + stride * y;
    const uint64_t dst_row = top_down ? h - 1 - y : y;  // bottom row first
    uint8_t* dst = out->rgba.data() + dst_row * uint64_t(w) * 4;
    for (int32_t x = 0; x < w; ++x, dst += 4) {
      const uint8_t* bgr;
      if (bits == 8) {
        const std::size_t i = std::size_t(row[x]) * 4;
        if (i + 4 > palette.size()) return false;
        bgr = palette.data() + i;
      } else {
        bgr = row + std::size_t(x) * (bits / 8);
      }
      dst[0] = bgr[2];
      dst[1] = bgr[1];
      dst[2] = bgr[0];
      dst[3] = 255;
    }
  }
  out->width = w;
  out->height = static_cast<int32_t>(h);
  return true;
}

std::string base_name(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool read_texture_image(const fs::path& path, TextureImage* out) {
  uint64_t size = 0;
  UniqueFd fd = open_regular_file(path, &size);
  // A compressed image is far smaller than its pixels.
  if (!fd.valid() || size < 8 || size > kMaxTextureImagePixels * 4) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!read_full_at(fd.get(), bytes.data(), bytes.size(), 0)) return false;
  TextureImage image;
  bool ok = false;
  try {
    if (png_sig_cmp(bytes.data(), 0, 8) == 0)
      ok = read_png(bytes, &image);
    else if (bytes[0] == 0xFF && bytes[1] == 0xD8)
      ok = read_jpeg(bytes, &image);
    else if (bytes[0] == 'B' && bytes[1] == 'M')
      ok = read_bmp(bytes, &image);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) *out = std::move(image);
  return ok;
}

fs::path find_texture_file_dir(const std::string& name, const fs::path& document_dir,
                               TextureImage* out) {
  const std::string base = base_name(name);
  if (base.empty() || base == "." || base == "..") return {};
  for (const fs::path& dir : {texture_cache_dir(), document_dir, get_textures_dir()}) {
    if (dir.empty()) continue;
    if (read_texture_image(dir / base, out)) return dir;
  }
  return {};
}
