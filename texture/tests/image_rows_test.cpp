// The pixel row converter between the program's row layouts.
#include "texture/image_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace texture_image_rows_test {

// A 3 x 2 image, top row first: (r, g, b) = (10 y + x, 100 + x, 200 + y).
std::vector<uint8_t> rgb_image() {
  std::vector<uint8_t> px;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) px.insert(px.end(), {uint8_t(10 * y + x), uint8_t(100 + x), uint8_t(200 + y)});
  return px;
}

TEST(PixelRows, RowsOfBitmapsArePaddedToFourBytes) {
  EXPECT_EQ(pixel_row_bytes(3, kBitmapRows), 12u);
  EXPECT_EQ(pixel_image_bytes(3, 2, kBitmapRows), 24u);
  EXPECT_EQ(pixel_row_bytes(3, kRgbRows), 9u);
  EXPECT_EQ(pixel_row_bytes(0, kRgbRows), 0u);
  EXPECT_EQ(pixel_row_bytes(3, PixelRows{2, 0, false, false, 1}), 0u);
}

TEST(PixelRows, EachLayoutPlacesTheTopLeftPixelWhereItBelongs) {
  const std::vector<uint8_t> rgb = rgb_image();
  struct Case {
    PixelRows to;
    std::size_t at;  // offset of the top-left pixel's first colour byte
    bool blue_first;
  };
  for (const Case& c : {Case{kRgbRows, 0, false}, Case{kRgbaRows, 0, false}, Case{kRayTracerRows, 1, true},
                        Case{kBitmapRows, 12, true}, Case{kGlRgbaRows, 12, false}}) {
    const std::vector<uint8_t> out = convert_pixel_rows(rgb.data(), kRgbRows, c.to, 3, 2);
    ASSERT_EQ(out.size(), pixel_image_bytes(3, 2, c.to));
    EXPECT_EQ(out[c.at], c.blue_first ? 200 : 0);
    EXPECT_EQ(out[c.at + 1], 100);
    EXPECT_EQ(out[c.at + 2], c.blue_first ? 0 : 200);
    // Every layout comes back to the same R G B rows.
    EXPECT_EQ(convert_pixel_rows(out.data(), c.to, kRgbRows, 3, 2), rgb);
  }
}

TEST(PixelRows, FillsAlphaAndPadding) {
  const std::vector<uint8_t> rgb = rgb_image();
  const std::vector<uint8_t> gl = convert_pixel_rows(rgb.data(), kRgbRows, kGlRgbaRows, 3, 2);
  for (std::size_t i = 3; i < gl.size(); i += 4) EXPECT_EQ(gl[i], 255);
  const std::vector<uint8_t> bmp = convert_pixel_rows(rgb.data(), kRgbRows, kBitmapRows, 3, 2);
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t k = 9; k < 12; ++k) EXPECT_EQ(bmp[r * 12 + k], 0);
}

TEST(PixelRows, RefusesMissingBuffersAndEmptySizes) {
  const std::vector<uint8_t> rgb = rgb_image();
  std::vector<uint8_t> out(24, 7);
  EXPECT_FALSE(convert_pixel_rows(nullptr, kRgbRows, out.data(), kBitmapRows, 3, 2));
  EXPECT_FALSE(convert_pixel_rows(rgb.data(), kRgbRows, out.data(), kBitmapRows, 3, 0));
  EXPECT_EQ(out, std::vector<uint8_t>(24, 7));
  EXPECT_TRUE(convert_pixel_rows(rgb.data(), kRgbRows, kBitmapRows, -1, 2).empty());
}

}  // namespace texture_image_rows_test
