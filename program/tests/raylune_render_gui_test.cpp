// Render > Raylune... as a new user reaches it, on an Xvfb of the test's own:
// MorvelPro -r opens LetterBlock.stl, the menu command shows the "Raylune
// Image" window with the block ray-traced on the scene's grey background; a
// second render leaves the first run's scene command file LetterBlock_0000.sce
// with the camera and the model, but not the render command. With the 1M
// sphere (RV_BIG_MODELS names the folder of make-big.sh's models), Esc in the
// window ends POV-Ray within a second.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "program/tests/menu_steps.h"

namespace program_raylune_render_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund";

// POV-Ray processes whose parent is pid.
int povray_children(pid_t pid) {
  int n = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (comm == "povray" && ppid == pid && state != 'Z') ++n;
  }
  ::closedir(d);
  return n;
}

class RayluneRenderGui : public MenuSteps {
 protected:
  bool open(std::unique_ptr<Program>& run, const std::string& model) {
    return open_rendering(run, model, kProduct);
  }
  // Pixels of the window that are neither its grey background nor black.
  static int model_pixels(Window w, const std::string& name, const fs::path& dir) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!g_x->geometry(w, x, y, width, height)) return 0;
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir / (name + ".png")));
    int n = 0;
    for (int j = y + 10; j < std::min(s.h, y + height - 10); j += 2)
      for (int i = x + 10; i < std::min(s.w, x + width - 10); i += 2) {
        const Rgb c = s.at(i, j);
        const bool grey = std::abs(c.r - 153) < 12 && std::abs(c.g - 153) < 12 && std::abs(c.b - 153) < 12;
        const bool black = c.r < 8 && c.g < 8 && c.b < 8;
        n += grey || black ? 0 : 1;
      }
    return n;
  }
};

}  // namespace

TEST_F(RayluneRenderGui, LetterBlockIsRayTracedAndTheRunLeavesItsSceneFile) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(open(run, data("openscad/LetterBlock.stl"))) << (run ? run->log() : "");
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune..."})) << run->log();
  const Window image = run->wait_window("Raylune Image");
  ASSERT_NE(image, 0u) << run->log();
  int drawn = 0;
  wait_until([&] {
    drawn = model_pixels(image, "1-rendered", dir_);
    return drawn > 2000;
  });
  EXPECT_GT(drawn, 2000) << run->log();

  // A second render ends the first run: its commands are kept.
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune..."})) << run->log();
  const fs::path sce = run->config_home() / kProduct / "tmpfiles" / "_LetterBlock.tmp" / "LetterBlock_0000.sce";
  ASSERT_TRUE(wait_until([&] { return fs::exists(sce); })) << run->log();
  std::ifstream in(sce);
  bool model = false, eye = false, draw = false;
  for (std::string line; std::getline(in, line);) {
    model = model || line.rfind("mdl ", 0) == 0;
    eye = eye || line.rfind("eye ", 0) == 0;
    draw = draw || line == "dra";
  }
  EXPECT_TRUE(model);
  EXPECT_TRUE(eye);
  EXPECT_FALSE(draw);
  EXPECT_GT(model_pixels(image, "2-rendered-again", dir_), 2000);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(RayluneRenderGui, EscStopsARenderOfTheBigSphere) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  if (!have_povray()) GTEST_SKIP() << "povray is not installed";
  const char* big = std::getenv("RV_BIG_MODELS");
  const fs::path sphere = fs::path(big ? big : "") / "sphere-1m-binary.stl";
  if (!big || !fs::exists(sphere)) GTEST_SKIP() << "RV_BIG_MODELS does not hold sphere-1m-binary.stl";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(open(run, sphere.string())) << (run ? run->log() : "");
  ASSERT_TRUE(menu_path(run->pid(), {"Render", "Raylune..."})) << run->log();
  const Window image = run->wait_window("Raylune Image");
  ASSERT_NE(image, 0u) << run->log();
  ASSERT_TRUE(wait_until([&] { return povray_children(run->pid()) > 0; }, 300)) << run->log();
  shot("1-rendering");
  const auto start = std::chrono::steady_clock::now();
  press(image, XK_Escape);
  ASSERT_TRUE(wait_until([&] { return povray_children(run->pid()) == 0; }, 30));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The key's own pause is a quarter of a second.
  EXPECT_LT(seconds, 1.0 + 0.25);
  shot("2-stopped");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_raylune_render_gui_test
