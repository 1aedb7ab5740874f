// The list of texture images: records made, copied, found and ended.
#include "texture/texture_images.h"

#include <gtest/gtest.h>

#include <vector>

namespace texture_texture_images_test {

namespace {

std::vector<uint32_t> g_released;

TEST(TextureImages, RecordsAreCopiedFoundAndEndedWithTheirTextureObjects) {
  texture_object_release = [](TextureImage* i) { g_released.push_back(i->gl_texture); };
  const std::size_t before = texture_image_count();
  TextureImage* a = new_texture_image();
  TextureImage* b = new_texture_image();
  ASSERT_EQ(clear_texture_image(a), 1);
  ASSERT_EQ(clear_texture_image(b), 1);
  EXPECT_EQ(texture_image_count(), before + 2);
  a->file_name = "wood.png";
  a->folder = "/maps";
  a->kind = kImagePng;
  a->width = a->height = a->source_width = a->source_height = 1;
  a->source_channels = 4;
  a->rgba = {1, 2, 3, 4};
  a->loaded = 1;
  b->gl_texture = 7;
  b->uploaded = 1;
  ASSERT_EQ(copy_texture_image(b, a), 1);
  EXPECT_EQ(b->rgba, a->rgba);
  EXPECT_EQ(b->file_name, "wood.png");
  EXPECT_EQ(b->kind, kImageNone);  // the kind is not copied
  EXPECT_EQ(b->loaded, 1);
  EXPECT_EQ(b->gl_texture, 0u);
  EXPECT_EQ(g_released, std::vector<uint32_t>{7});
  EXPECT_EQ(find_texture_image("wood.png"), a);
  EXPECT_EQ(find_texture_image(""), nullptr);
  EXPECT_EQ(copy_texture_image(nullptr, a), 0);
  a->gl_texture = 9;
  ASSERT_EQ(release_texture_image(a), 1);
  EXPECT_TRUE(texture_image_listed(a));
  EXPECT_EQ(a->loaded, 0);
  EXPECT_TRUE(a->file_name.empty());
  EXPECT_EQ(free_texture_image(b), 1);
  EXPECT_EQ(free_texture_image(b), 0);  // no longer listed
  EXPECT_EQ(free_texture_image(a), 1);
  EXPECT_EQ(texture_image_count(), before);
  EXPECT_EQ(g_released, (std::vector<uint32_t>{7, 9, 0, 0}));
  texture_object_release = nullptr;
}

TEST(TextureImages, FormatNames) {
  const struct {
    int32_t kind;
    const char* name;
  } cases[] = {{0, "---"}, {1, "RGB"}, {2, "SUN"}, {3, "JPG"}, {4, "TIF"}, {5, "BMP"},
               {6, "PNG"}, {7, "GIF"}, {8, "TGA"}, {9, "PCX"}, {10, "---"}, {-1, "---"}};
  for (const auto& c : cases) EXPECT_STREQ(texture_format_name(c.kind), c.name) << c.kind;
}

}  // namespace

}  // namespace texture_texture_images_test
