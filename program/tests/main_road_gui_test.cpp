// The main road as a user walks it, on MorvelPro started as the README
// starts it (the program alone, a fresh home per run) under an Xvfb of the
// test's own with a window manager: Verify's reports, Stop during Verify,
// File > Open cancelled or failing, the refusals of bad files and FIFOs, a
// file name that looks like switches on the command line, SIGTERM with
// a message box open, the recent files, an exit that asks nothing and Auto
// Repair with the tools beside the program. A screenshot of every step in
// the test's output folder MainRoad/.
//
// The texts of the windows the program shows (message boxes, menus, the
// progress windows) come from a toolkit module loaded into the program
// (window_text_module.cpp): one line per window mapped, with its labels and
// where they sit, so that buttons and menu items are clicked where a user
// sees them.
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "app/command_symbols.h"
#include "app/toolbar_art.h"
#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"
#include "program/tests/written_models.h"

namespace program_main_road_gui_test {

using namespace gui_test;

namespace {

using window_text::Label;
using window_text::Shown;
using window_text::split;

std::vector<Shown> read_shown(const fs::path& file) { return window_text::read_log(file); }

// ---- The X side ----------------------------------------------------------

// Windows that are gone answer with errors; they are asked about on purpose.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

bool mapped(Window w) {
  Display* d = g_x->display();
  XSync(d, False);
  XWindowAttributes a;
  return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

std::string title_of(Window w) {
  char* name = nullptr;
  std::string out;
  if (w && XFetchName(g_x->display(), w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}

bool focused(Window w) {
  Display* d = g_x->display();
  Window f = 0;
  int revert = 0;
  XGetInputFocus(d, &f, &revert);
  for (int depth = 0; f && f != PointerRoot && depth < 20; ++depth) {
    if (f == w) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, f, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    f = parent;
  }
  return false;
}

// Asks the window manager to raise and focus the window.
bool activate(Window w) {
  Display* d = g_x->display();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
  return wait_until([&] { return focused(w); }, 60);
}

// The window's top left corner on the screen.
bool origin(Window w, int& x, int& y) {
  int width = 0, height = 0;
  return g_x->geometry(w, x, y, width, height);
}

void mouse_to(int x, int y) {
  Display* d = g_x->display();
  fake_input().motion(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

// Types the text on the keyboard into the focused window.
void type_string(const std::string& text) {
  Display* d = g_x->display();
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    type_key(sym, XkbKeycodeToKeysym(d, code, 0, 0) == sym ? 0 : ShiftMask, 12);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The window manager, openbox from Debian, on the suite's display.
pid_t g_wm = 0;

bool wm_running() {
  Display* d = g_x->display();
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data) XFree(data);
  return found;
}

void start_wm(const fs::path& home) {
  fs::create_directories(home);
  g_wm = ::fork();
  if (g_wm == 0) {
    ::setenv("DISPLAY", g_x->name().c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto end = Clock::now() + std::chrono::seconds(kPatience);
  while (!wm_running() && Clock::now() < end) {
    int status = 0;
    if (::waitpid(g_wm, &status, WNOHANG) == g_wm) {
      g_wm = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// ---- Models written by the test --------------------------------------------

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
  return n;
}

// ---- Places in the main window (its client area) ---------------------------

// The model tree's first model item, and the part of the tree to compare.
constexpr int kItemX = 96, kItemY = 107;
constexpr int kTreeX0 = 2, kTreeY0 = 75, kTreeX1 = 115, kTreeY1 = 400;
// The 3D view.
constexpr int kViewX0 = 130, kViewY0 = 60, kViewX1 = 1270, kViewY1 = 970;
// A quiet place for the mouse: the status bar.
constexpr int kRestX = 600, kRestY = 990;

struct Rect {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Pixels of the view in the dark shade of facets lit from behind (dark
// purple: neither the navy background nor the lit faces).
int dark_facet_pixels(const Shot& s, int ox, int oy, const std::vector<Rect>& skip) {
  int n = 0;
  for (int y = oy + kViewY0; y <= oy + kViewY1 && y < s.h; ++y)
    for (int x = ox + kViewX0; x <= ox + kViewX1 && x < s.w; ++x) {
      bool skipped = false;
      for (const Rect& r : skip) skipped = skipped || r.holds(x, y);
      if (skipped) continue;
      const Rgb c = s.at(x, y);
      if (c.r > 10 && c.r < 70 && c.g < 35 && c.b < 70 && c.r + 20 >= c.b) ++n;
    }
  return n;
}

int differing_pixels(const Shot& a, const Shot& b, const Rect& r) {
  int n = 0;
  for (int y = r.y0; y <= r.y1 && y < a.h && y < b.h; ++y)
    for (int x = r.x0; x <= r.x1 && x < a.w && x < b.w; ++x) n += !(a.at(x, y) == b.at(x, y));
  return n;
}

// ---- The suite ---------------------------------------------------------------

class MainRoad : public ProgramOnScreen {
 protected:
  // Each suite keeps its screenshots in a folder of its name. The tests of a
  // suite may run side by side, each in a process of its own on an Xvfb of
  // its own: each process keeps to its own files there.
  static void SetUpTestSuite() {
    ProgramOnScreen::SetUpTestSuite();
    if (!g_x) return;
    XSetErrorHandler(ignore_x_errors);
    const fs::path out = fs::path(RV_GUI_OUT) / testing::UnitTest::GetInstance()->current_test_suite()->name();
    wm_home() = out / "work" / ("wm-" + std::to_string(::getpid()));
    fs::remove_all(wm_home());
    start_wm(wm_home());
  }
  static void TearDownTestSuite() {
    if (g_wm > 0) rv_test::stop_process(g_wm);
    std::error_code ignored;
    if (!wm_home().empty()) fs::remove_all(wm_home(), ignored);
    ProgramOnScreen::TearDownTestSuite();
  }
  static fs::path& wm_home() {
    static fs::path home;
    return home;
  }
  void SetUp() override {
    ProgramOnScreen::SetUp();
    if (IsSkipped()) return;
    fs::remove_all(dir_);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    shots_ = fs::path(RV_GUI_OUT) / testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    prefix_ = name;
    dir_ = shots_ / "work" / name;
    fs::remove_all(dir_);
    // The screenshots of this test's last run.
    std::vector<fs::path> old_shots;
    if (fs::is_directory(shots_))
      for (const auto& e : fs::directory_iterator(shots_))
        if (e.path().filename().string().rfind(prefix_ + "-", 0) == 0) old_shots.push_back(e.path());
    for (const fs::path& p : old_shots) fs::remove(p);
    fs::create_directories(dir_ / "models");
    ASSERT_TRUE(fake_input().ok()) << "the X test extension's library (libXtst) is missing";
    ASSERT_GT(g_wm, 0) << "no window manager: openbox is not installed (scripts/deps.sh installs it)";
  }

  // A model of the shared data copied into the test's folder: nothing the
  // program writes beside it lands in the shared data.
  fs::path model(const std::string& name) {
    const fs::path from = data(name.c_str());
    const fs::path to = dir_ / "models" / fs::path(name).filename();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  // A run of the program: as the README starts it, with the module that
  // reports its windows.
  std::unique_ptr<Program> start(const std::string& home, const std::vector<std::string>& args) {
    log_ = dir_ / (home + "-windows.log");
    fs::remove(log_);
    seen_ = 0;
    frame_ = Shown{};
    auto run = std::make_unique<Program>(
        dir_ / home, args, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string()});
    run_pid_ = run->pid();
    return run;
  }

  // The next window shown (or with `changes`, the next label changed)
  // after the last one taken that fits `want`, within `seconds`; the ones
  // passed over are taken too.
  std::optional<Shown> next(const std::function<bool(const Shown&)>& want, double seconds,
                            bool changes = false) {
    return window_text::next_shown(
        log_, &seen_, [&](const Shown& s) { return s.changed == changes && want(s); }, seconds, 100,
        [&](const std::vector<Shown>& all) { find_frame(all); });
  }
  std::optional<Shown> next_box(double seconds) {
    return next([](const Shown& s) { return s.is_box(); }, seconds);
  }
  // Whether a window not yet taken fits `want`; none is taken.
  bool pending(const std::function<bool(const Shown&)>& want) {
    const std::vector<Shown> all = read_shown(log_);
    for (std::size_t i = seen_; i < all.size(); ++i)
      if (!all[i].changed && want(all[i])) return true;
    return false;
  }
  // The next window that fits `want` (see next()), or none once the
  // program is quiet without one.
  std::optional<Shown> next_or_quiet(const std::function<bool(const Shown&)>& want,
                                     bool changes = false) {
    std::optional<Shown> found;
    until_done_or_quiet(run_pid_, [&] { return (found = next(want, 0, changes)).has_value(); });
    return found;
  }
  // The next box, or none once the program is quiet without one (at most
  // `seconds`, or the patience when longer).
  std::optional<Shown> next_box_or_quiet(double seconds) {
    std::optional<Shown> box;
    until_done_or_quiet(
        run_pid_, [&] { return (box = next_box(0)).has_value(); }, std::chrono::milliseconds(2000),
        std::max(static_cast<int>(seconds), kPatience));
    return box;
  }
  // Waits until the program is quiet: started, or done with what it was given.
  void wait_quiet() { gui_test::wait_quiet(run_pid_); }

  // The main window: the first window shown with its title.
  void find_frame(const std::vector<Shown>& all) {
    for (std::size_t i = 0; i < all.size() && frame_.id == 0; ++i)
      if (!all[i].changed && all[i].title.rfind(product_ + " - ", 0) == 0) frame_ = all[i];
  }
  bool wait_frame(int seconds = kPatience) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (frame_.id == 0 && Clock::now() < end) {
      find_frame(read_shown(log_));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return frame_.id != 0;
  }
  std::string frame_title() { return title_of(frame_.id); }
  bool frame_origin(int& x, int& y) { return origin(frame_.id, x, y); }

  // The screen once the program is done with what it was given and its
  // painting settled.
  Shot snap(const std::string& step, int settle = 3) {
    if (run_pid_ > 0) wait_quiet();
    Shot s = g_x->settled_screenshot(settle);
    EXPECT_TRUE(s.save_png(shots_ / (prefix_ + "-" + step + ".png")));
    return s;
  }

  void click_label(const Shown& s, const Label& l) {
    int x = 0, y = 0;
    if (!origin(s.id, x, y)) return;
    click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }
  // Clicks the window's button with that text; false when it has none.
  bool press(const Shown& s, const std::string& button) {
    const Label* l = s.label(button, true);
    if (!l) return false;
    click_label(s, *l);
    return true;
  }
  bool wait_gone(Window w, int seconds = kPatience) {
    return wait_until([&] { return !mapped(w); }, seconds);
  }
  // Answers a box (or a dialog) with the button, else its first of OK and
  // Yes, until it is gone: clicked again only when the program is quiet
  // with it still up.
  bool answer_box(const Shown& box, const std::string& button = "") {
    for (int tries = 0; tries < 5 && mapped(box.id); ++tries) {
      if (!(!button.empty() && press(box, button)) && !press(box, "OK") && !press(box, "Yes"))
        return false;
      if (g_x->gone_or_quiet(box.id)) return true;
    }
    return !mapped(box.id);
  }
  // Answers the boxes as they come, a screenshot each, until the program is
  // quiet without one; their texts.
  std::vector<std::string> answer_boxes(const std::string& step, double first_wait) {
    std::vector<std::string> texts;
    while (const auto box = next_box_or_quiet(first_wait)) {
      texts.push_back(box->text());
      snap(step + "-box" + std::to_string(texts.size()), 1);
      if (!answer_box(*box)) break;
    }
    return texts;
  }
  // Any progress window still on the screen.
  std::string progress_left() {
    for (const Shown& s : read_shown(log_))
      if (!s.changed && s.is_progress() && mapped(s.id)) return title_of(s.id);
    return {};
  }
  // Whether a progress window was up when the box came.
  std::string progress_beside(const Shown& box) {
    std::vector<std::string> titles = {"STL Input"};
    for (const Shown& s : read_shown(log_))
      if (!s.changed && s.is_progress()) titles.push_back(s.title);
    for (const std::string& t : titles)
      if (box.other(t)) return t;
    return {};
  }

  // Opens the menu of the menu bar (a screenshot named after the step, if
  // any) and returns it as shown, once it holds `item` (any menu when empty).
  std::optional<Shown> open_menu(const std::string& menu, const std::string& item,
                                 const std::string& step) {
    const Label* title = frame_.label(menu);
    if (!title) return std::nullopt;
    const auto fits = [&](const Shown& s) {
      return s.title.empty() && (item.empty() ? !s.labels.empty() : s.label(item) != nullptr);
    };
    for (int tries = 0; tries < 3; ++tries) {
      click_label(frame_, *title);
      if (auto m = next_or_quiet(fits)) {
        if (!step.empty()) snap(step + "-menu", 1);
        return m;
      }
      type_key(XK_Escape);
      wait_quiet();
    }
    return std::nullopt;
  }
  // Menu > item, clicked as a user does; false (the menu closed) when the
  // item is missing or greyed.
  bool menu_command(const std::string& menu, const std::string& item,
                    const std::string& step = "") {
    const auto m = open_menu(menu, item, step);
    if (!m) return false;
    const Label* l = m->label(item);
    if (!l || l->greyed) {
      type_key(XK_Escape);
      return false;
    }
    click_label(*m, *l);
    return true;
  }

  // The program started on LetterBlock.stl and settled without a box; null
  // once a failure is recorded.
  std::unique_ptr<Program> start_on_letter_block() {
    auto run = start("run", {model("openscad/LetterBlock.stl").string()});
    if (!wait_frame()) {
      ADD_FAILURE() << "the main window did not come\n" << run->log();
      return nullptr;
    }
    if (const auto box = settle_open("LetterBlock")) {
      ADD_FAILURE() << "opening LetterBlock.stl gave a box: " << box->text();
      return nullptr;
    }
    return run;
  }

  // Clicks the first model item of the tree and rests the mouse.
  void select_model_item() {
    int x = 0, y = 0;
    if (!frame_origin(x, y)) return;
    click_at(x + kItemX, y + kItemY);
    rest_mouse();
    wait_quiet();
  }
  // A left drag in steps of a few pixels.
  void drag(int x0, int y0, int x1, int y1) {
    Display* d = g_x->display();
    mouse_to(x0, y0);
    fake_input().button(d, Button1, True, CurrentTime);
    XFlush(d);
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
      fake_input().motion(d, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    fake_input().button(d, Button1, False, CurrentTime);
    XFlush(d);
    // Done once the program has taken the whole drag.
    wait_quiet();
  }
  // Rests the mouse on the status bar.
  void rest_mouse() {
    int x = 0, y = 0;
    if (frame_origin(x, y)) mouse_to(x + kRestX, y + kRestY);
  }
  Rect tree_rect() {
    int x = 0, y = 0;
    frame_origin(x, y);
    return {x + kTreeX0, y + kTreeY0, x + kTreeX1, y + kTreeY1};
  }

  // After an open: the units question answered when it comes, until the
  // title names the model and the program is quiet; the first box that
  // comes instead is returned, unanswered.
  std::optional<Shown> settle_open(const std::string& stem, int seconds = kPatience) {
    const std::string want = product_ + " - " + stem;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto asks = [](const Shown& w) { return w.is_box() || w.title == "Choose units for part"; };
    while (Clock::now() < end) {
      const auto s = next(asks, 0.5);
      if (s && s->is_box()) return s;
      if (s) {
        answer_box(*s, "OK");
        continue;
      }
      if (frame_title() != want || !progress_left().empty()) continue;
      // The open is done once the program is quiet with the title and
      // nothing more to answer.
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
      const bool more = until_done_or_quiet(run_pid_, [&] { return pending(asks); },
                                            std::chrono::milliseconds(2000),
                                            static_cast<int>(std::max<long long>(left, 1)));
      if (!more && frame_title() == want && progress_left().empty()) break;
    }
    return std::nullopt;
  }

  // Types the path into the file dialog's name field (the location field
  // with `location`) and presses Return, until the dialog goes or asks
  // something (a window with buttons); whether it went. The program quiet
  // with the dialog up means the text or the Return was lost (a completion
  // list took it, the dialog took keys before its field): typed again over
  // the field's whole text.
  bool enter_path(const Shown& dialog, const fs::path& file, bool location) {
    activate(dialog.id);
    wait_quiet();
    type_key(location ? XK_l : XK_a, ControlMask);
    // A question has a button with a text (the dialog's own lists have
    // buttons without).
    const auto asks = [](const Shown& s) {
      return !s.changed && std::any_of(s.labels.begin(), s.labels.end(),
                                       [](const Label& l) { return l.button && !l.text.empty(); });
    };
    for (int tries = 0; tries < 5 && mapped(dialog.id) && !pending(asks); ++tries) {
      if (tries > 0) {
        activate(dialog.id);
        type_key(XK_a, ControlMask);
      }
      type_string(file.string());
      type_key(XK_Return);
      until_done_or_quiet(run_pid_, [&] { return !mapped(dialog.id) || pending(asks); });
    }
    return !mapped(dialog.id);
  }

  // File > Open..., the path typed into the dialog's location field. Save
  // questions on the way are answered No and kept in `asked`.
  bool open_file(const fs::path& file, const std::string& step, std::vector<std::string>* asked,
                 bool cancel = false) {
    if (!menu_command("File", "Open...")) return false;
    std::optional<Shown> dialog;
    while ((dialog = next([](const Shown& s) { return s.is_box() || s.title == "Open"; }, kPatience)) &&
           dialog->is_box()) {
      if (asked) asked->push_back(dialog->text());
      snap(step + "-question", 1);
      if (!answer_box(*dialog, "No")) return false;
    }
    if (!dialog) return false;
    if (cancel) {
      activate(dialog->id);
      snap(step + "-dialog", 1);
      if (!press(*dialog, "Cancel")) type_key(XK_Escape);
      return g_x->gone_or_quiet(dialog->id) || answer_box(*dialog, "Cancel");
    }
    return enter_path(*dialog, file, true);
  }

  // Fix Model > Verify Shells... on the selected model, its page with OK;
  // the boxes before the page are answered. The first box after the page
  // (the report), unanswered.
  std::optional<Shown> verify(const std::string& step) {
    if (!menu_command("Fix Model", "Verify Shells...")) return std::nullopt;
    std::optional<Shown> page;
    while ((page = next([](const Shown& s) { return s.is_box() || s.title == "In Command"; }, kPatience)) &&
           page->is_box()) {
      snap(step + "-note", 1);
      if (!answer_box(*page)) return std::nullopt;
    }
    if (!page) return std::nullopt;
    wait_quiet();
    if (!answer_box(*page, "OK")) return std::nullopt;
    return next_box(300);
  }

  // The tools the program starts, beside it.
  static fs::path program_folder() { return fs::path(RV_PROGRAM).parent_path(); }

  fs::path shots_;
  std::string prefix_;
  fs::path log_;
  pid_t run_pid_ = 0;
  std::size_t seen_ = 0;
  Shown frame_;
  // The product name the main window's title starts with (the edition's).
  std::string product_ = "Morvel Pro";
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether the text holds the phrase (any case), not followed by a digit.
bool says(const std::string& text, const std::string& phrase) {
  const std::string t = lower(text), p = lower(phrase);
  for (std::size_t at = 0; (at = t.find(p, at)) != std::string::npos; ++at)
    if (at + p.size() == t.size() || !std::isdigit(static_cast<unsigned char>(t[at + p.size()])))
      return true;
  return false;
}

// The count after "<kind>...: " on a line of a Verify report, or -1.
long reported(const std::string& report, const std::string& kind) {
  const std::string t = lower(report);
  const std::size_t at = t.find(lower(kind));
  if (at == std::string::npos) return -1;
  const std::size_t colon = t.find(':', at), end = t.find('\n', at);
  if (colon == std::string::npos || colon > end) return -1;
  std::size_t digit = colon + 1;
  while (digit < t.size() && t[digit] == ' ') ++digit;
  if (digit == t.size() || !std::isdigit(static_cast<unsigned char>(t[digit]))) return -1;
  return std::strtol(t.c_str() + digit, nullptr, 10);
}

bool says_correct(const std::string& report) {
  return report.find("correct") != std::string::npos && report.find("\n - ") == std::string::npos;
}

// Verify Shells names every error kind with its count, and says "correct"
// only of a model without errors; Verify leaves the flipped facets as they
// were (dark). Fill Gaps has its core.
TEST_F(MainRoad, VerifyTellsTheTruth) {
  const fs::path flipped = model("defects/logo-flipped.stl");
  const fs::path overlap = model("defects/logo-overlap.stl");
  const fs::path dups = model("defects/logo-dups.stl");
  const fs::path block = model("admesh/block.stl");
  auto run = start("run", {flipped.string()});
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  const auto box = settle_open("logo-flipped");
  ASSERT_FALSE(box) << "opening logo-flipped.stl gave a box: " << box->text();
  select_model_item();
  int ox = 0, oy = 0;
  ASSERT_TRUE(frame_origin(ox, oy));
  const Shot before = snap("1-flipped-opened");
  {
    SCOPED_TRACE("step 0: Fix Model's Fill Gaps, whose core the program has, is not greyed");
    const auto menu = open_menu("Fix Model", "Fill Gaps", "0-fix-model");
    ASSERT_TRUE(menu) << "the Fix Model menu did not come";
    EXPECT_FALSE(menu->label("Fill Gaps")->greyed) << "Fill Gaps is greyed with a model selected";
    type_key(XK_Escape);
    wait_gone(menu->id);
  }
  {
    SCOPED_TRACE("step 1: Verify Shells of logo-flipped.stl (812 reversed facets)");
    const auto report = verify("1-flipped-verify");
    ASSERT_TRUE(report) << "no report came after Verify Shells\n" << run->log();
    const Shot shown = snap("1-flipped-report", 1);
    int x = 0, y = 0, w = 0, h = 0;
    g_x->geometry(report->id, x, y, w, h);
    const std::vector<Rect> box_area = {{x - 30, y - 40, x + w + 30, y + h + 30}};
    const int dark_before = dark_facet_pixels(before, ox, oy, box_area);
    const int dark_after = dark_facet_pixels(shown, ox, oy, box_area);
    const std::string text = report->text();
    const long inverted = reported(text, "inverted normals");
    EXPECT_GT(inverted, 0) << "the report does not name the inverted normals with a count:\n"
                           << text;
    EXPECT_LE(inverted, 812) << text;
    EXPECT_FALSE(says_correct(text)) << "the report calls the flipped model correct:\n" << text;
    EXPECT_GT(dark_before, 2000) << "the flipped facets were not drawn dark before Verify";
    EXPECT_GE(dark_after * 10, dark_before * 9)
        << "the dark (flipped) facets changed by Verify: " << dark_before << " dark pixels before, "
        << dark_after << " after";
    answer_box(*report);
    answer_boxes("1-flipped-after", 4);
  }
  struct Case {
    fs::path file;
    std::string stem, kind;
  };
  const Case cases[] = {
      {overlap, "logo-overlap", "intersecting triangles"},
      {dups, "logo-dups", "duplicate triangles"},
      {block, "block", ""},
  };
  int n = 2;
  for (const Case& c : cases) {
    const std::string step = std::to_string(n++) + "-" + c.stem;
    SCOPED_TRACE("step " + step + ": File > Open " + c.file.filename().string() +
                 ", then Verify Shells");
    std::vector<std::string> asked;
    ASSERT_TRUE(open_file(c.file, step + "-open", &asked)) << "File > Open did not take the file";
    const auto failed = settle_open(c.stem);
    ASSERT_FALSE(failed) << "the open gave a box: " << failed->text();
    ASSERT_EQ(frame_title(), "Morvel Pro - " + c.stem);
    select_model_item();
    snap(step + "-opened");
    const auto report = verify(step + "-verify");
    ASSERT_TRUE(report) << "no report came after Verify Shells\n" << run->log();
    snap(step + "-report", 1);
    const std::string text = report->text();
    if (c.kind.empty()) {
      EXPECT_TRUE(says_correct(text)) << "block.stl has no errors; the report says:\n" << text;
    } else {
      EXPECT_GT(reported(text, c.kind), 0)
          << "the report does not name the " << c.kind << " with a count:\n" << text;
      EXPECT_FALSE(says_correct(text)) << "the report calls the model correct:\n" << text;
    }
    answer_box(*report);
    answer_boxes(step + "-after", 4);
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// File > Open cancelled, and File > Open of a truncated file, keep the model
// and the title; Stop during Verify of a 400,000-facet model leaves the
// tree and the model as they were.
TEST_F(MainRoad, NoCommandLosesTheModel) {
  // Big enough that the Verify is still at work when Stop is pressed.
  const fs::path sphere = dir_ / "models" / "sphere-400k.stl";
  const int facets = write_sphere(sphere, 1000, 201);
  ASSERT_EQ(facets, 400000);
  ASSERT_EQ(file_triangles(sphere).size(), static_cast<std::size_t>(facets));
  const std::string whole = read_text(model("defects/logo-flipped.stl"));
  const fs::path truncated = dir_ / "models" / "logo-cut.stl";
  write_bytes(truncated, whole.substr(0, 84 + 50 * 100 + 20));

  // The sphere opened from the command line, its tree item selected; the
  // screen as it shows it.
  std::unique_ptr<Program> run;
  const std::string title = "Morvel Pro - sphere-400k";
  Shot opened;
  const auto open_sphere = [&](const std::string& home) {
    run.reset();
    run = start(home, {sphere.string()});
    ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
    const auto box = settle_open("sphere-400k");
    ASSERT_FALSE(box) << "opening the sphere gave a box: " << box->text();
    ASSERT_EQ(frame_title(), title);
    select_model_item();
    opened = snap(home + "-sphere-opened");
  };
  open_sphere("1");
  if (HasFatalFailure()) return;
  const Rect tree = tree_rect();
  int ox = 0, oy = 0;
  frame_origin(ox, oy);
  const Rect view{ox + kViewX0, oy + kViewY0, ox + kViewX1, oy + kViewY1};
  ASSERT_GT(opened.count_colours(view.x0, view.y0, view.x1, view.y1), 20) << "no model in the view";

  {
    SCOPED_TRACE("step 2: File > Open, then Cancel in the file dialog");
    std::vector<std::string> asked;
    EXPECT_TRUE(open_file(sphere, "2-open-cancel", &asked, true)) << "the Open dialog did not come";
    EXPECT_TRUE(asked.empty()) << "the unchanged model asked to be saved: " << asked.front();
    wait_quiet();
    select_model_item();
    const Shot after = snap("2-open-cancelled");
    EXPECT_EQ(frame_title(), title) << "the title changed";
    EXPECT_LT(differing_pixels(opened, after, tree), 50) << "the model tree changed";
    EXPECT_GT(after.count_colours(view.x0, view.y0, view.x1, view.y1), 20)
        << "the view lost the model";
  }
  {
    SCOPED_TRACE("step 3: File > Open of a truncated binary STL");
    if (frame_title() != title) open_sphere("3");
    if (HasFatalFailure()) return;
    std::vector<std::string> asked;
    ASSERT_TRUE(open_file(truncated, "3-open-truncated", &asked)) << "the Open dialog did not come";
    EXPECT_TRUE(asked.empty()) << "the unchanged model asked to be saved: " << asked.front();
    const auto refusal = next_box(kPatience);
    EXPECT_TRUE(refusal) << "no box told that logo-cut.stl cannot be read";
    if (refusal) {
      snap("3-refused", 1);
      EXPECT_EQ(progress_beside(*refusal), "") << "a progress window was up beside the box";
      answer_box(*refusal);
    }
    answer_boxes("3-more", 3);
    EXPECT_EQ(progress_left(), "") << "a progress window was left on the screen";
    select_model_item();
    const Shot after = snap("3-open-failed");
    EXPECT_EQ(frame_title(), title) << "the failed open changed the title";
    EXPECT_LT(differing_pixels(opened, after, tree), 50) << "the model tree changed";
    EXPECT_GT(after.count_colours(view.x0, view.y0, view.x1, view.y1), 20)
        << "the view lost the model";
  }
  {
    SCOPED_TRACE("step 4: Stop in the progress window during Verify Shells");
    // After a lost model, a new start with it.
    if (frame_title() != title) open_sphere("4");
    if (HasFatalFailure()) return;
    select_model_item();
    ASSERT_TRUE(menu_command("Fix Model", "Verify Shells..."));
    std::optional<Shown> page;
    while ((page = next([](const Shown& s) { return s.is_box() || s.title == "In Command"; }, kPatience)) &&
           page->is_box())
      answer_box(*page);
    ASSERT_TRUE(page) << "the Verify page did not come";
    wait_quiet();
    ASSERT_TRUE(answer_box(*page, "OK"));
    const auto progress = next([](const Shown& s) { return s.is_progress() || s.is_box(); }, kPatience);
    ASSERT_TRUE(progress) << "no progress window came";
    ASSERT_FALSE(progress->is_box())
        << "Verify ended before Stop could be pressed: " << progress->text();
    // Stop once the check works on the model's topology: past the reading
    // of its triangles.
    const Window bar = progress->id;
    const auto phase = next(
        [&](const Shown& s) {
          return s.id == bar && !s.labels.empty() && !s.labels[0].text.empty() &&
                 s.labels[0].text.back() != '%' && s.labels[0].text != "STL Input";
        },
        120, true);
    ASSERT_TRUE(phase && mapped(bar)) << "Verify ended before Stop could be pressed";
    press(*progress, "Stop");
    snap("4-stop-pressed", 1);
    const std::vector<std::string> boxes = answer_boxes("4-stopped", 120);
    // On a busy machine the check can end between the last phase seen and
    // the press: then its result stands and only the model must be kept.
    const bool stopped = std::any_of(boxes.begin(), boxes.end(), [](const std::string& t) {
      return t.find("stopped by the user") != std::string::npos;
    });
    EXPECT_EQ(progress_left(), "") << "a progress window was left on the screen";
    select_model_item();
    const Shot after = snap("4-after-stop");
    EXPECT_EQ(frame_title(), title) << "Stop changed the title";
    if (stopped)
      EXPECT_LT(differing_pixels(opened, after, tree), 50) << "Stop changed the model tree";
    else
      std::printf("Verify Shells ended before the Stop reached it; the tree shows its result\n");
    EXPECT_GT(after.count_colours(view.x0, view.y0, view.x1, view.y1), 20)
        << "the view lost the model";
  }
  {
    SCOPED_TRACE("step 5: File > Save As, the saved model's facets counted");
    const fs::path saved = dir_ / "saved" / "after-stop.cvl";
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(menu_command("File", "Save As...")) << "no File > Save As...";
    const auto dialog = next([](const Shown& s) { return s.title == "Save As"; }, kPatience);
    ASSERT_TRUE(dialog) << "the Save As dialog did not come";
    snap("5-save-dialog", 1);
    EXPECT_TRUE(enter_path(*dialog, saved, false)) << "the Save As dialog did not take the name";
    wait_until([&] { return fs::exists(saved) && !mapped(dialog->id) && progress_left().empty(); });
    answer_boxes("5-saved", 2);
    ASSERT_TRUE(fs::exists(saved)) << "the model was not saved\n" << run->log();
    EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
    EXPECT_EQ(file_triangles(saved).size(), static_cast<std::size_t>(facets))
        << "the model after Stop has another facet count than the file";
  }
}

// Each file that cannot be read gets one box naming it and the reason, with
// no progress window left; SIGTERM while a box is open ends the program
// with exit code 0.
TEST_F(MainRoad, BadFilesGiveTheirReasons) {
  const fs::path missing = dir_ / "models" / "no-such-model.stl";
  {
    SCOPED_TRACE("step 1: a missing file on the command line; SIGTERM with its box open");
    auto run = start("missing", {missing.string()});
    ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
    const auto box = next_box(kPatience);
    ASSERT_TRUE(box) << "no box told that the file is missing\n" << run->log();
    snap("1-missing", 1);
    const std::string text = box->text();
    EXPECT_NE(text.find("no-such-model.stl"), std::string::npos) << "the box does not name the file: " << text;
    EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos)
        << "the box does not give the system's reason (" << std::strerror(ENOENT) << "): " << text;
    EXPECT_EQ(progress_beside(*box), "") << "a progress window was up beside the box";
    EXPECT_EQ(run->wait_exit(SIGTERM), 0)
        << "SIGTERM with a message box open did not end the program with exit code 0\n"
        << run->log();
    EXPECT_TRUE(fs::exists(run->settings_file())) << "the settings were not saved at the end";
    EXPECT_TRUE(fs::exists(run->profile_file())) << "the profile was not saved at the end";
  }

  const fs::path folder = dir_ / "models" / "a-folder.stl";
  fs::create_directories(folder);
  auto run = start("bad", {folder.string()});
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  {
    SCOPED_TRACE("step 2: a folder on the command line");
    const auto box = next_box(kPatience);
    EXPECT_TRUE(box) << "no box told that the name is a folder";
    if (box) {
      snap("2-folder", 1);
      const std::string text = box->text();
      EXPECT_NE(text.find("a-folder.stl"), std::string::npos) << "the box does not name it: " << text;
      EXPECT_NE(text.find(std::strerror(EISDIR)), std::string::npos)
          << "the box does not give the system's reason (" << std::strerror(EISDIR) << "): " << text;
      answer_box(*box);
      const std::vector<std::string> more = answer_boxes("2-folder-more", 4);
      EXPECT_TRUE(more.empty()) << "a second box came: " << more.front();
    }
  }

  // The files to refuse and the reason each must give.
  const std::string text_whole = read_text(data("openscad/LetterBlock.stl"));
  const std::string text_cut = text_whole.substr(0, 3000);
  write_bytes(dir_ / "models" / "letter-cut.stl", text_cut);
  const std::string binary = read_text(data("defects/logo-flipped.stl"));
  write_bytes(dir_ / "models" / "logo-cut.stl", binary.substr(0, 84 + 50 * 100 + 20));
  write_bytes(dir_ / "models" / "hello.stl", "Hello, this is no model at all.\n");
  struct Case {
    fs::path file;
    std::string reason;  // the words, or words|words; empty: any reason beyond the general sentence
  };
  const Case cases[] = {
      {model("invalid/empty.stl"), "empty file"},
      {model("invalid/empty2.stl"), "empty|no facet|no triangle"},
      {dir_ / "models" / "hello.stl", "not an STL file"},
      {dir_ / "models" / "logo-cut.stl", "truncated after facet 100"},
      {dir_ / "models" / "letter-cut.stl",
       "truncated after facet " + std::to_string(count_of(text_cut, "endfacet"))},
      {model("invalid/unparseable.stl"), ""},
      {model("invalid/invalidvertex.stl"), ""},
  };
  int n = 3;
  for (const Case& c : cases) {
    const std::string name = c.file.filename().string();
    const std::string step = std::to_string(n++) + "-" + c.file.stem().string();
    SCOPED_TRACE("step " + step + ": File > Open " + name);
    const std::string title = frame_title();
    std::vector<std::string> asked;
    EXPECT_TRUE(open_file(c.file, step, &asked)) << "File > Open did not take the file";
    const auto box = settle_open(c.file.stem().string());
    EXPECT_TRUE(box) << name << " was not refused with a box";
    if (!box) continue;
    snap(step + "-refused", 1);
    const std::string text = box->text();
    EXPECT_NE(text.find(name), std::string::npos) << "the box does not name the file: " << text;
    if (c.reason.empty()) {
      // The box's words beside the file's name and the general sentence.
      std::string rest = text;
      const std::string general = "Unable to open the file";
      if (const std::size_t at = rest.find(general); at != std::string::npos)
        rest.erase(at, general.size());
      if (const std::size_t at = rest.find(c.file.string()); at != std::string::npos)
        rest.erase(at, c.file.string().size());
      std::string words;
      for (char ch : rest)
        if (std::isalpha(static_cast<unsigned char>(ch))) words += ch;
      EXPECT_FALSE(words.empty()) << "the box gives no reason: " << text;
    } else {
      bool said = false;
      for (const std::string& words : split(c.reason, '|')) said = said || says(text, words);
      EXPECT_TRUE(said) << "the box does not say \"" << c.reason << "\": " << text;
    }
    EXPECT_EQ(progress_beside(*box), "") << "a progress window was up beside the box";
    answer_box(*box);
    const std::vector<std::string> more = answer_boxes(step + "-more", 3);
    EXPECT_TRUE(more.empty()) << "more than one box came: " << more.front();
    const std::string left = progress_left();
    EXPECT_EQ(left, "") << "a progress window was left on the screen";
    if (!left.empty())
      for (const Shown& s : read_shown(log_))
        if (!s.changed && s.is_progress() && mapped(s.id)) g_x->request_close(s.id);
    EXPECT_EQ(frame_title(), title) << "the failed open changed the title";
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// A file name with a leading minus, quotes, blanks and a switch in it, given
// on the command line relative to the current folder, opens as that file;
// Save As to a FIFO is refused with one box naming it and its kind, and the
// FIFO stays a FIFO; File > Open of a FIFO named .stl is refused at once
// with one box.
TEST_F(MainRoad, OddNamesOpenAndFifosAreRefused) {
  const fs::path models = dir_ / "models";
  const std::string name = "-dash \"quoted\" -xwEVIL b.stl";
  fs::copy_file(data("openscad/LetterBlock.stl"), models / name);
  const fs::path save_fifo = models / "saved.cvl", open_fifo = models / "fifo.stl";
  ASSERT_EQ(::mkfifo(save_fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(open_fifo.c_str(), 0600), 0);
  // The program starts in the models' folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(models);
  auto run = start("odd", {name});
  fs::current_path(cwd);
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  const std::string stem = fs::path(name).stem().string();
  {
    SCOPED_TRACE("step 1: the odd name on the command line opens as a file");
    const auto box = settle_open(stem);
    EXPECT_FALSE(box) << "a box came instead of the model: " << (box ? box->text() : "");
    if (box) answer_box(*box);
    snap("1-opened");
    EXPECT_EQ(frame_title(), "Morvel Pro - " + stem) << run->log();
  }
  const std::string title = frame_title();
  {
    SCOPED_TRACE("step 2: File > Save As to a FIFO");
    ASSERT_TRUE(menu_command("File", "Save As...")) << "no File > Save As...";
    const auto dialog = next([](const Shown& s) { return s.title == "Save As"; }, kPatience);
    ASSERT_TRUE(dialog) << "the Save As dialog did not come";
    snap("2-save-dialog", 1);
    // The dialog stays up when it asks whether to replace the FIFO.
    enter_path(*dialog, save_fifo, false);
    // The dialog may ask whether to replace what has that name: yes.
    const auto replace = [](const Shown& s) {
      for (const Label& l : s.labels)
        if (l.button && lower(l.text).find("replace") != std::string::npos) return &l;
      return static_cast<const Label*>(nullptr);
    };
    std::vector<std::string> texts;
    while (const auto w = texts.empty() ? next([&](const Shown& s) { return s.is_box() || replace(s); }, kPatience)
                                        : next_or_quiet([&](const Shown& s) { return s.is_box() || replace(s); })) {
      if (!w->is_box()) {
        click_label(*w, *replace(*w));
        wait_gone(w->id);
        continue;
      }
      texts.push_back(w->text());
      snap("2-refused-box" + std::to_string(texts.size()), 1);
      if (!answer_box(*w)) break;
    }
    ASSERT_FALSE(texts.empty()) << "the save to a FIFO was not refused with a box\n" << run->log();
    const std::string& text = texts[0];
    EXPECT_NE(text.find(save_fifo.filename().string()), std::string::npos)
        << "the box does not name the file: " << text;
    EXPECT_TRUE(says(text, "not a regular file")) << "the box does not say what it is: " << text;
    EXPECT_EQ(texts.size(), 1u) << "more than one box came: " << texts.back();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(save_fifo))) << "the FIFO was replaced";
    EXPECT_FALSE(mapped(dialog->id)) << "the Save As dialog stayed";
    EXPECT_EQ(frame_title(), title) << "the refused save changed the title";
  }
  {
    SCOPED_TRACE("step 3: File > Open of a FIFO named .stl");
    std::vector<std::string> asked;
    EXPECT_TRUE(open_file(open_fifo, "3-open-fifo", &asked)) << "File > Open did not take the FIFO";
    const auto box = settle_open(open_fifo.stem().string());
    ASSERT_TRUE(box) << "the FIFO was not refused with a box\n" << run->log();
    snap("3-refused", 1);
    const std::string text = box->text();
    EXPECT_NE(text.find("fifo.stl"), std::string::npos) << "the box does not name the file: " << text;
    EXPECT_TRUE(says(text, "not a regular file")) << "the box does not say what it is: " << text;
    answer_box(*box);
    const std::vector<std::string> more = answer_boxes("3-more", 3);
    EXPECT_TRUE(more.empty()) << "more than one box came: " << more.front();
    EXPECT_EQ(frame_title(), title) << "the refused open changed the title";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(open_fifo)));
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// An unchanged model asks nothing at Exit; after a restart File's recent
// list holds it; Auto Repair closes its holes with the tools beside the
// program.
// The client windows the window manager stacks, bottom first.
std::vector<Window> stacking() {
  Display* d = g_x->display();
  XSync(d, False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Window> out;
  const Atom list = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
  if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    const auto* w = reinterpret_cast<const unsigned long*>(data);
    out.assign(w, w + count);
  }
  if (data) XFree(data);
  return out;
}

TEST_F(MainRoad, StartUpQuestionComesOnTopOfTheFrame) {
  // The undo file of a session that did not end: start-up asks whether to
  // recover it, right after the frame is shown. The question must come on
  // top, where the user can answer it.
  const fs::path temp = dir_ / "run" / "tmp" / ("morvel-" + std::to_string(::getuid()));
  fs::create_directories(temp);
  {
    std::ofstream undo(temp / "RVundo000");
    undo << "left over";
  }
  fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
  auto run = start("run", {});
  ASSERT_TRUE(run);
  const auto box = next_box_or_quiet(kPatience);
  ASSERT_TRUE(box) << "no recovery question\n" << run->log();
  EXPECT_NE(box->text().find("Recovery information found"), std::string::npos) << box->text();
  ASSERT_TRUE(wait_frame());
  snap("1-question");
  const std::vector<Window> stack = stacking();
  ASSERT_FALSE(stack.empty()) << "the window manager lists no windows";
  EXPECT_EQ(stack.back(), box->id) << "the question is under another window";
  EXPECT_TRUE(answer_box(*box, "No")) << "the question could not be answered with a click";
  EXPECT_FALSE(fs::exists(temp / "RVundo000")) << "No keeps the undo file";
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(MainRoad, RecentFilesAndAutoRepair) {
  const fs::path holes = model("admesh/block-fill-holes-bad.stl");
  {
    SCOPED_TRACE("step 1: File > Open, then File > Exit without a change");
    auto run = start("home", {});
    ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
    wait_quiet();
    ASSERT_TRUE(open_file(holes, "1-open", nullptr)) << "File > Open did not take the file";
    const auto box = settle_open("block-fill-holes-bad");
    ASSERT_FALSE(box) << "the open gave a box: " << box->text();
    snap("1-opened");
    ASSERT_TRUE(menu_command("File", "Exit"));
    std::vector<std::string> asked;
    const auto end = Clock::now() + std::chrono::seconds(kPatience);
    while (!run->exited() && Clock::now() < end)
      if (const auto q = next_box(0.5)) {
        asked.push_back(q->text());
        snap("1-exit-question", 1);
        answer_box(*q, "No");
      }
    EXPECT_TRUE(asked.empty()) << "Exit asked about the unchanged model: " << asked.front();
    EXPECT_EQ(run->wait_exit(), 0) << "File > Exit did not end the program with 0\n"
                                        << run->log();
    for (const auto& e : fs::directory_iterator(holes.parent_path()))
      EXPECT_NE(e.path().extension(), ".qnr") << "a file was written beside the model: " << e.path();
  }
  auto run = start("home", {});
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  wait_quiet();
  snap("2-restarted");
  bool opened = false;
  {
    SCOPED_TRACE("step 2: File's recent list after the restart");
    const auto file_menu = open_menu("File", "Open...", "2-file");
    ASSERT_TRUE(file_menu) << "the File menu did not come";
    const auto holds_file = [](const Label& l) {
      return l.text.find("block-fill-holes-bad.stl") != std::string::npos;
    };
    // The entry in the File menu itself, or in its recent-files submenu.
    std::optional<Shown> list = file_menu;
    const Label* entry = nullptr;
    for (const Label& l : file_menu->labels)
      if (holds_file(l)) entry = &l;
    if (!entry) {
      const Label* item = nullptr;
      for (const Label& l : file_menu->labels)
        if (l.text.rfind("Open Recently Used", 0) == 0) item = &l;
      ASSERT_TRUE(item) << "the File menu has no recent list";
      EXPECT_FALSE(item->greyed) << "the recent list is greyed";
      if (!item->greyed) {
        int x = 0, y = 0;
        origin(file_menu->id, x, y);
        mouse_to(x + item->x + item->w / 2, y + item->y + item->h / 2);
        mouse_to(x + item->x + item->w / 2 + 4, y + item->y + item->h / 2);
        const Window menu_id = file_menu->id;
        const auto submenu = [&](const Shown& s) { return s.title.empty() && s.id != menu_id; };
        list = next_or_quiet(submenu);
        if (!list) {
          // The item under the pointer is the menu's current one: Right opens it.
          type_key(XK_Right);
          list = next_or_quiet(submenu);
        }
        EXPECT_TRUE(list) << "the recent list did not open";
        if (list)
          for (const Label& l : list->labels)
            if (holds_file(l)) entry = &l;
      }
    }
    snap("2-recent");
    EXPECT_TRUE(entry) << "the recent list does not hold block-fill-holes-bad.stl";
    if (entry && !entry->greyed) {
      click_label(*list, *entry);
      const auto box = settle_open("block-fill-holes-bad");
      EXPECT_FALSE(box) << "the recent entry gave a box: " << box->text();
      opened = !box && frame_title() == "Morvel Pro - block-fill-holes-bad";
    }
    if (!opened) {
      type_key(XK_Escape);
      type_key(XK_Escape);
    }
  }
  {
    SCOPED_TRACE("step 3: Auto Repair of block-fill-holes-bad.stl (3 facets at holes)");
    if (!opened) {
      ASSERT_TRUE(open_file(holes, "3-open", nullptr));
      const auto box = settle_open("block-fill-holes-bad");
      ASSERT_FALSE(box) << "the open gave a box: " << box->text();
    }
    for (const char* tool : {"meshmend", "meshcsg", "meshlayer"})
      EXPECT_TRUE(fs::exists(program_folder() / tool))
          << tool << " is not beside the program in " << program_folder();
    snap("3-opened");
    // No menu of this edition runs Auto Repair yet: its tool runs here as the
    // program runs it, from the program's folder with Auto Repair's
    // arguments, and the program opens and verifies what it wrote.
    const fs::path work = holes.parent_path() / "auto-repair";
    fs::create_directories(work);
    const fs::path result = work / "block-repaired.stl";
    const std::string mend = (program_folder() / "meshmend").string();
    std::vector<std::string> args{mend, "-h", (work / "report.txt").string(), "-o", result.string(),
                                  "-f", holes.string(), "-I0", "-p", (work / "errors").string(),
                                  "-P1", "-g", "10000000.000000", "-G", "0.0", "-b", "0.010000",
                                  "-u1", "-m", "0.000100"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("RV_MESHMEND", "Auto Repair", 1);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, mend.c_str(), nullptr, nullptr, argv.data(), environ), 0)
        << "meshmend did not start from " << mend;
    ::unsetenv("RV_MESHMEND");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "meshmend failed: " << status;
    ASSERT_TRUE(fs::exists(result)) << "meshmend wrote no result";
    ASSERT_TRUE(open_file(result, "3-open-repaired", nullptr));
    const auto opened_box = settle_open("block-repaired");
    ASSERT_FALSE(opened_box) << "the repaired file gave a box: " << opened_box->text();
    EXPECT_EQ(progress_left(), "");
    select_model_item();
    snap("3-repaired");
    const auto report = verify("4-verify");
    ASSERT_TRUE(report) << "no report came after Verify Shells";
    snap("4-report", 1);
    EXPECT_TRUE(says_correct(report->text()))
        << "after Auto Repair the model is not closed; Verify says:\n" << report->text();
    answer_box(*report);
    answer_boxes("4-after", 4);
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// Edit > Delete of the model's item asks nothing and empties the tree; the
// Edit menu then names the step ("Undo Delete"), and Edit > Undo brings the
// model back. Its own suite: the test edit_commands_gui.
class EditCommandsGui : public MainRoad {};

// The Edit menu's item whose text begins with "Undo", or null.
const Label* undo_item(const Shown& menu) {
  for (const Label& l : menu.labels)
    if (l.text.rfind("Undo", 0) == 0) return &l;
  return nullptr;
}

TEST_F(EditCommandsGui, DeleteThenUndo) {
  auto run = start_on_letter_block();
  ASSERT_TRUE(run);
  select_model_item();
  const Shot opened = snap("1-opened");
  {
    SCOPED_TRACE("step 1: nothing to undo: a greyed Undo without a step's name");
    const auto menu = open_menu("Edit", "Delete", "1-edit");
    ASSERT_TRUE(menu) << "the Edit menu did not come";
    const Label* undo = undo_item(*menu);
    ASSERT_NE(undo, nullptr) << menu->text();
    EXPECT_EQ(undo->text, "Undo");
    EXPECT_TRUE(undo->greyed);
    type_key(XK_Escape);
    wait_gone(menu->id);
  }
  const Rect tree = tree_rect();
  Shot deleted;
  {
    SCOPED_TRACE("step 2: Edit > Delete on the model's item");
    ASSERT_TRUE(menu_command("Edit", "Delete", "2-delete")) << "Delete is missing or greyed";
    const auto asked = next_box_or_quiet(4);
    EXPECT_FALSE(asked) << "Delete asked: " << asked->text();
    if (asked) answer_box(*asked, "Yes");
    deleted = snap("2-deleted");
    EXPECT_GT(differing_pixels(opened, deleted, tree), 50) << "the tree still shows the model";
  }
  {
    SCOPED_TRACE("step 3: the Edit menu names the step; Undo brings the model back");
    const auto menu = open_menu("Edit", "Delete", "3-edit");
    ASSERT_TRUE(menu) << "the Edit menu did not come";
    const Label* undo = undo_item(*menu);
    ASSERT_NE(undo, nullptr) << menu->text();
    EXPECT_EQ(undo->text, "Undo Delete");
    ASSERT_FALSE(undo->greyed);
    click_label(*menu, *undo);
    const Shot undone = snap("3-undone");
    EXPECT_LT(differing_pixels(opened, undone, tree) * 4, differing_pixels(opened, deleted, tree))
        << "the tree does not show the model again";
  }
  {
    SCOPED_TRACE("step 4: after the Undo, Redo names the step");
    const auto menu = open_menu("Edit", "Delete", "4-edit");
    ASSERT_TRUE(menu) << "the Edit menu did not come";
    const Label* redo = menu->label("Redo Delete");
    EXPECT_TRUE(redo && !redo->greyed) << menu->text();
    type_key(XK_Escape);
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// ---- Moving the view ---------------------------------------------------------

// The 3D view of LetterBlock.stl moved as a user moves it: the wheel about
// the pointer, F7, a left drag, View > Ortho View > Top and the toolbars'
// direction, zoom, pan, wireframe and shaded buttons; without a model the
// same input changes nothing. Its own suite: the test view_interaction_gui.
class ViewInteractionGui : public MainRoad {
 protected:
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
    double cx() const { return (x0 + x1) / 2.0; }
    double cy() const { return (y0 + y1) / 2.0; }
  };

  // The view's inside on the screen (clear of its edges).
  Rect view() {
    int x = 0, y = 0;
    frame_origin(x, y);
    return {x + 256, y + 62, x + 1262, y + 968};
  }
  // The box of the view's pixels not in the background's colour.
  Box model_box(const Shot& s) {
    const Rect r = view();
    const Rgb bg = s.at(r.x1, r.y1);
    Box b;
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        if (s.at(x, y) == bg) continue;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
        ++b.n;
      }
    return b;
  }
  // The settled screenshot once `ready` holds (the last one when it did not
  // within the patience), saved under the step's name.
  template <class Ready>
  Shot shot_when(const std::string& step, Ready ready) {
    Shot s = g_x->screenshot_when(ready);
    EXPECT_TRUE(s.save_png(shots_ / (prefix_ + "-" + step + ".png")));
    return s;
  }
  void wheel(int x, int y, unsigned button, int notches) {
    Display* d = g_x->display();
    mouse_to(x, y);
    for (int i = 0; i < notches; ++i) {
      fake_input().button(d, button, True, CurrentTime);
      fake_input().button(d, button, False, CurrentTime);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  }
  // The toolbar button whose tooltip is the command's, looked for about
  // the screen x; its centre x, or -1.
  int tool_x(int command, int guess) {
    const std::string tip = toolbar_tip(command);
    int ox = 0, oy = 0;
    frame_origin(ox, oy);
    for (const int dx : {0, -8, 8, -16, 16}) {
      mouse_to(ox + kRestX, oy + kRestY);
      // Any tip shown before is gone, and passed over.
      wait_quiet();
      next([](const Shown&) { return false; }, 0);
      mouse_to(ox + guess + dx, oy + kToolY);
      // The bars show a tip after the mouse rested a second; a button with a
      // second command shows two lines, its own tip first.
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
      const auto shown = next_or_quiet([](const Shown& s) {
        return s.title.empty() && (s.labels.size() == 1 || s.labels.size() == 2);
      });
      if (shown && shown->labels[0].text == tip) return ox + guess + dx;
    }
    return -1;
  }
  void click_tool(int command, int guess) {
    int ox = 0, oy = 0;
    frame_origin(ox, oy);
    // The bars' own tip window may show a button's tip in other words than
    // the command table's: then the button's known place.
    const int found = tool_x(command, guess);
    const int x = found >= 0 ? found : ox + guess;
    click_at(x, oy + kToolY);
    mouse_to(ox + kRestX, oy + kRestY);
  }
  // The toolbar row and its buttons' places in the main window.
  static constexpr int kToolY = 39;
  static constexpr int kPanX = 424, kZoomX = 472, kWireX = 528, kShadedX = 553, kFrontX = 676;
};

TEST_F(ViewInteractionGui, WithoutAModelInputChangesNothing) {
  auto run = start("empty", {});
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  activate(frame_.id);
  const Rect r = view();
  const Shot before = snap("1-empty");
  wheel((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, Button4, 5);
  drag((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, (r.x0 + r.x1) / 2 + 120, (r.y0 + r.y1) / 2 + 40);
  type_key(XK_F7);
  type_key(XK_Right);
  const Shot after = snap("2-moved");
  EXPECT_EQ(differing_pixels(before, after, r), 0);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ViewInteractionGui, WheelDragFitOrthoAndToolbars) {
  auto run = start_on_letter_block();
  ASSERT_TRUE(run);
  activate(frame_.id);
  int ox = 0, oy = 0;
  frame_origin(ox, oy);
  mouse_to(ox + kRestX, oy + kRestY);
  const Shot opened = snap("1-opened");
  const Box b0 = model_box(opened);
  ASSERT_GT(b0.n, 20000) << "no model in the view";
  const Rect r = view();
  const double k = std::sqrt(2.0);
  {
    SCOPED_TRACE("step 2: five notches away shrink the model by 2^0.5 about the pointer");
    const int px = static_cast<int>(b0.cx()) + 120, py = static_cast<int>(b0.cy()) + 60;
    wheel(px, py, Button4, 5);
    const Shot s = shot_when("2-wheel-away", [&](const Shot& now) {
      return std::abs(model_box(now).w() - b0.w() / k) <= 4;
    });
    const Box b = model_box(s);
    EXPECT_NEAR(b.w(), b0.w() / k, 4);
    EXPECT_NEAR(b.h(), b0.h() / k, 4);
    EXPECT_NEAR(b.x0 - px, (b0.x0 - px) / k, 4);
    EXPECT_NEAR(b.y1 - py, (b0.y1 - py) / k, 4);
    wheel(px, py, Button5, 5);
    const Shot back = shot_when("3-wheel-back", [&](const Shot& now) {
      return std::abs(model_box(now).w() - b0.w()) <= 3;
    });
    const Box bb = model_box(back);
    EXPECT_NEAR(bb.x0, b0.x0, 3);
    EXPECT_NEAR(bb.y0, b0.y0, 3);
    EXPECT_NEAR(bb.x1, b0.x1, 3);
    EXPECT_NEAR(bb.y1, b0.y1, 3);
  }
  {
    SCOPED_TRACE("step 4: pan and zoom from the toolbar, then F7 fits");
    const Shot before = snap("4-before", 1);
    const Box b4 = model_box(before);
    click_tool(ID_VIEWMODE_PAN, kPanX);
    drag(r.x0 + 300, r.y0 + 300, r.x0 + 360, r.y0 + 340);
    // A frame drawn part way through the drag is no answer: the view once
    // it shows the whole pan.
    const Shot panned = shot_when("4-panned", [&](const Shot& now) {
      const Box b = model_box(now);
      return std::abs(b.x0 - b4.x0 - 60) <= 3 && std::abs(b.y0 - b4.y0 - 40) <= 3;
    });
    const Box bp = model_box(panned);
    EXPECT_NEAR(bp.x0 - b4.x0, 60, 3);
    EXPECT_NEAR(bp.y0 - b4.y0, 40, 3);
    click_tool(ID_VIEWMODE_ZOOM, kZoomX);
    drag(r.x0 + 300, r.y0 + 300, r.x0 + 300, r.y0 + 250);
    const Shot zoomed = shot_when("4-zoomed", [&](const Shot& now) {
      return std::abs(model_box(now).w() - bp.w() / k) <= 6;
    });
    EXPECT_NEAR(model_box(zoomed).w(), bp.w() / k, 6) << "a 50 pixel zoom drag up";
    activate(frame_.id);
    type_key(XK_F7);
    const Shot fitted = shot_when("4-fitted", [&](const Shot& now) {
      return std::abs(model_box(now).x0 - b0.x0) <= 3 && std::abs(model_box(now).w() - b0.w()) <= 3;
    });
    const Box bf = model_box(fitted);
    EXPECT_NEAR(bf.x0, b0.x0, 3);
    EXPECT_NEAR(bf.y0, b0.y0, 3);
    EXPECT_NEAR(bf.w(), b0.w(), 3);
    EXPECT_NEAR(bf.h(), b0.h(), 3);
  }
  Shot turned;
  {
    SCOPED_TRACE("step 5: a left drag orbits");
    const Shot before = snap("5-before", 1);
    drag(static_cast<int>(b0.cx()), static_cast<int>(b0.cy()), static_cast<int>(b0.cx()) + 120,
         static_cast<int>(b0.cy()) + 40);
    turned = shot_when("5-orbited", [&](const Shot& now) {
      return differing_pixels(before, now, r) > 5000 && model_box(now).n > 20000;
    });
    EXPECT_GT(differing_pixels(before, turned, r), 5000);
    EXPECT_GT(model_box(turned).n, 20000);
  }
  {
    SCOPED_TRACE("step 6: View > Ortho View > Top (+Z): a block seen from above");
    const auto menu = open_menu("View", "Ortho View", "6-view");
    ASSERT_TRUE(menu) << "the View menu did not come";
    const Label* ortho = menu->label("Ortho View");
    ASSERT_TRUE(ortho && !ortho->greyed) << menu->text();
    int mx = 0, my = 0;
    origin(menu->id, mx, my);
    mouse_to(mx + ortho->x + ortho->w / 2, my + ortho->y + ortho->h / 2);
    mouse_to(mx + ortho->x + ortho->w / 2 + 4, my + ortho->y + ortho->h / 2);
    const auto holds_top = [&](const Shown& s) { return s.title.empty() && s.id != menu->id && s.label("Top (+Z)"); };
    auto sub = next_or_quiet(holds_top);
    if (!sub) {
      // The item under the pointer is the menu's current one: Right opens it.
      type_key(XK_Right);
      sub = next_or_quiet(holds_top);
    }
    ASSERT_TRUE(sub) << "the Ortho View menu did not come";
    const Label* top = sub->label("Top (+Z)");
    ASSERT_TRUE(top && !top->greyed) << sub->text();
    click_label(*sub, *top);
    mouse_to(ox + kRestX, oy + kRestY);
    const Shot s = shot_when("6-top", [&](const Shot& now) {
      const Box b = model_box(now);
      return b.n > 0.9 * b.w() * b.h();
    });
    const Box b = model_box(s);
    EXPECT_GT(b.n, 0.9 * b.w() * b.h()) << "the top view is no filled rectangle";
  }
  {
    SCOPED_TRACE("step 7: the front button, wireframe and shaded");
    Shot before = snap("7-before", 1);
    click_tool(ID_VIEW_TB_X, kFrontX);
    const Shot front = shot_when("7-front", [&](const Shot& now) {
      const Box b = model_box(now);
      return differing_pixels(before, now, r) > 200 && b.n > 0.9 * b.w() * b.h();
    });
    const Box bf = model_box(front);
    EXPECT_GT(bf.n, 0.9 * bf.w() * bf.h()) << "the front view is no filled rectangle";
    click_tool(ID_DPY_WIREFRAME, kWireX);
    const Shot wire = shot_when("7-wireframe", [&](const Shot& now) { return model_box(now).n < bf.n / 2; });
    EXPECT_LT(model_box(wire).n, bf.n / 2) << "wireframe still fills the faces";
    // The check marks moved from the shaded button to the wireframe button.
    const Rect marks{ox + kWireX - 14, oy + kToolY - 12, ox + kShadedX + 14, oy + kToolY + 12};
    EXPECT_GT(differing_pixels(front, wire, marks), 20) << "the buttons' check marks did not change";
    click_tool(ID_DPY_SHADED, kShadedX);
    const Shot shaded = shot_when("7-shaded", [&](const Shot& now) { return model_box(now).n > 0.9 * bf.n; });
    EXPECT_NEAR(model_box(shaded).n, bf.n, bf.n / 50);
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// ---- Object display from the View menu and its keys ---------------------------

class ObjectDisplayGui : public MainRoad {
 protected:
  // Pixels of the view in the model's lit colours (pink to purple: neither
  // the navy background nor white or grey).
  static int model_pixels(const Shot& s, const Rect& view) {
    int n = 0;
    for (int y = view.y0; y <= view.y1 && y < s.h; ++y)
      for (int x = view.x0; x <= view.x1 && x < s.w; ++x) {
        const Rgb c = s.at(x, y);
        n += c.r > 60 && c.b > 60 && c.g + 30 < c.r;
      }
    return n;
  }
  // The screen once the view shows the model (shown) or none of it.
  Shot view_when(const Rect& view, bool shown, const std::string& step) {
    const Shot s = g_x->screenshot_when(
        [&](const Shot& shot) { return (model_pixels(shot, view) > 500) == shown; });
    EXPECT_TRUE(s.save_png(shots_ / (prefix_ + "-" + step + ".png")));
    return s;
  }
  // The model's item clicked and the model in the view ("1-opened"): the
  // frame's origin and the view's place; false (a failure recorded) when
  // the view shows no model.
  bool model_item_selected(int& ox, int& oy, Rect& view) {
    select_model_item();
    if (!frame_origin(ox, oy)) {
      ADD_FAILURE() << "the main window has no place";
      return false;
    }
    view = Rect{ox + kViewX0, oy + kViewY0, ox + kViewX1, oy + kViewY1};
    const Shot opened = view_when(view, true, "1-opened");
    EXPECT_GT(model_pixels(opened, view), 500) << "no model in the view";
    return model_pixels(opened, view) > 500;
  }
};

TEST_F(ObjectDisplayGui, HideObjectHideAllAndShowAll) {
  auto run = start_on_letter_block();
  ASSERT_TRUE(run);
  int ox = 0, oy = 0;
  Rect view{};
  ASSERT_TRUE(model_item_selected(ox, oy, view));
  {
    SCOPED_TRACE("step 2: View > Hide Object clears the model's pixels");
    ASSERT_TRUE(menu_command("View", "Hide Object", "2-view")) << "Hide Object is missing or greyed";
    const Shot hidden = view_when(view, false, "2-hidden");
    EXPECT_EQ(model_pixels(hidden, view), 0);
  }
  // Types the key, waits for the view to show the model or not, and checks it.
  auto key_shows = [&](KeySym key, bool drawn, const char* shot) {
    type_key(key);
    const Shot s = view_when(view, drawn, shot);
    if (drawn)
      EXPECT_GT(model_pixels(s, view), 500);
    else
      EXPECT_EQ(model_pixels(s, view), 0);
  };
  {
    SCOPED_TRACE("step 3: F6 (Show All) shows it again");
    key_shows(XK_F6, true, "3-shown");
  }
  {
    SCOPED_TRACE("step 4: F5 (Hide All) leaves no model pixel");
    key_shows(XK_F5, false, "4-hidden-all");
  }
  {
    SCOPED_TRACE("step 5: F6 shows it");
    key_shows(XK_F6, true, "5-shown");
  }
  {
    SCOPED_TRACE("step 6: F5 hides it, F2 (Show Object) shows the selected item again");
    key_shows(XK_F5, false, "6-hidden-all");
    key_shows(XK_F2, true, "6-shown-object");
  }
  // Edit > Rename edits the item's text in place; Enter confirms it.
  const Rect tree = tree_rect();
  const auto rename = [&](const std::string& typed, const std::string& step) {
    if (!menu_command("Edit", "Rename...", step)) return false;
    // The item's editor is up once the program is quiet.
    wait_quiet();
    type_string(typed);
    type_key(XK_Return);
    rest_mouse();
    return true;
  };
  rest_mouse();
  const Shot before = snap("7-before");
  {
    SCOPED_TRACE("step 7: Edit > Rename to 'Lid' changes the item's text");
    ASSERT_TRUE(rename("Lid", "7-rename")) << "Rename is missing or greyed";
    const Shot renamed = snap("7-renamed");
    EXPECT_GT(differing_pixels(before, renamed, tree), 30) << "the tree item kept its text";
  }
  {
    SCOPED_TRACE("step 8: renamed back with its number, the item reads as before");
    ASSERT_TRUE(rename("1. LetterBlock", "8-rename")) << "Rename is missing or greyed";
    const Shot back = snap("8-renamed-back");
    EXPECT_LT(differing_pixels(before, back, tree), 10) << "the item does not read '1. LetterBlock'";
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// The Model Tree's pop-up menu, Shift-clicks over inserted files and the
// Tools Window, as a user reaches them.
class TreeMarkupToolsGui : public ObjectDisplayGui {
 protected:
  // A press and release of a mouse button at a point of the screen, with
  // Shift held when asked.
  static void button_at(int x, int y, unsigned button, bool shift = false) {
    Display* d = g_x->display();
    const FakeInput& in = fake_input();
    const KeyCode shift_key = XKeysymToKeycode(d, XK_Shift_L);
    in.motion(d, -1, x, y, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (shift) in.key(d, shift_key, True, CurrentTime);
    in.button(d, button, True, CurrentTime);
    in.button(d, button, False, CurrentTime);
    if (shift) in.key(d, shift_key, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Pixels of the selected look (the highlight colour) in a row of the tree.
  static int highlight_pixels(const Shot& s, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1 && y < s.h; ++y)
      for (int x = x0; x <= x1 && x < s.w; ++x) {
        const Rgb c = s.at(x, y);
        n += c.b > 150 && c.r < 120 && c.b > c.r + 80;
      }
    return n;
  }
  // The centre of a 7 x 7 square of a colour in a rectangle.
  static bool filled_square(const Shot& s, const Rect& r, Rgb want, int& cx, int& cy) {
    const auto near = [&](int x, int y) {
      const Rgb c = s.at(x, y);
      return std::abs(c.r - want.r) < 12 && std::abs(c.g - want.g) < 12 && std::abs(c.b - want.b) < 12;
    };
    for (int y = r.y0 + 3; y <= r.y1 - 3 && y + 3 < s.h; ++y)
      for (int x = r.x0 + 3; x <= r.x1 - 3 && x + 3 < s.w; ++x) {
        bool all = true;
        for (int dy = -3; dy <= 3 && all; ++dy)
          for (int dx = -3; dx <= 3 && all; ++dx) all = near(x + dx, y + dy);
        if (all) {
          cx = x;
          cy = y;
          return true;
        }
      }
    return false;
  }
  // Pixels near a colour in a rectangle.
  static int colour_pixels(const Shot& s, const Rect& r, Rgb want) {
    int n = 0;
    for (int y = r.y0; y <= r.y1 && y < s.h; ++y)
      for (int x = r.x0; x <= r.x1 && x < s.w; ++x) {
        const Rgb c = s.at(x, y);
        n += std::abs(c.r - want.r) < 12 && std::abs(c.g - want.g) < 12 && std::abs(c.b - want.b) < 12;
      }
    return n;
  }
  // File > Insert... of a model; false when the dialog did not take it.
  bool insert_file(const fs::path& file) {
    if (!menu_command("File", "Insert...")) return false;
    const auto dialog = next([](const Shown& s) { return s.title == "Insert"; }, kPatience);
    if (!dialog || !enter_path(*dialog, file, true)) return false;
    // The units question of each file.
    while (const auto asked = next_or_quiet([](const Shown& w) { return w.is_box() || w.title == "Choose units for part"; }))
      if (!answer_box(*asked, "OK")) return false;
    wait_quiet();
    return true;
  }
  static constexpr int kRowHeight = 23;
};

// The render edition (-r): Render > Scene Edit... shows the camera's and the
// new light's handles without changing how the model looks, a left drag
// moves the light, then a right click in the view opens the scene's light
// menu.
TEST_F(TreeMarkupToolsGui, SceneEditOpensTheLightMenu) {
  product_ = "Tarvolund Glimra Veltra";
  auto run = start("scene", {"-r", model("openscad/LetterBlock.stl").string()});
  ASSERT_TRUE(wait_frame()) << "the main window did not come\n" << run->log();
  // This edition's title keeps "Untitled" after the open.
  const auto box = settle_open("Untitled");
  ASSERT_FALSE(box) << "opening LetterBlock.stl gave a box: " << box->text();
  int ox = 0, oy = 0;
  Rect view{};
  ASSERT_TRUE(model_item_selected(ox, oy, view));
  rest_mouse();
  const Shot before = snap("scene-0-before", 1);
  ASSERT_TRUE(menu_command("Render", "Scene Edit...", "scene-1-render")) << "Scene Edit is missing or greyed";
  rest_mouse();
  const Shot handles = g_x->screenshot_when(
      [&](const Shot& now) { return colour_pixels(now, view, Rgb{0, 255, 255}) > 40; });
  EXPECT_TRUE(handles.save_png(shots_ / (prefix_ + "-scene-1-handles.png")));
  // The camera's handles cyan, the light's yellow.
  EXPECT_GT(colour_pixels(handles, view, Rgb{0, 255, 255}), 40) << "no camera handles";
  EXPECT_GT(colour_pixels(handles, view, Rgb{255, 255, 0}), 20) << "no light handles";
  // The new light shines as the head light did: the model's pixels stay,
  // but for the few the handles cover.
  int model = 0, changed = 0;
  for (int y = view.y0; y <= view.y1 && y < before.h; ++y)
    for (int x = view.x0; x <= view.x1 && x < before.w; ++x) {
      const Rgb a = before.at(x, y), b = handles.at(x, y);
      if (!(a.r > 60 && a.b > 60 && a.g + 30 < a.r)) continue;
      ++model;
      changed += std::abs(a.r - b.r) > 12 || std::abs(a.g - b.g) > 12 || std::abs(a.b - b.b) > 12;
    }
  EXPECT_GT(model, 500);
  EXPECT_LT(changed, model / 100) << changed << " of " << model << " model pixels changed on entering";
  // A left drag takes the light's position handle (a filled yellow square)
  // along, and the light shines from its new side.
  int hx = 0, hy = 0;
  ASSERT_TRUE(filled_square(handles, view, Rgb{255, 255, 0}, hx, hy)) << "no light position handle";
  drag(hx, hy, hx - 80, hy - 30);
  rest_mouse();
  // The picked handle is drawn red.
  int mx = hx, my = hy;
  const Shot moved = g_x->screenshot_when(
      [&](const Shot& now) { return filled_square(now, view, Rgb{255, 0, 0}, mx, my) && mx != hx; });
  EXPECT_TRUE(moved.save_png(shots_ / (prefix_ + "-scene-2-moved.png")));
  EXPECT_NEAR(mx, hx - 80, 3);
  EXPECT_NEAR(my, hy - 30, 3);
  int relit = 0;
  for (int y = view.y0; y <= view.y1 && y < moved.h; ++y)
    for (int x = view.x0; x <= view.x1 && x < moved.w; ++x) {
      const Rgb a = handles.at(x, y), b = moved.at(x, y);
      relit += std::abs(a.r - b.r) > 12 || std::abs(a.g - b.g) > 12 || std::abs(a.b - b.b) > 12;
    }
  EXPECT_GT(relit, model / 10) << "the model's light did not follow its handle";
  button_at((view.x0 + view.x1) / 2, (view.y0 + view.y1) / 2, Button3);
  const auto menu = next_or_quiet([](const Shown& s) { return s.title.empty() && s.label("New light"); });
  ASSERT_TRUE(menu) << "the scene menu did not come\n" << run->log();
  snap("scene-2-menu", 1);
  EXPECT_FALSE(menu->label("New light")->greyed);
  type_key(XK_Escape);
  wait_gone(menu->id);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(TreeMarkupToolsGui, TreeMenuRangeAndToolsWindow) {
  auto run = start_on_letter_block();
  ASSERT_TRUE(run);
  int ox = 0, oy = 0;
  Rect view{};
  ASSERT_TRUE(model_item_selected(ox, oy, view));
  {
    SCOPED_TRACE("step 2: a right click on the model's item, Hide Object clears its pixels");
    button_at(ox + kItemX, oy + kItemY, Button3);
    const auto menu = next_or_quiet([](const Shown& s) { return s.title.empty() && s.label("Hide Object"); });
    ASSERT_TRUE(menu) << "the tree's pop-up menu did not come";
    snap("2-menu", 1);
    const Label* hide = menu->label("Hide Object");
    ASSERT_TRUE(hide);
    EXPECT_FALSE(hide->greyed);
    EXPECT_TRUE(menu->label("Properties...") && !menu->label("Properties...")->greyed);
    click_label(*menu, *hide);
    EXPECT_EQ(model_pixels(view_when(view, false, "2-hidden"), view), 0);
  }
  {
    SCOPED_TRACE("step 3: two more files inserted, a Shift-click selects the range of three");
    ASSERT_TRUE(insert_file(model("openscad/LetterBlock.stl")));
    ASSERT_TRUE(insert_file(model("openscad/LetterBlock.stl")));
    rest_mouse();
    const int x0 = ox + kTreeX0 + 40, x1 = ox + kTreeX1;
    const auto row = [&](int k) { return oy + kItemY + k * kRowHeight; };
    button_at(ox + kItemX, row(0), Button1);
    button_at(ox + kItemX, row(2), Button1, true);
    rest_mouse();
    const Shot s = snap("3-range");
    for (int k = 0; k < 3; ++k)
      EXPECT_GT(highlight_pixels(s, x0, x1, row(k) - 6, row(k) + 6), 40) << "row " << k << " is not selected";
    EXPECT_LT(highlight_pixels(s, x0, x1, row(-1) - 6, row(-1) + 6), 40) << "the root is selected too";
  }
  {
    SCOPED_TRACE("step 4: View > Tools Window shows its three mode buttons");
    ASSERT_TRUE(menu_command("View", "Tools Window", "4-view")) << "Tools Window is missing or greyed";
    rest_mouse();
    const Shot s = snap("4-tools");
    // The window lies right of the view, its mode buttons in the first row:
    // the current mode's yellow plate, the paint mode's green drop and the
    // print mode's grey platform.
    const Rect buttons{ox + 700, oy + 60, ox + 1279, oy + 130};
    EXPECT_GT(colour_pixels(s, buttons, Rgb{252, 233, 79}), 300);
    EXPECT_GT(colour_pixels(s, buttons, Rgb{78, 154, 6}), 20);
    EXPECT_GT(colour_pixels(s, buttons, Rgb{136, 138, 133}), 20);
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

// Dimensions > Distance...: two clicks on the model and a third that places
// the text; the text is saved in a .cvl, and Edit > Undo takes it away.
TEST_F(TreeMarkupToolsGui, DistanceMarkupSavedAndUndone) {
  auto run = start_on_letter_block();
  ASSERT_TRUE(run);
  int ox = 0, oy = 0;
  Rect view{};
  ASSERT_TRUE(model_item_selected(ox, oy, view));
  rest_mouse();
  const Shot before = snap("1-before");
  // Two model pixels on the row through the model's centre.
  long sx = 0, sy = 0, n = 0;
  for (int y = view.y0; y <= view.y1 && y < before.h; ++y)
    for (int x = view.x0; x <= view.x1 && x < before.w; ++x) {
      const Rgb c = before.at(x, y);
      if (c.r > 60 && c.b > 60 && c.g + 30 < c.r) sx += x, sy += y, ++n;
    }
  ASSERT_GT(n, 500);
  const int cy = static_cast<int>(sy / n), cx = static_cast<int>(sx / n);
  int left = cx, right = cx;
  const auto on_model = [&](int x) {
    const Rgb c = before.at(x, cy);
    return c.r > 60 && c.b > 60 && c.g + 30 < c.r;
  };
  while (left - 1 > view.x0 && on_model(left - 1)) --left;
  while (right + 1 < view.x1 && on_model(right + 1)) ++right;
  ASSERT_GT(right - left, 10) << "no model row through the centre";
  // The picks go on a row below the centre, so a pick mirrored top to bottom
  // would land far from them.
  int bottom = cy;
  while (bottom + 1 < view.y1 && before.at(cx, bottom + 1).r > 60 && before.at(cx, bottom + 1).b > 60) ++bottom;
  const int py = cy + (bottom - cy) / 2;
  Shot placed;
  {
    SCOPED_TRACE("step 2: Dimensions > Distance..., two picks and a third click place the text");
    ASSERT_TRUE(menu_command("Dimensions", "Distance...", "2-dimensions")) << "Distance... is missing or greyed";
    const int ax = cx - (right - left) / 8, bx = cx + (right - left) / 8;
    button_at(ax, py, Button1);
    button_at(bx, py, Button1);
    button_at(cx, view.y0 + (cy - view.y0) / 4, Button1);
    rest_mouse();
    placed = snap("2-placed");
    EXPECT_GT(differing_pixels(before, placed, view), 40) << "no text was drawn";
    // The leader ends between the two picked points.
    const Rect mid{(ax + bx) / 2 - 4, py - 4, (ax + bx) / 2 + 4, py + 4};
    EXPECT_GT(differing_pixels(before, placed, mid), 0) << "the leader does not reach the picked points";
  }
  const fs::path saved = dir_ / "saved" / "markup.cvl";
  {
    SCOPED_TRACE("step 3: File > Save As .cvl");
    fs::create_directories(saved.parent_path());
    ASSERT_TRUE(menu_command("File", "Save As...")) << "no File > Save As...";
    const auto dialog = next([](const Shown& s) { return s.title == "Save As"; }, kPatience);
    ASSERT_TRUE(dialog) << "the Save As dialog did not come";
    EXPECT_TRUE(enter_path(*dialog, saved, false)) << "the Save As dialog did not take the name";
    wait_until([&] { return fs::exists(saved) && !mapped(dialog->id) && progress_left().empty(); });
    answer_boxes("3-saved", 2);
    ASSERT_TRUE(fs::exists(saved)) << "the model was not saved\n" << run->log();
  }
  {
    SCOPED_TRACE("step 4: Edit > Undo takes the text away");
    const auto menu = open_menu("Edit", "", "4-edit");
    ASSERT_TRUE(menu) << "the Edit menu did not come";
    const Label* undo = undo_item(*menu);
    ASSERT_NE(undo, nullptr) << menu->text();
    EXPECT_EQ(undo->text, "Undo Add");
    ASSERT_FALSE(undo->greyed);
    click_label(*menu, *undo);
    rest_mouse();
    const Shot undone = snap("4-undone");
    EXPECT_LT(differing_pixels(before, undone, view) * 4, differing_pixels(before, placed, view))
        << "the text is still drawn";
  }
  {
    SCOPED_TRACE("step 5: the saved .cvl opens with its text");
    ASSERT_TRUE(open_file(saved, "5-open", nullptr)) << "the saved file did not open";
    while (const auto asked = next_or_quiet([](const Shown& w) { return w.is_box() || w.title == "Choose units for part"; }))
      ASSERT_TRUE(answer_box(*asked, "OK"));
    wait_quiet();
    select_model_item();
    rest_mouse();
    const Shot reopened = snap("5-reopened");
    EXPECT_GT(differing_pixels(before, reopened, view), 40) << "the reopened model shows no text";
    SCOPED_TRACE("step 6: a right click on the text, Edit, a new text typed into the mark-up's dialog");
    // The text stands above its leader: its top-most new pixel is a glyph.
    int tx = -1, ty = -1;
    for (int y = view.y0; y <= view.y1 && ty < 0 && y < reopened.h; ++y)
      for (int x = view.x0; x <= view.x1 && x < reopened.w; ++x)
        if (!(before.at(x, y) == reopened.at(x, y))) {
          tx = x, ty = y;
          break;
        }
    ASSERT_GE(ty, 0);
    // The text's pop-up menu, and the Edit menu's Undo text.
    const auto markup_menu = [&](const char* step) {
      button_at(tx + 2, ty + 4, Button3);
      const auto m = next_or_quiet([](const Shown& w) { return w.title.empty() && w.label("Move"); });
      if (m) snap(step, 1);
      return m;
    };
    const auto undo_text = [&](const char* step) {
      std::string text;
      if (const auto m = open_menu("Edit", "", step)) {
        if (const Label* u = undo_item(*m)) text = u->text;
        type_key(XK_Escape);
        wait_gone(m->id);
      }
      return text;
    };
    const auto menu = markup_menu("6-markup-menu");
    ASSERT_TRUE(menu && menu->label("Edit")) << "the mark-up's menu did not come\n" << run->log();
    ASSERT_FALSE(menu->label("Edit")->greyed);
    EXPECT_TRUE(menu->label("Move") && !menu->label("Move")->greyed);
    EXPECT_TRUE(menu->label("Delete") && !menu->label("Delete")->greyed);
    click_label(*menu, *menu->label("Edit"));
    const auto dialog = next([](const Shown& m) { return m.title == "Mark-up text"; }, kPatience);
    ASSERT_TRUE(dialog) << "the Mark-up text dialog did not come\n" << run->log();
    EXPECT_TRUE(dialog->label("Tip: Press Ctrl+Enter for newline"));
    activate(dialog->id);
    wait_quiet();
    type_key(XK_a, ControlMask);
    type_string("WWWWWWWWWWWWWWWWWWWW");
    type_key(XK_Return);
    ASSERT_TRUE(wait_gone(dialog->id)) << "the dialog stayed";
    rest_mouse();
    const Shot edited = snap("6-edited");
    EXPECT_GT(differing_pixels(reopened, edited, view), 40) << "the text did not change";
    EXPECT_EQ(undo_text("6-edit-menu"), "Undo Edit");

    SCOPED_TRACE("step 7: Move on the text's menu, the box follows the mouse and a click puts the text there");
    const auto again = markup_menu("7-markup-menu");
    ASSERT_TRUE(again) << "the mark-up's menu did not come\n" << run->log();
    click_label(*again, *again->label("Move"));
    wait_gone(again->id);
    // Below the model's left corner, on the background.
    const int nx = left, ny = view.y1 - 60;
    mouse_to(nx + 20, ny - 20);
    mouse_to(nx, ny);
    const Shot moving = snap("7-moving", 1);
    const Rect box{nx, ny - 30, nx + 300, ny + 2};
    EXPECT_GT(differing_pixels(before, moving, box), 100) << "no box follows the mouse";
    button_at(nx, ny, Button1);
    rest_mouse();
    const Shot moved = snap("7-moved");
    const Rect old_text{tx - 2, ty - 2, tx + 260, ty + 12};
    EXPECT_GT(differing_pixels(before, moved, box), 40) << "the text is not at its new place";
    EXPECT_LT(differing_pixels(before, moved, old_text), 20) << "the text stayed at its old place";
    EXPECT_EQ(undo_text("7-edit-menu"), "Undo Move");
  }
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace

}  // namespace program_main_road_gui_test
