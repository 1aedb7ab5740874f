// Render > VR Export... as a new user reaches it, on an Xvfb of the test's
// own: MorvelPro -r opens the six-face unit box; its group picked in the
// tree, the VRML Export window offers the levels of a surface model; the
// path typed, LOD3 ticked beside LOD1 and OK write part_LOD1.wrl and
// part_LOD3.wrl, the report names both with their triangles, and
// view3dscene draws each world from its first viewpoint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "program/tests/image_drawn.h"
#include "program/tests/menu_steps.h"
#include "texture/image_files.h"

namespace program_vrml_export_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class VrmlExportGui : public MenuSteps {};

}  // namespace

TEST_F(VrmlExportGui, TwoLevelsOfTheBoxAreWrittenAndDrawn) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (std::system("command -v view3dscene >/dev/null") != 0) GTEST_SKIP() << "view3dscene is not installed";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(open_rendering(run, RV_SOURCE_DIR "/bench/tests/box6.vda", kProduct)) << (run ? run->log() : "");
  click_tree_row(1);
  wait_quiet(run->pid());

  ASSERT_TRUE(menu_path(run->pid(), {"Render", "VR Export..."})) << run->log();
  const auto dialog = next_shown(run->pid(), [](const Shown& s) { return s.title == "VRML Export"; });
  ASSERT_TRUE(dialog) << run->log();
  shot("1-vr-export");
  for (const char* label : {"LOD1", "LOD2", "LOD3", "Remove trim curves", "Export textures:", "Generate BXM files only"})
    ASSERT_TRUE(dialog->label(label)) << label;
  EXPECT_FALSE(dialog->label("LOD3")->greyed);
  // The preview buttons are hidden: no room on the screen.
  for (const Label& l : dialog->labels) {
    if (l.text == "Preview") {
      EXPECT_LE(l.w, 1);
    }
  }

  // The path field left of Browse, the third level ticked, OK.
  const Label* browse = dialog->label("Browse", true);
  ASSERT_TRUE(browse);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(dialog->id, x, y, w, h));
  click_at(x + browse->x - 120, y + browse->y + browse->h / 2);
  type_key(XK_a, ControlMask);
  const fs::path base = dir_ / "part.wrl";
  fs::remove(dir_ / "part_LOD1.wrl");
  fs::remove(dir_ / "part_LOD3.wrl");
  type_text(dialog->id, base.string());
  click_label(dialog->id, *dialog->label("LOD3"));
  shot("2-filled");
  click_label(dialog->id, *dialog->label("OK", true));

  const auto report = next_shown(run->pid(), [](const Shown& s) {
    return s.text().find("The following BXM files were created:") != std::string::npos;
  });
  ASSERT_TRUE(report) << run->log();
  shot("3-report");
  const std::string text = report->text();
  EXPECT_NE(text.find((dir_ / "part_LOD1").string() + ": "), std::string::npos) << text;
  EXPECT_NE(text.find((dir_ / "part_LOD3").string() + ": "), std::string::npos) << text;
  EXPECT_EQ(text.find("error!"), std::string::npos) << text;
  if (const Label* ok = report->label("OK", true)) click_label(report->id, *ok);

  for (const char* name : {"part_LOD1", "part_LOD3"}) {
    const fs::path world = dir_ / (std::string(name) + ".wrl");
    ASSERT_TRUE(fs::exists(world)) << world;
    EXPECT_EQ(slurp(world).rfind("#VRML V2.0 utf8\r\n", 0), 0u) << world;
    const fs::path picture = dir_ / (std::string(name) + "-view3dscene.png");
    const std::string cmd = "DISPLAY='" + g_x->name() + "' view3dscene '" + world.string() + "' --geometry 400x300 --screenshot 0 '" +
                            picture.string() + "' > '" + (dir_ / "view3dscene.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir_ / "view3dscene.log");
    ImagePixels px;
    ASSERT_TRUE(read_png_file(picture, &px)) << picture;
    EXPECT_GT(drawn_pixels(px), px.width * px.height / 20) << picture;
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_vrml_export_gui_test
