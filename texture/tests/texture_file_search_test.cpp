// The ray tracer's texture image search: folders, prefixes and extensions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/folder_registry.h"
#include "texture/texture_cache.h"
#include "texture/texture_files.h"

namespace texture_texture_file_search_test {

namespace fs = std::filesystem;

namespace {

class TextureFileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/texture_file_search_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    for (const char* d : {"doc", "cache", "textures"}) fs::create_directories(dir_ / d);
    texture_cache_set_dir(dir_ / "cache");
    old_textures_ = get_textures_dir();
    set_textures_dir((dir_ / "textures").c_str());
  }
  void TearDown() override {
    texture_cache_set_dir({});
    set_textures_dir(old_textures_.c_str());
    fs::remove_all(dir_);
  }
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  fs::path dir_, old_textures_;
};

TEST_F(TextureFileSearch, FoldersPrefixesAndExtensionsInOrder) {
  struct Case {
    const char* file;  // made under dir_
    const char* name;  // searched
  };
  const Case cases[] = {
      {"doc/wood.bmp", "wood.bmp"},         {"cache/wood.png", "wood"},
      {"textures/tex_wood.jpg", "wood"},    {"textures/pvpic_marble.ras", "marble"},
      {"doc/x.JPG", "x.JPG"},               {"textures/rypic_x.JPG", "x.JPG"},
  };
  for (const Case& c : cases) {
    touch(dir_ / c.file);
    std::string found;
    EXPECT_EQ(find_texture_file(c.name, dir_ / "doc", &found), 1) << c.file;
    EXPECT_EQ(found, (dir_ / c.file).string()) << c.file;
    fs::remove(dir_ / c.file);
  }
}

TEST_F(TextureFileSearch, EarlierFolderAndBareNameWin) {
  touch(dir_ / "textures" / "a.png");
  touch(dir_ / "doc" / "tex_a.png");
  touch(dir_ / "doc" / "a");
  touch(dir_ / "doc" / "a.rgb");
  std::string found;
  ASSERT_EQ(find_texture_file("a", dir_ / "doc", &found), 1);
  EXPECT_EQ(found, (dir_ / "doc" / "a").string());
  fs::remove(dir_ / "doc" / "a");
  ASSERT_EQ(find_texture_file("a", dir_ / "doc", &found), 1);
  EXPECT_EQ(found, (dir_ / "doc" / "a.rgb").string());
  const std::string full = (dir_ / "textures" / "a.png").string();
  ASSERT_EQ(find_texture_file(full, {}, &found), 1);
  EXPECT_EQ(found, full);
}

TEST_F(TextureFileSearch, CapitalisedExtensionGetsNoSecondOne) {
  touch(dir_ / "textures" / "x.JPG.jpg");
  std::string found;
  EXPECT_EQ(find_texture_file("x.JPG", dir_ / "doc", &found), 0);
  // The last candidate tried: the last folder, prefix and extension.
  EXPECT_EQ(found, (dir_ / "textures" / "pvpic_x.JPG.png").string());
  EXPECT_EQ(find_texture_file("", dir_ / "doc", &found), 0);
  EXPECT_EQ(found, "");
}

}  // namespace

}  // namespace texture_texture_file_search_test
