// The mesh texture mapping window on the real view, as a user works it, on
// an Xvfb of the test's own: the program (its probe, which takes the
// command that has no menu row by file) opens LetterBlock.stl; the window
// comes; "View direction" sets the plane and its marker shows over the
// view; "Set image ..." with a red and green PNG shows it in the preview;
// "Pick area..." takes two clicks on the view with the rubber band
// following the pointer between them; Right in the view moves the area; and
// Apply writes the hidden bounding surface in "_STLBSURFS_" with the image
// area and a 56-word bounding area on the model's surface, and the image's
// two halves show on the model (the window asked first to turn the texture
// images display on); "Show
// Advanced>>" shows the advanced part; opened again, the window shows the
// area applied.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_stl_texture_gui_test {

using namespace gui_test;

namespace {

bool red(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool magenta(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b > 200; }
bool green(const Rgb& c) { return c.g > 200 && c.r < 60 && c.b < 60; }
// The image's halves lit on the model: darker than the pure marks.
bool lit_red(const Rgb& c) { return c.r > 90 && c.r < 235 && c.g < 50 && c.b < 50; }
bool lit_green(const Rgb& c) { return c.g > 80 && c.g < 235 && c.r < 50 && c.b < 50; }

// A 64 x 32 PNG, its left half red and its right half green.
bool write_image(const fs::path& path) {
  std::vector<uint8_t> px(64 * 32 * 3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &px[static_cast<std::size_t>(3 * (64 * y + x))];
      p[0] = x < 32 ? 255 : 0, p[1] = x < 32 ? 0 : 255, p[2] = 0;
    }
  return write_png_file(px.data(), 64, 32, 3, path) != 0;
}

class StlTextureGui : public MenuSteps {
 protected:
  // Pixels of the kind in a window.
  static int count_in(const Shot& s, Window w, bool (*pred)(const Rgb&)) {
    int x0 = 0, y0 = 0, ww = 0, wh = 0;
    if (!g_x->geometry(w, x0, y0, ww, wh)) return 0;
    int n = 0;
    for (int y = y0; y < y0 + wh && y < s.h; ++y)
      for (int x = x0; x < x0 + ww && x < s.w; ++x) n += pred(s.at(x, y)) ? 1 : 0;
    return n;
  }
  static void move_to(int x, int y) {
    Display* d = g_x->display();
    fake_input().motion(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  bool click_button(const Shown& w, const std::string& text) {
    const Label* l = w.label(text);
    if (!l) return false;
    click_label(w.id, *l);
    return true;
  }
};

}  // namespace

TEST_F(StlTextureGui, APickedAreaAppliedWritesTheBoundingSurfaceAndAreas) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  ASSERT_TRUE(write_image(dir_ / "halves.png"));
  auto run_ptr = open_model(model, {"RV_PROBE_DIR=" + dir_.string()});
  ASSERT_TRUE(run_ptr);
  Program& run = *run_ptr;

  // Texture images not shown (View > Display's row turns them off): the
  // window asks to show them.
  if (report()["teximages"] == "1") tell("menu 20563\n");  // ID_VIEW_DISPLAY_TEX_IMAGES
  wait_quiet(run.pid());
  ASSERT_EQ(report()["teximages"], "0");
  tell("menu 20670\n");  // ID_TEXTURE_STL
  const auto asked = next_shown(run.pid(), [](const Shown& s) {
    return s.text().find("turn on the texture images display") != std::string::npos && s.has_button("Yes");
  });
  ASSERT_TRUE(asked) << run.log();
  wait_quiet(run.pid());
  screen("0-asked");
  click_label(asked->id, *asked->label("Yes", true));
  const auto dialog = next_shown(run.pid(), [](const Shown& s) { return s.title == "STL Texture Mapping"; });
  ASSERT_TRUE(dialog) << run.log();
  wait_quiet(run.pid());
  std::map<std::string, std::string> r = report();
  EXPECT_EQ(r["dialog"], "1");
  EXPECT_EQ(r["plane"], "0");
  for (const char* b : {"View direction", "Pick 3 points", "Triangle normal", "Set image ...", "Pick area...",
                        "Show Advanced>>", "OK", "Cancel", "Apply"})
    EXPECT_TRUE(dialog->label(b)) << b;

  // The plane facing the camera through the model's middle: its marker.
  ASSERT_TRUE(click_button(*dialog, "View direction"));
  wait_quiet(run.pid());
  const Shot planed = screen("1-plane");
  EXPECT_EQ(report()["plane"], "1");
  EXPECT_GT(count_in_view(planed, magenta, 1), 20) << run.log();

  // The image into the preview.
  ASSERT_TRUE(click_button(*dialog, "Set image ..."));
  ASSERT_TRUE(choose_file(run.pid(), dir_ / "halves.png")) << run.log();
  const Shot imaged = screen("2-image");
  EXPECT_EQ(report()["image_set"], "1");
  EXPECT_GT(count_in(imaged, dialog->id, red), 300);
  EXPECT_GT(count_in(imaged, dialog->id, green), 300);

  // Two clicks on the view beside the window, the band following the
  // pointer between them.
  int fx = 0, fy = 0, fw = 0, fh = 0, dx = 0, dy = 0, dw = 0, dh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  ASSERT_TRUE(g_x->geometry(dialog->id, dx, dy, dw, dh));
  const int x0 = dx + dw + 100, y0 = fy + fh / 2 + 80;
  ASSERT_TRUE(click_button(*dialog, "Pick area..."));
  wait_quiet(run.pid());
  click_at(x0, y0);
  wait_quiet(run.pid());
  for (int i = 1; i <= 8; ++i) move_to(x0, y0 - 15 * i);
  wait_quiet(run.pid());
  const Shot banded = screen("3-band");
  r = report();
  EXPECT_EQ(r["band"], "1");
  EXPECT_EQ(r["area"], "0");
  click_at(x0, y0 - 120);
  wait_quiet(run.pid());
  const Shot area = screen("4-area");
  r = report();
  EXPECT_EQ(r["band"], "0");
  EXPECT_EQ(r["area"], "1");
  EXPECT_GT(count_in_view(area, red, 1), count_in_view(banded, red, 1) + 50) << run.log();

  // Right in the view moves the area along its width.
  const std::string before = r["corner0"];
  type_key(XK_Right);
  wait_quiet(run.pid());
  EXPECT_NE(report()["corner0"], before);

  // Apply: the records.
  const int red_before = count_in(area, frame_.id, lit_red), green_before = count_in(area, frame_.id, lit_green);
  ASSERT_TRUE(click_button(*dialog, "Apply"));
  wait_quiet(run.pid());
  const Shot applied = screen("5-applied");
  // The image lies on the model: its red and its green half in the area.
  EXPECT_GT(count_in(applied, frame_.id, lit_red), red_before + 400) << run.log();
  EXPECT_GT(count_in(applied, frame_.id, lit_green), green_before + 400) << run.log();
  r = report();
  const std::string applied_corner = r["corner0"];
  EXPECT_EQ(r["group"], "1");
  EXPECT_EQ(r["bounding"], "1");
  EXPECT_EQ(r["hidden"], "1");
  EXPECT_EQ(r["name"].rfind("B", 0), 0u) << r["name"];
  EXPECT_EQ(r["image"], "halves.png");
  EXPECT_EQ(r["areas"], "1");
  EXPECT_EQ(r["changes"], "0");

  // The advanced part with the plane's equation and the depth limits.
  EXPECT_EQ(r["advanced"], "0");
  ASSERT_TRUE(click_button(*dialog, "Show Advanced>>"));
  wait_quiet(run.pid());
  screen("6-advanced");
  EXPECT_EQ(report()["advanced"], "1");

  // Closed (Escape: Cancel, whose place the advanced part moved) and opened
  // again: the area applied comes back with its image.
  press(dialog->id, XK_Escape);
  wait_quiet(run.pid());
  EXPECT_EQ(report()["dialog"], "0");
  // The texture stays on the model without the window's marks.
  const Shot closed = screen("6b-closed");
  EXPECT_GT(count_in(closed, frame_.id, lit_red), red_before + 400);
  EXPECT_GT(count_in(closed, frame_.id, lit_green), green_before + 400);
  tell("menu 20670\n");
  const auto again = next_shown(run.pid(), [](const Shown& s) { return s.title == "STL Texture Mapping"; });
  ASSERT_TRUE(again) << run.log();
  wait_quiet(run.pid());
  const Shot again_shot = screen("7-again");
  EXPECT_GT(count_in_view(again_shot, red, 1), 50) << run.log();  // its outline and centre
  r = report();
  EXPECT_EQ(r["plane"], "1");
  EXPECT_EQ(r["image_set"], "1");
  EXPECT_EQ(r["area"], "1");
  EXPECT_EQ(r["corner0"], applied_corner);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_stl_texture_gui_test
