// Fix Model as a new user reaches it: MorvelPro under its own Xvfb opens a
// model with holes, the model is picked in the Model Tree, Fix Model >
// Verify Shells, Repair Shells and Verify Shells again are chosen with the
// mouse (the commands go through the frame's own command routing), the
// model is saved through the real Save As dialog and opened again. Without
// the pick, Verify Shells works on the ROOT's models.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_screen.h"
#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/shell.h"
#include "model/tests/group_contexts.h"
#include "model/tests/model_file_fixture.h"

#include <X11/XKBlib.h>
#include <dlfcn.h>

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

const FakeInput& fake_input() {
  static const FakeInput input;
  return input;
}

// One key with Shift, Control or Alt held, as typed on the keyboard.
void type_key(KeySym sym, unsigned state = 0, int pause_ms = 250) {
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

// A left click at a point of the screen, as the mouse gives it.
void click_at(int x, int y) {
  Display* d = g_x->display();
  const FakeInput& in = fake_input();
  in.motion(d, -1, x, y, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  in.button(d, Button1, True, CurrentTime);
  in.button(d, Button1, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// The mapped top-level windows (menus included).
int mapped_windows() {
  Display* d = g_x->display();
  XSync(d, False);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  int mapped = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    mapped += XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable;
  }
  if (children) XFree(children);
  return mapped;
}

// Opens the menu whose title is at x on the menu bar, waits for it to show
// and clicks the item at y.
void menu_item(int x, int y) {
  const int before = mapped_windows();
  click_at(x, 12);
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (mapped_windows() <= before && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  click_at(x + 32, y);
}

// Fix Model > the item at `index` (0 Verify Shells, 1 Repair Shells) by
// mouse, as a user picks it.
void fix_model_command(int index) { menu_item(588, 37 + 25 * index); }

// Types the text into the window's focused field, Shift where the
// keyboard needs it.
void type_text(Window w, const std::string& text) {
  Display* d = g_x->display();
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    type_key(sym, XkbKeycodeToKeysym(d, code, 0, 0) == sym ? 0 : ShiftMask, 30);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The mesh groups of a model file read in this process as File > Open
// reads it: their names, status words and triangles with open edges.
struct GroupStatus {
  std::string name;
  int status;
  int open;
};
std::vector<GroupStatus> file_groups(const fs::path& file) {
  shell_services_install(shell_services_headless());
  model_init();
  mesh_state_reset();
  model_block_init();
  file_input_reset();
  std::vector<GroupStatus> out;
  int result = 0;
  std::string short_name, base_name;
  int32_t* records = nullptr;
  if (processfile(file, &result, &short_name, &base_name, &records) &&
      merge_input_into_model(1, result, nullptr, short_name, base_name, "", "", records))
    for (int32_t* g : icktxt_groups())
      out.push_back({get_record_name(g) ? get_record_name(g) : "", get_group_word20(g),
                     open_triangles(g)});
  free_loaded_models();
  mesh_kernel_state_reset();
  core_state_reset();
  return out;
}

class FixModelGui : public ProgramOnScreen {
 protected:
  void shot(const std::string& name) {
    EXPECT_TRUE(g_x->settled_screenshot(10).save_png(dir_ / (name + ".png")));
  }
  // The operation's settings page ("In Command") closed with OK, as it
  // stands; false when none came.
  bool accept_sheet(const std::string& step) {
    const Window sheet = wait_titled("In Command", 60);
    if (!sheet) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shot(step);
    press(sheet, XK_Return);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (viewable(sheet) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (viewable(sheet)) {
      // OK is the first of the four buttons at the sheet's bottom right.
      int x, y, w, h;
      if (g_x->geometry(sheet, x, y, w, h)) click_at(x + w - 342, y + h - 26);
    }
    const auto gone = Clock::now() + std::chrono::seconds(10);
    while (viewable(sheet) && Clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return !viewable(sheet);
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

TEST_F(FixModelGui, VerifyRepairVerifySaveAndReopen) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  // Core input events, so that the boxes take the test's sent keys.
  const std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1"};
  const fs::path saved = dir_ / "saved" / "logo-fixed.cvl";
  fs::create_directories(saved.parent_path());
  const std::vector<GroupStatus> before = file_groups(data("defects/logo-holes.stl"));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].status, 0);
  EXPECT_GT(before[0].open, 0);
  std::vector<int> verify, repair, again;
  {
    Program run(dir_, {data("defects/logo-holes.stl")}, true, env);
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

    // The report of the open edges, the repair-colour question (Yes) and
    // the note that all error kinds are shown.
    fix_model_command(0);
    EXPECT_TRUE(accept_sheet("1-verify-sheet")) << run.log();
    verify = answer_boxes("1-verify");
    EXPECT_EQ(verify.size(), 3u) << run.log();
    // Repair reports the repaired shell; the colours are set already.
    fix_model_command(1);
    EXPECT_TRUE(accept_sheet("2-repair-sheet")) << run.log();
    repair = answer_boxes("2-repair");
    EXPECT_EQ(repair.size(), 1u) << run.log();
    // No errors left: one short report.
    fix_model_command(0);
    EXPECT_TRUE(accept_sheet("3-verify-again-sheet")) << run.log();
    again = answer_boxes("3-verify-again");
    ASSERT_EQ(again.size(), 1u) << run.log();
    ASSERT_FALSE(verify.empty());
    EXPECT_LT(again[0], verify[0]);
    EXPECT_EQ(again[0], repair.empty() ? 0 : repair[0]);

    // File > Save As: the name field has the focus, its type is the
    // native one.
    menu_item(19, 146);
    const Window save = wait_titled("Save As", 30);
    ASSERT_NE(save, 0u) << run.log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    shot("4-save-as");
    press(save, XK_a, ControlMask);
    type_text(save, saved.string());
    shot("4-save-as-typed");
    press(save, XK_Return);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!fs::exists(saved) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shot("4-saved");
    ASSERT_TRUE(fs::exists(saved)) << run.log();
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  // The file holds the repaired shell with its status: verified, correct.
  const std::vector<GroupStatus> groups = file_groups(saved);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "logo-holes (Verified)");
  EXPECT_EQ(groups[0].status, 1);
  EXPECT_EQ(groups[0].open, 0);

  // Reopened: the repaired shell verifies without errors at once.
  Program run(dir_, {saved.string()}, true, env);
  const Window units = run.wait_window("Choose units for part", 90);
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const Window frame = run.wait_window("Morvel Pro - logo-fixed", 30);
  ASSERT_NE(frame, 0u) << run.log();
  shot("5-reopened");
  click(frame, 115, 107);
  fix_model_command(0);
  EXPECT_TRUE(accept_sheet("5-verify-sheet")) << run.log();
  // The short report first; a new run asks for the repair colours again.
  const std::vector<int> reopened = answer_boxes("5-verify");
  ASSERT_GE(reopened.size(), 1u) << run.log();
  EXPECT_EQ(reopened[0], again[0]);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(FixModelGui, VerifyShellsOnTheRootSwitchesToShellAndVerifiesTheModel) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  Program run(dir_, {data("defects/logo-holes.stl")}, true, {"GDK_CORE_DEVICE_EVENTS=1"});
  const Window units = run.wait_window("Choose units for part", 90);
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  ASSERT_NE(run.wait_window("Morvel Pro - logo-holes", 30), 0u) << run.log();
  shot("0-opened");
  // The ROOT is current after opening: in Part mode the frame switches to
  // Shell mode and says so in one box; Verify then works on every model.
  fix_model_command(0);
  EXPECT_EQ(answer_boxes("1-shell-mode").size(), 1u) << run.log();
  EXPECT_TRUE(accept_sheet("2-verify-sheet")) << run.log();
  EXPECT_EQ(answer_boxes("2-verify").size(), 3u) << run.log();
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}
