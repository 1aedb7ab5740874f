// Redraw of all views and the overlay pass, with fake windows and a fake
// scene: the calls they make, in order.
#include "view/redraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/gl_windows.h"
#include "view/overlays.h"
#include "view/shell_view.h"
#include "view/view_hooks.h"

namespace view_redraw_test {

namespace {

std::vector<std::string> g_log;
std::vector<int> g_draw_results;  // what the fake draw_scene answers, in turn
int g_active = 0;
int g_four = 0;
int g_state = -1;
int g_previous = -1;
int g_embedded = 0;
void (*g_inside_draw)() = nullptr;

void log(const std::string& s) { g_log.push_back(s); }

class FakeWindow : public GlWindowTarget {
 public:
  explicit FakeWindow(std::string name) : name_(std::move(name)) {}
  bool MakeCurrent() override {
    log("current " + name_);
    return true;
  }
  bool SwapBuffers() override {
    log("swap " + name_);
    return swap_ok;
  }
  void ClientSize(int& w, int& h) const override {
    w = 200;
    h = 100;
  }
  CShellView* View() const override { return nullptr; }
  bool swap_ok = true;

 private:
  std::string name_;
};

int fake_select_pane(int n) {
  g_active = n;
  log("pane " + std::to_string(n));
  return 4;
}
int fake_draw_scene(int) {
  log("draw");
  if (g_inside_draw) g_inside_draw();
  if (g_draw_results.empty()) return 1;
  const int r = g_draw_results.front();
  g_draw_results.erase(g_draw_results.begin());
  return r;
}

class Redraw : public testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_draw_results.clear();
    g_active = 0;
    g_four = 0;
    g_state = g_previous = -1;
    g_embedded = 0;
    g_inside_draw = nullptr;
    redraw_running = pick_pass = 0;
    view_painted_once = first_paint_done = 0;
    overlays_enabled = 1;
    RedrawHooks& h = redraw_hooks();
    h.get_active_pane = [] { return g_active; };
    h.select_pane = fake_select_pane;
    h.remember_four_view_pane = [](int n) { log("remember " + std::to_string(n)); };
    h.draw_scene = fake_draw_scene;
    h.draw_pane_frames = [] { log("frames"); };
    h.clear_skip_next_draw = [] { log("clear skip"); };
    h.four_view = [] { return g_four; };
    h.get_view_state = [] { return g_state; };
    h.get_previous_view_state = [] { return g_previous; };
    h.curveedit_set_view = [](int v, const PaneTransform&, const PaneTransform&, int, int, int, int) {
      log("curve view " + std::to_string(v));
      return 1;
    };
    h.begin_busy_cursor = [] { log("wait on"); };
    h.end_busy_cursor = [] { log("wait off"); };
    h.set_document_wait_cursor = [](int) {};
    h.is_embedded_mode = [] { return g_embedded; };
    h.copy_view_to_frame_block = [] {
      log("copy");
      return 1;
    };
    h.set_frame_block_status = [](int code) {
      log("status " + std::to_string(code));
      return 1;
    };
    h.gl_capture_frame = [](int) { log("capture"); };
    h.keep_finished_scene = [](GlWindowTarget*) {};
    h.draw_view_overlays = [] { log("overlays"); };
    h.forget_texture_markers = [] { log("forget markers"); };
  }
  void TearDown() override {
    for (FakeWindow* w : windows_) {
      gl_window_remove(w);
      delete w;
    }
    redraw_hooks_reset();
    overlay_providers_reset();
    view_hooks_reset();
    redraw_running = pick_pass = 0;
    view_painted_once = first_paint_done = 0;
    overlays_enabled = 1;
  }
  FakeWindow* add_window(const std::string& name) {
    auto* w = new FakeWindow(name);
    windows_.push_back(w);
    gl_window_add(w);
    return w;
  }
  std::vector<FakeWindow*> windows_;
};

using Log = std::vector<std::string>;

TEST_F(Redraw, WithoutAViewNothingHappens) {
  redraw_all_views("test");
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Redraw, SinglePaneDrawsSwapsAndEndsWithOverlays) {
  add_window("A");
  redraw_all_views("test");
  EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "pane 0", "draw", "swap A", "capture",
                        "overlays", "wait off", "forget markers"}));
  EXPECT_EQ(redraw_running, 0);
}

TEST_F(Redraw, EveryWindowFromTheHeadAndAFailedSwapGoesOn) {
  add_window("A")->swap_ok = false;
  add_window("B");
  redraw_all_views("test");
  EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "pane 0", "draw", "swap A", "current B",
                        "pane 0", "draw", "swap B", "capture", "overlays", "wait off",
                        "forget markers"}));
}

TEST_F(Redraw, ARedrawInsideARedrawDrawsNothingAndLeavesTheCursor) {
  add_window("A");
  g_inside_draw = [] {
    const std::size_t before = g_log.size();
    g_inside_draw = nullptr;
    redraw_all_views("nested");
    EXPECT_EQ(g_log.size(), before);
  };
  redraw_all_views("test");
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "draw"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "wait on"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "wait off"), 1);
}

TEST_F(Redraw, NothingDrawnMeansNoSwapButTheWaitCursorStillEnds) {
  add_window("A");
  for (const int result : {0, 2}) {
    g_log.clear();
    g_embedded = 1;
    g_draw_results = {result};
    redraw_all_views("test");
    EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "pane 0", "draw", "capture",
                          "overlays", "wait off", "forget markers"}))
        << result;
  }
}

TEST_F(Redraw, HoldCounterStopsTheRealSceneDraw) {
  redraw_hooks_reset();
  EXPECT_EQ(scene_draw_hold(1), 0);
  EXPECT_EQ(draw_scene(0), 0);  // returns before touching GL
  EXPECT_EQ(scene_draw_hold(0), 1);
  set_skip_next_draw();
  scene_draw_hold(1);
  EXPECT_EQ(draw_scene(0), 0);
  scene_draw_hold(0);
  clear_skip_next_draw();
  // Locked at 2: ops 0 and 1 are ignored until unlocked.
  EXPECT_EQ(scene_draw_hold(2), 0);
  EXPECT_EQ(scene_draw_hold(0), 2);
  EXPECT_EQ(scene_draw_hold(1), 2);
  EXPECT_EQ(scene_draw_hold(3), 2);
  EXPECT_EQ(scene_draw_hold(0), 0);  // not below 0
  EXPECT_EQ(scene_draw_hold(0), 0);
}

TEST_F(Redraw, FourPanesDrawInOrderThenTheActivePaneAndTheFramesLast) {
  add_window("A");
  g_four = 1;
  g_active = 2;
  g_draw_results = {0, 0, 0, 1};  // the result kept is pane 4's
  redraw_all_views("test");
  EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "remember 2", "pane 1", "draw", "pane 2",
                        "draw", "pane 3", "draw", "pane 4", "draw", "pane 2", "frames", "swap A",
                        "capture", "overlays", "wait off", "forget markers"}));
  EXPECT_EQ(g_active, 2);
}

TEST_F(Redraw, PickPassSwapsNothingShowsNoCursorAndSkipsTheOverlays) {
  add_window("A");
  for (const int four : {0, 1}) {
    g_log.clear();
    g_four = four;
    g_active = four ? 1 : 0;
    pick_pass = 1;
    redraw_all_views("CShellView::GraphicPick");
    pick_pass = 0;
    EXPECT_EQ(g_log, (Log{"clear skip", "draw", "forget markers"})) << four;
  }
}

TEST_F(Redraw, EmbeddedModeCopiesEveryShownFrameBeforeTheSwap) {
  add_window("A");
  add_window("B");
  g_embedded = 1;
  g_draw_results = {1, 0};
  redraw_all_views("test");
  EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "pane 0", "draw", "copy", "status 1",
                        "swap A", "current B", "pane 0", "draw", "capture", "overlays", "wait off",
                        "forget markers"}));
}

TEST_F(Redraw, FailedFrameCopySetsNoStatus) {
  add_window("A");
  g_embedded = 1;
  g_draw_results = {1};
  redraw_hooks().copy_view_to_frame_block = [] {
    log("copy failed");
    return 0;
  };
  redraw_all_views("test");
  EXPECT_EQ(g_log, (Log{"clear skip", "wait on", "current A", "pane 0", "draw", "copy failed", "swap A",
                        "capture", "overlays", "wait off", "forget markers"}));
}

TEST_F(Redraw, CurveEditorGetsThePaneOnlyAfterAPaint) {
  add_window("A");
  g_state = kStateCurveEdit;
  redraw_all_views("test");
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "curve view 0"), 0);  // not painted yet
  g_log.clear();
  view_painted_once = 1;
  redraw_all_views("test");
  EXPECT_EQ(g_log.front(), "clear skip");
  EXPECT_EQ(g_log[1], "curve view 0");
  // A camera change clears the painted flag: no hand-over until the next paint.
  CShellView view;
  view.ViewChanged();
  EXPECT_EQ(view_painted_once, 0);
  g_log.clear();
  redraw_all_views("test");
  EXPECT_EQ(g_log[1], "wait on");
}

TEST_F(Redraw, DrawDuringARedrawReturnsAtOnce) {
  add_window("A");
  CShellView view;
  redraw_running = 1;
  view.OnDraw(nullptr);
  view.OnUpdate(nullptr, nullptr);
  EXPECT_TRUE(g_log.empty());
  redraw_running = 0;
  view.OnDraw(nullptr);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "draw"), 1);
}

TEST_F(Redraw, ASizeEqualToTheLastOrZeroChangesNothing) {
  static int changes = 0;
  changes = 0;
  view_hooks().set_pick_buffer_dirty = [](int) { ++changes; };
  CShellView view;
  changes = 0;
  view.OnSize(300, 200);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view.width(), 300);
  EXPECT_EQ(view.height(), 200);
  view.OnSize(300, 200);
  view.OnSize(0, 0);
  view.OnSize(0, 120);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view.width(), 300);
  EXPECT_EQ(view.height(), 200);
  view.OnSize(301, 200);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(view_panes().viewport[0], (std::array<float, 4>{0, 0, 301, 200}));
}

TEST_F(Redraw, FirstPaintRedrawsWithoutOverlaysThenRunsThePassOnce) {
  add_window("A");
  static std::vector<int> enabled_during_draw;
  enabled_during_draw.clear();
  g_inside_draw = [] { enabled_during_draw.push_back(overlays_enabled); };
  CShellView view;
  view.OnPaint();
  EXPECT_EQ(enabled_during_draw, (std::vector<int>{0}));
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "overlays"), 1);
  EXPECT_EQ(g_log.back(), "overlays");
  EXPECT_EQ(view_painted_once, 1);
  EXPECT_EQ(overlays_enabled, 1);
  EXPECT_EQ(first_paint_done, 1);
  // Later paints redraw with the overlays and run the pass again.
  g_log.clear();
  view.OnPaint();
  EXPECT_EQ(enabled_during_draw, (std::vector<int>{0, 1}));
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "overlays"), 2);
}

// ---- The overlay pass -------------------------------------------------------

struct Clip {
  int on, x, y, w, h;
  bool operator==(const Clip&) const = default;
};
std::vector<Clip> g_clips;

class OverlayPass : public Redraw {
 protected:
  void SetUp() override {
    Redraw::SetUp();
    g_clips.clear();
    redraw_hooks().draw_view_overlays = [] { draw_view_overlays(); };
    OverlayProviders& p = overlay_providers();
    p.set_pane_clip = [](int on, int x, int y, int w, int h) { g_clips.push_back({on, x, y, w, h}); };
    p.annotation_draw_list = [] { log("annotation"); };
    p.texture_dialog_open = [] { return 1; };
    p.texture_dialog_draw_marks = [] { log("texture marks"); };
    p.transform_feedback_pending = [] { return 1; };
    p.draw_transform_feedback = [] { log("transform"); };
    p.curve_feedback_pending = [] { return 1; };
    p.draw_curve_feedback = [] { log("curve feedback"); };
    p.overlay_list_pending = [] { return 1; };
    p.draw_overlay_list = [] { log("overlay list"); };
    p.highlight_list_pending = [] { return 1; };
    p.draw_highlight_list = [] { log("highlight"); };
    set_pane_viewports(200, 100);
  }
};

TEST_F(OverlayPass, InFourPanesEachProviderDrawsOncePerPaneClippedToIt) {
  g_four = 1;
  g_active = 3;
  g_state = kStateAnnotate;
  EXPECT_EQ(draw_view_overlays(), 4);
  const Log per_pane = {"annotation", "texture marks", "transform", "curve feedback", "overlay list",
                        "highlight"};
  Log expected;
  for (int p = 1; p <= 4; ++p) {
    expected.push_back("pane " + std::to_string(p));
    expected.insert(expected.end(), per_pane.begin(), per_pane.end());
  }
  expected.push_back("pane 3");
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(g_clips, (std::vector<Clip>{{1, 0, 50, 100, 50},
                                        {1, 100, 50, 100, 50},
                                        {1, 0, 0, 100, 50},
                                        {1, 100, 0, 100, 50},
                                        {0, 0, 0, 0, 0}}));
  EXPECT_EQ(g_active, 3);
}

TEST_F(OverlayPass, SinglePaneIsNotClippedAndIdleToolsDrawNothing) {
  overlay_providers_reset();
  overlay_providers().set_pane_clip = [](int on, int x, int y, int w, int h) {
    g_clips.push_back({on, x, y, w, h});
  };
  g_state = kStateAnnotate;  // no annotation list installed: nothing drawn
  draw_view_overlays();
  EXPECT_EQ(g_log, (Log{"pane 0", "pane 0"}));
  EXPECT_EQ(g_clips, (std::vector<Clip>{{0, 0, 0, 0, 0}}));
}

TEST_F(OverlayPass, CurveEditUnderATemporaryStateRepaintsTheEditorInEachPane) {
  static std::vector<int> painted;
  painted.clear();
  overlay_providers().curveedit_paint = [](int v, int, int, int, int) {
    painted.push_back(v);
    log("paint " + std::to_string(v));
  };
  g_four = 1;
  g_active = 1;
  g_state = 40000;  // some temporary state over Curve edit
  g_previous = kStateCurveEdit;
  draw_view_overlays();
  EXPECT_EQ(painted, (std::vector<int>{0, 1, 2, 3}));
  // The active pane's view goes to the editor once more, without a paint.
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log.back(), "curve view 0");
  EXPECT_EQ(g_log[g_log.size() - 2], "pane 1");
  EXPECT_EQ(view_painted_once, 1);
}

TEST_F(OverlayPass, AFigureDrawnTwiceInOverlayModeIsGone) {
  set_overlay_invert_mode(1);
  draw_overlay_line(1, 2, 30, 40);
  draw_overlay_rect(5, 5, 50, 60);
  EXPECT_EQ(overlay_figure_count(), 2);
  draw_overlay_line(1, 2, 30, 40);
  EXPECT_EQ(overlay_figure_count(), 1);
  rubber_line_flag = 0;
  draw_rubber_line(1, 1, 2, 2);
  EXPECT_EQ(overlay_figure_count(), 1);
  rubber_line_flag = 1;
  draw_rubber_line(1, 1, 2, 2);
  rubber_line_flag = 0;
  EXPECT_EQ(overlay_figure_count(), 2);
  overlay_release();
  EXPECT_EQ(overlay_figure_count(), 0);
}

}  // namespace

}  // namespace view_redraw_test
