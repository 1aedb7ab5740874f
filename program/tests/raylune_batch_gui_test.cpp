// Batch renders as a new user reaches them, on an Xvfb of the test's own:
// MorvelPro -r opens LetterBlock.stl and ray-traces it (Render > Raylune...);
// Render > Raylune settings... opens the render sheet on its "Raylune
// settings" page, the batch height following the width and greyed; with
// "Start immediately" ticked, "Start batch process"
// starts our `raylune` beside the program, which writes LetterBlock.tif into
// the run's work folder with the block drawn; a second batch, its overwrite
// question answered No, writes LetterBlock_0000.tif.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_raylune_batch_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

// Pixels of the image file that are neither the scene's grey background nor black.
int model_pixels_in(const fs::path& file, int* width = nullptr) {
  std::vector<uint8_t> bytes;
  ImagePixels px;
  if (!read_image_bytes(file, &bytes) || !decode_image_any(bytes, &px) || px.width < 1) return -1;
  if (width) *width = px.width;
  int n = 0;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      const uint8_t* p = px.pixels.data() + (static_cast<std::size_t>(y) * px.width + x) * px.channels;
      const bool grey = std::abs(p[0] - 153) < 12 && std::abs(p[1] - 153) < 12 && std::abs(p[2] - 153) < 12;
      const bool black = p[0] < 8 && p[1] < 8 && p[2] < 8;
      n += grey || black ? 0 : 1;
    }
  return n;
}

class RayluneBatchGui : public MenuSteps {
 protected:
  bool click(pid_t pid, const Shown& w, const std::string& text) {
    const Label* l = w.label(text, true);
    if (!l || l->greyed) return false;
    click_label(w.id, *l);
    wait_quiet(pid);
    return true;
  }
};

}  // namespace

TEST_F(RayluneBatchGui, StartBatchProcessWritesTheImageAndNoKeepsTheFirst) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  std::unique_ptr<Program> run;
  // The entry fields are reported too (the batch size's greyed side).
  ASSERT_TRUE(open_rendering(run, data("openscad/LetterBlock.stl"), kProduct, {"RV_WINDOW_TEXT_ENTRIES=1"}))
      << (run ? run->log() : "");
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune..."})) << run->log();
  ASSERT_NE(run->wait_window("Raylune Image"), 0u) << run->log();
  wait_quiet(run->pid());
  shot("1-rendered");

  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune settings..."})) << run->log();
  const auto page = next_shown(run->pid(), [](const Shown& s) {
    return s.title == "Render properties" && s.label("Start batch process");
  });
  ASSERT_TRUE(page.has_value()) << run->log();
  shot("2-settings-page");
  EXPECT_TRUE(page->label("Keep preview aspect ratio"));
  EXPECT_TRUE(page->label("Create Turntable "));
  // Keep aspect on: the height follows the width of 400 and takes no typing.
  const Label* width_entry = nullptr;
  for (const Label& e : page->entries)
    if (e.text == "400" && !width_entry) width_entry = &e;
  ASSERT_TRUE(width_entry) << run->log();
  EXPECT_FALSE(width_entry->greyed);
  const Label* height_entry = nullptr;
  for (const Label& e : page->entries)
    if (e.y == width_entry->y && e.x > width_entry->x && !height_entry) height_entry = &e;
  ASSERT_TRUE(height_entry);
  EXPECT_TRUE(height_entry->greyed);
  ASSERT_TRUE(click(run->pid(), *page, "Start immediately"));
  ASSERT_TRUE(click(run->pid(), *page, "Start batch process")) << run->log();

  const fs::path work = run->config_home() / kProduct / "tmpfiles" / "_LetterBlock.tmp";
  const fs::path image = work / "LetterBlock.tif";
  ASSERT_TRUE(wait_until([&] { return model_pixels_in(image) > 2000; }, 60)) << run->log();
  int width = 0;
  EXPECT_GT(model_pixels_in(image, &width), 2000);
  EXPECT_EQ(width, 400);
  shot("3-first-batch");

  // The second batch meets the image: No makes a numbered name.
  const Label* start = page->label("Start batch process", true);
  ASSERT_TRUE(start);
  click_label(page->id, *start);
  const auto asked = next_shown(run->pid(), [](const Shown& s) {
    return s.text().find("overwrite existing image file") != std::string::npos && s.has_button("No");
  });
  ASSERT_TRUE(asked.has_value()) << run->log();
  shot("4-overwrite-question");
  click_label(asked->id, *asked->label("No", true));
  const fs::path numbered = work / "LetterBlock_0000.tif";
  ASSERT_TRUE(wait_until([&] { return model_pixels_in(numbered) > 2000; }, 60)) << run->log();
  shot("5-second-batch");
  ASSERT_TRUE(click(run->pid(), *page, "OK"));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_raylune_batch_gui_test
