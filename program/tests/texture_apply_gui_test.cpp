// The texture application as a user reaches it, on an Xvfb of the test's
// own: MorvelPro opens LetterBlock.stl; Color and Texture > Texture/
// Annotation > Apply Texture Map with a red and green checker PNG shows the
// frame over the view; the frame dragged onto the top face, a click on the
// face and a right click show the computed checker on it, a second right
// click accepts it ("Texture applied."). Apply Circle drags a circle over
// the top face: its transparent image goes into the texture cache, shows as
// the frame over the face and is laid onto it.
// Menus are clicked where the window text module reports them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_texture_apply_gui_test {

using namespace gui_test;

namespace {

bool red(const Rgb& c) { return c.r > 90 && c.g < c.r / 3 && c.b < c.r / 3; }
bool green(const Rgb& c) { return c.g > 90 && c.r < c.g / 3 && c.b < c.g / 3; }
// The frame's translucent squares over the model.
bool reddish(const Rgb& c) { return c.r > 150 && c.g < c.r / 2 && c.b < c.r / 2; }
bool greenish(const Rgb& c) { return c.g > 120 && c.g > c.r + 40 && c.g > c.b + 40; }

// A 64 x 64 PNG of 8-pixel red and green squares.
bool write_checker(const fs::path& path) {
  std::vector<uint8_t> px(64 * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool r = ((x / 8) + (y / 8)) % 2 == 0;
      uint8_t* p = &px[static_cast<std::size_t>(3 * (64 * y + x))];
      p[0] = r ? 255 : 0, p[1] = r ? 0 : 255, p[2] = 0;
    }
  return write_png_file(px.data(), 64, 64, 3, path) != 0;
}

class TextureApplyGui : public MenuSteps {
 protected:
  // Opens LetterBlock.stl and takes the start-up questions.
  std::unique_ptr<Program> open_letter_block(const std::vector<std::string>& extra = {}) {
    const char* data = std::getenv("RV_TEST_DATA");
    return open_model(fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl", extra);
  }
  static void right_click_at(int x, int y) {
    Display* d = g_x->display();
    const FakeInput& in = fake_input();
    in.motion(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    in.button(d, Button3, True, CurrentTime);
    in.button(d, Button3, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  static void drag(int x0, int y0, int x1, int y1) {
    Display* d = g_x->display();
    const FakeInput& in = fake_input();
    in.motion(d, -1, x0, y0, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    in.button(d, Button1, True, CurrentTime);
    for (int i = 1; i <= 10; ++i) {
      in.motion(d, -1, x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10, CurrentTime);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    in.button(d, Button1, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
};

}  // namespace

TEST_F(TextureApplyGui, ACheckerFrameLaidOnTheTopFaceTexturesIt) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  ASSERT_TRUE(write_checker(dir_ / "checker.png"));
  auto run_ptr = open_letter_block();
  ASSERT_TRUE(run_ptr);
  Program& run = *run_ptr;
  const Shot before = screen("0-opened");
  const int red_before = count_in_view(before, red);

  ASSERT_TRUE(menu_path(run.pid(), {"Color and Texture", "Texture/Annotation", "Apply Texture Map"})) << run.log();
  ASSERT_TRUE(choose_file(run.pid(), dir_ / "checker.png")) << run.log();
  const Shot framed = screen("1-frame");
  ASSERT_GT(count_in_view(framed, greenish), 100) << run.log();
  EXPECT_GT(count_in_view(framed, reddish), 100) << run.log();

  // The frame's middle, where its green squares are.
  long sx = 0, sy = 0, n = 0;
  for (int y = 60; y < framed.h - 40; y += 2)
    for (int x = 240; x < framed.w; x += 2)
      if (greenish(framed.at(x, y))) sx += x, sy += y, ++n;
  ASSERT_GT(n, 0);
  const int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
  // Onto the flat top face between the letter's strokes (the opened view
  // fills the window), a click on the face under it, then compute and accept.
  const int tx = 836, ty = 313;
  drag(cx, cy, tx, ty);
  wait_quiet(run.pid());
  click_at(tx, ty);
  wait_quiet(run.pid());
  screen("2-picked");
  right_click_at(tx, ty);
  wait_quiet(run.pid());
  // The computed result shows with the image before it is accepted.
  const Shot computed = screen("3-computed");
  EXPECT_GT(count_in_view(computed, green), 100) << run.log();
  right_click_at(tx, ty);
  wait_quiet(run.pid());
  const Shot done = screen("4-accepted");
  EXPECT_GT(count_in_view(done, red), red_before + 100) << run.log();
  EXPECT_GT(count_in_view(done, green), 100) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(TextureApplyGui, ACircleDraggedOverTheFaceBecomesATransparentImageInTheCache) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  auto run = open_letter_block();
  ASSERT_TRUE(run);
  const Shot before = screen("0-opened");
  const auto yellow = [](const Rgb& c) { return c.r > 200 && c.g > 200 && c.b < 80; };
  const int yellow_before = count_in_view(before, yellow);
  ASSERT_TRUE(menu_path(run->pid(), {"Color and Texture", "Texture/Annotation", "Apply Circle"})) << run->log();
  wait_quiet(run->pid());
  // Over the flat top face between the letter's strokes.
  const int tx = 836, ty = 313;
  drag(tx - 25, ty - 25, tx + 25, ty + 20);
  wait_quiet(run->pid());
  const fs::path cache = dir_ / "home" / ".cache" / "Tarvolund" / "texcache";
  std::vector<fs::path> made;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cache, ec))
    if (e.path().filename().string().rfind("tx", 0) == 0 && e.path().extension() == ".png") made.push_back(e.path());
  ASSERT_EQ(made.size(), 1u) << run->log();
  std::vector<uint8_t> bytes;
  ImagePixels img;
  ASSERT_TRUE(read_image_bytes(made[0], &bytes));
  ASSERT_TRUE(decode_png(bytes, &img));
  ASSERT_EQ(img.channels, 4);
  // A circle: as wide as high, its corners transparent, its ring opaque red.
  EXPECT_EQ(img.width, img.height);
  EXPECT_EQ(img.pixels[3], 0);
  int opaque_red = 0;
  for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4)
    opaque_red += img.pixels[i + 3] == 255 && img.pixels[i] > 200 && img.pixels[i + 1] < 60 ? 1 : 0;
  EXPECT_GT(opaque_red, 50);
  // The frame's yellow outline shows where the circle was drawn.
  const Shot framed = screen("1-circle-frame");
  EXPECT_GT(count_in_view(framed, yellow), yellow_before + 40) << run->log();
  // A click on the face under it, compute and accept: the frame goes.
  click_at(tx, ty);
  wait_quiet(run->pid());
  right_click_at(tx, ty);
  wait_quiet(run->pid());
  right_click_at(tx, ty);
  wait_quiet(run->pid());
  const Shot ended = screen("2-accepted");
  EXPECT_LT(count_in_view(ended, yellow), yellow_before + 40) << run->log();
  // Laid on the face: its red ring shows, and inside it the face's own
  // colour, not the image's clear pixels.
  int ring = 0, inside = 0;
  for (int y = ty - 30; y <= ty + 30; ++y)
    for (int x = tx - 30; x <= tx + 30; ++x) {
      const bool near_centre = std::abs(x - tx) <= 4 && std::abs(y - ty) <= 4;
      (near_centre ? inside : ring) += red(ended.at(x, y)) ? 1 : 0;
    }
  EXPECT_GT(ring, 60) << run->log();
  EXPECT_EQ(inside, 0) << run->log();
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_texture_apply_gui_test
