// The trim-curve editor and the triangle edit bar as a user reaches them,
// each on an Xvfb of its own with the toolkit module reporting the windows'
// texts and fields.
//
// TrimEditorGui: edition 4 opens a VDA-FS face of 3 x 2 flat patches with
// one trim loop, its surface picked in the tree; Combine > Edit Trimcurves...
// shows "Trim curves" with its three bars, the magenta patch lines at u = 1,
// u = 2 and v = 1 and the cyan domain; "v" then "V" give the same picture;
// "d" deletes the current point; "q" closes the four windows and the main
// window takes input again.
//
// TriangleEditGui: Morvel Pro on LetterBlock.stl, Fix Model > Edit
// Triangles... shows "Triangle edit" at the view's top left; "t", a click on
// the front face and "d" delete one triangle; "q" closes the bar (the model
// saved holds 63 facets); Edit > Undo brings the triangle back (64).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "commands/tests/gui_steps.h"
#include "program/tests/window_text_log.h"

namespace program_edit_windows_gui_test {

using namespace gui_test;
using window_text::Label;
using window_text::Shown;

namespace {

class EditWindowsGui : public GuiSteps {
 protected:
  std::unique_ptr<Program> start(const std::vector<std::string>& args) {
    log_ = dir_ / "windows.log";
    fs::remove(log_);
    seen_ = 0;
    return std::make_unique<Program>(
        dir_ / "run", args, true,
        std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                 "RV_WINDOW_TEXT_LOG=" + log_.string(), "RV_WINDOW_TEXT_ENTRIES=1"});
  }
  std::optional<Shown> next(const std::function<bool(const Shown&)>& want, int seconds) {
    return window_text::next_shown(
        log_, &seen_, [&](const Shown& s) { return !s.changed && want(s); }, seconds, 100);
  }
  // The main window as first shown (its title may change later): the part
  // of the title before " - " names it.
  std::optional<Shown> frame(const std::string& title) {
    const std::string product = title.substr(0, title.find(" - ") + 3);
    for (const Shown& s : window_text::read_log(log_))
      if (!s.changed && s.title.rfind(product, 0) == 0) return s;
    return std::nullopt;
  }
  void click_label(const Shown& s, const Label& l) {
    int x = 0, y = 0, w = 0, h = 0;
    if (g_x->geometry(s.id, x, y, w, h)) click_at(x + l.x + l.w / 2, y + l.y + l.h / 2);
  }
  // Menu > item of the main window by mouse; false when the item is missing
  // or greyed.
  bool menu_command(const std::string& title, const std::string& menu, const std::string& item) {
    const std::optional<Shown> f = frame(title);
    const Label* t = f ? f->label(menu) : nullptr;
    if (!t) return false;
    for (int tries = 0; tries < 3; ++tries) {
      click_label(*f, *t);
      if (auto m = next([&](const Shown& s) { return s.title.empty() && s.label(item); }, 30)) {
        const Label* l = m->label(item);
        if (l->greyed) {
          type_key(XK_Escape);
          return false;
        }
        click_label(*m, *l);
        return true;
      }
      type_key(XK_Escape);
    }
    return false;
  }
  // The newest text of an entry field that starts with the prefix.
  std::string field(const std::string& prefix) {
    std::string out;
    for (const Shown& s : window_text::read_log(log_))
      for (const Label& e : s.entries)
        if (e.text.rfind(prefix, 0) == 0) out = e.text;
    return out;
  }
  fs::path log_;
  std::size_t seen_ = 0;
};

bool magenta(const Rgb& c) { return c.r > 200 && c.g < 60 && c.b > 200; }
bool cyan(const Rgb& c) { return c.r < 60 && c.g > 200 && c.b > 200; }

// Columns (vertical) and rows (horizontal) of the rectangle along which at
// least `run` pixels fit, as runs of neighbouring lines counted once.
template <class Fit>
int lines(const Shot& s, int x0, int y0, int x1, int y1, int run, bool columns, Fit fit) {
  int n = 0;
  bool in = false;
  const int a0 = columns ? x0 : y0, a1 = columns ? x1 : y1;
  for (int a = a0; a < a1; ++a) {
    int count = 0;
    for (int b = columns ? y0 : x0; b < (columns ? y1 : x1); ++b)
      if (fit(columns ? s.at(a, b) : s.at(b, a))) ++count;
    const bool line = count >= run;
    if (line && !in) ++n;
    in = line;
  }
  return n;
}

}  // namespace

class TrimEditorGui : public EditWindowsGui {
 protected:
  static constexpr const char* kTitle = "Tarvolund Marrant Veltra - Untitled";
  // A run of edition 4 on the face, its units answered, its surface picked
  // in the tree: the first model's item opened with Right, its first child.
  std::unique_ptr<Program> open_face(const fs::path& face) {
    auto run = start({"-i", face.string()});
    const Window units = run->wait_window("Choose units for part");
    if (!units || !answer(units)) return nullptr;
    const Window main = run->wait_window(kTitle);
    if (!main) return nullptr;
    click_model_item(main, 90);
    type_key(XK_Right, 0, 500);
    type_key(XK_Down, 0, 500);
    return run;
  }
};

TEST_F(TrimEditorGui, EditorOpensDrawsDeletesAndCloses) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path face = dir_ / "trimmed_3x2.vda";
  fs::copy_file(fs::path(RV_SOURCE_DIR) / "program" / "tests" / "data" / "trimmed_3x2.vda", face);
  auto run = open_face(face);
  ASSERT_TRUE(run) << "the face did not open";
  const std::string title = kTitle;
  shot("0-surface-picked");
  ASSERT_TRUE(menu_command(title, "Combine", "Edit Trimcurves...")) << run->log();
  const Window editor = wait_titled("Trim curves", kPatience);
  ASSERT_NE(editor, 0u) << run->log();
  for (const char* bar : {"Commands", "Tools", "Curve data"}) EXPECT_NE(wait_titled(bar, kPatience), 0u) << bar;
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(g_x->geometry(editor, x, y, w, h));
  // The focus into the canvas, by a click away from the curve (it makes the
  // nearest point current).
  click_at(x + w - 8, y + 8);
  XSetInputFocus(g_x->display(), editor, RevertToParent, CurrentTime);
  const Shot first = g_x->settled_screenshot(10);
  EXPECT_TRUE(first.save_png(dir_ / "1-editor.png"));
  // Two vertical patch lines, one horizontal, and the domain's rectangle.
  EXPECT_EQ(lines(first, x + 2, y + 2, x + w - 2, y + h - 2, h / 4, true, magenta), 2);
  EXPECT_EQ(lines(first, x + 2, y + 2, x + w - 2, y + h - 2, w / 4, false, magenta), 1);
  EXPECT_EQ(lines(first, x + 2, y + 2, x + w - 2, y + h - 2, h / 4, true, cyan), 2);
  EXPECT_EQ(lines(first, x + 2, y + 2, x + w - 2, y + h - 2, w / 4, false, cyan), 2);
  EXPECT_EQ(field("Trimcurve"), "Trimcurve 1.   4 points.  Closed.");

  // Zoom in and out: the same picture.
  type_key(XK_v, 0, 500);
  type_key(XK_V, ShiftMask, 500);
  const Shot again = g_x->settled_screenshot(10);
  EXPECT_TRUE(again.save_png(dir_ / "2-zoomed-back.png"));
  int differ = 0;
  for (int j = y + 2; j < y + h - 2; ++j)
    for (int i = x + 2; i < x + w - 2; ++i)
      if (!(first.at(i, j) == again.at(i, j))) ++differ;
  EXPECT_LT(differ, 40) << "zoom in and out changed the picture";

  type_key(XK_d, 0, 500);
  EXPECT_TRUE(wait_until([&] { return field("Trimcurve") == "Trimcurve 1.   3 points.  Closed."; }, 20))
      << field("Trimcurve");
  shot("3-deleted");

  // Hovering Undo: its status text in the main window, gone when the
  // pointer leaves; the Commands bar moved.
  const Window commands = g_x->find_window("Commands");
  ASSERT_NE(commands, 0u);
  int cx = 0, cy = 0, cw = 0, ch = 0;
  ASSERT_TRUE(g_x->geometry(commands, cx, cy, cw, ch));
  int fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(g_x->geometry(g_x->find_window(title), fx, fy, fw, fh));
  const auto status_differs = [&](const Shot& a, const Shot& b) {
    int n = 0;
    for (int j = fy + fh - 20; j < fy + fh - 4; ++j)
      for (int i = fx + 4; i < fx + fw / 2; ++i)
        if (!(a.at(i, j) == b.at(i, j))) ++n;
    return n;
  };
  const Shot rest = g_x->settled_screenshot(10);
  fake_input().motion(g_x->display(), -1, cx + cw * 17 / 22, cy + ch * 3 / 4, CurrentTime);
  XFlush(g_x->display());
  const Shot hover = g_x->settled_screenshot(10);
  EXPECT_TRUE(hover.save_png(dir_ / "3-undo-hovered.png"));
  EXPECT_GT(status_differs(rest, hover), 20) << "no status text while Undo is hovered";
  fake_input().motion(g_x->display(), -1, x + w / 2, y + h - 10, CurrentTime);
  XFlush(g_x->display());
  const Shot left = g_x->settled_screenshot(10);
  EXPECT_LT(status_differs(rest, left), 5) << "the status text stayed";
  XMoveWindow(g_x->display(), commands, 300, 640);
  XSync(g_x->display(), False);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  XSetInputFocus(g_x->display(), editor, RevertToParent, CurrentTime);
  type_key(XK_q, 0, 500);
  EXPECT_TRUE(g_x->wait_gone(editor, 30)) << run->log();
  for (const char* bar : {"Commands", "Tools", "Curve data"})
    EXPECT_EQ(g_x->find_window(bar), 0u) << bar << " stayed";
  shot("4-closed");
  // The main window takes input again: its Combine menu opens; the bar
  // comes back where it was moved to.
  EXPECT_TRUE(menu_command(title, "Combine", "Edit Trimcurves...")) << "the main window takes no input";
  EXPECT_NE(wait_titled("Trim curves", kPatience), 0u) << run->log();
  const auto bar_place = [&] {
    const Window c = wait_titled("Commands", kPatience);
    int bx = -1, by = -1, bw = 0, bh = 0;
    if (c) g_x->geometry(c, bx, by, bw, bh);
    return std::pair<int, int>(bx, by);
  };
  EXPECT_EQ(bar_place(), (std::pair<int, int>(300, 640)));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  // After a restart too.
  run = open_face(face);
  ASSERT_TRUE(run) << "the face did not open again";
  ASSERT_TRUE(menu_command(title, "Combine", "Edit Trimcurves...")) << run->log();
  EXPECT_EQ(bar_place(), (std::pair<int, int>(300, 640)));
  shot("5-restarted");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

class TriangleEditGui : public EditWindowsGui {
 protected:
  // File > Save As... with the path typed into its name field; the file's
  // triangles counted, -1 when it was not written.
  int saved_triangles(const std::string& title, const fs::path& file) {
    if (!menu_command(title, "File", "Save As...")) return -1;
    const Window save = wait_titled("Save As", kPatience);
    if (!save) return -1;
    type_key(XK_a, ControlMask);
    type_text(save, file.string());
    type_key(XK_Return, 0, 500);
    if (!wait_until([&] { return fs::exists(file) && !viewable(save); }, kPatience)) return -1;
    answer_boxes(file.stem().string(), 3);
    return static_cast<int>(file_triangles(file).size());
  }
};

TEST_F(TriangleEditGui, BarDeletesATriangleAndUndoBringsItBack) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path stl = dir_ / "LetterBlock.stl";
  fs::copy_file(data("openscad/LetterBlock.stl"), stl);
  auto run = start({stl.string()});
  const Window units = run->wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run->log();
  ASSERT_TRUE(answer(units));
  const std::string title = "Morvel Pro - LetterBlock";
  const Window main = run->wait_window(title);
  ASSERT_NE(main, 0u) << run->log();
  click_model_item(main, 90);
  const Shot before = g_x->settled_screenshot(10);
  EXPECT_TRUE(before.save_png(dir_ / "0-opened.png"));
  ASSERT_TRUE(menu_command(title, "Fix Model", "Edit Triangles...")) << run->log();
  const Window bar = wait_titled("Triangle edit", kPatience);
  ASSERT_NE(bar, 0u) << run->log();
  int fx = 0, fy = 0, fw = 0, fh = 0, bx = 0, by = 0, bw = 0, bh = 0;
  ASSERT_TRUE(g_x->geometry(main, fx, fy, fw, fh));
  ASSERT_TRUE(g_x->geometry(bar, bx, by, bw, bh));
  // At the view's top left: right of the tree, below the bars.
  EXPECT_LT(bx - fx, fw / 3);
  EXPECT_LT(by - fy, fh / 5);
  shot("1-bar");

  // The front face's lower half, below the letter.
  const int px = fx + 520, py = fy + 720;
  type_key(XK_t, 0, 300);
  click_at(px, py);
  type_key(XK_t, 0, 300);
  const Shot picked = g_x->settled_screenshot(10);
  EXPECT_TRUE(picked.save_png(dir_ / "2-picked.png"));
  type_key(XK_d, 0, 800);
  const Shot deleted = g_x->settled_screenshot(10);
  EXPECT_TRUE(deleted.save_png(dir_ / "3-deleted.png"));
  int changed = 0;
  for (int j = py - 60; j < py + 60; ++j)
    for (int i = px - 60; i < px + 60; ++i)
      if (!(before.at(i, j) == deleted.at(i, j))) ++changed;
  EXPECT_GT(changed, 500) << "the front face looks as before";

  type_key(XK_q, 0, 500);
  EXPECT_TRUE(g_x->wait_gone(bar, 30)) << run->log();
  shot("4-closed");
  EXPECT_EQ(saved_triangles(title, dir_ / "deleted.cvl"), 63);
  // Edit > Undo names the bar's step and brings the model back as opened.
  EXPECT_TRUE(menu_command(title, "Edit", "Undo Delete")) << run->log();
  const Shot undone = g_x->settled_screenshot(10);
  EXPECT_TRUE(undone.save_png(dir_ / "5-undone.png"));
  int left = 0;
  for (int j = py - 60; j < py + 60; ++j)
    for (int i = px - 60; i < px + 60; ++i)
      if (!(before.at(i, j) == undone.at(i, j))) ++left;
  EXPECT_LT(left, 50) << "Undo did not bring the triangle back";
  EXPECT_EQ(saved_triangles(title, dir_ / "undone.cvl"), 64);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_edit_windows_gui_test
