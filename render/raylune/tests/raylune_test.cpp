// The Raylune plug-in on the real POV-Ray: a "phd" cube renders into the
// "set size" picture with the cube in its middle, the stop answer ends a
// run, picks hit the cube, bad commands and files are refused. Without
// POV-Ray on the PATH the plug-in does not load.
#include "render/raylune/raylune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "surfaces/tracer_geometry.h"
#include "texture/image_files.h"
#include "texture/texture_files.h"
#include "transform/tests/transform_fixture.h"

namespace render_raylune_raylune_test {

namespace {

namespace fs = std::filesystem;

struct Rows {
  int width = 0;
  std::vector<std::vector<unsigned char>> rows;  // B G R of each pixel
  int empty_asks = 0;
  int stop_after_asks = -1;
};
Rows g_rows;

int sync(int row, int rows, const unsigned char* pixels) {
  if (rows == 0 || !pixels) {
    ++g_rows.empty_asks;
    return g_rows.stop_after_asks >= 0 && g_rows.empty_asks > g_rows.stop_after_asks ? 1 : 0;
  }
  if (g_rows.rows.size() <= static_cast<std::size_t>(row)) g_rows.rows.resize(static_cast<std::size_t>(row) + 1);
  std::vector<unsigned char>& r = g_rows.rows[static_cast<std::size_t>(row)];
  for (int x = 0; x < g_rows.width; ++x)
    for (int k = 1; k < 4; ++k) r.push_back(pixels[4 * x + k]);
  return 0;
}

std::vector<std::string> g_errors;
int errout(const char* text) {
  g_errors.emplace_back(text);
  return 1;
}

class Raylune : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    g_rows = Rows{};
    g_errors.clear();
    dir_ = fs::temp_directory_path() / ("raylune_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    raylune_set_run_parent(dir_);
    raylune_keep_scene_text(true);
  }
  void TearDown() override {
    free_raylune(plugin_);
    raylune_set_run_parent({});
    raylune_keep_scene_text(false);
    fs::remove_all(dir_);
    TransformModelTest::TearDown();
  }
  bool load() {
    if (!load_raylune(plugin_)) return false;
    plugin_.raylune_cb_errout(errout);
    plugin_.raylune_cb_sync(sync);
    plugin_.raylune_main(0, 0);
    return true;
  }
  int send(const std::string& line) { return plugin_.RyParseCommandLine(line.c_str(), 0); }
  // A cube of side 20 about the origin, written by the geometry writer.
  fs::path cube_file() {
    const Off g = add_group("g");
    const Off cube = add_cube(g, -10, 20);
    const fs::path p = dir_ / "cube.dat";
    EXPECT_EQ(write_tracer_geometry_file(p, 1, at(cube), nullptr, 1, 1, 0, 0), 1);
    return p;
  }
  void camera(int w, int h) {
    send("set size " + std::to_string(w) + " " + std::to_string(h));
    send("eye 0 0 100");
    send("cnt 0 0 0");
    send("upv 0 1 0");
    send("wid 60");
    send("spo 1 30 40 100");
    send("lum 1 1.0 1.0 1.0 1.0");
    send("spt 1 0.0 0.0 0.0 360.0 0.0");
    send("lig 1 y");
    send("bac rgb 0.000000 0.000000 0.000000");
    g_rows.width = w;
  }
  RaylunePlugin plugin_;
  fs::path dir_;
};

TEST_F(Raylune, GeometryFileOfACube) {
  const std::string text = tracer_polyhedron_text(at(add_cube(add_group("g"), 0, 1)));
  EXPECT_EQ(text.substr(0, 10), "phd 36 12\n");
  EXPECT_NE(text.find("\n0.000000 0.000000 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n3 34 35 36 \n"), std::string::npos);
  EXPECT_EQ(tracer_polyhedron_text(nullptr), "phd 0 0\n");
}

TEST_F(Raylune, GeometryFileIsMadeAnewAndNeverThroughALink) {
  const Off cube = add_cube(add_group("g"), 0, 1);
  const fs::path p = dir_ / "1.dat";
  std::ofstream(p) << "old";
  ASSERT_EQ(write_tracer_geometry_file(p, 1, at(cube), nullptr, 1, 1, 0, 0), 1);
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path target = dir_ / "victim";
  std::ofstream(target) << "keep";
  const fs::path link = dir_ / "2.dat";
  fs::create_symlink(target, link);
  EXPECT_EQ(write_tracer_geometry_file(link, 1, at(cube), nullptr, 1, 1, 0, 0), 0);
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(Raylune, CubeRendersIntoTheMiddleOfThePicture) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  const fs::path cube = cube_file();
  camera(64, 48);
  ASSERT_EQ(send("mdl " + cube.string()), 1);
  ASSERT_EQ(send("cma 1 1"), 1);
  send("rgb 1 1.0 0.0 0.0");
  send("sop 1 0.2 0.8 0.0 1.0 1.0 0.0 default");
  ASSERT_EQ(send("dra"), 1) << (g_errors.empty() ? "" : g_errors.back());
  RylView v;
  ASSERT_EQ(plugin_.RylGetView(&v), 1);
  EXPECT_EQ(v.width, 64);
  ASSERT_EQ(g_rows.rows.size(), 48u);
  const auto px = [](int x, int y) { return &g_rows.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(3 * x)]; };
  // The middle is the red cube (B G R), the corners the black background.
  EXPECT_GT(px(32, 24)[2], 60);
  EXPECT_LT(px(32, 24)[0], 20);
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}}) EXPECT_LT(px(x, y)[2], 10) << x << "," << y;
  const RayluneStats s = raylune_last_stats(plugin_);
  EXPECT_EQ(s.objects, 1u);
  EXPECT_EQ(s.triangles, 12u);
  EXPECT_EQ(s.rows, 48u);
  // No file name of ours or the model's in the scene text.
  const std::string scene = raylune_last_scene(plugin_);
  EXPECT_EQ(scene.find(cube.string()), std::string::npos);
  EXPECT_NE(scene.find("orthographic"), std::string::npos);
  EXPECT_NE(scene.find("mesh2"), std::string::npos);
  // The run folder is gone; the picture is saved on request.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  const fs::path saved = dir_ / "out.png";
  EXPECT_EQ(send("sav " + saved.string()), 1);
  EXPECT_TRUE(fs::exists(saved));
  int object = -1;
  double point[3], uv[2];
  const int middle[2] = {32, 24};
  ASSERT_EQ(plugin_.RylCmdPickObject(&object, point, uv, middle), 1);
  EXPECT_EQ(object, 0);
  EXPECT_NEAR(point[2], 10.0, 1e-4);
  const int corner[2] = {0, 0};
  EXPECT_EQ(plugin_.RylCmdPickObject(&object, point, uv, corner), 0);
  int m = -1;
  EXPECT_EQ(plugin_.RylFindMaterial(0, "default", &m), 1);
  EXPECT_EQ(m, 1);
}

TEST_F(Raylune, SavedPicturesTakeTheTypeOfTheirNameAndJpegItsQuality) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  camera(64, 48);
  ASSERT_EQ(send("mdl " + cube_file().string()), 1);
  ASSERT_EQ(send("cma 1 1"), 1);
  send("rgb 1 1.0 0.0 0.0");
  send("sop 1 0.2 0.8 0.0 1.0 1.0 0.0 default");
  ASSERT_EQ(send("dra"), 1) << (g_errors.empty() ? "" : g_errors.back());
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"a.tif", kImageTiff}, {"a.bmp", kImageBmp}, {"a.raw", kImageRawRgb}, {"a.rgb", kImageRawRgb},
               {"a.jpg", kImageJpeg}};
  for (const auto& c : cases) {
    ASSERT_EQ(send(std::string("sav ") + (dir_ / c.name).string()), 1) << c.name;
    ImagePixels px;
    EXPECT_EQ(load_texture_image_file(&dir_, c.name, &px), c.code) << c.name;
    EXPECT_EQ(px.width, 64) << c.name;
    // The middle is the red cube, as the window showed it.
    if (c.code != kImageJpeg) {
      const std::size_t at = (24u * 64u + 32u) * static_cast<std::size_t>(px.channels);
      ASSERT_LT(at + 2, px.pixels.size());
      EXPECT_GT(px.pixels[at], 60) << c.name;
      EXPECT_LT(px.pixels[at + 2], 20) << c.name;
    }
  }
  EXPECT_EQ(send("jpg 101"), 0);
  ASSERT_EQ(send("jpg 5"), 1);
  ASSERT_EQ(send("sav " + (dir_ / "low.jpg").string()), 1);
  EXPECT_LT(fs::file_size(dir_ / "low.jpg"), fs::file_size(dir_ / "a.jpg"));

  // Zoom and pan answer the scene point under a window point; the
  // highlight puts the light on the mirrored view ray.
  double centre[3] = {32, 24, 0}, width = 32;
  ASSERT_EQ(plugin_.RylCmdWidth(centre, &width), 1);
  EXPECT_NEAR(centre[0], 0.0, 1e-6);
  EXPECT_NEAR(centre[1], 0.0, 1e-6);
  EXPECT_GT(width, 0.0);
  double at[3] = {32, 24, 0};
  EXPECT_EQ(plugin_.RylCmdHighlight(1, at, 10.0), 1);
  double empty[3] = {0, 0, 0};
  EXPECT_EQ(plugin_.RylCmdHighlight(1, empty, 10.0), 0);
  EXPECT_EQ(plugin_.RylCmdHighlight(9, at, 10.0), 0);
}

TEST_F(Raylune, AStopAnswerEndsPovRay) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  camera(2000, 2000);
  // A slow scene: many soft-shadowed lights over a plane of mirrors.
  const fs::path p = dir_ / "slab.dat";
  std::ofstream(p) << "phd 4 1\n-100 -100 0\n100 -100 0\n100 100 0\n-100 100 0\n4 1 2 3 4 \n";
  send("mdl " + p.string());
  send("nsb 9");
  send("set rgbthres 0");
  send("csh y");
  for (int i = 1; i <= 8; ++i) {
    send("spo " + std::to_string(i) + " " + std::to_string(10 * i) + " 0 50");
    send("lum " + std::to_string(i) + " 0.2 1 1 1");
    send("lsr " + std::to_string(i) + " 5.0");
    send("lss " + std::to_string(i) + " 5");
  }
  g_rows.stop_after_asks = 5;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(send("dra"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(raylune_last_stats(plugin_).stopped);
  EXPECT_TRUE(g_rows.rows.empty());
}

TEST_F(Raylune, BadCommandsAndFilesAreRefused) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  const struct {
    const char* line;
    int ok;
  } cases[] = {
      {"set size 0 10", 0}, {"set size 4 4", 1}, {"eye 1 2", 0}, {"eye 1 2 3", 1}, {"cma 5 1", 0},
      {"xyz 1", 0},         {"com anything", 1}, {"lum x 1 1 1 1", 0}, {"bac rgb 1 1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(send(c.line), c.ok) << c.line;
  const fs::path bad = dir_ / "bad.dat";
  std::ofstream(bad) << "phd 1000000000 1\n";
  send("mdl " + bad.string());
  EXPECT_EQ(send("dra"), 1);
  EXPECT_FALSE(g_errors.empty());
  EXPECT_EQ(raylune_last_stats(plugin_).objects, 0u);
}

TEST_F(Raylune, WithoutPovRayNothingLoads) {
  const char* old = std::getenv("PATH");
  const std::string keep = old ? old : "";
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(load_raylune(plugin_));
  EXPECT_FALSE(plugin_.RyParseCommandLine);
  ::setenv("PATH", keep.c_str(), 1);
}

// A 4 x 4 24-bit BMP of one colour.
void write_bmp(const fs::path& p, uint8_t r, uint8_t g, uint8_t b) {
  std::string f(54, '\0');
  const auto put = [&](std::size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  f[0] = 'B', f[1] = 'M';
  put(2, 54 + 48, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 4, 4);
  put(22, 4, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, 48, 4);
  for (int i = 0; i < 16; ++i) f += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  std::ofstream(p, std::ios::binary) << f;
}

TEST_F(Raylune, BmpTextureIsConvertedAndLaidOnTheObject) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  const fs::path cube = cube_file();
  const fs::path bmp = dir_ / "green.bmp";
  write_bmp(bmp, 0, 255, 0);
  camera(32, 24);
  ASSERT_EQ(send("mdl " + cube.string()), 1);
  ASSERT_EQ(send("cma 1 1"), 1);
  send("rgb 1 1.0 0.0 0.0");
  send("sop 1 0.2 0.8 0.0 1.0 1.0 0.0 default");
  ASSERT_EQ(send("tex " + bmp.string()), 1);
  ASSERT_EQ(send("otx 1 1 1 0.000000 0.000000 1.000000 1.000000"), 1);
  ASSERT_EQ(send("tdr 1 1 2 6"), 1);
  ASSERT_EQ(send("tmu 1 1 2 2"), 1);
  ASSERT_EQ(send("tsp 1 1 no"), 1);
  ASSERT_EQ(send("dra"), 1) << (g_errors.empty() ? "" : g_errors.back());
  const std::string scene = raylune_last_scene(plugin_);
  EXPECT_NE(scene.find("texture1.png\" map_type 0"), std::string::npos) << scene;
  EXPECT_EQ(scene.find(bmp.string()), std::string::npos);
  ASSERT_EQ(g_rows.rows.size(), 24u);
  // B G R: the middle is green, not the material's red.
  const unsigned char* mid = &g_rows.rows[12][3 * 16];
  EXPECT_GT(mid[1], 60);
  EXPECT_LT(mid[2], 20);
}

TEST_F(Raylune, PatternTexturesNumberAfterImages) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  const fs::path cube = cube_file();
  camera(16, 12);
  ASSERT_EQ(send("mdl " + cube.string()), 1);
  ASSERT_EQ(send("cma 1 1"), 1);
  send("rgb 1 1.0 0.0 0.0");
  send("rgb 2 0.0 0.0 1.0");
  ASSERT_EQ(send("che 1 2 0 20.000000"), 1);
  ASSERT_EQ(send("sqt 2 1 0 2.500000"), 1);
  ASSERT_EQ(send("mrb 6 0.500000 0.3 0.500000 0.500000 -1"), 1);
  ASSERT_EQ(send("otx 1 1 1 0.000000 0.000000 1.000000 1.000000"), 1);
  EXPECT_EQ(send("otx 9 1 1 0 0 1 1"), 0);
  EXPECT_EQ(send("che 1"), 0);
  ASSERT_EQ(send("dra"), 1) << (g_errors.empty() ? "" : g_errors.back());
  const std::string scene = raylune_last_scene(plugin_);
  EXPECT_NE(scene.find("pigment { checker rgb <1, 0, 0>, rgb <0, 0, 1> scale 2 }"), std::string::npos) << scene;
}

}  // namespace

TEST_F(Raylune, NestedSpheresOverACheckeredBlockRender) {
  if (!load()) GTEST_SKIP() << "povray is not installed";
  const int w = 48, h = 40;
  for (const std::string& c :
       {"set size " + std::to_string(w) + " " + std::to_string(h), std::string("eye 100.0 100.0 100.0"),
        std::string("cnt 0.0 0.0 0.0"), std::string("wid 2.5"), std::string("act sph y"),
        std::string("rgb 1 0.800000 0.100000 0.100000"), std::string("sop 1 0.2 0.8 0.3 12.0 1.6 0.0 red"),
        std::string("spo 1 100.000 200.000 200.000"), std::string("lum 1 1.000 1.000 1.000 1.000"),
        std::string("lig 1 y"), std::string("mem blk 500"), std::string("sph 0 0 0 1"),
        std::string("sph 0 0 0 0.9"), std::string("cma 1 1"), std::string("cma 2 1"),
        std::string("rgb 2 0 0 0"), std::string("rgb 3 1 1 1"), std::string("blk 0 0 -2 3 3 2"),
        std::string("che 2 3 8"), std::string("otx 3 1")})
    EXPECT_EQ(send(c), 1) << c;
  EXPECT_EQ(send("sph 0 0 0 -1"), 0);
  EXPECT_EQ(send("otx 9 1"), 0);
  g_rows.width = w;
  ASSERT_EQ(send("dra"), 1) << (g_errors.empty() ? "" : g_errors.front());
  const std::string scene = raylune_last_scene(plugin_);
  EXPECT_NE(scene.find("sphere { <0, 0, 0>, 1 material { Material1 } }"), std::string::npos) << scene;
  EXPECT_NE(scene.find("box { <-1.5, -1.5, -3>, <1.5, 1.5, -1> texture { checker texture { Material2_texture }"
                       " texture { Material3_texture } scale 0.375 } }"),
            std::string::npos)
      << scene;
  EXPECT_EQ(raylune_last_stats(plugin_).objects, 3u);
  ASSERT_EQ(g_rows.rows.size(), static_cast<std::size_t>(h));
  // The sphere's red in the middle of the picture.
  const auto& mid = g_rows.rows[h / 2];
  const std::size_t x = 3 * (w / 2);
  EXPECT_GT(mid[x + 2], 2 * mid[x + 1]) << int(mid[x]) << " " << int(mid[x + 1]) << " " << int(mid[x + 2]);
}

}  // namespace render_raylune_raylune_test
