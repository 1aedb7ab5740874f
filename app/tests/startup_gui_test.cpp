// The program as a new user starts it: MorvelPro under its own Xvfb with the
// real widgets, ended by SIGTERM as a logout would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_screen.h"

namespace app_startup_gui_test {

using namespace gui_test;

namespace {

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The program's colours: the view's background (STG_DPY_BACKGROUND, 0 0 0.5),
// and the button images of the Orvaset and System toolbars.
constexpr Rgb kViewColour{0, 0, 128};

class StartupGui : public ProgramOnScreen {};

std::string settings_text(int x, int y, int w, int h) {
  return "RVSETTINGS 1.0\nSET GENERAL\nSTG_NT_WINDOW_POSITIONX " + std::to_string(x) +
         "\nSTG_NT_WINDOW_POSITIONY " + std::to_string(y) + "\nSTG_NT_WINDOW_SIZEX " +
         std::to_string(w) + "\nSTG_NT_WINDOW_SIZEY " + std::to_string(h) + "\nENDSET\n";
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(StartupGui, NewUserGetsTheFullScreenFrameWithBarsAndItsPlaceIsKept) {
  // A caller (-zp) keeps Update in Orvaset, the first button, enabled and in its colour.
  Program run(dir_, {"-zp1", data("openscad/LetterBlock.stl")}, false);
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  int x, y, width, height;
  ASSERT_TRUE(g_x->geometry(w, x, y, width, height));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, kScreenW);
  EXPECT_EQ(height, kScreenH);

  // The frame painted with its bars and its view.
  const Shot shot = g_x->screenshot_when([](const Shot& s) {
    return s.leftmost_where(orvaset_orange, 20, 90) >= 0 && s.at(1200, 900) == kViewColour;
  });
  ASSERT_EQ(shot.w, kScreenW);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  // The menu bar: captions drawn along the top.
  EXPECT_GT(shot.count_colours(0, 0, 200, 24), 4);
  // The toolbar row below it: the Orvaset button first, in its colour, then
  // the other bars' pictures.
  const int orvaset = shot.leftmost_where(orvaset_orange, 20, 90);
  EXPECT_GE(orvaset, 0);
  EXPECT_LT(orvaset, 40);
  EXPECT_GT(shot.count_colours(orvaset + 16, 20, 700, 90), 40);
  // The view in the middle, and the status bar along the bottom.
  EXPECT_EQ(shot.at(1200, 900), kViewColour);  // beside the model and its units question
  EXPECT_NE(shot.at(640, kScreenH - 6), kViewColour);
  EXPECT_NE(shot.at(640, kScreenH - 30), shot.at(640, kScreenH - 6));

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  const std::string settings = read_text(run.settings_file());
  EXPECT_NE(settings.find("\nSTG_NT_WINDOW_SIZEX 1280\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\nSTG_NT_WINDOW_SIZEY 1024\n"), std::string::npos);
  const std::string profile = read_text(run.profile_file());
  EXPECT_NE(profile.find("[MorvelProTBars8.0]"), std::string::npos) << profile;
  const std::size_t orvaset_pane = profile.find("name=bar10833;");
  const std::size_t system_pane = profile.find("name=bar10122;");
  ASSERT_NE(orvaset_pane, std::string::npos);
  EXPECT_NE(profile.find(";row=0;pos=0;", orvaset_pane), std::string::npos);
  EXPECT_LT(orvaset_pane, system_pane);
}

// The captions of the menu bar: runs of columns in rows y0..y1 that differ
// from the bar's background, split where at least `gap` columns are blank.
static std::vector<std::pair<int, int>> menu_captions(const Shot& shot, int y0, int y1, int gap) {
  const Rgb background = shot.at(shot.w - 4, (y0 + y1) / 2);
  std::vector<std::pair<int, int>> runs;
  int blank = gap;
  for (int x = 0; x < shot.w; ++x) {
    bool ink = false;
    for (int y = y0; y <= y1 && !ink; ++y) ink = !(shot.at(x, y) == background);
    if (!ink) {
      ++blank;
      continue;
    }
    if (blank >= gap || runs.empty()) runs.push_back({x, x});
    runs.back().second = x;
    blank = 0;
  }
  return runs;
}

TEST_F(StartupGui, NewUserSeesTheEditionTwoMenuBar) {
  Program run(dir_, {data("openscad/LetterBlock.stl")}, false);
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  // The menu bar painted: its captions on its own background.
  const Shot shot = g_x->screenshot_when([](const Shot& s) {
    return !s.uniform() && menu_captions(s, 4, 18, 9).size() >= 12;
  });
  ASSERT_EQ(shot.w, kScreenW);
  EXPECT_TRUE(shot.save_png(dir_ / "menubar.png"));
  // File, Edit, View, Dimensions, Transform, Create Geometry, Modify
  // Surfaces, Fix Model, Modify Faceted, Color and Texture, Print
  // Preparation, Help.
  const auto captions = menu_captions(shot, 4, 18, 9);
  std::string where;
  for (const auto& [a, b] : captions) where += std::to_string(a) + "-" + std::to_string(b) + " ";
  EXPECT_EQ(captions.size(), 12u) << where;
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(StartupGui, StoredNegativeWidthOpensMaximised) {
  write_text(dir_ / "home" / ".config" / "Tarvolund" / "settingsMVP80.rvp",
             settings_text(10, 20, -1200, 700));
  Program run(dir_, {});
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  const auto state = g_x->wm_state(w);
  EXPECT_TRUE(has(state, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(has(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  // Without a window manager the frame keeps its normal rectangle.
  int x, y, width, height;
  ASSERT_TRUE(g_x->geometry(w, x, y, width, height));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 700);
  EXPECT_EQ(run.wait_exit(SIGHUP), 0) << run.log();
}

TEST_F(StartupGui, PositionBelowMinus19LeavesTheDefaultPlace) {
  write_text(dir_ / "home" / ".config" / "Tarvolund" / "settingsMVP80.rvp",
             settings_text(-20, 30, 1000, 700));
  Program run(dir_, {});
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  int x, y, width, height;
  ASSERT_TRUE(g_x->geometry(w, x, y, width, height));
  EXPECT_NE(width, 1000);
  EXPECT_NE(height, 700);
  EXPECT_FALSE(has(g_x->wm_state(w), "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(StartupGui, QuietRemoteRunHasNoToolbarsAndItsImageBlockGoesAtExit) {
  const std::string name = "rvgui" + std::to_string(::getpid());
  const fs::path block = fs::path("/dev/shm") / name;
  Program run(dir_, {"-xr320x240", "-xw" + name});
  const Window w = run.wait_window("Tarvolund " + name);
  ASSERT_NE(w, 0u) << run.log();
  struct stat st {};
  ASSERT_EQ(::stat(block.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 640 * 480 * 3 + 1);

  const Shot shot = g_x->settled_screenshot(20);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  EXPECT_LT(shot.leftmost_where(orvaset_orange, 0, kScreenH - 1), 0);
  // The view's frames reach the block: the top left pixel in the background
  // colour, and the last byte says a frame is ready.
  const std::string image = read_text(block);
  ASSERT_EQ(image.size(), 640u * 480 * 3 + 1);
  const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(image[i])); };
  EXPECT_EQ((Rgb{byte(0), byte(1), byte(2)}), kViewColour);
  EXPECT_EQ(image.back(), 0);

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  EXPECT_FALSE(fs::exists(block));
  EXPECT_EQ(read_text(run.profile_file()).find("TBars8.0"), std::string::npos);
}

TEST_F(StartupGui, ImageBlockNameInUseEndsStartUp) {
  const std::string name = "rvguiused" + std::to_string(::getpid());
  const int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  Program run(dir_, {"-xr320x240", "-xw" + name});
  const int code = run.wait_exit(0, 90);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_NE(run.log().find("already in use"), std::string::npos) << run.log();
  EXPECT_TRUE(fs::exists(fs::path("/dev/shm") / name));  // someone else's: left alone
  ::shm_unlink(("/" + name).c_str());
  EXPECT_EQ(read_text(run.settings_file()), kNoChooserSettings);  // a failed start writes no settings
}

TEST_F(StartupGui, ClosingTheWindowEndsTheProgramWithLayoutAndSettings) {
  // No file: a new user's first model would bring the modal units question.
  Program run(dir_, {});
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  g_x->settled_screenshot(10);
  g_x->request_close(w);
  EXPECT_EQ(run.wait_exit(), 0) << run.log();
  EXPECT_NE(read_text(run.profile_file()).find("[MorvelProTBars8.0]"), std::string::npos);
  EXPECT_NE(read_text(run.settings_file()).find("STG_NT_WINDOW_SIZEX"), std::string::npos);
}

// The mapped modal window titled exactly so (message boxes carry the
// program's name alone, as the progress windows do), or 0.
static Window modal_window_titled(const std::string& title) {
  Display* d = g_x->display();
  XSync(d, False);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name && has(g_x->wm_state(children[i]), "_NET_WM_STATE_MODAL"))
        found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST_F(StartupGui, LogoutWithABoxOpenEndsTheProgramWithLayoutAndSettings) {
  // A box from the start file's open (its timer), a Yes/No question during
  // start-up, and a dialog of the toolkit's kind.
  struct Case {
    const char* name;
    const char* file;
    bool undo_file;
    const char* window;
  };
  const Case cases[] = {
      {"unable-to-open", "invalid/unparseable.stl", false, "Morvel Pro"},
      {"recovery-question", nullptr, true, "Morvel Pro"},
      {"units-question", "admesh/block.stl", false, "Choose units for part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_ / c.name;
    if (c.undo_file) {
      // The undo file of a session that did not end: start-up asks whether to recover it.
      const fs::path temp = dir / "tmp" / ("morvel-" + std::to_string(::getuid()));
      write_text(temp / "RVundo000", "left over");
      fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::vector<std::string> args;
    if (c.file) args.push_back(data(c.file));
    Program run(dir, args);
    Window box = 0;
    const auto end = Clock::now() + std::chrono::seconds(90);
    while (!(box = modal_window_titled(c.window)) && !run.exited() && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NE(box, 0u) << run.log();
    EXPECT_TRUE(g_x->settled_screenshot(10).save_png(dir / "box.png"));

    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
    const std::string log = run.log();
    // A crash of the leak checker's own tracer at exit is no report of the program's.
    if (!rv_test::leak_checker_crashed(log)) {
      EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    EXPECT_NE(read_text(run.profile_file()).find("[MorvelProTBars8.0]"), std::string::npos);
    EXPECT_NE(read_text(run.settings_file()).find("STG_NT_WINDOW_SIZEX"), std::string::npos);
  }
}

// File names are file names, whatever their characters: a name holding
// quotes and a switch opens as that file (no quiet mode from inside it), and
// a relative name with a leading minus opens instead of choosing an edition.
TEST_F(StartupGui, OddFileNamesOpenAsFiles) {
  const std::string model = read_text(data("openscad/LetterBlock.stl"));
  ASSERT_FALSE(model.empty());
  const std::string block = "rvevil" + std::to_string(::getpid());
  const fs::path quoted = dir_ / ("a\" -xw" + block + " \"b.stl");
  write_text(quoted, model);
  write_text(dir_ / "-dash.stl", model);
  struct Row {
    std::string arg;
    std::string title;
  } const rows[] = {
      {quoted.string(), "Morvel Pro - a\" -xw" + block + " \"b"},
      {"-dash.stl", "Morvel Pro - -dash"},  // relative to the program's folder
  };
  const fs::path cwd = fs::current_path();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arg);
    fs::current_path(dir_);
    Program run(dir_ / "run", {r.arg}, false);
    fs::current_path(cwd);
    EXPECT_NE(run.wait_window(r.title), 0u) << run.log();
    EXPECT_FALSE(fs::exists(fs::path("/dev/shm") / block));
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
}

}  // namespace app_startup_gui_test
