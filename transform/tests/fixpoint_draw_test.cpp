#include "transform/fixpoint_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/transform.h"
#include "transform/operations.h"
#include "transform/preview_draw.h"
#include "transform/tests/pane_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "transform/transform_values.h"
#include "transform/user_plane.h"

namespace transform_fixpoint_draw_test {

namespace {

struct WorldLines {
  std::array<float, 3> colour;
  std::vector<float> points;
};
std::vector<WorldLines> g_lines;

class FixpointDrawTest : public TransformModelTest {
 protected:
  void SetUp() override {
    TransformModelTest::SetUp();
    pane_fixture::install_recorder();
    pane_fixture::use_panes(pane_fixture::top_pane());
    transform_values_reset();
    fixpoint_marker_reset();
    user_plane_reset();
    g_lines.clear();
    transform_view_services().draw_world_lines = [](const float c[3], const float* p, int n) {
      g_lines.push_back({{c[0], c[1], c[2]}, std::vector<float>(p, p + 3 * n)});
    };
  }
  void TearDown() override {
    transform_view_services_reset();
    transform_values_reset();
    fixpoint_marker_reset();
    user_plane_reset();
    TransformModelTest::TearDown();
  }
};

// The box drawn by a call: min and max over its vertices.
std::array<float, 6> box_of(const WorldLines& l) {
  std::array<float, 6> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (std::size_t i = 0; i < l.points.size(); ++i) {
    b[i % 3] = std::min(b[i % 3], l.points[i]);
    b[3 + i % 3] = std::max(b[3 + i % 3], l.points[i]);
  }
  return b;
}

TEST_F(FixpointDrawTest, SelectionBoxesFollowTheSettings) {
  const std::vector<Off> cubes = part_of_cubes({0, 5});
  select_all(cubes);
  struct Row {
    int show, common;
    std::vector<std::array<float, 6>> boxes;
  } rows[] = {
      {1, 0, {{0, 0, 0, 1, 1, 1}, {5, 5, 5, 6, 6, 6}}},
      {1, 1, {{0, 0, 0, 6, 6, 6}}},
      {0, 0, {}},
      {0, 1, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.show * 10 + r.common);
    g_lines.clear();
    set_show_selection_box(r.show);
    set_common_selection_box(r.common);
    draw_selection_boxes();
    ASSERT_EQ(g_lines.size(), r.boxes.size());
    for (std::size_t i = 0; i < r.boxes.size(); ++i) {
      EXPECT_EQ(g_lines[i].points.size(), 72u);
      EXPECT_EQ(g_lines[i].colour, (std::array<float, 3>{0, 1, 0}));
      EXPECT_EQ(box_of(g_lines[i]), r.boxes[i]);
    }
  }
  // Without the view's lines nothing is asked.
  transform_view_services().draw_world_lines = nullptr;
  g_lines.clear();
  draw_selection_boxes();
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(FixpointDrawTest, FixpointCrossIsOneHundredthOfThePaneWidth) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  ASSERT_EQ(set_object_fixpoint(1, 2, 3, 0), 1);
  draw_fixpoint_marker();
  EXPECT_TRUE(g_lines.empty());  // Show Fix Point is off
  set_show_fixpoint(true);
  draw_fixpoint_marker();
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].colour, (std::array<float, 3>{1, 0, 0}));
  // Half width 10: the pane is 20 wide, s = 0.2.
  const std::vector<float> want = {0.8f, 2, 3, 1.2f, 2, 3, 1, 1.8f, 3, 1, 2.2f, 3, 1, 2, 2.8f, 1, 2, 3.2f};
  ASSERT_EQ(g_lines[0].points.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(g_lines[0].points[i], want[i]) << i;
  EXPECT_EQ(fixpoint_state().current[0], 1);
  EXPECT_EQ(fixpoint_state().current[2], 3);
}

// The XOR marker: a refresh erases the old crosses before drawing the new
// ones; a drawn scene holds none, so the next refresh erases nothing.
TEST_F(FixpointDrawTest, RefreshMovesTheXorMarker) {
  const std::vector<Off> cubes = part_of_cubes({0});
  select_only(cubes[0]);
  ASSERT_EQ(set_object_fixpoint(1, 1, 0, 0), 1);
  compute_fixpoint_marker();
  ASSERT_TRUE(fixpoint_marker_shown());
  const std::vector<pane_fixture::Line> first = pane_fixture::g_shown;
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(set_object_fixpoint(3, 1, 0, 0), 1);
  refresh_fixpoint_marker();
  EXPECT_EQ(pane_fixture::g_shown.size(), first.size());
  for (const auto& l : first) EXPECT_FALSE(pane_fixture::shown(l));
  EXPECT_EQ(pane_fixture::g_drawn, static_cast<int>(3 * first.size()));

  draw_fixpoint_marker();
  EXPECT_FALSE(fixpoint_marker_shown());
  pane_fixture::g_shown.clear();
  refresh_fixpoint_marker();
  EXPECT_EQ(pane_fixture::g_shown.size(), first.size());
}

TEST_F(FixpointDrawTest, OrientationsTurnZOntoTheUserPlaneNormal) {
  const std::vector<Off> cubes = part_of_cubes({1});
  select_only(cubes[0]);
  float m[12];
  set_identity_3x4(m);
  const float z[3] = {0, 0, 1};
  const float origin[3] = {0, 0, 0};
  // No user plane: nothing turns.
  EXPECT_EQ(orient_matrix_to_user_plane(m, z), 0);
  EXPECT_EQ(orient_record_to_user_plane(origin), 0);
  EXPECT_EQ(first_point(at(cubes[0])), (std::vector<float>{1, 1, 1}));

  set_user_plane_from(3);  // YZ: N = +X
  ASSERT_EQ(orient_matrix_to_user_plane(m, z), 1);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * r + 2], r == 0 ? 1 : 0, 1e-6) << r;
  const double volume = signed_volume(at(cubes[0]));
  ASSERT_EQ(orient_record_to_user_plane(origin), 1);
  const std::vector<float> p = first_point(at(cubes[0]));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0], 1, 1e-5);
  EXPECT_NEAR(p[1], 1, 1e-5);
  EXPECT_NEAR(p[2], -1, 1e-5);
  EXPECT_NEAR(signed_volume(at(cubes[0])), volume, 1e-5);
  // About a point of its own: that point stays.
  const float corner[3] = {1, 1, -1};
  ASSERT_EQ(orient_record_to_user_plane(corner), 1);
  const std::vector<float> q = first_point(at(cubes[0]));
  EXPECT_NEAR(q[0], 1, 1e-5);
  EXPECT_NEAR(q[1], 1, 1e-5);
  EXPECT_NEAR(q[2], -1, 1e-5);
}

}  // namespace

}  // namespace transform_fixpoint_draw_test
