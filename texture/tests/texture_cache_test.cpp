#include "texture/texture_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "formats/qnr_library.h"
#include "formats/qnr_reader.h"
#include "mesh/mesh_context.h"

namespace fs = std::filesystem;

namespace {

class TextureCache : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/texture_cache_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = fs::path(tmpl) / "cache";
    texture_cache_set_dir(dir_);
  }
  void TearDown() override {
    texture_cache_set_dir({});
    fs::remove_all(dir_.parent_path());
  }
  fs::path dir_;
};

TEST_F(TextureCache, SameNameOtherPixelsGetNumberedNamesIdenticalOnesShareTheFile) {
  const std::vector<uint8_t> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
  EXPECT_EQ(store_texture_png_in_cache(red.data(), 1, 1, "wood.png"), dir_ / "wood.png");
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(store_texture_png_in_cache(red.data(), 1, 1, "wood.png"), dir_ / "wood.png");
  EXPECT_EQ(store_texture_png_in_cache(blue.data(), 1, 1, "wood.png"), dir_ / "wood00.png");
  EXPECT_EQ(store_texture_png_in_cache(blue.data(), 1, 1, "wood.png"), dir_ / "wood00.png");
  EXPECT_TRUE(fs::exists(dir_ / "txcopy.log"));
}

TEST_F(TextureCache, NamesWithFoldersAreRefused) {
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  for (const char* n : {"../x.png", "a/b.png", "..", ".", "", "c\\d.png", "e\nf.png"})
    EXPECT_TRUE(store_texture_png_in_cache(px.data(), 1, 1, n).empty()) << n;
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.png"));
}

TEST_F(TextureCache, ASymbolicLinkInTheCacheIsNotWrittenThrough) {
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  fs::create_directories(dir_);
  const fs::path victim = dir_.parent_path() / "victim";
  { std::ofstream(victim) << "keep"; }
  fs::create_symlink(victim, dir_ / "t.png");
  const fs::path p = store_texture_png_in_cache(px.data(), 1, 1, "t.png");
  EXPECT_EQ(p, dir_ / "t00.png");
  std::ifstream in(victim);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

TEST_F(TextureCache, TexturesOfAQnrFileGoIntoTheCache) {
  texture_cache_install();
  model_block_init();
  const fs::path p = dir_.parent_path() / "t.qnr";
  {
    CQnr q;
    ASSERT_TRUE(q.Open(0, p));
    const uint8_t c[3] = {255, 255, 255}, key[3] = {};
    ASSERT_TRUE(q.WriteFileHeader("Other", 3, 2, 1, c));
    const float pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto& pt : pts) ASSERT_TRUE(q.WriteVertex(pt, c, -1));
    const int32_t v[3] = {0, 1, 2};
    const uint8_t rgb[9] = {};
    ASSERT_TRUE(q.WriteColorFace(v, rgb, 0));
    const std::vector<uint8_t> px(4 * 4, 200);
    ASSERT_TRUE(q.WriteTexture(0, "C:\\maps\\wood.jpg", 2, 2, 1, 1, 1, 0, key, 4, px.data()));
    const float s[3] = {0, 1, 0}, t[3] = {0, 0, 1};
    ASSERT_TRUE(q.WriteTexFace(0, s, t));
    ASSERT_TRUE(q.Close());
  }
  ASSERT_EQ(read_qnr_model(p), 1);
  EXPECT_TRUE(fs::exists(dir_ / "wood.png"));
  mesh_context_free(mesh_context_from_handle(get_record_word26_ptr(work_buffer)));
  set_record_word26_ptr(work_buffer, 0);
  qnr_texture_store = nullptr;
}

}  // namespace
