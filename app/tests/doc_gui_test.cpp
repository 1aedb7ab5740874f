// The document under Xvfb: a model opened from the command line by a new
// user, its units question answered, the tree and the title showing it.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/tests/program_on_screen.h"

namespace app_doc_gui_test {

using namespace gui_test;

namespace {

class DocGui : public ProgramOnScreen {};

// Core input events, so that the test's synthetic keys count.
const std::vector<std::string> kCoreKeys = {"GDK_CORE_DEVICE_EVENTS=1"};

// Types lower-case letters, digits, '/', '.' and '-' into a window.
void type_text(Display* d, Window w, const std::string& text) {
  for (char c : text) {
    KeySym sym = XK_space;
    if (c == '/') sym = XK_slash;
    else if (c == '.') sym = XK_period;
    else if (c == '-') sym = XK_minus;
    else sym = XStringToKeysym(std::string(1, c).c_str());
    send_key(d, w, sym, 0);
  }
}

// The root item's icon as the tree draws it.
constexpr Rgb kRootIcon{177, 213, 159};

// One key with Alt or Control held, as the keyboard gives it (the X test
// extension), so that menus and their mnemonics take it.
void fake_key(KeySym sym, unsigned state) {
  using KeyFn = int (*)(Display*, unsigned, int, unsigned long);
  static KeyFn key = [] {
    void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<KeyFn>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
  }();
  if (key == nullptr) return;
  Display* d = g_x->display();
  const KeyCode mod = XKeysymToKeycode(d, state & Mod1Mask ? XK_Alt_L : XK_Control_L);
  if (state) key(d, mod, True, CurrentTime);
  const KeyCode code = XKeysymToKeycode(d, sym);
  key(d, code, True, CurrentTime);
  key(d, code, False, CurrentTime);
  if (state) key(d, mod, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// A left click at a screen point, as the mouse gives it.
void fake_click(int x, int y) {
  using ButtonFn = int (*)(Display*, unsigned, int, unsigned long);
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return;
  auto button = reinterpret_cast<ButtonFn>(dlsym(lib, "XTestFakeButtonEvent"));
  auto motion = reinterpret_cast<MotionFn>(dlsym(lib, "XTestFakeMotionEvent"));
  Display* d = g_x->display();
  motion(d, -1, x, y, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  button(d, Button1, True, CurrentTime);
  button(d, Button1, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

// The top-level window titled exactly so (message boxes carry the
// program's name alone); 0 when none came in time (0 seconds: one look).
Window window_titled_exactly(const std::string& title, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    Display* d = g_x->display();
    XSync(d, False);
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
          if (std::string(name) == title) found = children[i];
          XFree(name);
        }
      }
      if (children) XFree(children);
    }
    if (found) return found;
    if (Clock::now() >= end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The password dialog's field as painted: whether its border shows the
// focus and how many dots it holds; dots -1 when no field is seen.
struct PasswordField {
  bool focused = false;
  int dots = -1;
};
PasswordField password_field(const Shot& s, Window dialog) {
  PasswordField f;
  int x, y, w, h;
  if (!g_x->geometry(dialog, x, y, w, h) || x < 0 || y < 2 || x + w > s.w || y + h > s.h) return f;
  // The field's white rows, read at its right end where no dot is drawn.
  const Rgb white{255, 255, 255};
  const int probe = x + w - 30;
  int top = -1, bottom = -1;
  for (int r = y; r < y + h; ++r)
    if (s.at(probe, r) == white) {
      if (top < 0) top = r;
      bottom = r;
    } else if (top >= 0) {
      break;
    }
  if (top < 0 || bottom - top < 8) return f;
  // The focus colours the border above the white rows blue.
  for (int r = top - 2; r < top && !f.focused; ++r)
    for (int c = x; c < x + w && !f.focused; ++c) {
      const Rgb p = s.at(c, r);
      f.focused = p.b > p.r + 40;
    }
  // Dots along the middle row: dark runs wider than the text cursor.
  const int mid = (top + bottom) / 2;
  f.dots = 0;
  int run = 0;
  for (int c = x; c < x + w; ++c) {
    const Rgb p = s.at(c, mid);
    if (p.r + p.g + p.b < 200) {
      ++run;
    } else {
      f.dots += run >= 4;
      run = 0;
    }
  }
  return f;
}

// Types a password into the password dialog and presses Return; false when
// no dialog came or it did not take it. Typing starts once the field shows
// empty with the focus, and Return waits until it shows one dot for each
// character (else the field is cleared and typed again). The dialog took
// the Return when it went, a message box came over it or its field showed
// empty again for the next question.
bool enter_password(Program& run, const std::string& text) {
  const Window w = run.wait_window("Password");
  if (!w) return false;
  Display* d = g_x->display();
  const auto field_is = [&](int dots) {
    return [&, dots](const Shot& s) {
      const PasswordField f = password_field(s, w);
      return f.focused && f.dots == dots;
    };
  };
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    const auto end = Clock::now() + std::chrono::seconds(kPatience);
    bool empty = false;
    while (!empty && g_x->shown(w) && Clock::now() < end) {
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      empty = field_is(0)(g_x->screenshot_when(field_is(0), 10));
      if (!empty && password_field(g_x->screenshot(), w).dots > 0) {
        // What an earlier attempt left: select all of it and delete it.
        send_key(d, w, XK_a, ControlMask);
        send_key(d, w, XK_BackSpace, 0);
      }
    }
    if (!empty) return false;
    type_text(d, w, text);
    const int dots = static_cast<int>(text.size());
    typed = field_is(dots)(g_x->screenshot_when(field_is(dots), 60));
  }
  if (!typed) return false;
  press_return(d, w);
  const auto taken = [&](const Shot& s) {
    return !g_x->shown(w) || window_titled_exactly("Morvel Pro", 0) != 0 ||
           password_field(s, w).dots == 0;
  };
  return taken(g_x->screenshot_when(taken));
}

// Keys through the menus from the frame, each once the program is quiet
// after the one before (a menu takes keys once it is up); again after Escape
// when `came` (a wait of its own) says the menu did not take them. Whether
// it did.
template <class Came>
bool through_menu(Program& run, Window frame, const std::vector<std::pair<KeySym, unsigned>>& keys,
                  Came came) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
    for (const auto& [sym, state] : keys) {
      fake_key(sym, state);
      wait_quiet(run.pid());
    }
    if (came()) return true;
    fake_key(XK_Escape, 0);
    fake_key(XK_Escape, 0);
  }
  return false;
}

TEST_F(DocGui, StlFromTheCommandLineNamesTheModelAndFillsTheTree) {
  Program run(dir_, {data("admesh/block.stl")}, true, kCoreKeys);
  const Window frame = run.wait_window("Morvel Pro");
  ASSERT_NE(frame, 0u) << run.log();
  // A new user is asked for the part's units first.
  ASSERT_TRUE(answer_units()) << run.log();
  EXPECT_NE(run.wait_window("Morvel Pro - block"), 0u) << run.log();

  // The tree's root item and the model drawn.
  const Shot shot = g_x->screenshot_when([](const Shot& s) {
    return s.leftmost(kRootIcon, 60, 400) >= 0 &&
           !(s.at(780, 540) == s.at(kScreenW - 30, kScreenH - 60));
  });
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  // The Model Tree bar on the left shows the root item "All" with its icon.
  EXPECT_GE(shot.leftmost(kRootIcon, 60, 400), 0);
  EXPECT_LT(shot.leftmost(kRootIcon, 60, 400), 300);
  // The model in the middle of the view, on the view's background.
  const Rgb background = shot.at(kScreenW - 30, kScreenH - 60);
  EXPECT_NE(shot.at(780, 540), background);
  EXPECT_EQ(shot.at(300, 100), background);
  // Shaded: the top face and the front face are lit differently.
  EXPECT_NE(shot.at(760, 330), shot.at(630, 630));
  EXPECT_NE(shot.at(760, 330), background);

  // The tree: the group opens to its mesh item, and a click selects it.
  fake_click(31, 107);
  wait_quiet(run.pid());
  fake_click(110, 130);
  wait_quiet(run.pid());
  const Shot picked = g_x->settled_screenshot(5);
  EXPECT_TRUE(picked.save_png(dir_ / "tree-picked.png"));
  // View > Hide Object hides the picked mesh: its item's icon turns to the
  // hidden one, and its group's to the partly shown one.
  const auto item_changed = [&](const Shot& s) { return !(s.at(71, 130) == picked.at(71, 130)); };
  through_menu(run, frame, {{XK_v, Mod1Mask}, {XK_h, 0}, {XK_Return, 0}},
               [&] { return item_changed(g_x->screenshot_when(item_changed, 60)); });
  const Shot hidden = g_x->settled_screenshot(5);
  EXPECT_TRUE(hidden.save_png(dir_ / "tree-hidden.png"));
  EXPECT_NE(hidden.at(71, 130), picked.at(71, 130));
  EXPECT_NE(hidden.at(57, 107), picked.at(57, 107));

  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  const std::string profile = read_text(run.profile_file());
  EXPECT_NE(profile.find("block.stl"), std::string::npos) << profile;
}

TEST_F(DocGui, PlainEditionSavesStlThroughTheRealDialog) {
  const fs::path out = fs::path("/tmp") / ("docgui" + std::to_string(::getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  Program run(dir_, {"-d", data("admesh/block.stl")}, true, kCoreKeys);
  ASSERT_NE(run.wait_window("Tarvolund Caldra Veltra"), 0u) << run.log();
  ASSERT_TRUE(answer_units());
  const Window frame = run.wait_window("Tarvolund Caldra Veltra - block");
  ASSERT_NE(frame, 0u) << run.log();
  g_x->settled_screenshot(5);
  // Ctrl+S: without the Morvel Pro flag Save goes through Save As.
  XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
  send_key(g_x->display(), frame, XK_s, ControlMask);
  const Window dialog = run.wait_window("Save As");
  ASSERT_NE(dialog, 0u) << run.log();
  wait_quiet(run.pid());
  g_x->settled_screenshot(10);
  // The name field has the focus: select it all, type the path, Return.
  send_key(g_x->display(), dialog, XK_a, ControlMask);
  type_text(g_x->display(), dialog, (out / "copy.stl").string());
  confirm(dialog);
  wait_until([&] { return fs::exists(out / "copy.stl"); });
  const Shot shot = g_x->settled_screenshot(5);
  EXPECT_TRUE(shot.save_png(dir_ / "screen.png"));
  ASSERT_TRUE(fs::exists(out / "copy.stl")) << run.log();
  // Binary STL of 12 facets.
  EXPECT_EQ(fs::file_size(out / "copy.stl"), 84u + 12u * 50u);
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  fs::remove_all(out);
}

// A folder the test can type (lower-case letters and digits), removed at
// the end.
struct TypedFolder {
  fs::path path;
  explicit TypedFolder(const std::string& stem)
      : path(fs::path("/tmp") / (stem + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TypedFolder() { fs::remove_all(path); }
};

// block.stl opened and its units answered, then File > Save As from the
// keyboard (Ctrl+S would save beside the STL): the dialog, laid out and
// painted, or 0.
Window save_as_on_block(Program& run) {
  if (run.wait_window("Morvel Pro") == 0 || !answer_units()) return 0;
  const Window frame = run.wait_window("Morvel Pro - block");
  if (frame == 0) return 0;
  g_x->settled_screenshot(5);
  Window dialog = 0;
  if (!through_menu(run, frame, {{XK_f, Mod1Mask}, {XK_a, 0}},
                    [&] { return (dialog = run.wait_window("Save As", 60)) != 0; }))
    return 0;
  wait_quiet(run.pid());
  g_x->settled_screenshot(10);
  return dialog;
}

TEST_F(DocGui, EncryptedSaveAsAsksTwiceAndReopensWithThePasswordOnly) {
  const TypedFolder folder("docgui-enc");
  const fs::path& out = folder.path;
  {
    Program run(dir_, {data("admesh/block.stl")}, true, kCoreKeys);
    const Window dialog = save_as_on_block(run);
    ASSERT_NE(dialog, 0u) << run.log();
    // "Encrypt" below the file list, then the name.
    fake_click(116, 853);
    wait_quiet(run.pid());
    fake_click(660, 127);
    wait_quiet(run.pid());
    send_key(g_x->display(), dialog, XK_a, ControlMask);
    type_text(g_x->display(), dialog, (out / "enc.cvl").string());
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "1-save-as.png"));
    ASSERT_TRUE(confirm(dialog)) << run.log();
    // The password twice; a retype that differs brings a note and the first
    // question again.
    ASSERT_TRUE(enter_password(run, "abc")) << run.log();
    // The same dialog asks for the retype.
    ASSERT_NE(g_x->find_window("Password"), 0u) << run.log();
    ASSERT_TRUE(enter_password(run, "abd")) << run.log();
    const Window note = window_titled_exactly("Morvel Pro", kPatience);
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "2-mismatch.png"));
    ASSERT_NE(note, 0u) << run.log();
    press_return(g_x->display(), note);
    ASSERT_TRUE(g_x->gone_or_quiet(note) || confirm(note)) << run.log();
    EXPECT_FALSE(fs::exists(out / "enc.rve"));
    ASSERT_TRUE(enter_password(run, "abc")) << run.log();
    ASSERT_TRUE(enter_password(run, "abc")) << run.log();
    wait_until([&] { return fs::exists(out / "enc.rve"); });
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "3-saved.png"));
    EXPECT_TRUE(fs::exists(out / "enc.rve")) << run.log();
    EXPECT_FALSE(fs::exists(out / "enc.cvl"));
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  ASSERT_TRUE(fs::exists(out / "enc.rve"));
  {
    // A wrong password: the note of a wrong password, no model.
    Program run(dir_, {(out / "enc.rve").string()}, true, kCoreKeys);
    ASSERT_TRUE(enter_password(run, "xyz")) << run.log();
    const Window note = window_titled_exactly("Morvel Pro", kPatience);
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "4-wrong-password.png"));
    ASSERT_NE(note, 0u) << run.log();
    press_return(g_x->display(), note);
    EXPECT_TRUE(g_x->gone_or_quiet(note) || confirm(note)) << run.log();
    // No model comes: the program goes quiet without its title.
    EXPECT_FALSE(until_done_or_quiet(run.pid(), [] { return g_x->find_window("Morvel Pro - enc") != 0; }));
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
  {
    Program run(dir_, {(out / "enc.rve").string()}, true, kCoreKeys);
    ASSERT_TRUE(enter_password(run, "abc")) << run.log();
    EXPECT_NE(run.wait_window("Morvel Pro - enc"), 0u) << run.log();
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "5-reopened.png"));
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
}

// Encrypt ticked for the native row, then another filter chosen: the file is
// written as that filter's type, unencrypted, under the typed name.
TEST_F(DocGui, EncryptTickedThenQuendleFilterSavesAPlainQuendleFile) {
  const TypedFolder folder("docgui-qnr");
  const fs::path& out = folder.path;
  Program run(dir_, {data("admesh/block.stl")}, true, kCoreKeys);
  const Window dialog = save_as_on_block(run);
  ASSERT_NE(dialog, 0u) << run.log();
  // "Encrypt", then the filter list and its second row.
  for (const auto& [x, y] : {std::pair{116, 853}, std::pair{1109, 853}, std::pair{1093, 885}}) {
    fake_click(x, y);
    wait_quiet(run.pid());
  }
  EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "1-quendle-row.png"));
  fake_click(660, 127);
  wait_quiet(run.pid());
  send_key(g_x->display(), dialog, XK_a, ControlMask);
  type_text(g_x->display(), dialog, (out / "plain.qnr").string());
  ASSERT_TRUE(confirm(dialog)) << run.log();
  wait_until([&] { return fs::exists(out / "plain.qnr") || g_x->find_window("Password") != 0; });
  EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "2-saved.png"));
  EXPECT_EQ(g_x->find_window("Password"), 0u) << run.log();
  EXPECT_TRUE(fs::exists(out / "plain.qnr")) << run.log();
  EXPECT_FALSE(fs::exists(out / "plain.rve"));
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

// File > Open through the real dialog: the path typed, Return; false when
// the dialog did not come.
bool open_through_dialog(Program& run, Window frame, const fs::path& file) {
  XSetInputFocus(g_x->display(), frame, RevertToParent, CurrentTime);
  send_key(g_x->display(), frame, XK_o, ControlMask);
  const Window dialog = window_titled_exactly("Open", kPatience);
  if (!dialog) return false;
  wait_quiet(run.pid());
  g_x->settled_screenshot(10);
  if (file.empty()) {
    XSetInputFocus(g_x->display(), dialog, RevertToParent, CurrentTime);
    send_key(g_x->display(), dialog, XK_Escape, 0);
  } else {
    XSetInputFocus(g_x->display(), dialog, RevertToParent, CurrentTime);
    type_text(g_x->display(), dialog, file.string());
    confirm(dialog);
  }
  return wait_until([] { return !g_x->find_window("Open"); });
}

// File > Open keeps the model and its title when the dialog is cancelled or
// the file does not load; an opened file asks nothing at the end; the file
// is in the recent list of the next run, enabled, and opens from there.
TEST_F(DocGui, OpenKeepsTheModelAndTheRecentListOutlivesTheRun) {
  // Windows come and go while the test looks for them.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Files under a folder the test can type.
  const fs::path files = fs::path("/tmp") / ("docgui-open" + std::to_string(::getpid()));
  fs::remove_all(files);
  fs::create_directories(files);
  struct RemoveAtEnd {
    fs::path p;
    ~RemoveAtEnd() { fs::remove_all(p); }
  } remove_at_end{files};
  fs::copy_file(data("admesh/block.stl"), files / "block.stl");
  {
    // A binary STL whose count promises 12 facets of which 5 are there.
    std::string bytes(80, ' ');
    bytes += std::string("\x0c\0\0\0", 4) + std::string(5 * 50, '\0');
    std::ofstream(files / "cut.stl", std::ios::binary) << bytes;
  }
  {
    Program run(dir_, {}, true, kCoreKeys);
    const Window frame = run.wait_window("Morvel Pro - Untitled");
    ASSERT_NE(frame, 0u) << run.log();
    g_x->settled_screenshot(5);
    ASSERT_TRUE(open_through_dialog(run, frame, files / "block.stl")) << run.log();
    ASSERT_TRUE(answer_units()) << run.log();
    ASSERT_NE(run.wait_window("Morvel Pro - block"), 0u) << run.log();
    // The model drawn on the view's background.
    const Shot opened = g_x->screenshot_when([](const Shot& s) {
      return !(s.at(780, 540) == s.at(kScreenW - 30, kScreenH - 60));
    });
    EXPECT_TRUE(opened.save_png(dir_ / "1-opened.png"));
    const Rgb background = opened.at(kScreenW - 30, kScreenH - 60);
    ASSERT_NE(opened.at(780, 540), background);

    // Cancel in the dialog.
    ASSERT_TRUE(open_through_dialog(run, frame, {})) << run.log();
    EXPECT_NE(window_titled_exactly("Morvel Pro - block", 5), 0u);
    const Shot cancelled = g_x->settled_screenshot(10);
    EXPECT_TRUE(cancelled.save_png(dir_ / "2-cancelled.png"));
    EXPECT_EQ(cancelled.at(780, 540), opened.at(780, 540));

    // A file that does not load: its message, then the model as it was.
    ASSERT_TRUE(open_through_dialog(run, frame, files / "cut.stl")) << run.log();
    const Window box = window_titled_exactly("Morvel Pro", kPatience);
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "3-message.png"));
    ASSERT_NE(box, 0u) << run.log();
    const auto end = Clock::now() + std::chrono::seconds(kPatience);
    // Each box answered, until the program is quiet without one.
    const auto next_box = [&] {
      Window next = 0;
      until_done_or_quiet(run.pid(), [&] { return (next = window_titled_exactly("Morvel Pro", 0)) != 0; });
      return next;
    };
    for (Window w = box; w && Clock::now() < end; w = next_box()) confirm(w);
    EXPECT_NE(window_titled_exactly("Morvel Pro - block", 5), 0u);
    const Shot kept = g_x->settled_screenshot(10);
    EXPECT_TRUE(kept.save_png(dir_ / "4-kept.png"));
    EXPECT_EQ(kept.at(780, 540), opened.at(780, 540));

    // The window's close button ends the program without a question.
    g_x->request_close(frame);
    const int code = run.wait_exit();
    EXPECT_TRUE(g_x->screenshot().save_png(dir_ / "5-closed.png"));
    ASSERT_EQ(code, 0) << run.log();
    EXPECT_NE(read_text(run.profile_file()).find((files / "block.stl").string()), std::string::npos);
  }
  {
    Program run(dir_, {}, true, kCoreKeys);
    const Window frame = run.wait_window("Morvel Pro - Untitled");
    ASSERT_NE(frame, 0u) << run.log();
    g_x->settled_screenshot(5);
    // File, Open Recently Used Files, the first entry.
    ASSERT_TRUE(through_menu(run, frame, {{XK_f, Mod1Mask}, {XK_f, 0}, {XK_Return, 0}}, [&] {
      return run.wait_window("Choose units for part", 60) != 0;
    })) << run.log();
    ASSERT_TRUE(answer_units()) << run.log();
    EXPECT_NE(run.wait_window("Morvel Pro - block"), 0u) << run.log();
    EXPECT_TRUE(g_x->settled_screenshot(5).save_png(dir_ / "7-reopened.png"));
    EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
  }
}

}  // namespace

}  // namespace app_doc_gui_test
