// Remote control and the view windows as their users reach them, on an Xvfb
// of the test's own. Another program starts MorvelPro -xwNAME -xr224x168,
// loads LetterBlock.stl by its path over the socket, measures a point on it,
// reads the picture from the shared image block and looks from X three
// times at the asymmetric sample; an overlong frame is cut off; without -xw
// there is no socket. A user switches View > Display Errors > Gaps, clips the
// model with the X slider of the Display Options sheet, and adds, saves,
// reloads and animates views in the Views window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// The edition whose View > Toolbars menu holds the View window.
#ifdef RV_EDITION1_PROGRAM
#undef RV_PROGRAM
#define RV_PROGRAM RV_EDITION1_PROGRAM
#endif

#include "platform/local_ipc.h"
#include "program/tests/menu_steps.h"

namespace program_remote_views_gui_test {

using namespace gui_test;

namespace {

struct Box {
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
};

// The box of an ASCII STL file's vertices.
Box stl_box(const fs::path& file) {
  Box b;
  std::ifstream in(file);
  std::string word;
  while (in >> word) {
    if (word != "vertex") continue;
    for (int k = 0; k < 3; ++k) {
      double v = 0;
      in >> v;
      b.lo[k] = std::min(b.lo[k], v);
      b.hi[k] = std::max(b.hi[k], v);
    }
  }
  return b;
}

std::string read_block(const std::string& name) {
  std::ifstream in("/dev/shm/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Pixels of the block whose colour is not the first pixel's.
int non_background(const std::string& block) {
  if (block.size() < 4) return 0;
  int n = 0;
  for (std::size_t i = 3; i + 3 <= block.size() - 1; i += 3)
    n += block.compare(i, 3, block, 0, 3) != 0 ? 1 : 0;
  return n;
}

bool model_pink(const Rgb& c) { return c.r > 150 && c.b > 150 && c.g < 150; }

class RemoteViewsGui : public MenuSteps {
 protected:
  Shot screen(const std::string& step) {
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    return s;
  }
  bool click_button(const Shown& w, const std::string& text) {
    const Label* l = w.label(text, true);
    if (!l || l->greyed) return false;
    click_label(w.id, *l);
    return true;
  }
  // A left drag between two screen points, in steps.
  static void drag(int x0, int y0, int x1, int y1) { drag_left(x0, y0, x1, y1, 10, 60); }
  // Pixels of the model's colour in the 3D view's part of the screen.
  static int pink_in(const Shot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2) n += model_pink(s.at(x, y)) ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(RemoteViewsGui, AnotherProgramLoadsMeasuresAndTurnsTheModelOverTheSocket) {
  const std::string name = "rvgui" + std::to_string(::getpid());
  Program run(dir_, {"-xw" + name, "-xr224x168"}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const fs::path socket = dir_ / "run" / "MorvelPro" / (name + ".sock");
  ASSERT_TRUE(wait_until([&] { return fs::exists(fs::symlink_status(socket)); }, kPatience)) << run.log();
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string reply;
  const std::string letter = data("openscad/LetterBlock.stl");
  ASSERT_EQ(local_ipc_request(socket, "LOAD <" + letter + ">", reply, 60000), 0) << run.log();
  EXPECT_EQ(reply, "");
  ASSERT_EQ(local_ipc_request(socket, "FIT", reply, 30000), 0);
  ASSERT_EQ(local_ipc_request(socket, "POINT <112 84>", reply, 30000), 0);
  double p[3] = {};
  ASSERT_EQ(std::sscanf(reply.c_str(), "p:(%lf,%lf,%lf)", &p[0], &p[1], &p[2]), 3) << reply;
  const Box box = stl_box(letter);
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(p[k], box.lo[k] - 1e-3) << reply;
    EXPECT_LE(p[k], box.hi[k] + 1e-3) << reply;
  }
  ASSERT_EQ(local_ipc_request(socket, "POINT <225 0>", reply, 30000), 0);
  EXPECT_EQ(reply, "");
  wait_quiet(run.pid());
  const std::string first = read_block(name);
  ASSERT_EQ(first.size(), 448u * 336u * 3u + 1u);
  EXPECT_EQ(first.back(), '\0');
  EXPECT_GT(non_background(first), 1000);

  // The asymmetric sample by its bare name, looked at from X three times.
  ASSERT_EQ(local_ipc_request(socket, "LOAD <sample.stl>", reply, 60000), 0);
  ASSERT_EQ(local_ipc_request(socket, "FIT", reply, 30000), 0);
  std::vector<std::string> pictures;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(local_ipc_request(socket, "VIEWX", reply, 30000), 0);
    wait_quiet(run.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pictures.push_back(read_block(name));
    screen("view-x-" + std::to_string(i));
  }
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);

  // A frame longer than a request may be: the connection is closed.
  const int fd = local_ipc_connect(socket);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(local_ipc_exchange(fd, local_ipc_frame(std::string(2000, 'x')), reply, 10000), ECONNRESET);
  ::close(fd);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
}

TEST_F(RemoteViewsGui, GapsClippingAndNamedViewsFromTheMenus) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  log_ = dir_ / "windows.log";
  Program run(dir_, {data("openscad/LetterBlock.stl")}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.find(" - ") != std::string::npos && s.label("View") && s.label("File");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
  // Without -xw there is no socket and no socket folder.
  EXPECT_FALSE(fs::exists(dir_ / "run" / "MorvelPro"));
  wait_quiet(run.pid());
  const Shot opened = screen("0-opened");
  const int pink_opened = pink_in(opened, 300, 150, 1270, 1000);
  ASSERT_GT(pink_opened, 1000);

  ASSERT_TRUE(menu_path(run.pid(), {"View", "Display Errors", "Gaps"})) << run.log();
  wait_quiet(run.pid());

  // The Display Options sheet: the X slider's right end dragged to its middle
  // clips the model.
  // The Clipping toolbar's button, found by its tip on the bars' row.
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(frame_.id, fx, fy, fw, fh));
  const int button = button_with_tip(run.pid(), fx, fx + fw, fy + 39, "isplay options");
  click_free(fx + 600, fy + 400);
  ASSERT_GT(button, 0) << run.log();
  click_at(button, fy + 39);
  const auto sheet = shown_titled(run.pid(), "Display Options");
  ASSERT_TRUE(sheet) << run.log();
  // The sheet opens on Viewing: its Clipping tab first.
  const Label* tab = sheet->label("Clipping");
  ASSERT_TRUE(tab) << sheet->text();
  click_label(sheet->id, *tab);
  wait_quiet(run.pid());
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(g_x->geometry(sheet->id, sx, sy, sw, sh));
  const Shot with_sheet = screen("1-sheet");
  // The X slider is the first highlighted bar across the page; its row is
  // the bar's middle, its ends the bar's first and last highlighted pixels.
  const auto highlighted = [](const Rgb& c) { return c.b > 150 && c.r < 120; };
  int top = -1, bottom = -1;
  for (int y = sy; y < sy + sh; ++y) {
    int n = 0;
    for (int x = sx; x < sx + sw; ++x) n += highlighted(with_sheet.at(x, y)) ? 1 : 0;
    const bool bar = n > sw / 2;
    if (bar && top < 0) top = y;
    if (!bar && top >= 0) {
      bottom = y - 1;
      break;
    }
  }
  ASSERT_GE(top, 0);
  const int row = (top + bottom) / 2;
  int right_end = -1, left_edge = -1;
  for (int x = sx; x < sx + sw; ++x)
    if (highlighted(with_sheet.at(x, row))) {
      if (left_edge < 0) left_edge = x;
      right_end = x;
    }
  ASSERT_GT(right_end, 0);
  drag(right_end - 2, row, (left_edge + right_end) / 2, row);
  wait_quiet(run.pid());
  const Shot clipped = screen("2-clipped");
  const int pink_clipped = pink_in(clipped, 300, 150, sx - 5, 1000) + pink_in(clipped, sx + sw + 5, 150, 1270, 1000);
  const int pink_before = pink_in(with_sheet, 300, 150, sx - 5, 1000) + pink_in(with_sheet, sx + sw + 5, 150, 1270, 1000);
  EXPECT_LT(pink_clipped, pink_before * 9 / 10) << run.log();
  press(sheet->id, XK_Escape);

  // The Views window: two views added, saved, loaded again and animated.
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Toolbars", "View window"})) << run.log();
  const auto views = shown_titled(run.pid(), "Views");
  ASSERT_TRUE(views) << run.log();
  // Its place at the top left covers the menu bar: it goes to the right.
  XMoveWindow(g_x->display(), views->id, 1000, 300);
  XFlush(g_x->display());
  wait_quiet(run.pid());
  ASSERT_TRUE(click_button(*views, "Add"));
  ASSERT_TRUE(menu_path(run.pid(), {"View", "Zoom", "In"})) << run.log();
  wait_quiet(run.pid());
  ASSERT_TRUE(click_button(*views, "Add"));
  screen("3-two-views");
  const fs::path set = dir_ / "two";
  ASSERT_TRUE(click_button(*views, "Save View Set"));
  const auto save = shown_titled(run.pid(), "Save View Set");
  ASSERT_TRUE(save) << run.log();
  type_text(save->id, set.string());
  press(save->id, XK_Return);
  wait_quiet(run.pid());
  const fs::path saved = dir_ / "two.rvs";
  ASSERT_TRUE(fs::exists(saved)) << run.log();
  std::ifstream in(saved, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("RVVIEWSET 1.0\r\n", 0), 0u);
  EXPECT_NE(text.find("NAME \"View 2\"\r\n"), std::string::npos);

  ASSERT_TRUE(click_button(*views, "Load View Set"));
  const auto load = shown_titled(run.pid(), "Load View Set");
  ASSERT_TRUE(load) << run.log();
  type_text(load->id, saved.string());
  press(load->id, XK_Return);
  wait_quiet(run.pid());
  screen("4-loaded");
  ASSERT_TRUE(click_button(*views, "Animate"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  wait_quiet(run.pid());
  const Shot animated = screen("5-animated");
  // The animation ends on the second view, the nearer one.
  EXPECT_GT(pink_in(animated, 300, 150, 1270, 1000), 1000);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_remote_views_gui_test
