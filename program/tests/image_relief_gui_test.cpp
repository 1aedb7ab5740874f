// Faceted > From image... of MorvelPro -i as a user reaches it: the picture
// dialog's Browse takes a picture's path, the relief of triangles appears in the
// model tree's "Triangles" group and the view draws it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_image_relief_gui_test {

using namespace gui_test;
using window_text::Shown;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

class ImageReliefGui : public MenuSteps {};

}  // namespace

TEST_F(ImageReliefGui, PictureBecomesATriangleReliefFromTheMenu) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // A 120 x 90 wave of greys.
  const fs::path picture = dir_ / "wave.png";
  std::vector<uint8_t> px;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const auto v = static_cast<uint8_t>(127 + 120 * std::sin(x / 9.0) * std::cos(y / 7.0));
      px.insert(px.end(), {v, v, v});
    }
  ASSERT_EQ(write_png_file(px.data(), 120, 90, 3, picture), 1);

  log_ = dir_ / "windows.log";
  Program run(dir_, {"-i"}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Faceted");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  shot("0-start");
  const int before = view_drawn_pixels();

  ASSERT_TRUE(menu_command(run.pid(), "Faceted", "From image...")) << run.log();
  const auto dialog =
      next_shown(run.pid(), [](const Shown& s) { return s.title == "Image to triangles parameters"; });
  ASSERT_TRUE(dialog) << run.log();
  click_label(dialog->id, *dialog->label("Browse"));
  ASSERT_TRUE(choose_file(run.pid(), picture)) << run.log();
  wait_quiet(run.pid());
  shot("1-dialog");
  click_label(dialog->id, *dialog->label("OK"));
  ASSERT_TRUE(g_x->wait_gone(dialog->id, 60)) << run.log();
  ASSERT_TRUE(wait_until([&] { return view_drawn_pixels() > before + 500; })) << run.log();
  wait_quiet(run.pid());
  shot("2-relief");
  EXPECT_GT(view_drawn_pixels(), before + 500);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_image_relief_gui_test
