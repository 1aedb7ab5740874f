// Moving the view with a fake window: wheel, drags, rubber rectangles,
// arrow keys, cursors, panes, the camera commands and the point picks of the
// Locpoint states.
#include <gtest/gtest.h>

#include <wx/event.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/model_list.h"
#include "view/animate.h"
#include "view/interaction_state.h"
#include "view/overlays.h"
#include "view/scene.h"
#include "view/shell_view.h"
#include "view/view_camera.h"
#include "view/view_commands.h"
#include "view/view_hooks.h"
#include "view/tests/fake_view_window.h"

namespace view_view_move_test {

namespace {

int g_shift = 0, g_ctrl = 0, g_nodes = 1;
ModelNode g_node;

using Vec3 = std::array<double, 3>;

// The world point under a window point of the pane (y down).
Vec3 world_at(int pane, double x, double y) {
  const ViewPanes& v = view_panes();
  const auto& m = v.window_to_world[pane];
  const double gy = v.height - y, z = 0.5;
  return {m[0] * x + m[1] * gy + m[2] * z + m[3], m[4] * x + m[5] * gy + m[6] * z + m[7],
          m[8] * x + m[9] * gy + m[10] * z + m[11]};
}

// The world point's window position in the pane.
std::array<double, 2> window_of(int pane, const Vec3& p) {
  const ViewPanes& v = view_panes();
  const auto& m = v.world_to_window[pane];
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
          v.height - (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7])};
}

class ViewMove : public testing::Test {
 protected:
  void SetUp() override {
    view_panes_reset();
    view_camera_reset();
    view_interaction_reset();
    view_state_stack_reset();
    view_mode_queries_reset();
    ViewModeQueries& q = view_mode_queries();
    q.shift_down = [] { return g_shift; };
    q.ctrl_down = [] { return g_ctrl; };
    q.has_active_view = [] { return 1; };
    q.model_has_nodes = [] { return g_nodes; };
    q.active_pane = get_active_pane;
    q.four_pane_layout = [] { return view_panes().four_view; };
    q.kind4_pane = free_pane;
    g_shift = g_ctrl = 0;
    g_nodes = 1;
    view_mode = 1;
    saved_view_mode = -1;
    drag_kind = 0;
    view = std::make_unique<CShellView>();
    view->SetWindowPort(&window);
    view->OnSize(800, 600);
    select_pane(0);
  }
  void TearDown() override {
    current_node = nullptr;
    view_hooks().locpoint_take_point = nullptr;
    view.reset();
    view_mode_queries_reset();
    view_state_stack_reset();
    set_overlay_invert_mode(0);
  }
  // A drag of the left button from a to b, one move a pixel.
  void left_drag(ViewPoint a, ViewPoint b, int flags = 0) {
    view->ButtonEvent(1, MSG_LBUTTONDOWN, flags, a);
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    for (int i = 1; i <= steps; ++i)
      view->ButtonEvent(0, MSG_MOUSEMOVE, flags,
                        {a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
    view->ButtonEvent(1, MSG_LBUTTONUP, flags, b);
  }
  double zoom() const { return get_pane_zoom(get_active_pane()); }

  FakeViewWindow window;
  std::unique_ptr<CShellView> view;
};

TEST_F(ViewMove, WheelZoomsAboutTheCursor) {
  const struct {
    int delta;
    ViewPoint at;
    double factor;
  } cases[] = {{120, {100, 80}, std::pow(2.0, 0.1)},
               {-120, {650, 500}, std::pow(2.0, -0.1)},
               {600, {400, 300}, std::pow(2.0, 0.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    const double before = zoom();
    const Vec3 under = world_at(0, c.at.x, c.at.y);
    view->OnMouseWheel(0, c.delta, c.at);
    EXPECT_NEAR(zoom(), before * c.factor, before * 1e-9);
    const auto now = window_of(0, under);
    EXPECT_NEAR(now[0], c.at.x, 1e-6);
    EXPECT_NEAR(now[1], c.at.y, 1e-6);
  }
}

TEST_F(ViewMove, ContinuousZoomCountsTheLargerStep) {
  set_view_state(STATE_VIEWING);
  view_mode = 2;
  const struct {
    int dx, dy;
    double factor;  // the zoom value is divided by it
  } cases[] = {{100, 0, 2.0}, {0, 100, 2.0}, {30, 40, std::pow(2.0, 0.4)}, {-50, 10, std::pow(2.0, -0.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    const double before = zoom();
    view->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {300, 300});
    view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {300 + c.dx, 300 + c.dy});
    view->ButtonEvent(1, MSG_LBUTTONUP, 0, {300 + c.dx, 300 + c.dy});
    EXPECT_NEAR(zoom(), before / c.factor, before * 1e-9);
    EXPECT_FALSE(window.captured);
  }
}

TEST_F(ViewMove, RectangleZoomOfAQuarterHalvesTheZoomAndCentresIt) {
  const struct {
    ViewPoint a, b;
    double factor;
  } cases[] = {{{100, 100}, {500, 400}, 0.5},  // a quarter of the view's area
               {{500, 400}, {100, 100}, 0.5},  // corners in either order
               {{10, 10}, {14, 300}, 1.0},     // 4 pixels wide: nothing
               {{10, 10}, {300, 14}, 1.0},
               {{10, 10}, {10, 10}, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
    view_panes_reset();
    view->OnSize(801, 601);
    view->OnSize(800, 600);
    select_pane(0);
    const double before = zoom();
    const Vec3 centre = world_at(0, (c.a.x + c.b.x) / 2, (c.a.y + c.b.y) / 2);
    const Vec3 target = view_panes().camera[0].target;
    view->ApplyXform(2, c.a, c.b);
    EXPECT_NEAR(zoom(), before * c.factor, before * 1e-9);
    if (c.factor != 1.0) {
      const auto now = window_of(0, centre);
      EXPECT_NEAR(now[0], 400, 1e-6);
      EXPECT_NEAR(now[1], 300, 1e-6);
    } else {
      EXPECT_EQ(view_panes().camera[0].target, target);
    }
  }
}

TEST_F(ViewMove, RubberRectangleIsAnOverlayAndZoomsAtTheRelease) {
  set_view_state(STATE_VIEWING);
  view_mode = 0x12;
  const double before = zoom();
  view->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {100, 100});
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {300, 200});
  EXPECT_EQ(overlay_figure_count(), 1);
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {500, 400});
  EXPECT_EQ(overlay_figure_count(), 1);  // the old outline went
  EXPECT_EQ(zoom(), before);             // nothing until the release
  view->ButtonEvent(1, MSG_LBUTTONUP, 0, {500, 400});
  EXPECT_EQ(overlay_figure_count(), 0);
  EXPECT_NEAR(zoom(), before * 0.5, before * 1e-9);
}

TEST_F(ViewMove, AClickPicksAndADragOfThreePixelsOrMoreRotates) {
  current_node = &g_node;
  const struct {
    int d;
    bool rotated_after_start;  // a move after the start turns the view
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const PaneCamera before = view_panes().camera[0];
    left_drag({200, 200}, {200 + c.d, 200});
    EXPECT_EQ(get_view_state(), STATE_SELECT);
    EXPECT_EQ(view_interaction().select_drag_started, c.d >= 3 ? 1 : 0) << "no pick after a drag";
    EXPECT_EQ(view_panes().camera[0].eye != before.eye, c.rotated_after_start);
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(saved_view_mode, -1);
    EXPECT_EQ(view->m_leftDown, 0);
  }
}

TEST_F(ViewMove, LosingTheCaptureEndsTheDrag) {
  current_node = &g_node;
  view->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {200, 200});
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {210, 200});
  ASSERT_EQ(get_view_state(), STATE_VIEWING);
  ASSERT_TRUE(window.captured);
  window.captured = false;  // another window took the mouse
  view->OnCaptureLost();
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(saved_view_mode, -1);
  EXPECT_EQ(view->m_leftDown, 0);
  // A later move with no button does nothing.
  const PaneCamera before = view_panes().camera[0];
  view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {260, 200});
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
}

TEST_F(ViewMove, ShiftDragPansAndCtrlDragZooms) {
  current_node = &g_node;
  g_shift = 1;
  const Vec3 under = world_at(0, 200, 200);
  left_drag({200, 200}, {260, 230}, MK_SHIFT_FLAG);
  const auto now = window_of(0, under);
  EXPECT_NEAR(now[0], 260, 1e-6);
  EXPECT_NEAR(now[1], 230, 1e-6);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  g_shift = 0;
  g_ctrl = 1;
  const double before = zoom();
  left_drag({200, 200}, {300, 200}, MK_CONTROL_FLAG);
  EXPECT_NEAR(zoom(), before / 2, before * 1e-9);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(ViewMove, NoViewingDragOverASpin) {
  current_node = &g_node;
  ASSERT_EQ(animate().Run(3), 1);
  ASSERT_EQ(get_view_state(), STATE_ANIMATION);
  g_shift = 1;
  const PaneCamera before = view_panes().camera[0];
  left_drag({200, 200}, {260, 230}, MK_SHIFT_FLAG);
  EXPECT_EQ(get_view_state(), STATE_ANIMATION);
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
  g_shift = 0;
  animate().Stop();
  EXPECT_EQ(animate().Tick(), 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
}

TEST_F(ViewMove, ArrowKeysStepTheView) {
  set_view_state(STATE_VIEWING);
  view_mode = 2;
  const int cx = 400;
  const struct {
    int key;
    double factor;
  } cases[] = {{39, (cx - 1.0) / cx}, {40, (cx - 1.0) / cx}, {37, (cx + 1.0) / cx}, {38, (cx + 1.0) / cx}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const double before = zoom();
    view->OnKeyDown(c.key, 1, 0);
    view->OnKeyUp(c.key, 1, 0);
    EXPECT_NEAR(zoom(), before * c.factor, before * 1e-12);
    EXPECT_EQ(view->m_leftDown, 0);
  }
  // Rotation mode turns the camera; a view under 2 pixels does nothing.
  view_mode = 1;
  PaneCamera before = view_panes().camera[0];
  EXPECT_EQ(view->KeyUpXform(0, 39), 1);
  EXPECT_NE(view_panes().camera[0].eye, before.eye);
  view->OnSize(1, 1);
  before = view_panes().camera[0];
  const double z = zoom();
  for (const int mode : {1, 2, 4, 8}) {
    view_mode = mode;
    EXPECT_EQ(view->KeyUpXform(0, 39), 0);
  }
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
  EXPECT_EQ(zoom(), z);
  view->OnMouseWheel(0, 120, {0, 0});
  EXPECT_EQ(zoom(), z);
}

TEST_F(ViewMove, ArrowKeysInSelectMoveThePointerAPixel) {
  current_node = &g_node;
  window.pointer = {50, 60};
  view->OnKeyDown(37, 1, 0);
  EXPECT_EQ(window.pointer, (ViewPoint{49, 60}));
  view->OnKeyDown(40, 1, 0);
  EXPECT_EQ(window.pointer, (ViewPoint{49, 61}));
}

TEST_F(ViewMove, CursorsInViewing) {
  set_view_state(STATE_VIEWING);
  const struct {
    int shift_held, ctrl_held, flags, mode, index;
  } cases[] = {
      {1, 0, CURSOR_SHIFT, 1, 2},
      {0, 1, CURSOR_CTRL, 1, 1},
      {1, 1, CURSOR_SHIFT | CURSOR_CTRL, 1, 3},
      {1, 0, CURSOR_SHIFT | CURSOR_RUBBER, 1, 0},
      {0, 0, CURSOR_SHIFT, 1, 3},  // Shift released elsewhere: dropped
      {0, 0, 0, 1, 3},
      {0, 0, 0, 2, 1},
      {0, 0, 0, 4, 2},
      {0, 0, 0, 8, 8},
      {0, 0, 0, 0x12, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shift_held << c.ctrl_held << " " << c.flags << " " << c.mode);
    g_shift = c.shift_held;
    g_ctrl = c.ctrl_held;
    view_mode = c.mode;
    view->UpdateCursor(c.flags);
    EXPECT_EQ(view->m_cursorIndex, c.index);
    EXPECT_EQ(window.cursor, c.index);
  }
  EXPECT_EQ(view->UpdateCursor(0), 0);  // the previous call's flags
  EXPECT_EQ(view->UpdateCursor(CURSOR_CTRL), 0);
  EXPECT_EQ(view->UpdateCursor(0), CURSOR_CTRL);
  set_view_state(STATE_SELECT);
  view->UpdateCursor(0);
  EXPECT_EQ(window.cursor, 4);
}

TEST_F(ViewMove, FourPanesTurnOnlyTheFreePane) {
  ViewPanes& v = view_panes();
  v.four_view = 1;
  for (int pane = 1; pane <= 4; ++pane) {
    SCOPED_TRACE(pane);
    select_pane(pane);
    const PaneCamera before = v.camera[pane];
    view->ApplyXform(1, {100, 100}, {150, 120});
    EXPECT_EQ(v.camera[pane].eye != before.eye, pane == free_pane());
  }
  // A plain drag in a standard-view pane pans it: the direction stays.
  set_view_state(STATE_VIEWING);
  view_mode = 1;
  select_pane(3);
  const PaneCamera before = v.camera[1];
  left_drag({100, 100}, {140, 120});  // top left: pane 1
  EXPECT_EQ(get_active_pane(), 1);
  const PaneCamera& after = v.camera[1];
  EXPECT_NE(after.target, before.target);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(after.eye[i] - after.target[i], before.eye[i] - before.target[i], 1e-6);
  EXPECT_FALSE(window.captured);
}

TEST_F(ViewMove, QuadViewSetsUpThePanesFromTheSinglePaneAndGivesTheActiveOneBack) {
  ViewPanes& v = view_panes();
  view->ApplyXform(1, {100, 100}, {170, 140});  // the single pane turned
  const PaneCamera single = v.camera[0];
  const auto direction = [&](int pane) {
    const PaneCamera& c = v.camera[pane];
    const double dx = c.eye[0] - c.target[0], dy = c.eye[1] - c.target[1], dz = c.eye[2] - c.target[2];
    const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
    return Vec3{dx / n, dy / n, dz / n};
  };
  EXPECT_EQ(set_quad_view(1), 0);
  EXPECT_EQ(v.four_view, 1);
  EXPECT_EQ(get_active_pane(), free_pane());
  EXPECT_EQ(v.camera[3].eye, single.eye) << "the free pane shows what the single pane showed";
  // Front, left and top in the others, about the same target.
  const std::pair<int, Vec3> sides[] = {{1, {1, 0, 0}}, {2, {0, -1, 0}}, {4, {0, 0, 1}}};
  for (const auto& [pane, dir] : sides) {
    SCOPED_TRACE(pane);
    EXPECT_EQ(v.camera[pane].target, single.target);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(direction(pane)[k], dir[k], 1e-9);
  }
  EXPECT_LT(v.viewport[1][2] - v.viewport[1][0], v.viewport[0][2] - v.viewport[0][0]);
  EXPECT_EQ(set_quad_view(1), 1) << "already on: nothing changes";
  // Unify: the active pane's camera in all four.
  select_pane(1);
  EXPECT_EQ(unify_quad_view(), 1);
  for (int pane = 2; pane <= 4; ++pane) EXPECT_EQ(v.camera[pane].eye, v.camera[1].eye) << pane;
  // Off: the active pane's view goes back into the single pane.
  select_pane(4);
  view_set_standard_direction(4, 5, 1);
  const PaneCamera top = v.camera[4];
  EXPECT_EQ(set_quad_view(0), 1);
  EXPECT_EQ(v.four_view, 0);
  EXPECT_EQ(get_active_pane(), 0);
  EXPECT_EQ(v.camera[0].eye, top.eye);
  EXPECT_EQ(v.camera[0].up, top.up);
  EXPECT_EQ(unify_quad_view(), 0);
}

TEST_F(ViewMove, DirectionCommandsAndTheirCheckMarks) {
  using namespace view_cmd;
  const struct {
    int id, kind;
    Vec3 dir;
    int checked;  // the toolbar button then checked
  } cases[] = {{ID_VIEW_DIRECTIONS_Z, 5, {0, 0, 1}, ID_VIEW_TB_Z},
               {ID_VIEW_TB_MINUSX, 0, {-1, 0, 0}, ID_VIEW_TB_X},
               {ID_VIEW_TB_Y, 4, {0, 1, 0}, ID_VIEW_TB_Y}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    wxCommandEvent e(wxEVT_MENU, c.id);
    view->ProcessEvent(e);
    EXPECT_EQ(current_view_kind, c.kind);
    EXPECT_EQ(view_mode, 4);
    const PaneCamera& cam = view_panes().camera[0];
    const double dist = std::sqrt(std::pow(cam.eye[0] - cam.target[0], 2) +
                                  std::pow(cam.eye[1] - cam.target[1], 2) +
                                  std::pow(cam.eye[2] - cam.target[2], 2));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((cam.eye[i] - cam.target[i]) / dist, c.dir[i], 1e-12);
    for (const int button : {ID_VIEW_TB_X, ID_VIEW_TB_Y, ID_VIEW_TB_Z, ID_VIEWDIRECTIONS_DEFAULT}) {
      wxUpdateUIEvent u(button);
      view->ProcessEvent(u);
      EXPECT_TRUE(u.GetEnabled());
      EXPECT_EQ(u.GetChecked(), button == c.checked) << button;
    }
  }
  // A rotation leaves the standard view.
  view->ApplyXform(1, {100, 100}, {160, 100});
  EXPECT_EQ(current_view_kind, -1);
  EXPECT_EQ(view_mode, 1);
}

TEST_F(ViewMove, ZoomCommandsAndViewingModes) {
  using namespace view_cmd;
  const double before = zoom();
  wxCommandEvent in(wxEVT_MENU, ID_ZOOM_HALF);
  view->ProcessEvent(in);
  EXPECT_NEAR(zoom(), before / 2, before * 1e-12);
  wxCommandEvent out(wxEVT_MENU, ID_ZOOM_DOUBLE);
  view->ProcessEvent(out);
  EXPECT_NEAR(zoom(), before, before * 1e-12);
  // Continuous pan from the menu: one drag, then back to Select.
  current_node = &g_node;
  wxCommandEvent pan(wxEVT_MENU, ID_VIEWMODE_PAN);
  view->ProcessEvent(pan);
  EXPECT_EQ(get_view_state(), STATE_VIEWING);
  wxUpdateUIEvent u(ID_VIEWMODE_PAN);
  view->ProcessEvent(u);
  EXPECT_TRUE(u.GetChecked());
  const Vec3 under = world_at(0, 300, 300);
  left_drag({300, 300}, {340, 300});
  const auto now = window_of(0, under);
  EXPECT_NEAR(now[0], 340, 1e-6);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_EQ(saved_view_mode, -1);
}

TEST_F(ViewMove, RubberPanLinesUnderFivePixelsAreIgnored) {
  current_node = &g_node;
  const struct {
    ViewPoint a, b;
    bool pans;
  } cases[] = {{{100, 100}, {300, 102}, false}, {{100, 100}, {103, 300}, false}, {{100, 100}, {160, 140}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y);
    set_view_state(STATE_VIEWING);
    view_mode = 0x14;
    const Vec3 under = world_at(0, c.a.x, c.a.y);
    left_drag(c.a, c.b);
    EXPECT_EQ(overlay_figure_count(), 0);
    const auto now = window_of(0, under);
    EXPECT_NEAR(now[0], c.pans ? c.b.x : c.a.x, 1e-6);
    EXPECT_NEAR(now[1], c.pans ? c.b.y : c.a.y, 1e-6);
  }
}

TEST_F(ViewMove, LightDragTurnsTheHeadLightOnly) {
  set_view_state(STATE_VIEWING);
  view_mode = 8;
  const PaneCamera before = view_panes().camera[0];
  const auto light = view_panes().eye_light[0];
  left_drag({400, 300}, {600, 300});
  EXPECT_EQ(view_panes().camera[0].eye, before.eye);
  EXPECT_NE(view_panes().eye_light[0], light);
}

TEST_F(ViewMove, EscapeEndsViewing) {
  set_view_state(STATE_VIEWING);
  view->OnKeyDown(27, 1, 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  // With nothing to cancel the next draw is skipped and a stop asked for.
  view->OnKeyDown(27, 1, 0);
  EXPECT_EQ(view->m_stopRequest, 1);
  clear_skip_next_draw();
}

// What the point-pick hook saw: each point with the state on top then.
struct TakenPoint {
  int x, y, state;
};
std::vector<TakenPoint> g_taken;
void record_point(int x, int y) { g_taken.push_back({x, y, get_view_state()}); }

// Select under the Locpoint state, the recorder in the hook.
void enter_locpoint(int state, bool hooked) {
  g_taken.clear();
  view_hooks().locpoint_take_point = hooked ? record_point : nullptr;
  set_view_state(STATE_SELECT);
  push_view_state(state);
}

TEST_F(ViewMove, ReleasesInLocpointHandThePointThenPop) {
  struct Case {
    int state, down, up;
  };
  for (const Case c : {Case{STATE_LOCPOINT, MSG_LBUTTONDOWN, MSG_LBUTTONUP},
                       Case{STATE_LOCPOINT, MSG_RBUTTONDOWN, MSG_RBUTTONUP},
                       Case{STATE_LOCPOINT2, MSG_LBUTTONDOWN, MSG_LBUTTONUP},
                       Case{STATE_LOCPOINT2, MSG_RBUTTONDOWN, MSG_RBUTTONUP}}) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.up);
    enter_locpoint(c.state, true);
    const std::size_t depth = view_state_stack().stack().size();
    view->ButtonEvent(1, c.down, 0, {120, 80});
    view->ButtonEvent(0, MSG_MOUSEMOVE, 0, {125, 82});
    EXPECT_TRUE(g_taken.empty());  // presses and moves pick nothing
    EXPECT_EQ(get_view_state(), c.state);
    view->ButtonEvent(1, c.up, 0, {125, 82});
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].x, 125);
    EXPECT_EQ(g_taken[0].y, 82);
    EXPECT_EQ(g_taken[0].state, c.state);  // handed before the pop
    EXPECT_EQ(view_state_stack().stack().size(), depth - 1);
    EXPECT_EQ(get_view_state(), STATE_SELECT);
  }
}

TEST_F(ViewMove, KeyInLocpoint2HandsThePointerPoint) {
  enter_locpoint(STATE_LOCPOINT2, true);
  window.pointer = {210, 140};
  view->OnKeyDown('A', 1, 0);
  ASSERT_EQ(g_taken.size(), 1u);
  EXPECT_EQ(g_taken[0].x, 210);
  EXPECT_EQ(g_taken[0].y, 140);
  EXPECT_EQ(g_taken[0].state, STATE_LOCPOINT2);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  // In Locpoint a key picks nothing.
  enter_locpoint(STATE_LOCPOINT, true);
  view->OnKeyDown('A', 1, 0);
  EXPECT_TRUE(g_taken.empty());
  EXPECT_EQ(get_view_state(), STATE_LOCPOINT);
}

TEST_F(ViewMove, WithoutThePickHookLocpointOnlyPops) {
  enter_locpoint(STATE_LOCPOINT, false);
  view->ButtonEvent(1, MSG_LBUTTONDOWN, 0, {50, 60});
  view->ButtonEvent(1, MSG_LBUTTONUP, 0, {50, 60});
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  enter_locpoint(STATE_LOCPOINT2, false);
  view->OnKeyDown('A', 1, 0);
  EXPECT_EQ(get_view_state(), STATE_SELECT);
  EXPECT_TRUE(g_taken.empty());
}

}  // namespace

}  // namespace view_view_move_test
