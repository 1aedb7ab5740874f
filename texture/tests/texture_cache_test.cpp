#include "texture/texture_cache.h"
#include "texture/texture_projection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/folder_registry.h"
#include "core/shell.h"
#include "core/header_fields.h"
#include "formats/qnr_library.h"
#include "formats/qnr_reader.h"
#include "mesh/mesh_context.h"
#include "texture/tests/image_fixtures.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"

namespace texture_texture_cache_test {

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
  EXPECT_EQ(write_texture_pixels_to_cache(red.data(), 1, 1, "wood.png"), dir_ / "wood.png");
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(write_texture_pixels_to_cache(red.data(), 1, 1, "wood.png"), dir_ / "wood.png");
  EXPECT_EQ(write_texture_pixels_to_cache(blue.data(), 1, 1, "wood.png"), dir_ / "wood00.png");
  EXPECT_EQ(write_texture_pixels_to_cache(blue.data(), 1, 1, "wood.png"), dir_ / "wood00.png");
  EXPECT_TRUE(fs::exists(dir_ / "txcopy.log"));
}

TEST_F(TextureCache, NamesWithFoldersAreRefused) {
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  for (const char* n : {"../x.png", "a/b.png", "..", ".", "", "c\\d.png", "e\nf.png"})
    EXPECT_TRUE(write_texture_pixels_to_cache(px.data(), 1, 1, n).empty()) << n;
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.png"));
}

TEST_F(TextureCache, ASymbolicLinkInTheCacheIsNotWrittenThrough) {
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  fs::create_directories(dir_);
  const fs::path victim = dir_.parent_path() / "victim";
  { std::ofstream(victim) << "keep"; }
  fs::create_symlink(victim, dir_ / "t.png");
  const fs::path p = write_texture_pixels_to_cache(px.data(), 1, 1, "t.png");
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

// A fresh XDG_CACHE_HOME; the cache is chosen anew.
class CacheFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/texture_cache_xdg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    const char* old = std::getenv("XDG_CACHE_HOME");
    had_old_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("XDG_CACHE_HOME", (root_ / "xdg").c_str(), 1);
    texture_cache_set_dir({});
    cache_ = get_texture_cache_dir();
    saved_ = shell_services();
    shell_services().msg_box_ok = [](const char* text) {
      boxes_ += text;
      return 1;
    };
    boxes_.clear();
  }
  void TearDown() override {
    shell_services() = saved_;
    texture_file_refs = model_texture_file_refs;
    set_textures_dir(nullptr);
    if (had_old_)
      ::setenv("XDG_CACHE_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
    texture_cache_set_dir({});
    fs::remove_all(root_);
  }
  fs::path make_file(const std::string& folder, const std::string& name, std::size_t size) {
    fs::create_directories(root_ / folder);
    put_file(root_ / folder / name, std::vector<uint8_t>(size, uint8_t(size)));
    return root_ / folder;
  }
  std::vector<std::string> log_lines() {
    std::ifstream in(cache_ / "txcopy.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  fs::path root_, cache_;
  std::string old_;
  bool had_old_ = false;
  ShellServices saved_;
  static std::string boxes_;
};
std::string CacheFolder::boxes_;

TEST_F(CacheFolder, IsAPrivateFolderUnderTheUsersCacheHome) {
  EXPECT_EQ(cache_, root_ / "xdg" / "Tarvolund" / "texcache");
  EXPECT_EQ(fs::status(cache_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(init_texture_cache_dir(), 0);  // there already
  // A link in place of the folder is not used.
  fs::remove_all(root_ / "xdg" / "Tarvolund");
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "xdg" / "Tarvolund");
  texture_cache_set_dir({});
  EXPECT_TRUE(get_texture_cache_dir().empty());
  EXPECT_TRUE(copy_texture_to_cache(1, &root_, "any.png").empty());
}

TEST_F(CacheFolder, CopiesAreLoggedReusedAndNumberedWhenTheNameIsTaken) {
  const fs::path f1 = make_file("f1", "wood.png", 10), f2 = make_file("f2", "wood.png", 20),
                 f3 = make_file("f3", "wood.png", 30);
  EXPECT_EQ(copy_texture_to_cache(1, &f1, "wood.png"), cache_ / "wood.png");
  EXPECT_EQ(copy_texture_to_cache(1, &f1, "wood.png"), cache_ / "wood.png");
  EXPECT_EQ(copy_texture_to_cache(1, &f2, "C:\\maps\\wood.png"), cache_ / "wood00.png");
  EXPECT_EQ(copy_texture_to_cache(1, &f3, "wood.png"), cache_ / "wood01.png");
  EXPECT_EQ(copy_texture_to_cache(1, &f2, "wood.png"), cache_ / "wood00.png");
  EXPECT_EQ(fs::file_size(cache_ / "wood01.png"), 30u);
  EXPECT_EQ(fs::last_write_time(cache_ / "wood01.png"), fs::last_write_time(f3 / "wood.png"));
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 5u);
  const char* codes[] = {"CPY ", "FND ", "CPY ", "CPY ", "FND "};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(18, 4), codes[i]) << lines[i];
    EXPECT_EQ(lines[i].substr(lines[i].size() - 2), " \r") << lines[i];
  }
  EXPECT_EQ(lines[0].substr(22), "\"" + (f1 / "wood.png").string() + "\" \"" +
                                     (cache_ / "wood.png").string() + "\" \r");
  EXPECT_EQ(lines[1].substr(22), "\"" + (cache_ / "wood.png").string() + "\" \r");
  EXPECT_EQ(lines[0][8], ' ');
  EXPECT_EQ(lines[0][11], ':');
}

TEST_F(CacheFolder, NumberedNamesCutTheStem) {
  const struct {
    const char* name;
    int counter;
    const char* numbered;
  } cases[] = {{"wood.png", 0, "wood00.png"},
               {"brushed_aluminium_plate.jpeg", 0, "brushed_00.jpeg"},
               {"stone", 7, "stone07"},
               {"a_very_long_stem_without", 100, "a_very_long_s100"},
               {"x.averyveryverylongext", 1, "01.averyveryverylongext"}};
  for (const auto& c : cases) EXPECT_EQ(numbered_texture_name(c.name, c.counter), c.numbered);
  const fs::path a = make_file("a", "brushed_aluminium_plate.jpeg", 5),
                 b = make_file("b", "brushed_aluminium_plate.jpeg", 6), s = make_file("s", "stone", 3);
  EXPECT_EQ(copy_texture_to_cache(1, &a, "brushed_aluminium_plate.jpeg"),
            cache_ / "brushed_aluminium_plate.jpeg");
  EXPECT_EQ(copy_texture_to_cache(1, &b, "brushed_aluminium_plate.jpeg"), cache_ / "brushed_00.jpeg");
  // Without extension a name is always numbered.
  EXPECT_EQ(copy_texture_to_cache(1, &s, "stone"), cache_ / "stone00");
}

TEST_F(CacheFolder, AFailedCopyIsNotLoggedAndRenamesNothing) {
  const fs::path f = root_ / "f";
  fs::create_directories(f);
  EXPECT_TRUE(copy_texture_to_cache(1, &f, "missing.png").empty());
  EXPECT_TRUE(copy_texture_to_cache(1, &f, "").empty());
  EXPECT_TRUE(log_lines().empty());
  // Found in the document's folder, but the cache cannot be had.
  const fs::path doc = make_file("doc", "wood.png", 8);
  put_file(root_ / "blocker", {1});
  texture_cache_set_dir(root_ / "blocker" / "cache");
  std::string name = "wood.png";
  static std::string* renamed = nullptr;
  renamed = &name;
  texture_file_refs = [] {
    return std::vector<TextureFileRef>{{*renamed, [](const std::string& n) { *renamed = n; }}};
  };
  EXPECT_EQ(collect_texture_files(nullptr, doc), 0);
  EXPECT_EQ(name, "wood.png");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CacheFolder, CollectingCopiesEachFileOnceAndListsTheMissingOnes) {
  const fs::path doc = make_file("doc", "wood.png", 8);
  make_file("doc", "stone.jpg", 9);
  static std::vector<std::string> names;
  names = {"C:\\maps\\wood.png", "wood.png", "gone.png", "gone.png", "stone", "lost.bmp"};
  texture_file_refs = [] {
    std::vector<TextureFileRef> refs;
    for (std::string& n : names) refs.push_back({n, [&n](const std::string& to) { n = to; }});
    return refs;
  };
  EXPECT_EQ(collect_texture_files(nullptr, doc), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"wood.png", "wood.png", "gone.png", "gone.png",
                                             "stone.jpg", "lost.bmp"}));
  EXPECT_TRUE(fs::exists(cache_ / "wood.png"));
  EXPECT_TRUE(fs::exists(cache_ / "stone.jpg"));
  EXPECT_EQ(boxes_, "Warning: 2 texture images were not found.\r\n\tgone.png\r\n\tlost.bmp");
  int errors = 0;
  for (const std::string& l : log_lines()) errors += l.substr(18, 4) == "ERR ";
  EXPECT_EQ(errors, 2);
  // Saving into another folder copies the cached files there; a missing one
  // keeps its name and is not reported again.
  boxes_.clear();
  fs::create_directories(root_ / "saved");
  const fs::path saved = root_ / "saved" / "model.rv";
  EXPECT_EQ(collect_texture_files(&saved, {}), 2);
  EXPECT_TRUE(fs::exists(root_ / "saved" / "wood.png"));
  EXPECT_TRUE(fs::exists(root_ / "saved" / "stone.jpg"));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(names[2], "gone.png");
}

TEST_F(CacheFolder, ClearingDeletesOnlyTheRegularFilesThisRunMade) {
  const fs::path f = make_file("f", "a.png", 4);
  make_file("f", "x.dat", 4);
  make_file("f", "plain", 4);
  ASSERT_EQ(copy_texture_to_cache(1, &f, "a.png"), cache_ / "a.png");
  ASSERT_EQ(copy_texture_to_cache(1, &f, "x.dat"), cache_ / "x.dat");
  ASSERT_EQ(copy_texture_to_cache(1, &f, "plain"), cache_ / "plain00");
  const std::vector<uint8_t> px = {1, 2, 3, 4};
  ASSERT_EQ(write_texture_pixels_to_cache(px.data(), 1, 1, "p.png"), cache_ / "p.png");
  put_file(cache_ / "other.png", {7});  // another instance's
  put_file(root_ / "outside.png", {9});
  fs::create_symlink(root_ / "outside.png", cache_ / "link.png");
  EXPECT_EQ(clear_texture_cache(), 1);
  for (const char* gone : {"a.png", "plain00", "p.png"}) EXPECT_FALSE(fs::exists(cache_ / gone)) << gone;
  for (const char* kept : {"txcopy.log", "x.dat", "other.png"}) EXPECT_TRUE(fs::exists(cache_ / kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(cache_ / "link.png"));
  EXPECT_EQ(file_bytes(root_ / "outside.png"), std::vector<uint8_t>{9});
}

TEST_F(CacheFolder, ARecordNamingAPathFindsOnlyItsBaseNameInTheAllowedFolders) {
  const fs::path doc = root_ / "a" / "b" / "doc";
  fs::create_directories(doc);
  put_file(root_ / "a" / "x.png", {1});
  int found = 1;
  fs::path path;
  EXPECT_TRUE(find_texture_file_dir("../../x.png", doc, &found, &path).empty());
  EXPECT_EQ(found, 0);
  const fs::path textures = make_file("textures", "x.png", 3);
  ASSERT_TRUE(set_textures_dir(textures.c_str()));
  EXPECT_EQ(find_texture_file_dir("../../x.png", doc, &found, &path), textures);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(path, textures / "x.png");
  put_file(doc / "x.png", {2});
  EXPECT_EQ(find_texture_file_dir("..\\..\\x.png", doc, &found, &path), doc);
  EXPECT_EQ(find_texture_file_dir("x", doc, &found, &path), doc);  // a name without extension
  EXPECT_EQ(path, doc / "x.png");
}

TEST_F(CacheFolder, LoadedImagesAreCopiedToAFolderAndAnotherFileIsReplacedOnlyWhenTheUserSays) {
  const fs::path f = make_file("f", "wood.png", 4);
  make_file("f", "stone.jpg", 5);
  const fs::path out = make_file("out", "stone.jpg", 9);
  static int answer = 0;
  shell_services().msg_box_yes_no = [](const char* text) {
    boxes_ += text;
    return answer;
  };
  std::vector<TextureImage*> made;
  for (const char* name : {"wood.png", "missing.png", "dynamic", "stone.jpg"}) {
    TextureImage* i = new_texture_image();
    clear_texture_image(i);
    i->folder = std::string(name) == "dynamic" ? "dynamic" : f.string();
    i->file_name = name;
    made.push_back(i);
  }
  EXPECT_EQ(copy_texture_images_to_folder(out), 1);
  EXPECT_EQ(fs::file_size(out / "wood.png"), 4u);
  EXPECT_EQ(fs::last_write_time(out / "wood.png"), fs::last_write_time(f / "wood.png"));
  EXPECT_FALSE(fs::exists(out / "dynamic"));
  EXPECT_NE(boxes_.find("Texture file copy: file missing.png not found in " + f.string()),
            std::string::npos);
  EXPECT_NE(boxes_.find("Texture file copy: file stone.jpg exists in target folder " + out.string() +
                        ".\r\n\tModified: "),
            std::string::npos);
  EXPECT_NE(boxes_.find("\r\n\tSize: 9\r\nOverwrite?"), std::string::npos);
  EXPECT_EQ(fs::file_size(out / "stone.jpg"), 9u);  // No keeps it
  answer = 1;
  boxes_.clear();
  EXPECT_EQ(copy_texture_images_to_folder(out), 1);
  EXPECT_EQ(fs::file_size(out / "stone.jpg"), 5u);
  // Now the same file: no question.
  boxes_.clear();
  EXPECT_EQ(copy_texture_images_to_folder(out), 1);
  EXPECT_EQ(boxes_.find("exists"), std::string::npos);
  for (TextureImage* i : made) free_texture_image(i);
}

TEST(TextureOutputFlag, SwapGivesThePreviousValue) {
  EXPECT_EQ(swap_texture_output_flag(0), 1);
  EXPECT_EQ(swap_texture_output_flag(1), 0);
}

}  // namespace

}  // namespace texture_texture_cache_test
