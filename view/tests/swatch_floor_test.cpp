// The swatch floor slots without a GL context: the built-in chessboard, the
// one-time load and the reset.
#include "view/swatch_floor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"

namespace view_swatch_floor_test {

namespace fs = std::filesystem;

namespace {

class SwatchFloor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/swatch_floor_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    texture_cache_set_dir(dir_ / "cache");
    ASSERT_EQ(create_swatch_floor_slots(), 1);
  }
  void TearDown() override {
    free_texture_images_except_sets(0);
    texture_cache_set_dir({});
    fs::remove_all(dir_);
  }
  void write_floor(const std::string& name, uint8_t grey) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 32 * 32; ++i) px.insert(px.end(), {grey, grey, grey, 255});
    ASSERT_EQ(write_png_file(px.data(), 32, 32, 4, dir_ / name), 1);
  }
  static int grey_at(const TextureImage* i, int column, int row) {
    return i->rgba[(size_t(row) * size_t(i->width) + size_t(column)) * 4];
  }
  fs::path dir_;
};

TEST_F(SwatchFloor, MissingFloorFileGivesTheChessboard) {
  ASSERT_EQ(load_swatch_floor_texture(dir_ / "textures", "chessboard.bmp"), 1);
  const TextureImage* floor = swatch_floor_slot(0);
  ASSERT_EQ(floor->width, 128);
  ASSERT_EQ(floor->height, 128);
  EXPECT_EQ(floor->file_name, "dynamic");
  EXPECT_EQ(floor->kind, 0);
  EXPECT_EQ(grey_at(floor, 20, 3), 59);
  EXPECT_EQ(grey_at(floor, 20, 20), 164);
  EXPECT_EQ(floor->rgba[(3 * 128 + 20) * 4 + 3], 255);
  const TextureImage* swatch = swatch_floor_slot(1);
  EXPECT_EQ(swatch->loaded, 1);
  EXPECT_EQ(swatch->width, kSwatchFloorSide);
  EXPECT_EQ(swatch->height, kSwatchFloorSide);
  EXPECT_EQ(swatch->rgba.size(), size_t(kSwatchFloorSide) * kSwatchFloorSide * 4);
}

TEST_F(SwatchFloor, FloorFileIsLoadedOnceUntilTheReset) {
  write_floor("floor.png", 90);
  ASSERT_EQ(load_swatch_floor_texture(dir_, "floor.png"), 1);
  EXPECT_EQ(grey_at(swatch_floor_slot(0), 5, 5), 90);
  EXPECT_EQ(grey_at(swatch_floor_slot(1), 50, 50), 90);
  // A second page opening keeps the floor even when the file changed.
  write_floor("floor.png", 200);
  ASSERT_EQ(load_swatch_floor_texture(dir_, "floor.png"), 1);
  EXPECT_EQ(grey_at(swatch_floor_slot(0), 5, 5), 90);
  // The texture clean-up keeps the slots.
  free_texture_images_except_sets(1);
  ASSERT_TRUE(is_swatch_floor_slot(swatch_floor_slot(0)));
  EXPECT_EQ(grey_at(swatch_floor_slot(0), 5, 5), 90);
  ASSERT_EQ(reset_swatch_floor_slots(), 1);
  EXPECT_EQ(swatch_floor_slot(0)->loaded, 0);
  ASSERT_EQ(load_swatch_floor_texture(dir_, "floor.png"), 1);
  EXPECT_EQ(grey_at(swatch_floor_slot(0), 5, 5), 200);
}

TEST_F(SwatchFloor, MissingArgumentLoadsNothing) {
  EXPECT_EQ(load_swatch_floor_texture({}, "chessboard.bmp"), 0);
  EXPECT_EQ(load_swatch_floor_texture(dir_, ""), 0);
  EXPECT_EQ(swatch_floor_slot(0)->loaded, 0);
  EXPECT_FALSE(is_swatch_floor_slot(nullptr));
  EXPECT_EQ(swatch_floor_slot(4), nullptr);
}

}  // namespace

}  // namespace view_swatch_floor_test
