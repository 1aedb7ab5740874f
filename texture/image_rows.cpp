#include "texture/image_rows.h"

#include <cstring>
#include <limits>

namespace {

bool layout_ok(const PixelRows& l) {
  return (l.bytes_per_pixel == 3 || l.bytes_per_pixel == 4) && l.colour_offset >= 0 &&
         l.colour_offset + 3 <= l.bytes_per_pixel && l.row_align >= 1 && l.row_align <= 64;
}

}  // namespace

std::size_t pixel_row_bytes(int32_t width, const PixelRows& layout) {
  if (width < 1 || !layout_ok(layout)) return 0;
  const std::size_t raw = static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.bytes_per_pixel);
  const std::size_t a = static_cast<std::size_t>(layout.row_align);
  return (raw + a - 1) / a * a;
}

std::size_t pixel_image_bytes(int32_t width, int32_t height, const PixelRows& layout) {
  const std::size_t row = pixel_row_bytes(width, layout);
  if (row == 0 || height < 1) return 0;
  if (static_cast<std::size_t>(height) > std::numeric_limits<std::size_t>::max() / row) return 0;
  return row * static_cast<std::size_t>(height);
}

bool convert_pixel_rows(const uint8_t* src, const PixelRows& from, uint8_t* dst, const PixelRows& to,
                        int32_t width, int32_t height) {
  const std::size_t src_row = pixel_row_bytes(width, from), dst_row = pixel_row_bytes(width, to);
  if (!src || !dst || src_row == 0 || dst_row == 0 || height < 1) return false;
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  const std::size_t sb = static_cast<std::size_t>(from.bytes_per_pixel);
  const std::size_t db = static_cast<std::size_t>(to.bytes_per_pixel);
  const std::size_t so = static_cast<std::size_t>(from.colour_offset);
  const std::size_t dof = static_cast<std::size_t>(to.colour_offset);
  // Source channel of the destination's first, second and third colour byte.
  const bool swap = from.bgr != to.bgr;
  for (std::size_t y = 0; y < h; ++y) {
    // Image row y from the top in each layout.
    const uint8_t* s = src + (from.bottom_up ? h - 1 - y : y) * src_row;
    uint8_t* d = dst + (to.bottom_up ? h - 1 - y : y) * dst_row;
    std::memset(d, 0, dst_row);
    for (std::size_t x = 0; x < w; ++x) {
      const uint8_t* sp = s + x * sb + so;
      uint8_t* dp = d + x * db;
      if (db == 4) dp[0] = dp[1] = dp[2] = dp[3] = 255;
      dp += dof;
      dp[0] = swap ? sp[2] : sp[0];
      dp[1] = sp[1];
      dp[2] = swap ? sp[0] : sp[2];
    }
  }
  return true;
}

std::vector<uint8_t> convert_pixel_rows(const uint8_t* src, const PixelRows& from, const PixelRows& to,
                                        int32_t width, int32_t height) {
  const std::size_t n = pixel_image_bytes(width, height, to);
  if (!src || n == 0 || pixel_image_bytes(width, height, from) == 0) return {};
  std::vector<uint8_t> out(n);
  if (!convert_pixel_rows(src, from, out.data(), to, width, height)) return {};
  return out;
}
