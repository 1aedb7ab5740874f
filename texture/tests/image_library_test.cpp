#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "texture/image_files.h"

namespace texture_image_library_test {

namespace fs = std::filesystem;

class ImageLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("image_library_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // A 3 x 2 picture: red in the top left corner, the rest grey.
    std::vector<uint8_t> rgb(3 * 2 * 3, 128);
    rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
    ASSERT_EQ(write_png_file(rgb.data(), 3, 2, 3, dir_ / "a.png"), 1);
    ASSERT_EQ(write_bmp_file(rgb.data(), 3, 2, 3, dir_ / "a.bmp"), 1);
    ASSERT_EQ(write_jpeg_file(rgb.data(), 3, 2, 3, dir_ / "a.jpg", 95), 1);
    std::vector<uint8_t> wide(5 * 1 * 3, 10);
    ASSERT_EQ(write_png_file(wide.data(), 5, 1, 3, dir_ / "wide.png"), 1);
  }
  void TearDown() override {
    close_image();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(ImageLibrary, EachOfTheSixCodesMapsToItsLibraryFormat) {
  const std::pair<int32_t, int32_t> table[] = {{kImageJpeg, 258}, {kImageBmp, 260}, {kImagePng, 257},
                                               {kImageGif, 262},  {kImageTarga, 261}, {kImagePcx, 259},
                                               {kImageTiff, 0},   {kImageRawRgb, 0}, {kImageNone, 0}};
  for (const auto& [code, format] : table) EXPECT_EQ(library_file_format(code), format) << code;
}

TEST_F(ImageLibrary, PngBmpAndJpegOpenAsRgba) {
  for (const auto& [code, name] : {std::pair{kImagePng, "a.png"}, {kImageBmp, "a.bmp"}, {kImageJpeg, "a.jpg"}}) {
    ASSERT_EQ(open_texture_image(dir_ / name, code), 1) << name;
    EXPECT_EQ(image_width(), 3);
    EXPECT_EQ(image_height(), 2);
    EXPECT_EQ(image_format(), kLibraryRgba);
    const uint8_t* px = image_pixels();
    ASSERT_NE(px, nullptr);
    if (code != kImageJpeg) {  // JPEG's chroma blurs a 3 x 2 picture
      EXPECT_EQ(px[0], 255) << name;
      EXPECT_EQ(px[1], 0) << name;
      EXPECT_EQ(px[4], 128) << name;
    }
    EXPECT_EQ(px[3], 255);     // opaque alpha added
    EXPECT_EQ(px[4 * 5 + 3], 255);  // the last pixel's
  }
}

TEST_F(ImageLibrary, TiffAndRawCodesAreRefusedAndLeaveTheOpenImage) {
  ASSERT_EQ(open_texture_image(dir_ / "a.png", kImagePng), 1);
  EXPECT_EQ(open_texture_image(dir_ / "a.png", kImageTiff), 0);
  EXPECT_EQ(open_texture_image(dir_ / "a.png", kImageRawRgb), 0);
  EXPECT_EQ(image_width(), 3);
  EXPECT_NE(image_pixels(), nullptr);
}

TEST_F(ImageLibrary, CloseTwiceAnswersOneThenZero) {
  ASSERT_EQ(open_texture_image(dir_ / "a.png", kImagePng), 1);
  EXPECT_EQ(close_image(), 1);
  EXPECT_EQ(close_image(), 0);
  EXPECT_EQ(image_width(), -1);
  EXPECT_EQ(image_height(), -1);
  EXPECT_EQ(image_format(), -1);
  EXPECT_EQ(image_pixels(), nullptr);
}

// Reopening replaces the image (the earlier one is freed: the leak check of
// the sanitized build would fail otherwise); a file that does not read in
// the format leaves none open.
TEST_F(ImageLibrary, ReopeningReplacesAndAFailedOpenLeavesNone) {
  ASSERT_EQ(open_texture_image(dir_ / "a.png", kImagePng), 1);
  ASSERT_EQ(open_texture_image(dir_ / "wide.png", kImagePng), 1);
  EXPECT_EQ(image_width(), 5);
  EXPECT_EQ(image_height(), 1);
  EXPECT_EQ(open_texture_image(dir_ / "a.png", kImageGif), 0);  // a PNG read as GIF
  EXPECT_EQ(image_width(), -1);
  EXPECT_EQ(open_texture_image(dir_ / "missing.bmp", kImageBmp), 0);
  EXPECT_EQ(close_image(), 0);
}

TEST_F(ImageLibrary, OnlyTheRgbaPixelFormatIsKnown) {
  LibraryImage* img = corona_open_rgba(dir_ / "a.bmp", kLibraryRgba, 260);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixels.size(), 3u * 2u * 4u);
  destroy_library_image(img);
  destroy_library_image(nullptr);
  EXPECT_EQ(corona_open_rgba(dir_ / "a.bmp", 512, 260), nullptr);
  EXPECT_EQ(corona_open_rgba(dir_ / "a.bmp", kLibraryRgba, 999), nullptr);
}

TEST_F(ImageLibrary, ReadLibraryImageHandsOverRgbaAndClosesIt) {
  ImagePixels px;
  EXPECT_EQ(read_library_image(kImageBmp, dir_ / "a.bmp", &px), kImageBmp);
  EXPECT_EQ(px.channels, 4);
  EXPECT_EQ(px.pixels.size(), 24u);
  EXPECT_EQ(close_image(), 0);
}

}  // namespace texture_image_library_test
