// The component window as a user of MorvelPro -i meets it, over a library
// of the test's own (the library folder setting) with one component,
// ring.dct, naming parts/ring.stl beside it: View's Component Window (on a
// key of the user's shortcut file) shows "Library"; the key hides it again;
// a double click on ring loads the model into the view; the close box hides
// the window.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_component_window_gui_test {

using namespace gui_test;

namespace {

class ComponentWindowGui : public MenuSteps {
 protected:
  // The library: ring.dct and its model; the settings name it, a shortcut
  // file puts the window's command on F9.
  void prepare() {
    const char* data = std::getenv("RV_TEST_DATA");
    const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
    library_ = dir_ / "library";
    fs::remove_all(library_);
    fs::create_directories(library_ / "parts");
    fs::create_directories(library_ / "sub");
    fs::copy_file(model, library_ / "parts" / "ring.stl", fs::copy_options::overwrite_existing);
    std::ofstream(library_ / "ring.dct", std::ios::binary) << "model   parts/ring.stl\r\n";
    // Edition 4's settings file and Morvel Pro's.
    for (const char* code : {"MV", "MVP"}) {
      const fs::path settings = dir_ / "home" / ".config" / "Tarvolund" / (std::string("settings") + code + "80.rvp");
      fs::create_directories(settings.parent_path());
      std::ofstream(settings) << "RVSETTINGS 1.0\nSET GENERAL\nSTG_NT_WINDOW_SIZEX 1280\nSTG_NT_WINDOW_SIZEY 1024\n"
                                 "STG_OPERATION_MODE_DLG_SHOW 0\nSTG_OBJLIB_DIRECTORY \""
                              << library_.string() << "\"\nENDSET\n";
    }
    std::ofstream(dir_ / "home" / "rvshortcuts4.txt") << "RVSHORTCUTS 1\n120 0 0 0 CG_ID_VIEW_COMPONENTDLG\nEND\n";
  }
  void toggle_window() {
    XSetInputFocus(g_x->display(), frame_.id, RevertToParent, CurrentTime);
    XFlush(g_x->display());
    type_key(XK_F9);
  }
  // Two quick clicks at a point of the screen.
  static void double_click_at(int x, int y) {
    Display* d = g_x->display();
    const FakeInput& in = fake_input();
    in.motion(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 2; ++i) {
      in.button(d, Button1, True, CurrentTime);
      in.button(d, Button1, False, CurrentTime);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  fs::path library_;
};

}  // namespace

TEST_F(ComponentWindowGui, ADoubleClickedComponentLoadsItsModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  prepare();
  Program run(dir_, {"-i"}, true, env());
  ASSERT_TRUE(start(run, "Tarvolund", "File")) << run.log();
  wait_quiet(run.pid());

  toggle_window();
  const auto library = shown_titled(run.pid(), "Library");
  ASSERT_TRUE(library) << run.log();
  wait_quiet(run.pid());
  shot("1-library");
  // The key again hides it; the view without the window, before the load.
  toggle_window();
  ASSERT_TRUE(g_x->wait_gone(library->id, 30)) << run.log();
  const int empty = view_drawn_pixels();
  toggle_window();
  wait_quiet(run.pid());
  ASSERT_TRUE(viewable(library->id)) << run.log();

  // The first component's cell: below the 200-pixel folder tree, the list's
  // first cell 80 pixels square at (5, 15).
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(library->id, x, y, w, h));
  double_click_at(x + 4 + 5 + 40, y + 4 + 200 + 4 + 15 + 40);
  shot("2-double-clicked");
  wait_quiet(run.pid());
  // Its close box hides it too.
  g_x->request_close(library->id);
  ASSERT_TRUE(g_x->wait_gone(library->id, 30)) << run.log();
  shot("3-model");
  EXPECT_GT(view_drawn_pixels(), empty + 300) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  fs::remove_all(library_);
}

}  // namespace program_component_window_gui_test
