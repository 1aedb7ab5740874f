// Runs of the program whose windows the window text module reports: the
// windows found by what they show, and menus clicked where their items are.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"

extern char** environ;

namespace gui_test {

// Some of the texts holds the part.
inline bool any_mentions(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// The text field of a shown window (the module's entries) that shows the
// text, or null.
inline const window_text::Label* entry_showing(const window_text::Shown& s, const std::string& text) {
  for (const window_text::Label& l : s.entries)
    if (l.text == text) return &l;
  return nullptr;
}

// Runs a program of the build (or a script through bash) to the end; true
// when it ended with 0.
inline bool run_to_end(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The view's pixels, sampled on a grid over its middle, that differ from its
// background corner.
inline int view_drawn_pixels() {
  const Shot s = g_x->settled_screenshot(10);
  const Rgb background = s.at(kScreenW - 30, kScreenH - 60);
  int drawn = 0;
  for (int y = 300; y < 800; y += 4)
    for (int x = 500; x < 1100; x += 4) drawn += s.at(x, y) == background ? 0 : 1;
  return drawn;
}

// Whether povray is on the PATH.
inline bool have_povray() {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  std::size_t at = 0;
  while (at <= p.size()) {
    const std::size_t end = p.find(':', at);
    const std::string dir = p.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!dir.empty() && ::access((dir + "/povray").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

class MenuSteps : public GuiSteps {
 protected:
  using Label = window_text::Label;
  using Shown = window_text::Shown;

  // The program's environment with the window text module logging to
  // windows.log, read from its start.
  std::vector<std::string> env() {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
            "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  // The main window, found by its product name and a menu title.
  bool start(Program& run, const std::string& product, const std::string& menu) {
    const auto frame = next_shown(run.pid(), [&](const Shown& s) {
      return s.title.rfind(product, 0) == 0 && s.label(menu);
    });
    if (!frame) return false;
    frame_ = *frame;
    return true;
  }

  // The program on a file, its units question answered; the main window
  // found by the product name and the Surface menu. False when either did
  // not come.
  bool open_with_units(Program& run, const std::string& product) {
    const Window units = run.wait_window("Choose units for part");
    if (!units || !answer(units)) return false;
    const auto frame = next_shown(run.pid(), [&](const Shown& s) {
      return s.title.rfind(product, 0) == 0 && s.label("Surface");
    });
    if (!frame) return false;
    frame_ = *frame;
    return true;
  }

  // The next window the module reports after the last one taken that fits
  // `want`, or none once the program is quiet without one.
  std::optional<Shown> next_shown(pid_t pid, const std::function<bool(const Shown&)>& want) {
    std::optional<Shown> found;
    until_done_or_quiet(pid, [&] {
      const std::vector<Shown> all = window_text::read_log(log_);
      for (std::size_t i = seen_; i < all.size() && !found; ++i) {
        seen_ = i + 1;
        if (!all[i].changed && want(all[i])) found = all[i];
      }
      return found.has_value();
    });
    return found;
  }
  static void click_label(Window w, const Label& l) {
    int x = 0, y = 0, width = 0, height = 0;
    if (g_x->geometry(w, x, y, width, height)) click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }
  // Menu > item > ... of the main window (submenus opened by their rows),
  // clicked where they are shown; false when an item is missing or greyed.
  bool menu_path(pid_t pid, const std::vector<std::string>& path) {
    const Label* title = frame_.label(path.front());
    if (!title) return false;
    for (int tries = 0; tries < 3; ++tries) {
      click_label(frame_.id, *title);
      std::size_t i = 1;
      for (; i < path.size(); ++i) {
        const std::string& item = path[i];
        const auto m = next_shown(pid, [&](const Shown& s) { return s.title.empty() && s.label(item); });
        if (!m) break;
        shot("menu-" + item);
        const Label* l = m->label(item);
        if (l->greyed) {
          for (std::size_t k = 0; k < i; ++k) type_key(XK_Escape);
          return false;
        }
        click_label(m->id, *l);
      }
      if (i == path.size()) return true;
      for (std::size_t k = 0; k < i; ++k) type_key(XK_Escape);
    }
    return false;
  }
  bool menu_command(pid_t pid, const std::string& menu, const std::string& item) {
    return menu_path(pid, {menu, item});
  }

  using GuiSteps::answer_boxes;
  // Message boxes and questions as they come: the button of `prefer` when
  // the box has one, else OK; the texts seen.
  std::vector<std::string> answer_boxes(pid_t pid, const std::string& prefer, int at_most = 6) {
    std::vector<std::string> seen;
    for (int i = 0; i < at_most; ++i) {
      const auto box = next_shown(pid, [](const Shown& s) {
        return s.is_box() && (s.has_button("OK") || s.has_button("Yes") || s.has_button("No"));
      });
      if (!box) break;
      seen.push_back(box->text());
      const Label* b = box->label(box->has_button(prefer) ? prefer : "OK", true);
      if (!b) b = box->label("Yes", true);
      if (b) click_label(box->id, *b);
      wait_quiet(pid);
    }
    return seen;
  }
  // The edition's boxes (titled by its product) as they come, answered with
  // `prefer` where the box has it, else OK; their texts.
  std::vector<std::string> edition_boxes(pid_t pid, const std::string& prefer, int at_most) {
    std::vector<std::string> seen;
    for (int i = 0; i < at_most; ++i) {
      const auto box = next_shown(pid, [](const Shown& s) {
        return !s.title.empty() && (s.has_button("OK") || s.has_button("Yes"));
      });
      if (!box) break;
      seen.push_back(box->text());
      const Label* b = box->label(box->has_button(prefer) ? prefer : "OK", true);
      if (b) click_label(box->id, *b);
      wait_quiet(pid);
    }
    return seen;
  }
  // The window of the title, once the boxes before it are answered (the
  // button of `prefer` when a box has one, else OK); their texts into asked.
  std::optional<Shown> through_boxes(pid_t pid, const std::string& title, const std::string& prefer,
                                     std::vector<std::string>* asked = nullptr) {
    for (int i = 0; i < 8; ++i) {
      const auto shown = next_shown(pid, [&](const Shown& s) {
        return s.title == title || (s.is_box() && (s.has_button("OK") || s.has_button("Yes") || s.has_button("No")));
      });
      if (!shown) return std::nullopt;
      if (shown->title == title && !shown->is_box()) return shown;
      if (asked) asked->push_back(shown->text());
      const Label* b = shown->label(shown->has_button(prefer) ? prefer : "OK", true);
      if (!b) b = shown->label("Yes", true);
      if (b) click_label(shown->id, *b);
      wait_quiet(pid);
    }
    return std::nullopt;
  }

  // Starts the program with -r on `model`, answers the units question and
  // waits for the main window (titled from `product`, with a Render menu).
  // more_env: more "NAME=value" entries for the program.
  bool open_rendering(std::unique_ptr<Program>& run, const std::string& model, const std::string& product,
                      const std::vector<std::string>& more_env = {}) {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                    "RV_WINDOW_TEXT_LOG=" + log_.string()};
    env.insert(env.end(), more_env.begin(), more_env.end());
    run = std::make_unique<Program>(dir_, std::vector<std::string>{"-r", model}, true, env);
    const Window units = run->wait_window("Choose units for part", 300);
    if (!units || !answer(units)) return false;
    const auto frame = next_shown(run->pid(), [&](const Shown& s) {
      return s.title.rfind(product, 0) == 0 && s.label("Render");
    });
    if (!frame) return false;
    frame_ = *frame;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    wait_quiet(run->pid());
    return true;
  }

  // The environment of a run with the window text module logging into a
  // fresh log.
  std::vector<std::string> window_text_env() {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  // The main window, titled from `product` with its Create Geometry menu, as
  // frame_; false when it did not come.
  bool wait_geometry_frame(pid_t pid, const std::string& product) {
    const auto frame = next_shown(pid, [&](const Shown& s) {
      return s.title.rfind(product, 0) == 0 && s.label("Create Geometry");
    });
    if (!frame) return false;
    frame_ = *frame;
    return true;
  }

  // Starts the program on `model` with the window text module (and the
  // extra environment entries), answers the units question, waits for the
  // main window with its Color and Texture menu and passes the operation
  // mode chooser; null when a step failed.
  std::unique_ptr<Program> open_model(const fs::path& model, const std::vector<std::string>& extra = {}) {
    log_ = dir_ / "windows.log";
    std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                    "RV_WINDOW_TEXT_LOG=" + log_.string()};
    env.insert(env.end(), extra.begin(), extra.end());
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{model.string()}, true, env);
    const Window units = run->wait_window("Choose units for part");
    EXPECT_NE(units, 0u) << run->log();
    if (!units || !answer(units)) return nullptr;
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return s.title.rfind("Morvel Pro", 0) == 0 && s.label("Color and Texture");
    });
    EXPECT_TRUE(frame) << run->log();
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }
  // Starts the program with an edition switch ("-d", "-i", ...) on `model`
  // (with extra environment entries), answers the units question, waits for
  // a main window with File and Help menus and passes the operation mode
  // chooser; null when a step failed.
  std::unique_ptr<Program> open_edition(const std::string& edition, const fs::path& model,
                                        const std::vector<std::string>& extra = {}) {
    log_ = dir_ / "windows.log";
    seen_ = 0;
    std::vector<std::string> env = {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                    "RV_WINDOW_TEXT_LOG=" + log_.string()};
    env.insert(env.end(), extra.begin(), extra.end());
    auto run = std::make_unique<Program>(dir_, std::vector<std::string>{edition, model.string()}, true, env);
    const Window units = run->wait_window("Choose units for part", 300);
    if (!units || !answer(units)) return nullptr;
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return !s.title.empty() && s.label("File") && s.label("Help");
    });
    if (!frame) return nullptr;
    frame_ = *frame;
    if (const Window mode = wait_titled("Choose the Operation Mode", 5)) press(mode, XK_Escape);
    wait_quiet(run->pid());
    return run;
  }
  // The file chooser ("Open", or the title given) that comes next given the
  // path; false when none came.
  bool choose_file(pid_t pid, const fs::path& path, const std::string& title = "Open") {
    const auto open = next_shown(pid, [&](const Shown& s) { return s.title == title; });
    if (!open) return false;
    type_text(open->id, path.string());
    // The chooser may still be completing the typed name: Return until it goes.
    for (int k = 0; k < 4 && viewable(open->id); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      press(open->id, XK_Return);
      wait_quiet(pid);
    }
    return true;
  }
  // File > Insert... of a model, its units question answered.
  bool insert_file(pid_t pid, const fs::path& file) {
    if (!menu_command(pid, "File", "Insert...") || !choose_file(pid, file, "Insert")) return false;
    const Window units = wait_titled("Choose units for part", kPatience);
    if (!units || !answer(units)) return false;
    wait_quiet(pid);
    return true;
  }
  // Lines for the probe program (program/tests/morvelpro_probe.cpp, started
  // with RV_PROBE_DIR set to the test's folder); the next report's
  // "key value" lines.
  void tell(const std::string& lines) {
    const fs::path part = dir_ / "probe-in.part";
    std::ofstream(part) << lines;
    fs::rename(part, dir_ / "probe-in");
  }
  std::map<std::string, std::string> report() {
    std::error_code ec;
    fs::remove(dir_ / "probe-out", ec);
    tell("report\n");
    std::map<std::string, std::string> out;
    for (int i = 0; i < 100 && !fs::exists(dir_ / "probe-out", ec); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(dir_ / "probe-out");
    std::string key, value;
    while (in >> key && std::getline(in >> std::ws, value)) out[key] = value;
    return out;
  }
  // The next window shown with the title.
  std::optional<Shown> shown_titled(pid_t pid, const std::string& title) {
    return next_shown(pid, [&](const Shown& s) { return s.title == title; });
  }
  // The x of the button on the bars' row at y whose tip shows the text, or
  // -1: the mouse rests on each place in turn until the tip comes. The
  // search starts `from` pixels right of x0: by default at the bars after
  // the view direction bar, where the Clipping bar docks.
  int button_with_tip(pid_t pid, int x0, int x1, int y, const std::string& text, int from = 600) {
    for (int x = x0 + from; x < std::min(x1, x0 + 960); x += 12) {
      click_free(x0 + 600, y + 400);
      fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
      XFlush(g_x->display());
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      const auto tip = next_shown(pid, [&](const Shown& s) {
        for (const Label& l : s.labels)
          if (s.title.empty() && l.text.find(text) != std::string::npos) return true;
        return false;
      });
      if (tip) return x;
    }
    return -1;
  }
  // The pointer moved away over the view, without a click.
  static void click_free(int x, int y) {
    fake_input().motion(g_x->display(), -1, x, y, CurrentTime);
    XFlush(g_x->display());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The n-th model item of the Model Tree (0 the first) clicked; with
  // shift, Shift is held through the click.
  void click_tree_row(int n, bool shift = false) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(frame_.id, x, y, w, h)) return;
    if (!shift) return click_at(x + 110, y + 107 + 23 * n);
    Display* d = g_x->display();
    const FakeInput& in = fake_input();
    const KeyCode shift_key = XKeysymToKeycode(d, XK_Shift_L);
    in.motion(d, -1, x + 110, y + 107 + 23 * n, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    in.key(d, shift_key, True, CurrentTime);
    in.button(d, Button1, True, CurrentTime);
    in.button(d, Button1, False, CurrentTime);
    in.key(d, shift_key, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Fix Model > Verify Shells... on the first model: its page with OK, the
  // messages answered No, else OK.
  bool verify_shells(pid_t pid) {
    click_tree_row(0);
    wait_quiet(pid);
    if (!menu_path(pid, {"Fix Model", "Verify Shells..."})) return false;
    for (int i = 0; i < 10; ++i) {
      const auto shown = next_shown(pid, [](const Shown& s) {
        return (s.is_box() || s.title == "In Command") && (s.has_button("OK") || s.has_button("No"));
      });
      if (!shown) break;
      const Label* button = shown->label(shown->has_button("No") ? "No" : "OK", true);
      if (button) click_label(shown->id, *button);
      wait_quiet(pid);
    }
    return true;
  }
  // File > Save As... as STL (the filter list's first row); whether the
  // file came.
  bool save_stl(Program& run, const fs::path& file) {
    if (!menu_command(run.pid(), "File", "Save As...")) return false;
    const auto save = shown_titled(run.pid(), "Save As");
    if (!save) return false;
    wait_quiet(run.pid());
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(save->id, x, y, w, h)) return false;
    wheel_list_at(x + w - 80, y + h - 72, 8, 0);
    wait_quiet(run.pid());
    type_key(XK_a, ControlMask);
    type_text(save->id, file.string());
    press(save->id, XK_Return);
    wait_until([&] { return fs::exists(file) && !viewable(save->id); });
    answer_boxes(run.pid(), "No", 2);
    return fs::exists(file);
  }

  // Create Geometry > Curve Input > Circle...: a drag from the centre, the
  // dialog's OK.
  bool draw_circle(pid_t pid, int cx, int cy, int r) {
    if (!menu_path(pid, {"Create Geometry", "Curve Input", "Circle..."})) return false;
    wait_quiet(pid);
    drag_left(cx, cy, cx + r, cy, 10, 40);
    const auto dlg = next_shown(pid, [](const Shown& s) { return s.label("Nbr. of points") != nullptr; });
    if (!dlg) return false;
    const Label* ok = dlg->label("OK");
    if (!ok) return false;
    click_label(dlg->id, *ok);
    wait_quiet(pid);
    return true;
  }
  // A settled screenshot, kept as step.png.
  Shot screen(const std::string& step) {
    const Shot s = g_x->settled_screenshot(10);
    EXPECT_TRUE(s.save_png(dir_ / (step + ".png")));
    return s;
  }
#ifdef RV_VDABENCH
  // LetterBlock.stl's triangles written as flat patches (vdabench --write
  // --stl-surfaces) in the test's folder; empty when that failed.
  fs::path letterblock_patches() {
    const fs::path patches = dir_ / "letters.vda";
    const std::string stl = std::string(RV_SOURCE_DIR) + "/../shared/data/openscad/LetterBlock.stl";
    return run_to_end({RV_VDABENCH, "--write", patches.string(), "--stl-surfaces", stl}) ? patches : fs::path();
  }
#endif
  // Rows of the Model Tree (runs of pixel lines with ink) between top and
  // bottom below the main window's top; -1 without the window.
  int model_tree_rows(pid_t pid, const std::string& step, int top = 60, int bottom = 180) {
    wait_quiet(pid);
    const Shot s = screen(step);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return -1;
    int rows = 0;
    bool in_row = false;
    for (int y = fy + top; y < fy + bottom; ++y) {
      bool ink = false;
      for (int x = fx + 60; x < fx + 180 && !ink; ++x) ink = !(s.at(x, y) == Rgb{255, 255, 255});
      if (ink && !in_row) ++rows;
      in_row = ink;
    }
    return rows;
  }
  // Pixels of the kind over the main window's 3D view, every `step`-th on
  // both axes.
  int count_in_view(const Shot& s, bool (*pred)(const Rgb&), int step = 2) {
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return 0;
    int n = 0;
    for (int y = fy + 90; y < fy + fh - 40 && y < s.h; y += step)
      for (int x = fx + 250; x < fx + fw - 330 && x < s.w; x += step) n += pred(s.at(x, y)) ? 1 : 0;
    return n;
  }

  fs::path log_;
  std::size_t seen_ = 0;
  Shown frame_;
};

}  // namespace gui_test
