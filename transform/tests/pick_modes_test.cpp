// The pick-driven modes driven as the view routes their events, on cubes
// made in code, with the overlay lines recorded and picks made in code.
#include "transform/pick_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"
#include "transform/operations.h"
#include "transform/refplane_modes.h"
#include "transform/tests/pane_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_state.h"
#include "transform/undo_repeat.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace transform_pick_modes_test {

using namespace pane_fixture;

namespace {

std::vector<std::string> g_log;
std::string g_status;
int g_steps_recorded = 0;

// The triangle (0, 0, 0), (1, 0, 0), (0, 0, 1) anywhere right of pixel 20.
int pick_triangle(int x, int, double out[3][3]) {
  if (x < 20) return 0;
  const double t[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = t[i][k];
  return 1;
}

using Vec = std::vector<float>;

class PickModes : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    saved_ = shell_services();
    shell_services().set_status_text = [](const char* t) {
      g_status = t ? t : "";
      return 1;
    };
    install_recorder();
    use_panes(top_pane());
    transform_state_reset();
    transform_services_reset();
    transform_undo_reset();
    refplane_modes_reset();
    pick_modes_reset();
    user_plane_reset();
    g_log.clear();
    g_status = "?";
    g_steps_recorded = 0;
    transform_undo_services().record_step = [](const char*, const TransformUndoRecord&, int32_t*) {
      ++g_steps_recorded;
      return 1;
    };
    TransformViewServices& s = transform_view_services();
    s.pick_point = top_pick_point;
    s.pick_triangle = pick_triangle;
    s.tri_edit_reset = [] { g_log.push_back("tri reset"); };
    s.redraw_all_views = [](const char* reason) {
      g_log.push_back(reason);
      g_shown.clear();  // a redraw leaves no overlay
    };
    s.end_interactive_operation = [] { g_log.push_back("end"); };
    install_pick_modes();
    transform_mode_hooks().hide_bar = [](int state) { g_log.push_back("hide " + std::to_string(state)); };
  }
  void TearDown() override {
    shell_services_install(saved_);
    transform_undo_services() = TransformUndoServices{};
    transform_state_reset();
    transform_view_services_reset();
    transform_services_reset();
    transform_undo_reset();
    user_plane_reset();
    TransformModelTest::TearDown();
  }
  static void start(int state) {
    transform_runtime().state = XF_MOVE_XYZ;
    save_transform_state();
    transform_runtime().state = state;
    transform_pick_begin();
  }
  static void pick(int x, int y) { transform_pick_button_up(1, x, y); }
  static void move(int x, int y) { transform_pick_motion(0, 0, x, y); }
  static void key(int k) { transform_pick_key(k, 0, 0); }

  // Every point of the faces under rec.
  static std::vector<Vec> points(const int32_t* rec) {
    std::vector<Vec> out;
    rec_for_each_child(rec, [&](const int32_t* f) {
      const int32_t* d = f + rec_headlen(f);
      for (int i = 0; i + 2 < rec_datalen(f); i += 3)
        out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
      return true;
    });
    return out;
  }
  // Each point p of before turned into f + map(p - f).
  template <class Map>
  static void expect_mapped(const std::vector<Vec>& before, const std::vector<Vec>& after, const Vec& f, Map map) {
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      const Vec d = {before[i][0] - f[0], before[i][1] - f[1], before[i][2] - f[2]};
      const Vec m = map(d);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[i][k], f[k] + m[k], 1e-5f) << "point " << i << " axis " << k;
    }
  }

  ShellServices saved_{};
};

// What a miss must leave alone.
struct Snapshot {
  int step;
  std::vector<Line> shown;
  std::vector<Vec> model;
  double current[3];
  int fixpoint_mode;
  int plane_defined;
  bool operator==(const Snapshot& o) const {
    return step == o.step && shown == o.shown && model == o.model && current[0] == o.current[0] &&
           current[1] == o.current[1] && current[2] == o.current[2] && fixpoint_mode == o.fixpoint_mode &&
           plane_defined == o.plane_defined;
  }
};

// A pick on the background at every picking sub-step keeps the sub-step and
// changes nothing; the mode then goes on with the points picked afterwards,
// never with those of an earlier run.
TEST_F(PickModes, AMissAtAnySubStepKeepsItAndMovesNothing) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  write_record_fixpoint(at(cubes[0]), 0, 0, 0);
  set_work_plane(2);
  const auto snapshot = [&] {
    const FixpointState& f = fixpoint_state();
    return Snapshot{transform_pick_step(),
                    g_shown,
                    points(at(cubes[0])),
                    {f.current[0], f.current[1], f.current[2]},
                    f.fixpoint_mode,
                    is_user_plane_defined()};
  };
  struct Case {
    int state;
    std::vector<std::array<int, 2>> picks;  // the picks up to the confirmation
  } cases[] = {
      {XF_MOVE_PTTOPT, {{110, 100}, {130, 100}}},
      {XF_ROTATE_TRIANG, {{110, 100}, {100, 100}, {100, 90}}},
      {XF_REFPL_POINTS, {{110, 100}, {100, 100}, {100, 90}}},
      {XF_FIXP_SELECT, {{130, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // An earlier run leaves its points behind (the mode 3 run moves back).
    if (c.state == XF_MOVE_PTTOPT) {
      start(c.state);
      pick(150, 100);
      pick(140, 100);
      pick(0, 0);
      ASSERT_EQ(points(at(cubes[0]))[0][0], -1.0f);
      start(c.state);
      pick(140, 100);
      pick(150, 100);
      pick(0, 0);
    }
    g_log.clear();
    start(c.state);
    const std::vector<Vec> before = points(at(cubes[0]));
    double stored_before[3], stored[3];
    read_record_fixpoint(at(cubes[0]), stored_before);
    for (const auto& p : c.picks) {
      const Snapshot s = snapshot();
      pick(5, 5);
      EXPECT_TRUE(snapshot() == s) << "sub-step " << s.step;
      if (c.state == XF_ROTATE_TRIANG || c.state == XF_REFPL_POINTS) {
        move(60, 60);  // the rubber lines follow; a miss then leaves them
        const Snapshot r = snapshot();
        pick(5, 5);
        EXPECT_TRUE(snapshot() == r) << "sub-step " << r.step;
      }
      pick(p[0], p[1]);
    }
    EXPECT_EQ(points(at(cubes[0])), before);
    if (c.state != XF_FIXP_SELECT) pick(5, 5);  // confirms wherever the pointer is
    EXPECT_EQ(transform_pick_step(), 1);
    EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
    const std::vector<Vec> after = points(at(cubes[0]));
    const Vec origin = {0, 0, 0};
    switch (c.state) {
      case XF_MOVE_PTTOPT:
        expect_mapped(before, after, origin, [](const Vec& d) { return Vec{d[0] + 2, d[1], d[2]}; });
        EXPECT_EQ(g_log, (std::vector<std::string>{"end_movepttopt", "end"}));
        EXPECT_EQ(g_steps_recorded, 3);
        break;
      case XF_ROTATE_TRIANG:
        // (1, 0, 0), (0, 0, 0), (0, 1, 0): normal -Z turned onto +Y, the ZX
        // work plane's normal, by 90 degrees about +X.
        expect_mapped(before, after, origin, [](const Vec& d) { return Vec{d[0], -d[2], d[1]}; });
        EXPECT_EQ(g_log, (std::vector<std::string>{"hide 11", "end_rotateontr", "end"}));
        EXPECT_EQ(g_status, "");
        break;
      case XF_REFPL_POINTS:
        EXPECT_EQ(after, before);
        EXPECT_EQ(user_plane().kind, 5);
        EXPECT_TRUE(is_user_plane_defined());
        break;
      case XF_FIXP_SELECT: {
        EXPECT_EQ(after, before);
        const FixpointState& f = fixpoint_state();
        EXPECT_EQ(std::vector<double>(f.current, f.current + 3), (std::vector<double>{3, 2, 0}));
        EXPECT_EQ(f.fixpoint_mode, 4);
        EXPECT_EQ(f.rotate_mode, 4);
        // The object's own fix point stays.
        read_record_fixpoint(at(cubes[0]), stored);
        EXPECT_EQ(std::vector<double>(stored, stored + 3), std::vector<double>(stored_before, stored_before + 3));
        EXPECT_EQ(g_log, (std::vector<std::string>{"selectfixp_confirm", "end"}));
        break;
      }
      default: break;
    }
  }
}

TEST_F(PickModes, BackspaceInPlaneToPlaneErasesExactlyItsLastDrawing) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  const std::vector<Vec> before = points(at(cubes[0]));
  start(XF_ROTATE_TRIANG);
  pick(110, 100);
  const std::vector<Line> one = g_shown;
  EXPECT_EQ(one.size(), 4u);  // the first marker
  move(150, 150);
  EXPECT_EQ(g_shown.size(), one.size() + 1);  // the rubber line
  pick(100, 100);
  const std::vector<Line> two = g_shown;
  EXPECT_EQ(two.size(), 9u);  // two markers and the line between them
  move(140, 140);
  move(150, 150);
  EXPECT_EQ(g_shown.size(), two.size() + 2);
  pick(100, 90);
  EXPECT_EQ(get_rotateontr_step(), 4);
  key(8);  // 4 -> 3
  EXPECT_EQ(g_shown, two);
  move(120, 130);
  key(8);  // 3 -> 2: the rubber lines go too
  EXPECT_EQ(g_shown, one);
  move(120, 130);
  key(8);  // 2 -> 1
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(get_rotateontr_step(), 1);
  // A view drawn anew in between: the resume draws the markers again and the
  // next motion only draws.
  pick(110, 100);
  pick(100, 100);
  move(150, 150);
  const std::vector<Line> drawn = g_shown;
  g_shown.clear();
  resume_transform_state();
  move(150, 150);
  EXPECT_EQ(g_shown.size(), drawn.size());
  key(27);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(get_rotateontr_step(), 1);
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(g_log, (std::vector<std::string>{"end", "hide 11"}));
  EXPECT_EQ(points(at(cubes[0])), before);
  // Backspace at the first sub-step leaves the mode.
  g_log.clear();
  start(XF_ROTATE_TRIANG);
  key(8);
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(g_log, (std::vector<std::string>{"end", "hide 11"}));
}

TEST_F(PickModes, PointToPointMarkersComeAndGoWithTheirPicks) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  const std::vector<Vec> before = points(at(cubes[0]));
  start(XF_MOVE_PTTOPT);
  pick(110, 100);
  const std::vector<Line> one = g_shown;
  pick(130, 120);
  EXPECT_EQ(g_shown.size(), 8u);
  key(8);  // 4 -> 2
  EXPECT_EQ(g_shown, one);
  EXPECT_EQ(get_pttopt_step(), 2);
  pick(130, 120);
  g_shown.clear();
  resume_transform_state();  // the camera may have changed
  EXPECT_EQ(g_shown.size(), 8u);
  key(27);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(points(at(cubes[0])), before);
}

TEST_F(PickModes, TriangleToPlaneTurnsThePickedTriangleOntoTheWorkPlane) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  write_record_fixpoint(at(cubes[0]), 0.5f, 0.5f, 0.5f);
  const std::vector<Vec> before = points(at(cubes[0]));
  start(XF_ROTATE_FACET);
  pick(5, 5);
  EXPECT_EQ(get_rotonfa_step(), 1);
  EXPECT_TRUE(g_log.empty());
  pick(110, 100);
  EXPECT_EQ(get_rotonfa_step(), 4);
  key(8);
  EXPECT_EQ(get_rotonfa_step(), 1);
  pick(110, 100);
  pick(5, 5);  // confirms
  EXPECT_EQ(g_log, (std::vector<std::string>{"rotonfa_firstpt", "tri reset", "rotonfa_pt1cancel", "rotonfa_firstpt",
                                             "hide 19", "tri reset", "rotonfa_confirm", "end"}));
  // Normal (0, -1, 0) onto +Z: 90 degrees about -X about the fix point.
  expect_mapped(before, points(at(cubes[0])), {0.5f, 0.5f, 0.5f},
                [](const Vec& d) { return Vec{d[0], d[2], -d[1]}; });
  // Esc after a pick lets the triangle go.
  g_log.clear();
  start(XF_ROTATE_FACET);
  pick(110, 100);
  key(27);
  EXPECT_EQ(g_log, (std::vector<std::string>{"rotonfa_firstpt", "tri reset", "rotonfa_end", "end", "hide 19"}));
  // The bar's Cancel does the same.
  g_log.clear();
  start(XF_ROTATE_FACET);
  rotonfa_end_command();
  EXPECT_EQ(g_log, (std::vector<std::string>{"end", "hide 19"}));
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
}

TEST_F(PickModes, SelectFixPointConfirmsOnTheFirstLeftClickOnly) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  start(XF_FIXP_SELECT);
  transform_pick_button_up(3, 130, 80);
  EXPECT_EQ(transform_runtime().state, XF_FIXP_SELECT);
  EXPECT_EQ(get_fixpoint_mode(), 1);
  transform_pick_button_up(1, 120, 70);
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(get_fixpoint_mode(), 4);
  EXPECT_EQ(std::vector<double>(pick_mode_points().selected_fixpoint, pick_mode_points().selected_fixpoint + 3),
            (std::vector<double>{2, 3, 0}));
}

TEST_F(PickModes, InteractiveFixPointReportsTheMultiselectOrObjectPoint) {
  const std::vector<Off> cubes = part_of_cubes({0, 2, 4});
  struct Case {
    std::vector<Off> selected;
    const char* report;
  } cases[] = {
      {cubes, "New multiselect fixpoint = (5.000000, 5.000000, 2.500000)"},
      {{cubes[2]}, "New fixpoint = (5.000000, 5.000000, 4.500000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    select_all(c.selected);
    g_log.clear();
    g_status = "?";
    start(XF_FIXP_INTER);
    EXPECT_FALSE(g_shown.empty());  // the handles
    // The top view shows the handles at middle height: the one at the
    // maximum x and y lies at pixel (150, 50).
    pick(149, 52);
    EXPECT_EQ(g_status, c.report);
    EXPECT_EQ(g_log, (std::vector<std::string>{"fixpinter_confirm", "end"}));
    EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  }
  double p[3];
  get_multiselect_fixpoint(p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{5, 5, 2.5}));
  read_record_fixpoint(at(cubes[2]), p);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{5, 5, 4.5}));
  // Without a box there are no handles: a pick does nothing.
  selection_clear();
  current_node = nullptr;
  g_log.clear();
  start(XF_FIXP_INTER);
  EXPECT_TRUE(g_shown.empty());
  pick(149, 52);
  EXPECT_EQ(get_fixpinter_step(), 1);
  EXPECT_EQ(transform_runtime().state, XF_FIXP_INTER);
  key(27);
  EXPECT_EQ(g_log, (std::vector<std::string>{"fixpinter_end", "end"}));
}

}  // namespace

}  // namespace transform_pick_modes_test
