// Fix Model as a new user reaches it: MorvelPro under its own Xvfb opens a
// model with holes, the model is picked in the Model Tree and Fix Model >
// Verify Shells is chosen from the keyboard, so the command goes through the
// frame's own command routing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_screen.h"

using namespace gui_test;

namespace {

std::vector<Window> windows_titled(const std::string& title) {
  Display* d = g_x->display();
  XSync(d, False);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) out.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return out;
}

void press(Window w, KeySym sym, unsigned state = 0) {
  XSetInputFocus(g_x->display(), w, RevertToParent, CurrentTime);
  send_key(g_x->display(), w, sym, state);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// A left click at a point of the window.
void click(Window w, int x, int y) {
  Display* d = g_x->display();
  XButtonEvent e{};
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.x = x;
  e.y = y;
  e.x_root = x;
  e.y_root = y;
  e.same_screen = True;
  e.button = Button1;
  e.type = ButtonPress;
  XSendEvent(d, w, True, ButtonPressMask, reinterpret_cast<XEvent*>(&e));
  e.type = ButtonRelease;
  e.state = Button1Mask;
  XSendEvent(d, w, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&e));
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// Waits for a window with exactly that title; 0 when none came in time.
Window wait_titled(const std::string& title, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const auto found = windows_titled(title);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return 0;
}

// Whether the window is a mapped top-level window.
bool viewable(Window w) {
  Display* d = g_x->display();
  XSync(d, False);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return false;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    found = children[i] == w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  }
  if (children) XFree(children);
  return found;
}

// Presses Return in the window until it is gone (its default button).
bool answer(Window w, int seconds = 20) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (!viewable(w)) return true;
    press(w, XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  return !viewable(w);
}

// Opens the File menu with Alt+F (its first item highlighted), moves `right`
// menus along and `down` items into the menu, and activates the item.
void menu_command(Window frame, int right, int down) {
  press(frame, XK_f, Mod1Mask);
  for (int i = 0; i < right; ++i) press(frame, XK_Right);
  for (int i = 0; i < down; ++i) press(frame, XK_Down);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The first key after the moves is not taken by the menu: Return, then
  // Space activates the highlighted item.
  press(frame, XK_Return);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  press(frame, XK_space);
}

class FixModelGui : public ProgramOnScreen {
 protected:
  void shot(const std::string& name) {
    EXPECT_TRUE(g_x->settled_screenshot(10).save_png(dir_ / (name + ".png")));
  }
  // Answers the message boxes as they come (Return: OK or Yes), a
  // screenshot of each; their heights in order.
  std::vector<int> answer_boxes(const std::string& step, int first_wait = 60) {
    std::vector<int> heights;
    for (Window box; (box = wait_titled("Morvel Pro", heights.empty() ? first_wait : 8)) != 0;) {
      int x, y, w, h;
      if (!g_x->geometry(box, x, y, w, h)) break;
      heights.push_back(h);
      shot(step + "-" + std::to_string(heights.size()));
      if (!answer(box)) break;
    }
    shot(step + "-done");
    return heights;
  }
};

}  // namespace

TEST_F(FixModelGui, VerifyShellsFromTheMenuSwitchesPartModeToShell) {
  // Core input events, so that the test's synthetic keys count.
  Program run(dir_, {data("defects/logo-holes.stl")}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  ASSERT_NE(run.wait_window("Morvel Pro"), 0u) << run.log();
  const Window units = run.wait_window("Choose units for part", 30);
  ASSERT_NE(units, 0u) << run.log();
  const bool units_answered = answer(units);
  shot("0-units");
  ASSERT_TRUE(units_answered);
  const Window frame = run.wait_window("Morvel Pro - logo-holes", 30);
  ASSERT_NE(frame, 0u) << run.log();
  shot("0-opened");
  // A click on the model's item under the root in the Model Tree.
  click(frame, 115, 107);
  shot("0-model-selected");

  // Fix Model (the eighth menu) > Verify Shells (its first item here): in
  // Part mode the frame switches to Shell mode and says so in one box.
  menu_command(frame, 7, 0);
  EXPECT_EQ(answer_boxes("1-shell-mode").size(), 1u) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}
