// The ray-trace window's commands as a new user reaches them, on an Xvfb of
// the test's own: MorvelPro -r opens LetterBlock.stl; Define Scene... opens
// the render sheet on its Scene page with the background preview drawn in
// the scene's grey; Render > Raylune... ray-traces the block, and a right
// click on the picture opens its menu with Redraw, Zoom..., Save image... and
// Batch process...; Save image... to a TIFF file writes a picture that
// decodes with the block drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program/tests/image_drawn.h"
#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_raylune_commands_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

class RayluneCommandsGui : public MenuSteps {
 protected:
  // Pixels of the window that are neither the render's light grey nor black.
  int model_pixels(Window w, const std::string& name) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!g_x->geometry(w, x, y, width, height)) return 0;
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (name + ".png")));
    const Rgb bg = s.at(x + 12, y + height - 12);
    int n = 0;
    for (int j = y + 10; j < std::min(s.h, y + height - 10); j += 2)
      for (int i = x + 10; i < std::min(s.w, x + width - 10); i += 2) {
        const Rgb c = s.at(i, j);
        const bool back = std::abs(c.r - bg.r) < 12 && std::abs(c.g - bg.g) < 12 && std::abs(c.b - bg.b) < 12;
        const bool black = c.r < 8 && c.g < 8 && c.b < 8;
        n += back || black ? 0 : 1;
      }
    return n;
  }
  // Pixels of the window in the scene's plain grey background (0.6).
  int scene_grey_pixels(Window w, const std::string& name) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!g_x->geometry(w, x, y, width, height)) return 0;
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (name + ".png")));
    int n = 0;
    for (int j = y; j < std::min(s.h, y + height); ++j)
      for (int i = x; i < std::min(s.w, x + width); ++i) {
        const Rgb c = s.at(i, j);
        n += std::abs(c.r - 153) <= 1 && std::abs(c.g - 153) <= 1 && std::abs(c.b - 153) <= 1 ? 1 : 0;
      }
    return n;
  }
};

}  // namespace

TEST_F(RayluneCommandsGui, TheScenePageAndTheWindowsMenuSaveATiff) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(open_rendering(run, data("openscad/LetterBlock.stl"), kProduct)) << (run ? run->log() : "");

  // Define Scene...: the Scene page with its background preview drawn.
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Define Scene..."})) << run->log();
  const auto sheet = next_shown(run->pid(), [](const Shown& s) {
    return s.title == "Render properties" && s.label("Plain color");
  });
  ASSERT_TRUE(sheet) << run->log();
  for (const char* label : {"Position :", "Sliding color", "Set color ...", "Enable environment mapping"})
    EXPECT_TRUE(sheet->label(label)) << label;
  int grey = 0;
  wait_until([&] {
    grey = scene_grey_pixels(sheet->id, "1-scene-page");
    return grey > 100 * 100;
  });
  EXPECT_GT(grey, 100 * 100);
  const Label* cancel = sheet->label("Cancel", true);
  ASSERT_TRUE(cancel);
  click_label(sheet->id, *cancel);
  wait_quiet(run->pid());

  // The block ray-traced, then the window's menu.
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune..."})) << run->log();
  const Window image = run->wait_window("Raylune Image");
  ASSERT_NE(image, 0u) << run->log();
  int drawn = 0;
  wait_until([&] {
    drawn = model_pixels(image, "2-rendered");
    return drawn > 2000;
  });
  ASSERT_GT(drawn, 2000) << run->log();
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(g_x->geometry(image, x, y, width, height));
  click_at(x + width / 2, y + height / 2, Button3);
  const auto menu = next_shown(run->pid(), [](const Shown& s) { return s.title.empty() && s.label("Redraw"); });
  ASSERT_TRUE(menu) << run->log();
  shot("3-menu");
  for (const char* item : {"Redraw", "Zoom...", "Save image...", "Batch process...", "Copy image to clipboard"})
    EXPECT_TRUE(menu->label(item)) << item;

  // Save image... to a TIFF file.
  const fs::path out = dir_ / "saved.tif";
  fs::remove(out);
  const Label* save = menu->label("Save image...");
  ASSERT_TRUE(save);
  click_label(menu->id, *save);
  const Window dialog = wait_titled("Save image", 30);
  ASSERT_NE(dialog, 0u) << run->log();
  shot("4-save-dialog");
  type_key(XK_a, ControlMask);
  type_text(dialog, out.string());
  type_key(XK_Return);
  ImagePixels px;
  ASSERT_TRUE(wait_until([&] { return fs::exists(out) && read_tiff_file(out, &px); }, 60)) << run->log();
  EXPECT_GT(px.width, 100);
  EXPECT_GT(px.height, 100);
  EXPECT_GT(drawn_pixels(px), 2000);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_raylune_commands_gui_test
