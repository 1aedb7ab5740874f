// The program as a new user starts it: MorvelPro under its own Xvfb with the
// real widgets, ended by SIGTERM as a logout would.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Shot {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  // The leftmost x in rows y0..y1 holding exactly that colour, or -1.
  int leftmost(Rgb c, int y0, int y1) const {
    int best = -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) == c && (best < 0 || x < best)) best = x;
    return best;
  }
  int count_colours(int x0, int y0, int x1, int y1) const {
    std::vector<int> seen;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Rgb c = at(x, y);
        const int key = (c.r << 16) | (c.g << 8) | c.b;
        if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
      }
    return static_cast<int>(seen.size());
  }
  bool save_png(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    std::vector<unsigned char> bytes;
    bytes.reserve(px.size() * 3);
    for (const Rgb& c : px) {
      bytes.push_back(static_cast<unsigned char>(c.r));
      bytes.push_back(static_cast<unsigned char>(c.g));
      bytes.push_back(static_cast<unsigned char>(c.b));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  }
};

// The program's colours: the view's background (STG_DPY_BACKGROUND, 0 0 0.5),
// and the button images of the Orvaset and System toolbars.
constexpr Rgb kViewColour{0, 0, 128};
constexpr Rgb kOrvaset{240, 128, 0};
constexpr Rgb kSystem{40, 90, 200};

class XServer {
 public:
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char c;
      const ssize_t n = ::read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    return display_ != nullptr;
  }
  void stop() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  Display* display() const { return display_; }
  const std::string& name() const { return name_; }

  // The mapped top-level window whose title starts with `title`, or 0.
  Window find_window(const std::string& title) const {
    XSync(display_, False);
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::string(name).rfind(title, 0) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }
  // The window's rectangle on the screen.
  bool geometry(Window w, int& x, int& y, int& width, int& height) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return false;
    Window child;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
    return true;
  }
  // The atoms of the window's _NET_WM_STATE property, by name.
  std::vector<std::string> wm_state(Window w) const {
    std::vector<std::string> names;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom prop = XInternAtom(display_, "_NET_WM_STATE", False);
    if (XGetWindowProperty(display_, w, prop, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* n = XGetAtomName(display_, atoms[i]);
        names.emplace_back(n ? n : "");
        if (n) XFree(n);
      }
      XFree(data);
    }
    return names;
  }
  Shot screenshot() const {
    Shot s;
    XImage* img = XGetImage(display_, DefaultRootWindow(display_), 0, 0, kScreenW, kScreenH,
                            AllPlanes, ZPixmap);
    if (!img) return s;
    s.w = kScreenW;
    s.h = kScreenH;
    s.px.resize(static_cast<std::size_t>(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        s.px[static_cast<std::size_t>(y) * s.w + x] = {static_cast<int>((p >> 16) & 0xff),
                                                       static_cast<int>((p >> 8) & 0xff),
                                                       static_cast<int>(p & 0xff)};
      }
    XDestroyImage(img);
    return s;
  }
  // Asks the window to close as a window manager's close button does.
  void request_close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }
  // A screenshot once two in a row agree (painting done), at most `seconds`.
  Shot settled_screenshot(int seconds) const {
    Shot last = screenshot();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      Shot next = screenshot();
      if (next.px == last.px) return next;
      last = std::move(next);
    }
    return last;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

XServer* g_x = nullptr;

// One run of the program in its own home and temporary folders.
class Program {
 public:
  Program(const fs::path& home, const std::vector<std::string>& args, bool set_config_home = true)
      : home_(home) {
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> env = {
        "DISPLAY=" + g_x->name(),
        "HOME=" + (home / "home").string(),
        "TMPDIR=" + (home / "tmp").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PATH=" + env_or("PATH", "/usr/bin:/bin"),
        "NO_AT_BRIDGE=1",
        "GDK_BACKEND=x11",
        "ASAN_OPTIONS=" + env_or("ASAN_OPTIONS", "detect_leaks=1"),
        "UBSAN_OPTIONS=" + env_or("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"),
        "LSAN_OPTIONS=suppressions=" RV_LSAN_SUPP ":print_suppressions=0",
    };
    if (set_config_home) env.push_back("XDG_CONFIG_HOME=" + config_home().string());
    fs::create_directories(home / "home");
    log_ = home / "program.log";
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<char*> argv = {const_cast<char*>(RV_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      ::execve(RV_PROGRAM, argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  fs::path config_home() const { return home_ / "home" / ".config"; }
  fs::path settings_file() const { return config_home() / "Tarvolund" / "settingsMVP80.rvp"; }
  fs::path profile_file() const { return config_home() / "Tarvolund" / "MorvelPro.ini"; }
  std::string log() const { return read_text(log_); }

  // Waits for the window with that title; 0 when it did not come or the
  // program ended first.
  Window wait_window(const std::string& title, int seconds = 90) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (Window w = g_x->find_window(title)) return w;
      if (exited()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
  }
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      pid_ = -1;
      return true;
    }
    return false;
  }
  // Exit code after the program ended by itself or after `signal`; -1 when
  // it did not end in time or ended by a signal.
  int wait_exit(int signal = 0, int seconds = 60) {
    if (pid_ > 0 && signal) ::kill(pid_, signal);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!exited() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pid_ > 0) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  fs::path home_;
  fs::path log_;
  pid_t pid_ = -1;
  int status_ = 0;
};

class StartupGui : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_x = new XServer;
    if (!g_x->start()) {
      g_x->stop();
      delete g_x;
      g_x = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (g_x) g_x->stop();
    delete g_x;
    g_x = nullptr;
  }
  void SetUp() override {
    if (!g_x) GTEST_SKIP() << "Xvfb could not be started";
    dir_ = fs::path(RV_GUI_OUT) / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  static std::string data(const char* name) {
    return env_or("RV_TEST_DATA", RV_SOURCE_DIR "/../shared/data") + "/" + name;
  }
  fs::path dir_;
};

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
  Program run(dir_, {data("openscad/LetterBlock.stl")}, false);
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  int x, y, width, height;
  ASSERT_TRUE(g_x->geometry(w, x, y, width, height));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, kScreenW);
  EXPECT_EQ(height, kScreenH);

  const Shot shot = g_x->settled_screenshot(20);
  ASSERT_EQ(shot.w, kScreenW);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  // The menu bar: captions drawn along the top.
  EXPECT_GT(shot.count_colours(0, 0, 200, 24), 4);
  // The toolbar row below it: the Orvaset button first, then the System bar.
  const int orvaset = shot.leftmost(kOrvaset, 20, 90);
  const int system = shot.leftmost(kSystem, 20, 90);
  EXPECT_GE(orvaset, 0);
  EXPECT_GT(system, orvaset);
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
  const Shot shot = g_x->settled_screenshot(20);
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
  EXPECT_LT(shot.leftmost(kOrvaset, 0, kScreenH - 1), 0);
  EXPECT_LT(shot.leftmost(kSystem, 0, kScreenH - 1), 0);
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
  EXPECT_FALSE(fs::exists(run.settings_file()));  // a failed start writes no settings
}

TEST_F(StartupGui, ClosingTheWindowEndsTheProgramWithLayoutAndSettings) {
  // No file: a new user's first model would bring the modal units question.
  Program run(dir_, {});
  const Window w = run.wait_window("Morvel Pro");
  ASSERT_NE(w, 0u) << run.log();
  g_x->settled_screenshot(10);
  g_x->request_close(w);
  EXPECT_EQ(run.wait_exit(0, 30), 0) << run.log();
  EXPECT_NE(read_text(run.profile_file()).find("[MorvelProTBars8.0]"), std::string::npos);
  EXPECT_NE(read_text(run.settings_file()).find("STG_NT_WINDOW_SIZEX"), std::string::npos);
}
