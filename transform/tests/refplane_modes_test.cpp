// The reference-plane pick modes driven as the view routes their events,
// with the overlay lines recorded and picks made in code.
#include "transform/refplane_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/pick_modes.h"
#include "transform/tests/pane_fixture.h"
#include "transform/transform_state.h"
#include "transform/user_plane.h"
#include "transform/view_link.h"

namespace transform_refplane_modes_test {

using namespace pane_fixture;

namespace {

std::vector<std::string> g_log;

int pick_triangle(int x, int, double out[3][3]) {
  if (x < 20) return 0;
  // Collinear corners at pixel 30, else the unit triangle's.
  const double t[2][3][3] = {{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
  const int k = x == 30 ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = t[k][i][j];
  return 1;
}

class RefPlaneModes : public ::testing::Test {
 protected:
  void SetUp() override {
    install_recorder();
    use_panes(top_pane());
    transform_state_reset();
    refplane_modes_reset();
    user_plane_reset();
    g_log.clear();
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
  }
  void TearDown() override {
    transform_state_reset();
    transform_view_services_reset();
    user_plane_reset();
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
};

TEST_F(RefPlaneModes, ThreePointsSetTheUserPlaneAndTheDragModeComesBack) {
  start(XF_REFPL_POINTS);
  pick(5, 5);  // background: nothing picked
  EXPECT_EQ(get_setrefplane_step(), 1);
  EXPECT_TRUE(g_shown.empty());
  pick(110, 100);  // (1, 0, 0)
  move(150, 150);
  pick(100, 100);  // (0, 0, 0)
  move(150, 160);
  move(150, 160);  // not moved: nothing drawn
  pick(100, 90);   // (0, 1, 0)
  EXPECT_EQ(get_setrefplane_step(), 4);
  // Three markers of four lines and the three lines between them; no rubber.
  EXPECT_EQ(g_shown.size(), 15u);
  EXPECT_FALSE(is_user_plane_defined());
  pick(0, 0);  // confirms wherever the pointer is
  EXPECT_EQ(get_setrefplane_step(), 1);
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_EQ(g_log, (std::vector<std::string>{"end_setrefplane", "end"}));
  const UserPlane& u = user_plane();
  EXPECT_EQ(u.kind, 5);
  EXPECT_EQ(std::vector<double>(u.u, u.u + 3), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(std::vector<double>(u.v, u.v + 3), (std::vector<double>{0, -1, 0}));
  EXPECT_EQ(std::vector<double>(u.n, u.n + 3), (std::vector<double>{0, 0, 1}));
}

TEST_F(RefPlaneModes, BackspaceErasesWhatTheLastPickDrewAndEscapeLeavesTheViewClean) {
  start(XF_REFPL_POINTS);
  pick(110, 100);
  const std::vector<Line> one = g_shown;
  move(150, 150);
  EXPECT_EQ(g_shown.size(), one.size() + 1);  // the rubber line
  pick(100, 100);
  const std::vector<Line> two = g_shown;
  move(140, 140);
  move(150, 150);
  EXPECT_EQ(g_shown.size(), two.size() + 2);
  pick(100, 90);
  key(8);  // 4 -> 3
  EXPECT_EQ(g_shown, two);
  move(120, 130);
  key(8);  // 3 -> 2, the rubber lines go too
  EXPECT_EQ(g_shown, one);
  EXPECT_EQ(get_setrefplane_step(), 2);
  // Escape at sub-step 3 with rubber lines shown.
  pick(100, 100);
  move(130, 130);
  const int drawn = g_drawn;
  key(27);
  EXPECT_GT(g_drawn, drawn);
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(get_setrefplane_step(), 1);
  EXPECT_EQ(transform_runtime().state, XF_MOVE_XYZ);
  EXPECT_FALSE(is_user_plane_defined());
}

TEST_F(RefPlaneModes, AResumeDrawsTheMarkersAgainAndTheNextMotionOnlyDraws) {
  start(XF_REFPL_POINTS);
  pick(110, 100);
  pick(100, 100);
  move(150, 150);
  const std::vector<Line> before = g_shown;
  g_shown.clear();  // a viewing state repainted the view
  resume_transform_state();
  EXPECT_EQ(g_shown.size(), before.size() - 2);  // markers and line 0-1
  move(150, 150);
  EXPECT_EQ(g_shown.size(), before.size());
}

TEST_F(RefPlaneModes, ATrianglePickSetsThePlaneOnConfirmation) {
  struct Case {
    const char* what;
    int x;
    std::vector<double> n;
  } cases[] = {{"unit triangle", 110, {0, 0, 1}}, {"collinear corners", 30, {0, 0, 1}}};
  for (const Case& c : cases) {
    user_plane_reset();
    g_log.clear();
    start(XF_REFPL_TRIANGLE);
    pick(5, 5);
    EXPECT_EQ(get_setrefptr_step(), 1) << c.what;
    pick(c.x, 100);
    EXPECT_EQ(get_setrefptr_step(), 4) << c.what;
    key(8);
    EXPECT_EQ(get_setrefptr_step(), 1) << c.what;
    pick(c.x, 100);
    pick(c.x, 100);
    EXPECT_EQ(g_log, (std::vector<std::string>{"setrefptr_firstpt", "tri reset", "setrefptr_pt1cancel",
                                               "setrefptr_firstpt", "tri reset", "end_setrefplanetr", "end"}))
        << c.what;
    EXPECT_EQ(user_plane().kind, 5) << c.what;
    EXPECT_EQ(std::vector<double>(user_plane().n, user_plane().n + 3), c.n) << c.what;
  }
  // Escape after a pick lets go of the highlighted triangle.
  g_log.clear();
  start(XF_REFPL_TRIANGLE);
  pick(110, 100);
  key(27);
  EXPECT_EQ(g_log, (std::vector<std::string>{"setrefptr_firstpt", "tri reset", "setrefptr_end", "end"}));
  EXPECT_EQ(get_setrefptr_step(), 1);
}

}  // namespace

}  // namespace transform_refplane_modes_test
