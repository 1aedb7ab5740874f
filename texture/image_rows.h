// The one converter between the pixel row layouts the program copies images
// through: the readers' and the window's R G B rows from the top, the
// ray tracer's x B G R rows, Windows bitmap rows (B G R, each row padded to
// four bytes, bottom row first) and GL RGBA rows (bottom row first). A layout
// names the bytes a pixel takes, where its first colour byte sits in it, the
// colour order, the row order and the row alignment; bytes a layout has
// beyond the three colours are filled with 255 (alpha) or 0 (padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelRows {
  int32_t bytes_per_pixel = 3;  // 3 or 4
  int32_t colour_offset = 0;    // first colour byte in a pixel
  bool bgr = false;             // blue, green, red instead of red, green, blue
  bool bottom_up = false;       // the first row in memory is the image's bottom row
  int32_t row_align = 1;        // rows padded to a multiple of this many bytes
};

inline constexpr PixelRows kRgbRows{3, 0, false, false, 1};
inline constexpr PixelRows kRgbaRows{4, 0, false, false, 1};
inline constexpr PixelRows kRayTracerRows{4, 1, true, false, 1};
inline constexpr PixelRows kBitmapRows{3, 0, true, true, 4};
inline constexpr PixelRows kGlRgbaRows{4, 0, false, true, 1};

// Bytes of one row of the layout; 0 for a width below 1 or a bad layout.
std::size_t pixel_row_bytes(int32_t width, const PixelRows& layout);
// Bytes of the whole image; 0 when it would not fit a size_t.
std::size_t pixel_image_bytes(int32_t width, int32_t height, const PixelRows& layout);

// Copies width x height pixels from src (in layout `from`) to dst (in layout
// `to`); dst holds pixel_image_bytes(width, height, to) bytes. False (dst
// untouched) for missing buffers, a size below 1 or a bad layout.
bool convert_pixel_rows(const uint8_t* src, const PixelRows& from, uint8_t* dst, const PixelRows& to,
                        int32_t width, int32_t height);
// The same into a new buffer; empty on failure.
std::vector<uint8_t> convert_pixel_rows(const uint8_t* src, const PixelRows& from, const PixelRows& to,
                                        int32_t width, int32_t height);
