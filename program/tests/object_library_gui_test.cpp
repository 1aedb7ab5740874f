// The object library as a user of MorvelPro -i meets it: File > Store to
// Library stores the model under a typed name (its model, thumbnail and item
// files in the library's folder), and Read from Library with the item's
// thumbnail clicked brings the model back into the tree.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_object_library_gui_test {

using namespace gui_test;

namespace {

class ObjectLibraryGui : public MenuSteps {
 protected:
  // The pixels of the screen in the model's pink.
  static int model_pixels() {
    const Shot s = g_x->settled_screenshot(10);
    int n = 0;
    for (const Rgb& c : s.px) n += c.r > 150 && c.b > 150 && c.g < 130;
    return n;
  }
};

}  // namespace

TEST_F(ObjectLibraryGui, StoreThenReadBringsTheModelBack) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  // The program's own library folder, without items of earlier runs.
  const fs::path lib = fs::path(RV_PROGRAM).parent_path() / "objlib";
  const auto remove_item = [&] {
    for (const char* ext : {".rv", ".bmp", ".dct"}) fs::remove(lib / (std::string("block1") + ext));
  };
  remove_item();
  Program run(dir_, {"-i", model.string()}, true, env());
  ASSERT_TRUE(start(run, "Tarvolund", "File")) << run.log();
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());

  ASSERT_TRUE(menu_command(run.pid(), "File", "Store to Library")) << run.log();
  const auto store = shown_titled(run.pid(), "Object library");
  ASSERT_TRUE(store) << run.log();
  wait_quiet(run.pid());
  type_text(store->id, "block1");
  shot("1-store-named");
  const Label* ok = store->label("OK", true);
  ASSERT_NE(ok, nullptr);
  click_label(store->id, *ok);
  ASSERT_TRUE(g_x->wait_gone(store->id, 30)) << run.log();
  for (const char* ext : {".rv", ".bmp", ".dct"})
    EXPECT_TRUE(fs::exists(lib / (std::string("block1") + ext))) << ext << "\n" << run.log();
  // The thumbnail shows the model.
  ImagePixels thumb;
  ASSERT_TRUE(read_bmp_file(lib / "block1.bmp", &thumb));
  EXPECT_EQ(thumb.width, 100);
  EXPECT_EQ(thumb.height, 100);
  int pink = 0;
  for (std::size_t i = 0; i + 2 < thumb.pixels.size(); i += static_cast<std::size_t>(thumb.channels))
    pink += thumb.pixels[i] > 150 && thumb.pixels[i + 2] > 150 && thumb.pixels[i + 1] < 130;
  EXPECT_GT(pink, 500);
  std::ifstream item(lib / "block1.dct");
  std::string line;
  std::getline(item, line);
  EXPECT_EQ(line, "model block1.rv\r");

  // The model leaves with File > New, then comes back from the library.
  ASSERT_TRUE(menu_command(run.pid(), "File", "New")) << run.log();
  answer_boxes(run.pid(), "No", 2);
  wait_quiet(run.pid());
  const int empty = model_pixels();
  ASSERT_TRUE(menu_command(run.pid(), "File", "Read from Library")) << run.log();
  const auto read = shown_titled(run.pid(), "Object library");
  ASSERT_TRUE(read) << run.log();
  wait_quiet(run.pid());
  // The first thumbnail: right of the folder tree, below the label row.
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(read->id, x, y, w, h));
  click_at(x + 8 + 200 + 8 + 5 + 40, y + 8 + 15 + 40);
  shot("2-read-chosen");
  click_label(read->id, *read->label("OK", true));
  ASSERT_TRUE(g_x->wait_gone(read->id, 30)) << run.log();
  const auto units_again =
      next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units_again) << run.log();
  press(units_again->id, XK_Return);
  wait_quiet(run.pid());
  shot("3-read-back");
  EXPECT_GT(model_pixels(), empty + 5000) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  remove_item();
}

}  // namespace program_object_library_gui_test
