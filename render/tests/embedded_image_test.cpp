#include "render/embedded_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/shared_memory.h"

namespace render_embedded_image_test {

namespace {

// A w x h RGBA image, bottom row first, pixel (x, row) = {row, x, 7, 255}.
std::vector<uint8_t> rgba(int w, int h) {
  std::vector<uint8_t> p;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      p.push_back(static_cast<uint8_t>(row));
      p.push_back(static_cast<uint8_t>(x));
      p.push_back(7);
      p.push_back(255);
    }
  return p;
}

TEST(EmbeddedImage, RowsComeTopFirstAsTightRgb) {
  const std::vector<uint8_t> src = rgba(3, 2);
  std::vector<uint8_t> dst(18, 0xEE);
  EXPECT_EQ(rgba_rows_to_rgb_top_first(src.data(), 3, 2, dst.data(), dst.size()), 2);
  // Top row (GL row 1) first, alpha dropped, no padding.
  EXPECT_EQ(dst, (std::vector<uint8_t>{1, 0, 7, 1, 1, 7, 1, 2, 7, 0, 0, 7, 0, 1, 7, 0, 2, 7}));
}

TEST(EmbeddedImage, OnlyWholeRowsThatFitAreWritten) {
  const std::vector<uint8_t> src = rgba(2, 3);
  struct Case {
    std::size_t room;
    int rows;
  } cases[] = {{18, 3}, {17, 2}, {12, 2}, {6, 1}, {5, 0}, {0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> dst(c.room + 1, 0xEE);
    EXPECT_EQ(rgba_rows_to_rgb_top_first(src.data(), 2, 3, dst.data(), c.room), c.rows) << c.room;
    EXPECT_EQ(dst.back(), 0xEE) << c.room;  // nothing past the room
  }
  EXPECT_EQ(rgba_rows_to_rgb_top_first(nullptr, 2, 3, nullptr, 100), 0);
  EXPECT_EQ(rgba_rows_to_rgb_top_first(src.data(), 0, 3, std::vector<uint8_t>(10).data(), 10), 0);
}

TEST(EmbeddedImage, NoCopyWithoutBlockOrWindow) {
  unmap_frame_block();
  EXPECT_EQ(copy_view_to_frame_block(), 0);  // no block
  const std::string name = "rvembed" + std::to_string(::getpid());
  ASSERT_EQ(map_file(name.c_str(), 4, 2), 1);
  frame_block_pixels()[0] = 0xAA;
  EXPECT_EQ(copy_view_to_frame_block(), 0);  // no GL window
  EXPECT_EQ(frame_block_pixels()[0], 0xAA);
  unmap_frame_block();
}

}  // namespace

}  // namespace render_embedded_image_test
