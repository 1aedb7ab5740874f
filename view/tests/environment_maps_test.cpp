// Environment image slots and the texture preview's images, without a GL
// context (texture objects are then not made).
#include "view/environment_maps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "texture/image_files.h"
#include "texture/texture_cache.h"
#include "texture/texture_images.h"
#include "view/scene_settings.h"
#include "view/texture_preview.h"

namespace view_environment_maps_test {

namespace fs = std::filesystem;

namespace {

class EnvironmentSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/environment_maps_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    texture_cache_set_dir(dir_ / "cache");
    ASSERT_EQ(create_environment_images(), 1);
  }
  void TearDown() override {
    free_texture_images_except_sets(0);
    texture_cache_set_dir({});
    fs::remove_all(dir_);
  }
  // A w x h PNG of one colour.
  void image(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
    ASSERT_EQ(write_png_file(px.data(), w, h, 4, dir_ / name), 1);
  }
  static std::vector<uint8_t> first_pixel(const TextureImage* i) {
    return {i->rgba.begin(), i->rgba.begin() + 4};
  }
  fs::path dir_;
};

TEST_F(EnvironmentSlots, FiveSlotsWithTheCheckerboardInTheLast) {
  for (int i = 0; i < kEnvironmentSlots; ++i) {
    ASSERT_NE(environment_image(i), nullptr) << i;
    EXPECT_TRUE(is_environment_image(environment_image(i)));
  }
  EXPECT_EQ(environment_image(5), nullptr);
  const TextureImage* c = environment_image(4);
  EXPECT_EQ(c->file_name, "dynamic");
  EXPECT_EQ(c->folder, "dynamic");
  ASSERT_EQ(c->width, 128);
  ASSERT_EQ(c->height, 128);
  EXPECT_EQ(c->loaded, 1);
  const auto at = [&](int row, int col) {
    const uint8_t* p = &c->rgba[(size_t(row) * 128 + size_t(col)) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{192, 192, 192, 255}));
  EXPECT_EQ(at(15, 15), (std::vector<int>{192, 192, 192, 255}));
  EXPECT_EQ(at(0, 16), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(at(16, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(at(16, 16), (std::vector<int>{192, 192, 192, 255}));
  EXPECT_EQ(environment_checker_loaded(), 1);
  EXPECT_EQ(environment_image_loaded(), 0);
  EXPECT_FALSE(is_environment_image(nullptr));
  // The switch is the scene settings' flag.
  EXPECT_EQ(set_environment_mapping(7), 1);
  EXPECT_EQ(get_environment_mapping(), 1);
  EXPECT_EQ(get_envmap_enabled(), 1);
  set_environment_mapping(0);
  EXPECT_EQ(get_environment_mapping(), 0);
}

TEST_F(EnvironmentSlots, RestoringAfterALoadBringsBackTheImageShownBefore) {
  image("red.png", 300, 200, 255, 0, 0);
  image("blue.png", 4, 4, 0, 0, 255);
  ASSERT_EQ(load_environment_image(dir_, "red.png"), 1);
  EXPECT_EQ(environment_image(0)->source_width, 300);
  const TextureImage* thumb = environment_image(1);
  EXPECT_EQ(thumb->width, 108);  // stretched to the square
  EXPECT_EQ(thumb->height, 108);
  EXPECT_EQ(first_pixel(thumb), (std::vector<uint8_t>{255, 0, 0, 255}));
  // load_environment_map keeps a loaded slot 0.
  EXPECT_EQ(load_environment_map(dir_, "blue.png"), 1);
  EXPECT_EQ(get_environment_image_file(), "red.png");
  ASSERT_EQ(backup_environment_images(), 1);
  ASSERT_EQ(load_environment_image(dir_, "blue.png"), 1);
  EXPECT_EQ(first_pixel(environment_image(1)), (std::vector<uint8_t>{0, 0, 255, 255}));
  ASSERT_EQ(restore_environment_images(), 1);
  EXPECT_EQ(get_environment_image_file(), "red.png");
  EXPECT_EQ(get_environment_image_folder(), dir_.string());
  EXPECT_EQ(environment_image(0)->kind, kImagePng);
  EXPECT_EQ(first_pixel(environment_image(0)), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(first_pixel(environment_image(1)), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(environment_image(2), nullptr);
  EXPECT_EQ(environment_image(3), nullptr);
  EXPECT_EQ(restore_environment_images(), 0);  // no backup any more
  // A file that is not there leaves the slots as they were.
  EXPECT_EQ(load_environment_image(dir_, "missing.png"), 0);
  EXPECT_EQ(load_environment_image(dir_, ""), 0);
  EXPECT_EQ(get_environment_image_file(), "red.png");
}

TEST_F(EnvironmentSlots, FreeingTheOtherImagesNeverFreesASlot) {
  image("red.png", 8, 8, 255, 0, 0);
  ASSERT_EQ(load_environment_image(dir_, "red.png"), 1);
  TextureImage* other = new_texture_image();
  clear_texture_image(other);
  const std::size_t before = texture_image_count();
  EXPECT_EQ(clear_texture_cache(), 1);
  EXPECT_EQ(free_texture_images_except_sets(1), 1);
  EXPECT_EQ(texture_image_count(), before - 1);
  EXPECT_FALSE(texture_image_listed(other));
  for (int i : {0, 1, 4}) EXPECT_TRUE(texture_image_listed(environment_image(i))) << i;
  EXPECT_EQ(environment_image_loaded(), 1);
  // Without keeping the sets, the slots are made anew and empty.
  EXPECT_EQ(free_texture_images_except_sets(0), 1);
  EXPECT_EQ(environment_image_loaded(), 0);
  EXPECT_EQ(environment_checker_loaded(), 1);
}

TEST_F(EnvironmentSlots, ThePreviewReportsTheFileSizeAndShowsA86By86Copy) {
  image("p.png", 300, 200, 10, 200, 30);
  ASSERT_EQ(create_texture_preview(), 1);
  int w = -1, h = -1;
  EXPECT_EQ(preview_image_size(&w, &h), 0);
  EXPECT_EQ(w, -1);
  ASSERT_EQ(preview_load_image(dir_, "p.png"), 1);
  EXPECT_EQ(preview_has_image(), 1);
  EXPECT_EQ(preview_image_size(&w, &h), 1);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(preview_image()->width, 512);  // stored at its texture size
  EXPECT_EQ(preview_display_copy()->width, 86);
  EXPECT_EQ(preview_display_copy()->height, 86);
  EXPECT_EQ(preview_display_copy()->loaded, 1);
  EXPECT_EQ(preview_get_file(), "p.png");
  EXPECT_EQ(preview_clear_display_copy(), 1);
  EXPECT_EQ(preview_display_copy()->loaded, 0);
  EXPECT_EQ(preview_set_file(std::string(300, 'x').c_str()), 1);
  EXPECT_EQ(preview_get_file().size(), 256u);
  EXPECT_EQ(preview_set_file(nullptr), 0);
  // Freeing the document's images gives a new, empty preview pair.
  free_texture_images_except_sets(1);
  ASSERT_NE(preview_image(), nullptr);
  EXPECT_EQ(preview_has_image(), 0);
  EXPECT_EQ(free_preview_images(), 1);
  EXPECT_EQ(preview_image(), nullptr);
  EXPECT_EQ(preview_load_image(dir_, "p.png"), 0);
}

}  // namespace

}  // namespace view_environment_maps_test
