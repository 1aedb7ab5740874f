// The raylune program on scene files written here: a sphere rendered at the
// "res" size into the "fil" image; "est" writes both eyes side by side; a
// scene file others may write, or a link to one, is refused and nothing is
// written. Skipped without POV-Ray.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "texture/image_files.h"

namespace tools_raylune_test {

namespace {

namespace fs = std::filesystem;

bool have_povray() {
  const char* path = std::getenv("PATH");
  return !find_program_in_path("povray", path ? path : "").empty();
}

class RayluneTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("raylune_tool_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path scene(const std::string& tail, const std::string& name = "a.sce") const {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "set size 8 8\r\neye 0 -100 0\ncnt 0 0 0\nupv 0 0 1\nwid 40\n"
                        "spo 1 0 -100 50\nlum 1 1 1 1 1\nlig 1 y\nsph 0 0 0 10\nbac rgb 0.6 0.6 0.6\n"
                     << tail;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    return p;
  }
  SpawnResult run(const fs::path& sce) const {
    SpawnEnvironment env;
    env.temp_folder = dir_;
    env.keep_error_text = true;
    env.pass_error_text = false;
    return spawn_and_wait_program(RV_RAYLUNE, {"raylune", sce.string()}, env);
  }
  static bool size_of(const fs::path& image, int& w, int& h) {
    std::vector<uint8_t> bytes;
    ImagePixels px;
    if (!read_image_bytes(image, &bytes) || !decode_image_any(bytes, &px)) return false;
    w = px.width;
    h = px.height;
    return true;
  }
  fs::path dir_;
};

TEST_F(RayluneTool, FilWritesTheImageAtTheBatchSize) {
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  const fs::path image = dir_ / "out.tif";
  const SpawnResult r = run(scene("res 32 24\ncom fil " + image.string() + "\nfil " + image.string() + "\n"));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0) << r.error_text;
  int w = 0, h = 0;
  ASSERT_TRUE(size_of(image, w, h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
}

TEST_F(RayluneTool, EstWritesBothEyesSideBySide) {
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  const fs::path image = dir_ / "pair.tif";
  const SpawnResult r = run(scene("res 20 10\nest 3.49 -99.94 0 " + image.string() + "\n"));
  EXPECT_EQ(r.exit_code, 0) << r.error_text;
  int w = 0, h = 0;
  ASSERT_TRUE(size_of(image, w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 10);
}

TEST_F(RayluneTool, SceneOthersMayWriteIsRefused) {
  const fs::path image = dir_ / "out.tif";
  const fs::path sce = scene("res 16 16\nfil " + image.string() + "\n");
  ::chmod(sce.c_str(), 0620);
  SpawnResult r = run(sce);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.error_text.find("is refused"), std::string::npos) << r.error_text;
  ::chmod(sce.c_str(), 0600);
  fs::create_symlink(sce, dir_ / "link.sce");
  r = run(dir_ / "link.sce");
  EXPECT_EQ(r.exit_code, 2);
  r = run(dir_ / "missing.sce");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(fs::exists(image));
}

}  // namespace

}  // namespace tools_raylune_test
