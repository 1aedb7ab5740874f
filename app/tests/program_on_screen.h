// Test helpers: the program run as a user would, on an Xvfb of the suite's
// own, its windows found and the screen read. The test target defines
// RV_PROGRAM, RV_SOURCE_DIR, RV_LSAN_SUPP and RV_GUI_OUT.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/tests/xvfb.h"

namespace gui_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 1024;
// Seconds the tests wait for what must come: the sanitized program on a
// loaded machine is slow, and a limit only matters when a run fails.
constexpr int kPatience = 180;

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string env_or(const char* name, const std::string& fallback) {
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
  // The leftmost x in rows y0..y1 whose pixel passes, or -1.
  template <class Pred>
  int leftmost_where(Pred pred, int y0, int y1) const {
    for (int x = 0; x < w; ++x)
      for (int y = y0; y <= y1; ++y)
        if (pred(at(x, y))) return x;
    return -1;
  }
  bool uniform() const {
    return std::all_of(px.begin(), px.end(), [&](const Rgb& c) { return c == px.front(); });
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

// The orange of the Orvaset button's arrow as drawn (antialiased); a greyed
// button has none.
inline bool orvaset_orange(const Rgb& c) { return c.r > 150 && c.g > 40 && c.g < 140 && c.b < 70; }

// A point on the enabled Orvaset button in the toolbar rows, found by its
// colour; false when there is none.
inline bool find_orvaset_button(const Shot& shot, int& x, int& y) {
  // The first button of the row: other pictures further right hold orange too.
  if ((x = shot.leftmost_where(orvaset_orange, 20, 89)) < 0) return false;
  for (y = 20; y < 90; ++y)
    if (orvaset_orange(shot.at(x, y))) return true;
  return false;
}

// The processor time (clock ticks) a process and its reaped children used;
// -1 when it is gone.
inline long long process_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  std::string state, field;
  rest >> state;
  if (state == "Z" || state == "X") return -1;
  long long ticks = 0;
  // Fields 14 to 17: utime, stime, cutime, cstime.
  for (int i = 4; i <= 17 && rest >> field; ++i)
    if (i >= 14) ticks += std::atoll(field.c_str());
  return ticks;
}

// Whether a live (not zombie) child of the process runs: a tool it started.
inline bool has_live_child(pid_t pid) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long long ppid = 0;
    if (rest >> state >> ppid && ppid == pid && state != "Z" && state != "X") return true;
  }
  return false;
}

// Waits until `done()` holds, or the process has been quiet for `quiet`
// (almost no processor time, no child running) without it, or `seconds`
// passed; whether done() held. A program waiting for its user is quiet; one
// that works towards a window is not, however slow the machine.
template <class Done>
bool until_done_or_quiet(pid_t pid, Done done, std::chrono::milliseconds quiet = std::chrono::milliseconds(2000),
                         int seconds = kPatience) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto since = Clock::now();
  long long base = process_ticks(pid);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long ticks = process_ticks(pid);
    if (ticks < 0) return done();
    const auto now = Clock::now();
    // Up to 5% of a processor and two ticks of slack count as quiet.
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
    if (ticks - base > 2 + spent / 200 || has_live_child(pid)) {
      since = now;
      base = ticks;
    } else if (now - since >= quiet) {
      return done();
    }
  }
  return done();
}

// Polls `done` until it holds or `seconds` passed; whether it held. Every
// wait of the GUI tests is for a condition: never a fixed time.
template <class Done>
bool wait_until(Done done, int seconds = kPatience) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Waits until the process is quiet: done with the input it was given (a
// menu up, a drag drawn, a click taken), however slow the machine.
inline void wait_quiet(pid_t pid) { until_done_or_quiet(pid, [] { return false; }); }

// The process that owns a window (_NET_WM_PID), or 0.
inline pid_t window_pid(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

class XServer {
 public:
  bool start() {
    name_ = rv_test::start_xvfb(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24",
                                pid_);
    if (name_.empty()) return false;
    display_ = XOpenDisplay(name_.c_str());
    // A window may go between finding it and using it: no error ends the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return display_ != nullptr;
  }
  void stop() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    rv_test::stop_process(pid_);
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
  // Whether the window is still a mapped top-level window.
  bool shown(Window w) const {
    XSync(display_, False);
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return false;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      found = children[i] == w && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
    }
    if (children) XFree(children);
    return found;
  }
  // Waits until the window is gone or unmapped; whether it went in time.
  bool wait_gone(Window w, int seconds = kPatience) const {
    return wait_until([&] { return !shown(w); }, seconds);
  }
  // Waits until the window is gone, or its program has been quiet with it
  // still up (the input given to it was lost: a Return taken by a
  // completion list, a click before its buttons were placed); whether it
  // went. Input given again only after this never meets a program still at
  // work on the first.
  bool gone_or_quiet(Window w, int seconds = kPatience) const {
    const pid_t owner = window_pid(display_, w);
    if (owner <= 0) return wait_gone(w, seconds);
    return until_done_or_quiet(owner, [&] { return !shown(w); }, std::chrono::milliseconds(2000), seconds);
  }
  // The first screenshot that shows `ready` and agrees with the one taken
  // 700 ms before (painting done); the last one when that did not come
  // within `seconds`.
  template <class Ready>
  Shot screenshot_when(Ready ready, int seconds = kPatience) const {
    Shot last = screenshot();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      Shot next = screenshot();
      if (next.px == last.px && ready(next)) return next;
      last = std::move(next);
    }
    return last;
  }
  // A painted screenshot (not one colour all over) once two in a row agree;
  // painting may take long on a loaded machine, settling at most `seconds`
  // more.
  Shot settled_screenshot(int seconds) const {
    screenshot_when([](const Shot& s) { return !s.uniform(); }, kPatience);
    return screenshot_when([](const Shot&) { return true; }, seconds);
  }

 private:
  pid_t pid_ = 0;
  std::string name_;
  Display* display_ = nullptr;
};

inline XServer* g_x = nullptr;

// One run of the program in its own home and temporary folders.
// The settings a run starts with when it brings none of its own: the
// operation-mode chooser that follows opening a model is switched off, so
// that a run meets only the windows it is about, and the window takes the
// whole screen as a new user's does (without a settings file the program
// sizes it from the screen).
inline constexpr char kNoChooserSettings[] =
    "RVSETTINGS 1.0\nSET GENERAL\nSTG_NT_WINDOW_SIZEX 1280\nSTG_NT_WINDOW_SIZEY 1024\n"
    "STG_OPERATION_MODE_DLG_SHOW 0\nENDSET\n";
static_assert(kScreenW == 1280 && kScreenH == 1024, "kNoChooserSettings names the screen's size");

// The profile sections that switch the tip of the day off at start-up, one
// per edition, and the profile file of every edition and variant.
inline constexpr const char* kTipSections[] = {"OstrelVTip", "CaldraVTip", "GlimraVTip", "MarrantVTip"};
inline constexpr const char* kProfileFiles[] = {
    "TarvolundOstrelVeltra.ini", "TarvolundCaldraVeltra.ini", "TarvolundGlimraVeltra.ini",
    "TarvolundMarrantVeltra.ini", "SizvetVeltra.ini", "PrinzoVeltra.ini", "TormundCastGeometryDesign.ini",
    "MorvelPro.ini"};

class Program {
 public:
  // `extra_env` holds more "NAME=value" entries for the program. Without
  // `operation_mode_chooser` a run without a settings file of an edition 2
  // variant starts with kNoChooserSettings in it. Without `start_tip` every
  // profile gets "StartUp=1" in each tip section it lacks, so that no tip of
  // the day waits at start-up.
  Program(const fs::path& home, const std::vector<std::string>& args, bool set_config_home = true,
          const std::vector<std::string>& extra_env = {}, bool operation_mode_chooser = false,
          bool start_tip = false)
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
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    fs::create_directories(home / "home");
    // A text cursor that does not blink: a screen with a field settles.
    const fs::path gtk = home / "home" / ".config" / "gtk-3.0";
    fs::create_directories(gtk);
    if (!fs::exists(gtk / "settings.ini"))
      std::ofstream(gtk / "settings.ini") << "[Settings]\ngtk-cursor-blink = false\n";
    // Every variant of edition 2 (the one with the chooser) has a file of its own.
    for (const char* code : {"MVP", "CVL", "SZVT", "PRNZO"}) {
      const fs::path file = config_home() / "Tarvolund" / (std::string("settings") + code + "80.rvp");
      if (operation_mode_chooser || fs::exists(file)) continue;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << kNoChooserSettings;
    }
    for (const char* name : kProfileFiles) {
      if (start_tip) break;
      const fs::path file = config_home() / "Tarvolund" / name;
      fs::create_directories(file.parent_path());
      const std::string text = fs::exists(file) ? read_text(file) : std::string();
      std::ofstream out(file, std::ios::app);
      if (!text.empty() && text.back() != '\n') out << '\n';
      for (const char* section : kTipSections)
        if (text.find("[" + std::string(section) + "]") == std::string::npos) out << "[" << section << "]\nStartUp=1\n";
    }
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
  pid_t pid() const { return pid_; }
  fs::path config_home() const { return home_ / "home" / ".config"; }
  fs::path settings_file() const { return config_home() / "Tarvolund" / "settingsMVP80.rvp"; }
  fs::path profile_file() const { return config_home() / "Tarvolund" / "MorvelPro.ini"; }
  std::string log() const { return read_text(log_); }

  // Waits for the window with that title; 0 when it did not come or the
  // program ended first.
  Window wait_window(const std::string& title, int seconds = kPatience) {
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
  int wait_exit(int signal = 0, int seconds = kPatience) {
    if (pid_ > 0 && signal) ::kill(pid_, signal);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!exited() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pid_ > 0) return -1;
    if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0 && rv_test::leak_checker_crashed(log())) return 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  fs::path home_;
  fs::path log_;
  pid_t pid_ = -1;
  int status_ = 0;
};

// A suite of runs of the program on an Xvfb it shares.
class ProgramOnScreen : public testing::Test {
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

// Sends one key with modifier state to a window.
inline void send_key(Display* d, Window w, KeySym sym, unsigned state) {
  XKeyEvent e{};
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.same_screen = True;
  e.state = state;
  e.keycode = XKeysymToKeycode(d, sym);
  e.type = KeyPress;
  XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
  e.type = KeyRelease;
  XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  XFlush(d);
}

// Presses Return in a window (the toolkit takes synthetic keys).
inline void press_return(Display* d, Window w) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  send_key(d, w, XK_Return, 0);
}

// Presses Return in a dialog until it goes: a completion list of a file
// dialog's name field, shown late on a loaded machine, may take a Return of
// its own. Whether it went.
inline bool confirm(Window dialog) {
  for (int i = 0; i < 10 && g_x->shown(dialog); ++i) {
    press_return(g_x->display(), dialog);
    g_x->gone_or_quiet(dialog);
  }
  return !g_x->shown(dialog);
}

// Answers a new user's units question (OK); false when it did not come
// within the time or did not go away.
inline bool answer_units(int seconds = kPatience) {
  Window units = 0;
  if (!wait_until([&] { return (units = g_x->find_window("Choose units for part")) != 0; }, seconds))
    return false;
  for (int i = 0; i < 10 && g_x->find_window("Choose units for part"); ++i) {
    press_return(g_x->display(), units);
    g_x->gone_or_quiet(units);
  }
  return !g_x->find_window("Choose units for part");
}

}  // namespace gui_test
