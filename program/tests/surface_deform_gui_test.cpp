// Deformations as a user sees them, on an Xvfb of the suite's own. First the
// 3D view alone (the deform probe, a red plate seen from above in a 400 px
// pane): a 100 px drag twists the plate by 180 degrees live and the release
// leaves it drawn as before, a key ends the drag with the plate unchanged,
// and the section placement's crosses show after the placement and are gone
// after the next redraw. Then MorvelPro -i on a VDA-FS plate: Transform >
// Deform > Twist Numeric... turns its far end, Surface > Reshape > Top to
// Bottom twice leaves it drawn as it was, and Edit > Undo takes the twist
// back. Menus are clicked where the window text module reports their items.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

extern char** environ;

namespace program_surface_deform_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

// The probe program on the suite's Xvfb, talked to line by line.
class ProbeRun {
 public:
  explicit ProbeRun(const fs::path& dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    const std::string display = "DISPLAY=" + g_x->name();
    const std::string home = "HOME=" + dir.string();
    const std::string asan = "ASAN_OPTIONS=" + env_or("ASAN_OPTIONS", "detect_leaks=0");
    std::vector<std::string> env = {display, home, "NO_AT_BRIDGE=1", "GDK_BACKEND=x11", asan,
                                    "GDK_CORE_DEVICE_EVENTS=1", "PATH=" + env_or("PATH", "/usr/bin:/bin")};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(RV_DEFORM_PROBE), nullptr};
    if (posix_spawn(&pid_, RV_DEFORM_PROBE, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~ProbeRun() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0) {
      // Its input closed, it ends by itself; else it is stopped.
      if (!wait_until([&] { return ::waitpid(pid_, &status_, WNOHANG) == pid_; }, 30)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
      }
    }
    if (from_ >= 0) ::close(from_);
  }
  pid_t pid() const { return pid_; }
  void send(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "probe gone";
  }
  // The next line the probe answers; empty when none came in time.
  std::string line(int seconds = kPatience) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (const std::size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char chunk[256];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1, status_ = 0;
  std::string buffer_;
};

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool is_red(const Rgb& c) { return c.r > 120 && c.g < 60 && c.b < 60; }
bool is_white(const Rgb& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// The pixels of a screen rectangle, row by row.
std::vector<Rgb> region(const Shot& s, int x0, int y0, int w, int h) {
  std::vector<Rgb> out;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) out.push_back(s.at(x, y));
  return out;
}
int count_if(const std::vector<Rgb>& px, bool (*pred)(const Rgb&)) {
  int n = 0;
  for (const Rgb& c : px) n += pred(c) ? 1 : 0;
  return n;
}
int differing(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] == b[i] ? 0 : 1;
  return n;
}

// XTest: the pointer to a screen point, the left button down or up.
void pointer_to(int x, int y) {
  fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
  XFlush(g_x->display());
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
}
void left_button(bool down) {
  fake_input().button(g_x->display(), Button1, down ? True : False, CurrentTime);
  XFlush(g_x->display());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}
// Pressed at (x, y), then up by dy pixels in steps, the button held.
void drag_up(int x, int y, int dy) {
  pointer_to(x, y);
  left_button(true);
  for (int k = 10; k <= dy; k += 10) pointer_to(x, y - k);
}

class SurfaceDeformGui : public MenuSteps {
 protected:
  // A painted screenshot, kept as the step's picture.
  Shot screen(const std::string& step) {
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    return s;
  }
  // The view's part of the screen: the middle of the main window right of
  // the Model Tree, above the status bar.
  std::vector<Rgb> view_pixels(pid_t pid, const std::string& step) {
    wait_quiet(pid);
    return region(screen(step), 500, 250, 600, 500);
  }
};

}  // namespace

TEST_F(SurfaceDeformGui, TheViewTwistsLiveEndsByAKeyAndShowsSectionMarkersOnce) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  ProbeRun probe(dir_);
  ASSERT_GT(probe.pid(), 0);
  ASSERT_EQ(probe.line(), "ready 400 400");
  const Window w = wait_titled("Deform probe", kPatience);
  ASSERT_NE(w, 0u);
  int x0 = 0, y0 = 0, width = 0, height = 0;
  ASSERT_TRUE(g_x->geometry(w, x0, y0, width, height));
  const auto pane = [&](const std::string& step) { return region(screen(step), x0, y0, 400, 400); };
  const std::vector<Rgb> before = pane("0-before");
  const int red = count_if(before, is_red);
  ASSERT_GT(red, 400 * 400 / 20);

  // A quarter of the pane upwards: 180 degrees over the plate's length, its
  // ends turned by 90 degrees about x, seen edge-on from above.
  probe.send("twist");
  ASSERT_EQ(probe.line(), "armed");
  drag_up(x0 + 200, y0 + 300, 100);
  const std::vector<Rgb> during = pane("1-during");
  EXPECT_LT(count_if(during, is_red), red * 3 / 4);
  left_button(false);
  const std::vector<std::string> ended = words(probe.line());
  ASSERT_EQ(ended.size(), 4u);
  EXPECT_EQ(ended[0], "ended");
  EXPECT_EQ(ended[1], "1");
  EXPECT_NEAR(std::atof(ended[2].c_str()), std::acos(-1.0), 1e-5);
  EXPECT_EQ(ended[3], "1") << "the plate's words are restored for the command";
  EXPECT_EQ(differing(pane("2-after"), before), 0);

  // A key ends the drag with 0 and the plate as it was.
  probe.send("twist");
  ASSERT_EQ(probe.line(), "armed");
  drag_up(x0 + 200, y0 + 300, 100);
  EXPECT_GT(differing(pane("3-key-during"), before), 1000);
  XSetInputFocus(g_x->display(), w, RevertToParent, CurrentTime);
  type_key(XK_a);
  const std::vector<std::string> keyed = words(probe.line());
  ASSERT_EQ(keyed.size(), 4u);
  EXPECT_EQ(keyed[1], "0");
  EXPECT_EQ(keyed[3], "1") << "the plate's words are as before the drag";
  left_button(false);
  EXPECT_EQ(differing(pane("4-key-after"), before), 0);

  // The section placed: crosses at the guide's joint and at the fix point
  // (on the plate), white; the next redraw takes them away.
  probe.send("markers");
  const std::vector<std::string> m = words(probe.line());
  ASSERT_EQ(m.size(), 5u) << (m.empty() ? "" : m[0]);
  const int jx = x0 + std::atoi(m[1].c_str()), jy = y0 + std::atoi(m[2].c_str());
  const int fx = x0 + std::atoi(m[3].c_str()), fy = y0 + std::atoi(m[4].c_str());
  const Shot marked = screen("5-markers");
  EXPECT_TRUE(is_white(marked.at(jx, jy - 8)));
  EXPECT_TRUE(is_white(marked.at(fx + 8, fy)));
  EXPECT_TRUE(is_white(marked.at(fx, fy + 8)));
  probe.send("redraw");
  EXPECT_EQ(probe.line(), "redrawn 0");
  const Shot redrawn = screen("6-redrawn");
  EXPECT_FALSE(is_white(redrawn.at(jx, jy - 8)));
  EXPECT_TRUE(is_red(redrawn.at(fx + 8, fy)));
  EXPECT_TRUE(is_red(redrawn.at(fx, fy + 8)));
  probe.send("quit");
}

TEST_F(SurfaceDeformGui, TwistNumericTurnsThePlateTopToBottomTwiceKeepsItAndUndoTakesItBack) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // A 100 x 20 plate of 10 x 2 patches.
  const fs::path plate = dir_ / "plate.vda";
  {
    const std::string script = std::string(RV_SOURCE_DIR) + "/bench/make_plate_vda.sh";
    const std::string out = plate.string();
    char* argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.c_str()), const_cast<char*>("100"),
                    const_cast<char*>("20"), const_cast<char*>("10"), const_cast<char*>("2"),
                    const_cast<char*>(out.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/bash", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  log_ = dir_ / "windows.log";
  Program run(dir_, {"-i", plate.string()}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Transform");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  click_model_item(frame_.id, 115);
  const std::vector<Rgb> flat = view_pixels(run.pid(), "0-opened");

  ASSERT_TRUE(menu_path(run.pid(), {"Transform", "Deform", "Twist Numeric..."})) << run.log();
  const Window axis = wait_titled("Twist along", kPatience);
  ASSERT_NE(axis, 0u) << run.log();
  shot("1-axis");
  ASSERT_TRUE(answer(axis));
  // Then its angle, centre and refine, the presets taken with OK.
  const Window values = wait_titled("Twist", kPatience);
  ASSERT_NE(values, 0u) << run.log();
  ASSERT_TRUE(answer(values));
  const std::vector<Rgb> twisted = view_pixels(run.pid(), "2-twisted");
  EXPECT_GT(differing(twisted, flat), 2000);

  for (int k = 0; k < 2; ++k) {
    click_model_item(frame_.id, 115);
    ASSERT_TRUE(menu_path(run.pid(), {"Surface", "Reshape", "Top to Bottom"})) << run.log();
    wait_quiet(run.pid());
  }
  EXPECT_EQ(differing(view_pixels(run.pid(), "3-top-bottom-twice"), twisted), 0);

  // Undo takes back the last step first: the second flip, the first, then
  // the twist.
  for (const char* step : {"Undo Top to Bottom", "Undo Top to Bottom", "Undo Twist"}) {
    ASSERT_TRUE(menu_path(run.pid(), {"Edit", step})) << step << "\n" << run.log();
    wait_quiet(run.pid());
  }
  // As opened, but for a few pixels of the selection box's lines that lie
  // in the flat plate's plane.
  EXPECT_LT(differing(view_pixels(run.pid(), "4-undone"), flat), 20);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

}  // namespace program_surface_deform_gui_test
