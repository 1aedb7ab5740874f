// The drag modes on panes made in code: what each compute function makes of
// a drag, the preview's reports, and whole drags through the state machine's
// entry points on a cube.
#include "transform/drag_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "transform/operations.h"
#include "transform/tests/pane_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_state.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace transform_drag_modes_test {

namespace {

using namespace pane_fixture;

std::string g_status;
std::vector<std::string> g_redraws;

// The side pane (y right, z up, 10 pixels a unit about (100, 100)) with 20
// units across its 200 pixels: 0.1 units a pixel.
TransformPane front_pane(int kind = 3) {
  TransformPane p = side_pane(kind);
  p.half_width = 10;
  p.half_height = 10;
  return p;
}

TransformPane top(int kind = 5) { return top_pane(0, kind); }

class DragModes : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    saved_ = shell_services();
    shell_services().set_status_text = [](const char* t) {
      g_status = t;
      return 1;
    };
    shell_services().get_lang_text = [](int) { return std::string(); };
    g_status.clear();
    g_redraws.clear();
    drag_modes_reset();
    drag_preview_reset();
    transform_state_reset();
    transform_services_reset();
    transform_values_reset();
    install_recorder();
    transform_view_services().redraw_all_views = [](const char* r) { g_redraws.push_back(r); };
  }
  void TearDown() override {
    set_fixpoint_override(nullptr);
    transform_view_services_reset();
    transform_state_reset();
    drag_modes_reset();
    drag_preview_reset();
    drag_preview_services() = DragPreviewServices{};
    shell_services_install(saved_);
    TransformModelTest::TearDown();
  }
  // The panes in use, their axis images projected, the fix point at p.
  static void panes(const TransformPane& pane, const double fix[3] = nullptr) {
    use_panes(pane);
    project_world_axes();
    static const double origin[3] = {0, 0, 0};
    set_fixpoint_override(fix ? fix : origin);
    project_point_to_panes(fix ? fix : origin, drag_preview_state().fixpoint);
  }
  ShellServices saved_{};
};

void expect_vec(const float got[3], std::vector<float> want, const char* what, float tol = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], tol) << what << " [" << k << "]";
}

TEST_F(DragModes, MoveInXYZLocksAfterFivePixelsAndMovesAlongZBefore) {
  panes(front_pane());
  EXPECT_NEAR(drag_units_per_pixel(), 0.1, 1e-12);
  float t[3];
  // Three pixels: the lock is not decided, the drag's Z part moves.
  compute_moveXYZ(100, 100, 101, 97, t);
  expect_vec(t, {0, 0, 0.3f}, "3-pixel drag");
  EXPECT_EQ(drag_mode_state().move_axis_lock, 0);
  // The event that decides the lock moves nothing; the next moves along Y only.
  compute_moveXYZ(100, 100, 110, 98, t);
  expect_vec(t, {0, 0, 0}, "deciding event");
  EXPECT_EQ(drag_mode_state().move_axis_lock, 2);
  compute_moveXYZ(100, 100, 112, 90, t);
  expect_vec(t, {0, 1.2f, 0}, "locked on Y");
  // Looking along X the X part is zero whatever the drag.
  double px, py, pz;
  project_drag_on_axes(100, 100, 130, 130, &px, &py, &pz);
  EXPECT_EQ(px, 0);
}

TEST_F(DragModes, ScaleFactorsByDrag) {
  struct Case {
    const char* what;
    TransformPane pane;
    bool uniform;
    bool sizing;
    std::vector<std::pair<int, int>> moves;  // from (100, 0) (uniform) or (100, 50)
    std::vector<float> want;
  } cases[] = {
      // The fix point's image is (100, 100), half the height 100 pixels.
      {"uniform, to the fix point by half the height", top(), true, false, {{100, 100}},
       {0.00001f, 0.00001f, 0.00001f}},
      {"uniform, away by half the height", top(), true, false, {{100, -100}}, {4, 4, 4}},
      {"uniform, a quarter towards", top(), true, false, {{100, 50}}, {0.5f, 0.5f, 0.5f}},
      {"uniform, sizing keeps Z", top(), true, true, {{100, -100}}, {4, 4, 1}},
      {"per axis, the deciding event", front_pane(), false, false, {{101, 60}}, {1, 1, 1}},
      {"per axis, locked on Z towards", front_pane(), false, false, {{101, 60}, {101, 70}}, {1, 1, 0.8f}},
      {"per axis, locked on Z away", front_pane(), false, false, {{101, 60}, {101, 30}}, {1, 1, 1.6f}},
      {"per axis, sizing and locked on Z", front_pane(), false, true, {{101, 60}, {101, 70}}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    drag_modes_reset();
    panes(c.pane);
    set_sizing_pin(c.sizing);
    float s[3] = {0, 0, 0};
    for (const auto& [x, y] : c.moves) {
      if (c.uniform)
        compute_scaleinter_uniform(100, 0, x, y, s);
      else
        compute_scaleinter(100, 50, x, y, s);
    }
    expect_vec(s, c.want, c.what, 1e-6f);
  }
}

TEST_F(DragModes, MirrorDirectionIsTheLargestAxisXWinningTies) {
  panes(top());
  struct Case {
    int x, y, direction;
  } cases[] = {
      {110, 90, 4},   // diagonal between +X and +Y: X
      {90, 100, 1},   // negative X
      {100, 90, 5},   // +Y
      {100, 110, 2},  // -Y
      {100, 100, 1},  // no drag: a zero X is negative
  };
  for (const Case& c : cases) {
    int d = 0;
    float offset = 1;
    compute_mirroring(100, 100, c.x, c.y, &d, &offset);
    EXPECT_EQ(d, c.direction) << c.x << "," << c.y;
    EXPECT_EQ(offset, 0);
  }
}

TEST_F(DragModes, RotationInAnAxisViewIsTheAngleSweptAndWrapsOnce) {
  struct Case {
    int kind;
    float want;
  } cases[] = {{2, 11.4212f}, {5, -11.4212f}};
  for (const Case& c : cases) {
    drag_modes_reset();
    panes(top(c.kind));
    int kind = 0;
    float axis[3], angle = 1;
    // Beyond 5 pixels the lock is decided by the view: this event turns nothing.
    compute_rotateXYZ(99, 90, 110, 100, &kind, axis, &angle);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(drag_mode_state().rotate_axis_lock, 3);
    // Across the image's -Y side: -174.3 to +174.3 degrees.
    compute_rotateXYZ(99, 90, 101, 90, &kind, axis, &angle);
    EXPECT_NEAR(angle, c.want, 1e-3) << c.kind;
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(drag_mode_state().rotate_axis_kind, 3);
  }
}

TEST_F(DragModes, RotationInTheFreeViewTurnsAboutTheLeastSeenAxis) {
  panes(front_pane(-1));  // X along the line of sight: its image is a point
  int kind = 0;
  float axis[3], angle = 1;
  compute_rotateXYZ(100, 100, 110, 102, &kind, axis, &angle);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(drag_mode_state().rotate_axis_lock, 1);
  EXPECT_EQ(drag_mode_state().rotate_second_axis, 2);
  compute_rotateXYZ(100, 100, 150, 102, &kind, axis, &angle);
  EXPECT_EQ(kind, 1);
  expect_vec(axis, {1, 0, 0}, "X");
  EXPECT_NEAR(angle, -180, 1e-4);  // -360 * 50 / 100
}

TEST_F(DragModes, ViewDirectionSetsTheModeAxes) {
  drag_modes_view_kind_changed(0);
  EXPECT_EQ(drag_mode_state().move_plane_kind, 3);
  EXPECT_EQ(drag_mode_state().move_axis_kind, 2);
  EXPECT_EQ(drag_mode_state().rotate_axis_kind, 1);
  drag_modes_view_kind_changed(-1);
  EXPECT_EQ(drag_mode_state().move_plane_kind, 1);
  EXPECT_EQ(drag_mode_state().rotate_axis_kind, 3);
}

TEST_F(DragModes, AMoveOnTheViewingPlaneFollowsThePointer) {
  struct Case {
    int kind;
    std::vector<float> want;  // for a drag of (+10, +20) pixels
  } cases[] = {{0, {0, -1, -2}}, {1, {1, 0, -2}}, {2, {-2, 1, 0}}, {3, {0, 1, -2}},
               {4, {-1, 0, -2}}, {5, {2, 1, 0}},  {-1, {1, 0, -2}}};
  drag_mode_state().move_plane_kind = 4;
  for (const Case& c : cases) {
    // The free view looks from -Y with Z up: screen right is +X.
    TransformPane p = front_pane(c.kind);
    p.eye = {0, -100, 0};
    panes(p);
    float t[3];
    compute_moveplane(0, 0, 10, 20, t);
    expect_vec(t, c.want, std::to_string(c.kind).c_str());
  }
}

TEST_F(DragModes, AScaleDragBeginsWithUnitFactorsAndTheBoxSizes) {
  const std::vector<Off> cubes = part_of_cubes({2});
  select_only(cubes[0]);
  use_panes(top());
  transform_runtime().state = XF_SCALE;
  install_drag_modes();
  transform_button_down(1, 0, 100, 0);
  EXPECT_EQ(g_status,
            "Scale factors: (1.0000, 1.0000, 1.0000) Object extents: (1.0000, 1.0000, 1.0000)");
  // The box's face and the three axis lines (Z seen end-on: a point).
  EXPECT_EQ(g_shown.size(), 4u + 3u);
  transform_pointer_move(1, 100, 0, 100, 10);
  EXPECT_EQ(g_shown.size(), 7u) << "one box after the erase and the update";
  transform_button_up(1, 100, 10);
  EXPECT_TRUE(g_shown.empty()) << "the end removes the preview";
  EXPECT_EQ(g_redraws, (std::vector<std::string>{"end_scaleinter"}));
  // Towards the fix point (the origin's pixel (100, 100)) the cube shrank.
  EXPECT_LT(std::fabs(signed_volume(at(cubes[0]))), 1.0);
}

TEST_F(DragModes, TheAltFlagChoosesThePerAxisScale) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  use_panes(top());
  transform_runtime().state = XF_SCALE;
  install_drag_modes();
  transform_button_down(1, 1, 100, 0);
  EXPECT_EQ(drag_mode_state().scale_kind, 2);
  transform_button_up(1, 100, 0);
  transform_button_down(1, 0, 100, 0);
  EXPECT_EQ(drag_mode_state().scale_kind, 1);
  transform_button_up(1, 100, 0);
}

TEST_F(DragModes, AMoveDragMovesTheCubeAlongTheLockedAxisOnce) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  use_panes(front_pane());
  transform_values().sticky_transform = 0;
  int pops = 0;
  static int* pops_at = &pops;
  transform_view_services().pop_view_state = [] {
    ++*pops_at;
    return 1;
  };
  transform_runtime().state = XF_MOVE_XYZ;
  install_drag_modes();
  transform_button_down(1, 0, 100, 100);
  EXPECT_EQ(g_status, "X=[0.0000,1.0000] Y=[0.0000,1.0000] Z=[0.0000,1.0000]");
  transform_pointer_move(1, 100, 100, 130, 97);  // decides Y
  transform_pointer_move(1, 130, 97, 140, 97);
  EXPECT_EQ(g_status, "X=[0.0000,1.0000] Y=[4.0000,5.0000] Z=[0.0000,1.0000]");
  transform_button_up(1, 140, 97);
  EXPECT_EQ(first_point(at(cubes[0]))[1], 4.0f);
  EXPECT_EQ(pops, 1) << "not sticky: the mode ends";
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(DragModes, WholeDragsApplyOnceAndLeaveNoLineBehind) {
  struct Case {
    const char* what;
    int state;
    std::vector<std::pair<int, int>> path;  // button down, motions, button up
    std::vector<float> box;                 // the cube's box after the drag
    const char* reason;
  } cases[] = {
      {"rotate a quarter turn about Z", XF_ROTATE, {{150, 100}, {150, 94}, {120, 60}, {100, 50}, {100, 50}},
       {-1, 0, 0, 0, 1, 1}, "end_rotateXYZ"},
      {"mirror along +X", XF_MIRROR, {{100, 100}, {120, 100}, {100, 130}, {130, 102}, {130, 102}},
       {-1, 0, 0, 0, 1, 1}, "end_mirroring"},
      {"move in the user plane along U", XF_MOVE_USERPLANE, {{100, 100}, {130, 100}, {140, 100}, {140, 100}},
       {4, 0, 0, 5, 1, 1}, "end_moveUVN"},
  };
  set_user_plane_from(1);
  for (const Case& c : cases) {
    model_list_reset();
    model_block_init();
    fixpoint_state_reset();
    const std::vector<Off> cubes = part_of_cubes({0});
    select_only(cubes[0]);
    drag_modes_reset();
    use_panes(top());
    g_shown.clear();
    g_redraws.clear();
    transform_runtime().state = c.state;
    install_drag_modes();
    transform_button_down(1, 0, c.path.front().first, c.path.front().second);
    EXPECT_FALSE(g_shown.empty()) << c.what << ": the preview is drawn";
    for (std::size_t i = 1; i < c.path.size(); ++i)
      transform_pointer_move(1, c.path[i - 1].first, c.path[i - 1].second, c.path[i].first, c.path[i].second);
    EXPECT_FALSE(g_shown.empty()) << c.what;
    transform_button_up(1, c.path.back().first, c.path.back().second);
    EXPECT_TRUE(g_shown.empty()) << c.what << ": " << g_shown.size() << " lines left";
    EXPECT_EQ(g_redraws, (std::vector<std::string>{c.reason})) << c.what;
    float box[6];
    ASSERT_EQ(get_selection_box(box), 1) << c.what;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[static_cast<std::size_t>(k)], 1e-5) << c.what << " " << k;
    EXPECT_FALSE(drag_mode_state().rotate_preview_active) << c.what;
  }
  user_plane_reset();
}

TEST_F(DragModes, PinsArePlacedOnTheUserPlaneOneAfterAnother) {
  set_user_plane_from(1);
  use_panes(top());
  static std::vector<std::vector<double>> pins;
  pins.clear();
  drag_mode_services().add_pin_to_model = [](const double p[3]) { pins.push_back({p[0], p[1], p[2]}); };
  install_drag_modes();
  transform_runtime().state = XF_PIN;
  show_transform_prompt();  // starts the placement: the gizmo is shown
  EXPECT_FALSE(g_shown.empty());
  struct Drag {
    int x0, y0, x1, y1;
  } drags[] = {{120, 100, 130, 100}, {100, 100, 100, 90}};
  for (const Drag& d : drags) {
    transform_button_down(1, 0, d.x0, d.y0);
    EXPECT_FALSE(g_shown.empty());
    transform_pointer_move(1, d.x0, d.y0, d.x1, d.y1);
    transform_button_up(1, d.x1, d.y1);
    EXPECT_TRUE(g_shown.empty()) << g_shown.size() << " lines left";
  }
  EXPECT_EQ(pins, (std::vector<std::vector<double>>{{3, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(transform_runtime().state, XF_PIN) << "the mode stays for the next pin";
  // A cancel while the gizmo waits for the first click removes it once.
  show_transform_prompt();
  EXPECT_FALSE(g_shown.empty());
  cancel_transform_state();
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(transform_runtime().state, XF_NONE);
  user_plane_reset();
}

TEST_F(DragModes, PreviewArrowsAndHandsOfTheCube) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  use_panes(top());
  const double fix[3] = {0.25, 0.5, 0.5};
  set_fixpoint_override(fix);
  struct Case {
    int pivot;
    std::vector<double> arrow;  // start and end
  } cases[] = {{1, {1, 0.5, 0.5, 1.5, 0.5, 0.5}},  // from the face x = 1 outward
               {2, {0.25, 0.5, 0.5, 0.75, 0.5, 0.5}}};  // from the fix point
  for (const Case& c : cases) {
    drag_preview_reset();
    drag_mode_state().mirror_pivot_mode = c.pivot;
    TransformPreview r;
    init_transform_preview(&r);
    r.mode = 4;
    run_transform_preview(PREVIEW_BEGIN, 0, r);
    r.redraw_arrow = 1;
    run_transform_preview(PREVIEW_UPDATE, 1, r);
    run_transform_preview(PREVIEW_UPDATE, 0, r);
    const auto& a = preview_shapes().arrow;
    EXPECT_EQ((std::vector<double>{a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2]}), c.arrow) << c.pivot;
    EXPECT_EQ(g_status, "Mirroring in +X direction, Type: plane, Offset:(0.000000)");
    run_transform_preview(PREVIEW_END, 0, r);
    EXPECT_TRUE(g_shown.empty()) << c.pivot;
  }
  // The rotation hands: along X and Z from the fix point by the box's
  // extents (halved with the fix point at the box maximum), turned with the box.
  for (const int mode : {1, 3}) {
    drag_preview_reset();
    set_fixpoint_mode_all(mode);
    drag_mode_state().rotate_preview_active = true;
    TransformPreview r;
    init_transform_preview(&r);
    r.mode = 3;
    run_transform_preview(PREVIEW_BEGIN, 0, r);
    r.axis_kind = 3;
    r.angle = 90;
    run_transform_preview(PREVIEW_UPDATE, 1, r);
    run_transform_preview(PREVIEW_UPDATE, 0, r);
    const double len = mode == 3 ? 0.5 : 1.0;
    const auto& h = preview_shapes().working_hand;
    EXPECT_NEAR(h[1][0], 0.25, 1e-6) << mode;
    EXPECT_NEAR(h[1][1], 0.5 + len, 1e-6) << mode;
    EXPECT_NEAR(preview_shapes().reference_hand[2][2], 0.5 + len, 1e-6) << mode;
    EXPECT_EQ(g_status, "Rotation about Z-axis is 90.000 degrees");
    run_transform_preview(PREVIEW_END, 0, r);
    EXPECT_TRUE(g_shown.empty()) << mode;
  }
  // About the viewing axis the hands are drawn in the screen: the reference
  // hand a quarter of the pane's height down from the fix point, the working
  // hand that turned by the angle.
  drag_preview_reset();
  set_fixpoint_mode_all(1);
  drag_mode_state().rotate_preview_active = true;
  TransformPreview r;
  init_transform_preview(&r);
  r.mode = 3;
  run_transform_preview(PREVIEW_BEGIN, 0, r);
  r.axis_kind = 4;
  r.angle = 90;
  run_transform_preview(PREVIEW_UPDATE, 1, r);
  run_transform_preview(PREVIEW_UPDATE, 0, r);
  const PreviewPixels& px = preview_pixels();
  EXPECT_NEAR(px.reference_hand[0][1][0], px.reference_hand[0][0][0], 1e-9);
  EXPECT_NEAR(px.reference_hand[0][1][1], px.reference_hand[0][0][1] + 50, 1e-9);
  EXPECT_NEAR(px.working_hand[0][1][0], px.working_hand[0][0][0] - 50, 1e-9);
  EXPECT_NEAR(px.working_hand[0][1][1], px.working_hand[0][0][1], 1e-9);
  EXPECT_EQ(g_status, "Rotation about viewing axis is 90.000 degrees");
  run_transform_preview(PREVIEW_END, 0, r);
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(DragModes, ReportsKeepLongNamesWhole) {
  const std::string forty(40, 'a');
  static const std::string* name = &forty;
  drag_preview_services().name_text = [](const char*, const char*) { return *name; };
  EXPECT_EQ(report_rotation(1, 12.5), "Rotation about " + forty + " is 12.500 degrees");
  EXPECT_EQ(g_status, "Rotation about " + forty + " is 12.500 degrees");
  EXPECT_EQ(report_mirroring(3, 2, 0.5), "Mirroring in -Z direction, Type: " + forty + ", Offset:(0.500000)");
  drag_preview_services().name_text = nullptr;
  EXPECT_EQ(report_rotation(7, -1), "Rotation about unknown axis is -1.000 degrees");
  EXPECT_EQ(report_mirroring(9, 9, 0), "Mirroring in unknown direction, Type: unknown, Offset:(0.000000)");
  // A translated format longer than any fixed buffer stays whole too.
  shell_services().get_lang_text = [](int id) {
    return id == 40593 ? std::string(300, 'x') + " %s %.1f" : std::string();
  };
  EXPECT_EQ(report_rotation(4, 2), std::string(300, 'x') + " viewing axis 2.0");
}

TEST_F(DragModes, PinPlacementNeedsAUserPlane) {
  user_plane_reset();
  int boxes = 0;
  static int* boxes_at = &boxes;
  shell_services().msg_box_warn = [](const char*) {
    ++*boxes_at;
    return 1;
  };
  transform_runtime().state = XF_PIN;
  transform_runtime().active = 1;
  EXPECT_EQ(start_pin_placement(), 0);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(transform_runtime().state, XF_NONE);
  EXPECT_EQ(transform_runtime().active, 0);
  float cube[6];
  const float at[3] = {1, 2, 3};
  EXPECT_EQ(pin_cube_around_point(at, cube), 0);
  set_user_plane_from(1);
  drag_preview_services().pin_size = [] { return 2.0; };
  ASSERT_EQ(pin_cube_around_point(at, cube), 1);
  EXPECT_EQ(std::vector<float>(cube, cube + 6), (std::vector<float>{-1, 0, 1, 3, 4, 5}));
  user_plane_reset();
}

}  // namespace

}  // namespace transform_drag_modes_test
