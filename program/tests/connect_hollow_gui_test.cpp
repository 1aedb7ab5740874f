// Print Preparation as a user reaches it, on an Xvfb of the suite's own with
// the real program, module and tools: a 20 mm cube is hollowed (Shell...),
// gets a drain hole clicked on its top (Drain Hole...) and is centred on the
// origin (Transform > Move > To Origin, read back in the move dialog); two
// touching boxes, both selected, are paired and connected with a pin clicked
// on their common top (Connect...).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_connect_hollow_gui_test {

using namespace gui_test;

namespace {

// Axis-aligned boxes (min corner, size) as solids of one ASCII STL.
void write_boxes(const fs::path& path, const std::vector<std::array<float, 6>>& boxes) {
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::ofstream out(path);
  int n = 0;
  for (const auto& b : boxes) {
    const float x0 = b[0], y0 = b[1], z0 = b[2], x1 = b[0] + b[3], y1 = b[1] + b[4], z1 = b[2] + b[5];
    const float v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    out << "solid s" << n << "\n";
    for (const auto& f : kFaces) {
      out << "facet normal 0 0 0\nouter loop\n";
      for (int k : f) out << "vertex " << v[k][0] << ' ' << v[k][1] << ' ' << v[k][2] << '\n';
      out << "endloop\nendfacet\n";
    }
    out << "endsolid s" << n++ << "\n";
  }
}

class ConnectHollowGui : public MenuSteps {
 protected:
  // The n-th model item of the Model Tree (0 the first) clicked, with Ctrl
  // to add it to the selection.
  void select_row(int n, bool add = false) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!g_x->geometry(frame_.id, x, y, w, h)) return;
    Display* d = g_x->display();
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    if (add) fake_input().key(d, ctrl, True, CurrentTime);
    click_at(x + 110, y + 107 + 23 * n);
    if (add) {
      fake_input().key(d, ctrl, False, CurrentTime);
      XFlush(d);
    }
    wait_quiet(run_pid_);
  }
  // The middle of the model's brightest face in the view (the top under
  // the start view): where a user clicks "on top".
  std::optional<std::pair<int, int>> top_face_centre() {
    const Shot s = g_x->settled_screenshot(10);
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return std::nullopt;
    const Rgb background = s.at(fx + fw / 2, fy + fh - 60);
    const auto in_view = [&](auto&& fn) {
      for (int y = fy + 90; y < fy + fh - 40 && y < s.h; y += 2)
        for (int x = fx + 250; x < fx + fw - 330 && x < s.w; x += 2) fn(x, y, s.at(x, y));
    };
    int brightest = -1;
    in_view([&](int, int, const Rgb& c) {
      if (!(c == background) && c.r > c.g + 40) brightest = std::max(brightest, c.r + c.g + c.b);
    });
    if (brightest < 0) return std::nullopt;
    long sx = 0, sy = 0, n = 0;
    in_view([&](int x, int y, const Rgb& c) {
      if (!(c == background) && c.r > c.g + 40 && c.r + c.g + c.b >= brightest - 12) sx += x, sy += y, ++n;
    });
    if (n < 50) return std::nullopt;
    return std::make_pair(static_cast<int>(sx / n), static_cast<int>(sy / n));
  }
  // The Model Tree's pixels.
  int tree_differs(const Shot& a, const Shot& b) {
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!g_x->geometry(frame_.id, fx, fy, fw, fh)) return 0;
    int n = 0;
    for (int y = fy + 95; y < fy + 300; ++y)
      for (int x = fx + 5; x < fx + 240; ++x) n += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return n;
  }
  // The entry fields of the window's last reports, by place.
  std::vector<Label> entries(Window w) {
    std::map<std::pair<int, int>, Label> at;
    for (const Shown& s : window_text::read_log(log_)) {
      if (s.id != w) continue;
      if (!s.changed) at.clear();
      for (const Label& l : s.entries) at[{l.y, l.x}] = l;
    }
    std::vector<Label> out;
    for (const auto& [place, l] : at) out.push_back(l);
    return out;
  }

  pid_t run_pid_ = 0;
};

bool mentions(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(ConnectHollowGui, CubeIsHollowedDrainedAndMovedToTheOrigin) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path cube = dir_ / "cube.stl";
  write_boxes(cube, {{10, 10, 10, 20, 20, 20}});
  log_ = dir_ / "windows.log";
  std::unique_ptr<Program> run = open_model(cube, {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run);
  run_pid_ = run->pid();
  select_row(0);
  shot("0-cube");

  // Shell...: its page with OK; the hollowed shell comes into the tree.
  ASSERT_TRUE(menu_path(run->pid(), {"Print Preparation", "Hollow..."})) << run->log();
  const auto page = through_boxes(run->pid(), "In Command", "No");
  ASSERT_TRUE(page) << run->log();
  click_label(page->id, *page->label("OK", true));
  wait_quiet(run->pid());
  const std::vector<std::string> hollow_boxes = answer_boxes(run->pid(), "OK");
  EXPECT_FALSE(mentions(hollow_boxes, "could not")) << hollow_boxes.front();
  shot("1-hollowed");

  // Drain Hole...: a click on the top, OK: the shell is named for its hole.
  select_row(0);
  const Shot before_hole = g_x->settled_screenshot(10);
  ASSERT_TRUE(menu_path(run->pid(), {"Print Preparation", "Drain Hole..."})) << run->log();
  // Go on past the questions (orientation: no; not marked hollow: yes).
  const auto drain = through_boxes(run->pid(), "Drain Hole", "Yes");
  ASSERT_TRUE(drain) << run->log();
  wait_quiet(run->pid());
  const auto top = top_face_centre();
  ASSERT_TRUE(top) << "no top face in the view";
  click_at(top->first, top->second);
  wait_quiet(run->pid());
  shot("2-drain-position");
  ASSERT_TRUE(drain->label("OK", true));
  click_label(drain->id, *drain->label("OK", true));
  wait_quiet(run->pid());
  const std::vector<std::string> drain_boxes = answer_boxes(run->pid(), "OK");
  EXPECT_FALSE(mentions(drain_boxes, "could not be cut")) << run->log();
  EXPECT_FALSE(mentions(drain_boxes, "No drain hole position"));
  const Shot holed = g_x->settled_screenshot(10);
  EXPECT_TRUE(holed.save_png(dir_ / "3-drained.png"));
  EXPECT_GT(tree_differs(before_hole, holed), 30) << "the tree kept its label";

  // To Origin, then the move dialog shows the fix point (the box centre).
  select_row(0);
  ASSERT_TRUE(menu_path(run->pid(), {"Transform", "Move", "To Origin"})) << run->log();
  wait_quiet(run->pid());
  shot("4-to-origin");
  type_key(XK_F9, ControlMask);
  const auto move = next_shown(run->pid(), [](const Shown& s) { return s.title == "Move parameters"; });
  ASSERT_TRUE(move) << run->log();
  std::vector<Label> e;
  wait_until([&] { return (e = entries(move->id)).size() == 6; });
  ASSERT_EQ(e.size(), 6u) << run->log();
  for (std::size_t row = 0; row < 6; row += 2) {
    const Label& fix = e[row].x < e[row + 1].x ? e[row] : e[row + 1];
    EXPECT_EQ(fix.text, "0.00000") << "row " << row / 2;
  }
  shot("5-fix-point-at-origin");
  press(move->id, XK_Escape);
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

TEST_F(ConnectHollowGui, TwoTouchingBoxesArePairedAndConnected) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const fs::path boxes = dir_ / "two-boxes.stl";
  write_boxes(boxes, {{0, 0, 0, 20, 20, 20}, {20, 0, 0, 20, 20, 20}});
  log_ = dir_ / "windows.log";
  std::unique_ptr<Program> run = open_model(boxes, {"RV_WINDOW_TEXT_ENTRIES=1"});
  ASSERT_TRUE(run);
  run_pid_ = run->pid();
  // Verify Shells makes the two solids two shells.
  select_row(0);
  ASSERT_TRUE(menu_path(run->pid(), {"Fix Model", "Verify Shells..."})) << run->log();
  if (const auto sheet = through_boxes(run->pid(), "In Command", "No"))
    click_label(sheet->id, *sheet->label("OK", true));
  wait_quiet(run->pid());
  answer_boxes(run->pid(), "No");
  select_row(0);
  select_row(1, true);
  shot("0-two-shells");
  const Shot before = g_x->settled_screenshot(10);

  ASSERT_TRUE(menu_path(run->pid(), {"Print Preparation", "Connect..."})) << run->log();
  // The repair and pairing questions: go on.
  std::vector<std::string> asked;
  const auto window = through_boxes(run->pid(), "Connect models", "Yes", &asked);
  EXPECT_TRUE(mentions(asked, "will be paired for connection")) << run->log();
  ASSERT_TRUE(window) << run->log();
  wait_quiet(run->pid());
  // A tenth of the shell's largest extent (20 mm) for the pin.
  std::vector<Label> e;
  wait_until([&] {
    e = entries(window->id);
    return e.size() >= 3;
  });
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0].text.rfind("2.0000", 0), 0u) << e[0].text;
  // The middle of the common top is the seam between the two.
  const auto top = top_face_centre();
  ASSERT_TRUE(top);
  click_at(top->first, top->second);
  wait_quiet(run->pid());
  shot("1-pin-placed");
  ASSERT_TRUE(window->label("OK", true));
  click_label(window->id, *window->label("OK", true));
  wait_quiet(run->pid());
  const std::vector<std::string> after = answer_boxes(run->pid(), "OK");
  EXPECT_FALSE(mentions(after, "Empty Connect result")) << run->log();
  EXPECT_FALSE(mentions(after, "No connector position")) << run->log();
  const Shot joined = g_x->settled_screenshot(10);
  EXPECT_TRUE(joined.save_png(dir_ / "2-connected.png"));
  EXPECT_GT(tree_differs(before, joined), 30) << "the tree kept its two shells as they were";
  EXPECT_TRUE(windows_titled("Connect models").empty());
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_connect_hollow_gui_test
