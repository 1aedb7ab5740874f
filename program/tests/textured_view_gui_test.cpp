// Textured drawing as a user sees it: MorvelPro under its own Xvfb opens a
// VRML quad textured with a red and green checker and shows both colours
// (texture images are shown in this edition). Built with RV_EDITION1_PROGRAM
// the run is of the edition where texture images are off, and the quad shows
// only the front colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// The edition without texture images: the link beside the program.
#ifdef RV_EDITION1_PROGRAM
#undef RV_PROGRAM
#define RV_PROGRAM RV_EDITION1_PROGRAM
#endif

#include "commands/tests/gui_steps.h"

namespace program_textured_view_gui_test {

using namespace gui_test;

namespace {

// A 64 x 64 24-bit BMP of four 32 x 32 squares, red and green crosswise.
void write_checker(const fs::path& path) {
  constexpr int kSide = 64;
  const auto le = [](std::ofstream& o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xffu));
  };
  std::ofstream o(path, std::ios::binary);
  const uint32_t pixels = kSide * kSide * 3;
  o << "BM";
  le(o, 54 + pixels, 4);
  le(o, 0, 4);
  le(o, 54, 4);
  le(o, 40, 4);
  le(o, kSide, 4);
  le(o, kSide, 4);
  le(o, 1, 2);
  le(o, 24, 2);
  le(o, 0, 4);
  le(o, pixels, 4);
  le(o, 2835, 4);
  le(o, 2835, 4);
  le(o, 0, 4);
  le(o, 0, 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool red = (x < kSide / 2) == (y < kSide / 2);
      o.put(0);                                     // blue
      o.put(static_cast<char>(red ? 0 : 255));      // green
      o.put(static_cast<char>(red ? 255 : 0));      // red
    }
}

constexpr char kQuad[] =
    "#VRML V2.0 utf8\n"
    "Shape {\n"
    "  appearance Appearance { texture ImageTexture { url \"checker.bmp\" } }\n"
    "  geometry IndexedFaceSet {\n"
    "    coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n"
    "    coordIndex [ 0 1 2 3 -1 ]\n"
    "    texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
    "    texCoordIndex [ 0 1 2 3 -1 ]\n"
    "  }\n"
    "}\n";

#ifdef RV_EDITION1_PROGRAM
constexpr char kTitle[] = "Tarvolund Ostrel Veltra";
#else
constexpr char kTitle[] = "Morvel Pro - quad";
#endif

// The 3D view's part of the screen (right of the Model Tree, below the bars).
constexpr int kViewX0 = 260, kViewY0 = 90, kViewX1 = 1260, kViewY1 = 980;

template <class Pred>
int count_where(const Shot& s, Pred pred) {
  int n = 0;
  for (int y = kViewY0; y < kViewY1; y += 2)
    for (int x = kViewX0; x < kViewX1; x += 2) n += pred(s.at(x, y)) ? 1 : 0;
  return n;
}

bool red(const Rgb& c) { return c.r > 90 && c.g < c.r / 3 && c.b < c.r / 3; }
bool green(const Rgb& c) { return c.g > 90 && c.r < c.g / 3 && c.b < c.g / 3; }
#ifdef RV_EDITION1_PROGRAM
// This edition's front colour is a plain grey.
bool grey(const Rgb& c) { return c.r > 40 && std::abs(c.r - c.g) < 20 && std::abs(c.g - c.b) < 20; }
#endif

class TexturedViewGui : public GuiSteps {
 protected:
  // The program started on the file, the units answered: the main window, or 0.
  Window start(std::unique_ptr<Program>& run, const fs::path& file) {
    run = std::make_unique<Program>(dir_, std::vector<std::string>{file.string()}, true, env_);
    const Window frame = run->wait_window(kTitle);
    EXPECT_NE(frame, 0u) << run->log();
    const Window units = run->wait_window("Choose units for part");
    EXPECT_NE(units, 0u) << run->log();
    if (!frame || !units || !answer(units)) return 0;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    return frame;
  }
  // The quad, opened and fitted: the settled screen.
  Shot open_quad(std::unique_ptr<Program>& run) {
    write_checker(dir_ / "checker.bmp");
    const fs::path quad = dir_ / "quad.wrl";
    std::ofstream(quad) << kQuad;
    const Window frame = start(run, quad);
    if (!frame) return {};
    press(frame, XK_F7);
    return g_x->settled_screenshot(10);
  }
  const std::vector<std::string> env_ = {"GDK_CORE_DEVICE_EVENTS=1"};
};

}  // namespace

#ifndef RV_EDITION1_PROGRAM
TEST_F(TexturedViewGui, ACheckerQuadShowsBothColours) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::unique_ptr<Program> run;
  const Shot s = open_quad(run);
  ASSERT_TRUE(run);
  shot("0-textured");
  EXPECT_GT(count_where(s, red), 5000) << run->log();
  EXPECT_GT(count_where(s, green), 5000) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}
#else
TEST_F(TexturedViewGui, WithTextureImagesOffACheckerQuadShowsOnlyTheFrontColour) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::unique_ptr<Program> run;
  const Shot s = open_quad(run);
  ASSERT_TRUE(run);
  shot("0-images-off");
  EXPECT_GT(count_where(s, grey), 20000) << run->log();
  EXPECT_LT(count_where(s, red), 200) << run->log();
  // Only the open edges' lines are green.
  EXPECT_LT(count_where(s, green), 1000) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}
#endif

}  // namespace program_textured_view_gui_test
