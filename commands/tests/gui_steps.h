// Test helpers for runs of the program driven as a user drives it: windows
// found by title, keys and clicks through the server's test extension,
// message boxes answered with a screenshot each, and the mesh groups of a
// model file read in the test's own process. The test target defines what
// app/tests/program_on_screen.h needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_screen.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"

#include <X11/XKBlib.h>
#include <dlfcn.h>

namespace gui_test {

// Pixels of a rectangle of the screen that fit.
template <class Pred>
int count_pixels(const Shot& s, int x0, int y0, int x1, int y1, Pred fit) {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, s.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, s.w); ++x)
      if (fit(s.at(x, y))) ++n;
  return n;
}

// The box of the black pixels inside a rectangle of the screen; false when
// there are none.
inline bool black_box(const Shot& s, int x0, int y0, int x1, int y1, int& bx0, int& by0, int& bx1, int& by1) {
  const Rgb black{0, 0, 0};
  bx0 = by0 = 1 << 30;
  bx1 = by1 = -1;
  for (int y = std::max(y0, 0); y < std::min(y1, s.h); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, s.w); ++x)
      if (s.at(x, y) == black) {
        bx0 = std::min(bx0, x);
        by0 = std::min(by0, y);
        bx1 = std::max(bx1, x);
        by1 = std::max(by1, y);
      }
  return bx1 >= 0;
}

// The viewable top-level windows, in stacking order.
inline std::vector<Window> viewable_windows() {
  Display* d = g_x->display();
  XSync(d, False);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

inline std::vector<Window> windows_titled(const std::string& title) {
  std::vector<Window> out;
  for (Window w : viewable_windows()) {
    char* name = nullptr;
    if (XFetchName(g_x->display(), w, &name) && name) {
      if (title == name) out.push_back(w);
      XFree(name);
    }
  }
  return out;
}

inline void press(Window w, KeySym sym, unsigned state = 0) {
  XSetInputFocus(g_x->display(), w, RevertToParent, CurrentTime);
  send_key(g_x->display(), w, sym, state);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// A left click at a point of the window.
inline void click(Window w, int x, int y) {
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
inline Window wait_titled(const std::string& title, int seconds) {
  Window w = 0;
  wait_until(
      [&] {
        const auto found = windows_titled(title);
        w = found.empty() ? 0 : found.front();
        return w != 0;
      },
      seconds);
  return w;
}

// Whether the window is a mapped top-level window.
inline bool viewable(Window w) {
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

// Presses Return in the window until it is gone (its default button):
// again only when the program is quiet with the window still up.
inline bool answer(Window w) {
  for (int i = 0; i < 10 && viewable(w); ++i) {
    press(w, XK_Return);
    g_x->gone_or_quiet(w);
  }
  return !viewable(w);
}

// The server's test extension, loaded when the system has it: its key and
// button presses go through the server as a user's do (menus keep their
// grabs), where sent events may be lost while a menu opens.
struct FakeInput {
  using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
  using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  KeyFn key = nullptr;
  ButtonFn button = nullptr;
  MotionFn motion = nullptr;
  FakeInput() {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    key = reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent"));
    button = reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
    motion = reinterpret_cast<MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
  }
  bool ok() const { return key && button && motion; }
};

inline const FakeInput& fake_input() {
  static const FakeInput input;
  return input;
}

// A left-button drag from one screen point to another in `steps` moves,
// `pause_ms` apart.
inline void drag_left(int x0, int y0, int x1, int y1, int steps = 10, int pause_ms = 60) {
  Display* d = g_x->display();
  const FakeInput& in = fake_input();
  in.motion(d, -1, x0, y0, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  in.button(d, Button1, True, CurrentTime);
  XFlush(d);
  for (int i = 1; i <= steps; ++i) {
    in.motion(d, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  in.button(d, Button1, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// One key with Shift, Control or Alt held, as typed on the keyboard.
inline void type_key(KeySym sym, unsigned state = 0, int pause_ms = 250) {
  Display* d = g_x->display();
  const FakeInput& in = fake_input();
  std::vector<KeyCode> mods;
  if (state & ShiftMask) mods.push_back(XKeysymToKeycode(d, XK_Shift_L));
  if (state & ControlMask) mods.push_back(XKeysymToKeycode(d, XK_Control_L));
  if (state & Mod1Mask) mods.push_back(XKeysymToKeycode(d, XK_Alt_L));
  for (KeyCode m : mods) in.key(d, m, True, CurrentTime);
  const KeyCode code = XKeysymToKeycode(d, sym);
  in.key(d, code, True, CurrentTime);
  in.key(d, code, False, CurrentTime);
  for (auto m = mods.rbegin(); m != mods.rend(); ++m) in.key(d, *m, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
}

// A click (the left button unless said) at a point of the screen, as the
// mouse gives it.
inline void click_at(int x, int y, unsigned button = Button1) {
  Display* d = g_x->display();
  const FakeInput& in = fake_input();
  in.motion(d, -1, x, y, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  in.button(d, button, True, CurrentTime);
  in.button(d, button, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// The list under a point of the screen (a drop-down list) turned by the
// wheel: `up` notches up, then `down` notches down.
inline void wheel_list_at(int x, int y, int up, int down) {
  Display* d = g_x->display();
  const FakeInput& in = fake_input();
  in.motion(d, -1, x, y, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < up + down; ++i) {
    const unsigned button = i < up ? Button4 : Button5;
    in.button(d, button, True, CurrentTime);
    in.button(d, button, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

// The viewable top-level window not among `before` that holds the screen
// point, or 0.
inline Window new_window_at(const std::vector<Window>& before, int px, int py) {
  for (Window w : viewable_windows()) {
    if (std::find(before.begin(), before.end(), w) != before.end()) continue;
    int x, y, width, height;
    if (g_x->geometry(w, x, y, width, height) && px >= x && px < x + width && py >= y &&
        py < y + height)
      return w;
  }
  return 0;
}

// Opens the menu whose title is at x on the menu bar and clicks its item at
// y once the menu is up under that point and painted. When the menu did not
// come, or stayed after the click (the click missed), Escape closes what is
// open and it goes again. Whether the menu took the click.
inline bool menu_item(int x, int y) {
  const int ix = x + 32;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::vector<Window> before = viewable_windows();
    click_at(x, 12);
    Window menu = 0;
    const auto end = Clock::now() + std::chrono::seconds(attempt == 3 ? kPatience : 30);
    while (!(menu = new_window_at(before, ix, y)) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (menu) {
      // The menu painted (more than its background) and settled.
      int mx, my, mw, mh;
      if (g_x->geometry(menu, mx, my, mw, mh))
        g_x->screenshot_when([&](const Shot& s) {
          return s.count_colours(std::max(mx, 0), std::max(my, 0), std::min(mx + mw, s.w) - 1,
                                 std::min(my + mh, s.h) - 1) > 2;
        });
      click_at(ix, y);
      if (g_x->wait_gone(menu, 30)) return true;
    }
    type_key(XK_Escape);
    type_key(XK_Escape);
    // What the click opened is gone before the next one.
    const auto gone = Clock::now() + std::chrono::seconds(kPatience);
    while (viewable_windows().size() > before.size() && Clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Fix Model > the item at `index` (0 Verify Shells, 1 Repair Shells) by
// mouse, as a user picks it; whether the menu took the click.
inline bool fix_model_command(int index) { return menu_item(588, 37 + 25 * index); }

// Types the text into the window's focused field, Shift where the
// keyboard needs it.
inline void type_text(Window w, const std::string& text) {
  Display* d = g_x->display();
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    type_key(sym, XkbKeycodeToKeysym(d, code, 0, 0) == sym ? 0 : ShiftMask, 30);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Reads a model file in this process as File > Open reads it and calls
// fn() once the model holds it (not when it could not be read).
template <class Fn>
void for_file_model(const fs::path& file, Fn fn) {
  shell_services_install(shell_services_headless());
  model_init();
  mesh_state_reset();
  model_block_init();
  file_input_reset();
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(file, &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    fn();
  free_loaded_models();
  mesh_kernel_state_reset();
  core_state_reset();
}

// fn(group) for each triangle-model group of a model file read as above.
template <class Fn>
void for_file_groups(const fs::path& file, Fn fn) {
  for_file_model(file, [&] {
    for (int32_t* g : icktxt_groups()) fn(g);
  });
}

// The mesh groups of a model file: their names, status words and triangles
// with open edges.
struct GroupStatus {
  std::string name;
  int status;
  int open;
};
inline std::vector<GroupStatus> file_groups(const fs::path& file) {
  std::vector<GroupStatus> out;
  for_file_groups(file, [&](int32_t* g) {
    out.push_back({get_record_name(g) ? get_record_name(g) : "", get_group_word20(g),
                   open_triangles(g)});
  });
  return out;
}

// The triangles of a model file's groups, each as its corners' coordinates
// in ascending order, the list sorted: equal for files holding the same
// triangles in any order.
using Corners = std::array<float, 9>;
inline std::vector<Corners> file_triangles(const fs::path& file) {
  std::vector<Corners> out;
  for_file_groups(file, [&](int32_t* g) {
    MeshContext* ctx = context_of(g);
    if (!ctx || !ctx->tree) return;
    tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
      if (!t) return true;
      std::array<std::array<float, 3>, 3> v;
      for (int i = 0; i < 3; ++i) v[static_cast<std::size_t>(i)] = {t->v[i]->x, t->v[i]->y, t->v[i]->z};
      std::sort(v.begin(), v.end());
      Corners c;
      for (std::size_t i = 0; i < 9; ++i) c[i] = v[i / 3][i % 3];
      out.push_back(c);
      return true;
    });
  });
  std::sort(out.begin(), out.end());
  return out;
}

class GuiSteps : public ProgramOnScreen {
 protected:
  void shot(const std::string& name) {
    EXPECT_TRUE(g_x->settled_screenshot(10).save_png(dir_ / (name + ".png")));
  }
  // The first model's item of the Model Tree clicked as the mouse does (the
  // tree takes the keyboard), dx from the frame's left edge.
  static void click_model_item(Window frame, int dx) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(frame, x, y, w, h)) click_at(x + dx, y + 107);
  }
  // The operation's settings page ("In Command") closed with OK, as it
  // stands; false when none came.
  bool accept_sheet(const std::string& step) {
    const Window sheet = wait_titled("In Command", kPatience);
    if (!sheet) return false;
    shot(step);
    press(sheet, XK_Return);
    for (int i = 0; i < 5 && !g_x->gone_or_quiet(sheet); ++i) {
      // OK is the first of the four buttons at the sheet's bottom right.
      int x, y, w, h;
      if (g_x->geometry(sheet, x, y, w, h)) click_at(x + w - 342, y + h - 26);
    }
    return !viewable(sheet);
  }
  // Answers the message boxes as they come (Return: OK or Yes), a
  // screenshot of each; their heights in order. After the first, the next
  // is waited for until the program is quiet without one. The boxes carry
  // the product's name as their title.
  std::vector<int> answer_boxes(const std::string& step, int first_wait = kPatience,
                                const std::string& title = "Morvel Pro") {
    std::vector<int> heights;
    pid_t owner = 0;
    for (;;) {
      Window box = 0;
      if (heights.empty() || owner <= 0) {
        box = wait_titled(title, heights.empty() ? first_wait : 60);
      } else {
        until_done_or_quiet(owner, [&] {
          const auto found = windows_titled(title);
          box = found.empty() ? 0 : found.front();
          return box != 0;
        });
      }
      if (!box) break;
      if (owner == 0) owner = window_pid(g_x->display(), box);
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

}  // namespace gui_test
