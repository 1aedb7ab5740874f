// The picture commands of MorvelPro -i as a user reaches them: Curve > Image
// Template... takes a picture through Browse... and the view draws it in the
// XY plane; Faceted > From image ... shows 12 triangles for a 4 x 3 picture
// and draws its relief.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_tools_devices_image_gui_test {

using namespace gui_test;
using window_text::Shown;

namespace {

constexpr const char* kProduct = "Tarvolund ";

class ToolsDevicesImageGui : public MenuSteps {
 protected:
  std::unique_ptr<Program> start(const char* edition, const char* menu) {
    log_ = dir_ / "windows.log";
    auto run = std::make_unique<Program>(
        dir_, std::vector<std::string>{edition}, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string()});
    const auto frame = next_shown(run->pid(), [&](const Shown& s) {
      return s.title.rfind(kProduct, 0) == 0 && s.label(menu);
    });
    EXPECT_TRUE(frame) << run->log();
    if (!frame) return nullptr;
    frame_ = *frame;
    return run;
  }
  // Clicks the labelled control of a shown dialog.
  bool click(const Shown& dialog, const std::string& text) {
    const Label* l = dialog.label(text);
    if (!l) return false;
    click_label(dialog.id, *l);
    return true;
  }
  fs::path picture(const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b});
    const fs::path p = dir_ / name;
    EXPECT_EQ(write_png_file(px.data(), w, h, 3, p), 1);
    return p;
  }
};

bool reddish(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }

}  // namespace

TEST_F(ToolsDevicesImageGui, ImageTemplateIsDrawnInTheXyPlane) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path red = picture("red.png", 64, 48, 255, 0, 0);
  auto run = start("-i", "Curve");
  ASSERT_TRUE(run);
  shot("0-start");
  const int before = count_in_view(screen("0-start"), reddish);

  ASSERT_TRUE(menu_command(run->pid(), "Curve", "Image Template...")) << run->log();
  const auto dialog = next_shown(run->pid(), [](const Shown& s) { return s.title == "Image template"; });
  ASSERT_TRUE(dialog) << run->log();
  ASSERT_TRUE(click(*dialog, "Z"));
  ASSERT_TRUE(click(*dialog, "Browse...")) << run->log();
  ASSERT_TRUE(choose_file(run->pid(), red)) << run->log();
  wait_quiet(run->pid());
  shot("1-dialog");
  ASSERT_TRUE(click(*dialog, "OK"));
  ASSERT_TRUE(g_x->wait_gone(dialog->id, 60)) << run->log();
  wait_quiet(run->pid());
  const Shot after = screen("2-template");
  EXPECT_GT(count_in_view(after, reddish), before + 200);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ToolsDevicesImageGui, AFourByThreePictureGivesTwelveTriangles) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path small = picture("small.png", 4, 3, 90, 90, 90);
  auto run = start("-i", "Faceted");
  ASSERT_TRUE(run);
  const int before = view_drawn_pixels();
  ASSERT_TRUE(menu_command(run->pid(), "Faceted", "From image...")) << run->log();
  const auto dialog =
      next_shown(run->pid(), [](const Shown& s) { return s.title == "Image to triangles parameters"; });
  ASSERT_TRUE(dialog) << run->log();
  ASSERT_TRUE(click(*dialog, "Browse")) << run->log();
  ASSERT_TRUE(choose_file(run->pid(), small)) << run->log();
  // The dialog's facts of the chosen picture: 2 x 3 x 2 triangles.
  ASSERT_TRUE(wait_until([&] {
    for (const Shown& s : window_text::read_log(log_))
      if (s.changed && s.id == dialog->id && s.label("12")) return true;
    return false;
  })) << run->log();
  shot("1-facts");
  ASSERT_TRUE(click(*dialog, "OK"));
  ASSERT_TRUE(g_x->wait_gone(dialog->id, 60)) << run->log();
  // The relief drawn in the view.
  EXPECT_TRUE(wait_until([&] { return view_drawn_pixels() > before + 500; })) << run->log();
  wait_quiet(run->pid());
  shot("2-relief");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_tools_devices_image_gui_test
