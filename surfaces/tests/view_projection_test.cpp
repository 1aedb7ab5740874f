#include "surfaces/view_projection.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/core_defaults.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "core/transform.h"
#include "core/tree_edit.h"

namespace surfaces_view_projection_test {

namespace {

using M = std::array<float, 12>;

class ViewProjection : public testing::Test {
 protected:
  void TearDown() override { core_view_state() = CoreViewState{}; }
};

M matrix(float x, float y, float z) {
  M m;
  view_matrix_from_direction(x, y, z, m.data());
  return m;
}

TEST_F(ViewProjection, ViewMatrices) {
  const M identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const M flipped = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0};
  const struct {
    const char* what;
    int mirror;
    std::array<float, 3> dir;
    M want;
  } cases[] = {
      {"from +z", 0, {0, 0, 5}, identity},
      {"from -z", 0, {0, 0, -5}, flipped},
      {"from -z, mirrored", 1, {0, 0, -5}, flipped},
      {"from +z, mirrored", 1, {0, 0, 5}, identity},
      // From the front: right is x, up is z, the direction -y.
      {"from -y", 0, {0, -3, 0}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0}},
      {"from -y, mirrored", 1, {0, -3, 0}, {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0}},
  };
  for (const auto& c : cases) {
    core_view_state().mirror = c.mirror;
    const M m = matrix(c.dir[0], c.dir[1], c.dir[2]);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], c.want[i], 1e-6) << c.what << " word " << i;
  }
}

TEST_F(ViewProjection, MatrixBackToModelAxesIsTheTransposedRotation) {
  const M src = {1, 2, 3, 7, 4, 5, 6, 8, 7, 8, 9, 9};
  M dst;
  dst.fill(42);
  mat3_to_mat4(src.data(), dst.data());
  const M want = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0};
  EXPECT_EQ(dst, want);
  // A view rotation and its transpose undo each other.
  const M v = matrix(1, 2, 3);
  M back;
  mat3_to_mat4(v.data(), back.data());
  float p[3] = {0.3f, -2, 5};
  transform_point3d(p, v.data());
  transform_point3d(p, back.data());
  EXPECT_NEAR(p[0], 0.3f, 1e-5);
  EXPECT_NEAR(p[1], -2, 1e-5);
  EXPECT_NEAR(p[2], 5, 1e-5);
}

TEST_F(ViewProjection, DirectionAxis) {
  const struct {
    std::array<float, 3> d;
    int axis;
  } cases[] = {{{0.0005f, 0, 2}, 3}, {{1, 1, 0}, 0}, {{-4, 0.0009f, 0}, 1}, {{0, 2, 0}, 2}, {{0, 0, 0}, 1}};
  for (const auto& c : cases) EXPECT_EQ(direction_axis(c.d[0], c.d[1], c.d[2]), c.axis);
}

TEST_F(ViewProjection, RecordToViewExchangesAxesOnlyForExactDirections) {
  const Words src = point_list(POLYL3, PDATA, 12, {1, 2, 3});
  Words dst(src.size(), 0);
  const struct {
    std::array<float, 3> d;
    int mirror;
    std::array<float, 3> want;
  } cases[] = {
      {{0, 0, 4}, 0, {1, 2, 3}},
      {{0, -3, 0}, 0, {1, 3, 2}},
      {{0, -3, 0}, 1, {1, 3, 2}},  // exchanged axes know no mirror
      {{0, -3, 0.0001f}, 1, {-1, -3, -2}},
      {{2, 0, 0}, 0, {2, 3, 1}},
  };
  for (const auto& c : cases) {
    core_view_state().mirror = c.mirror;
    record_to_view(src.data(), dst.data(), c.d[0], c.d[1], c.d[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(word_float(dst[12 + std::size_t(k)]), c.want[std::size_t(k)], 1e-3);
  }
}

TEST_F(ViewProjection, WindowFitting) {
  const float start[4] = {0, 0, 200, 100};
  // A single point in view: nothing written.
  Words dot = point_list(POLYL3, PDATA, 12, {1, 1, 1, 1, 1, 5});
  float w[4] = {0, 0, 200, 100};
  EXPECT_EQ(fit_view_window(dot.data(), w, 0, 0, 1), 0);
  EXPECT_EQ(std::vector<float>(w, w + 4), std::vector<float>(start, start + 4));
  // A line along x: y gets 0.001 before the aspect; the window keeps 2:1.
  Words line = point_list(POLYL3, PDATA, 12, {0, 0, 0, 10, 0, 0});
  EXPECT_EQ(fit_view_window(line.data(), w, 0, 0, 1), 1);
  EXPECT_NEAR(w[0], -10.0f / 16, 1e-4);
  EXPECT_NEAR(w[2], 10 + 10.0f / 16, 1e-4);
  EXPECT_NEAR((w[2] - w[0]) / (w[3] - w[1]), 2, 1e-3);
  EXPECT_NEAR((w[1] + w[3]) / 2, 0.0005f, 1e-4);
  EXPECT_EQ(core_view_state().last_fit[1][0], w[2]);
  // Fitting off: nothing written.
  core_view_state().fit_enabled = 0;
  float v[4] = {0, 0, 1, 1};
  EXPECT_EQ(fit_view_window(line.data(), v, 0, 0, 1), 0);
  EXPECT_EQ(v[2], 1.0f);
}

TEST_F(ViewProjection, BoxWireframeAndBoxTests) {
  std::vector<int32_t> out;
  box_wireframe_record(0, 0, 0, 1, 2, 3, out, 0, 0, 1);
  EXPECT_EQ(count_child_records(out.data()), 7);  // 2 rectangles, 4 edges, the z section
  box_wireframe_record(0, 0, 0, 1, 2, 3, out, 1, 1, 1);
  EXPECT_EQ(count_child_records(out.data()), 6);
  core_view_state().box_mid_lines = 1;
  box_wireframe_record(0, 0, 0, 1, 2, 3, out, 1, 1, 1);
  EXPECT_EQ(count_child_records(out.data()), 9);

  const float a[4] = {0, 0, 1, 1};
  const struct {
    std::array<float, 4> b;
    int overlap, relation;
  } cases[] = {
      {{0, 0, 1, 1}, 1, -1},
      {{2, 2, 3, 3}, 0, 1},
      {{-1, -1, 2, 2}, 1, 0},
      {{0.5f, 0.5f, 2, 2}, 1, -1},
      {{1, 0, 2, 1}, 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boxes_overlap_2d(a, c.b.data()), c.overlap);
    EXPECT_EQ(box_relation_2d(a, c.b.data()), c.relation);
  }
}

TEST_F(ViewProjection, MappingZoomAndRectangles) {
  float p[2] = {5, 5};
  map_point2d_between_boxes(p, 0, 0, 10, 10, 100, 200, 300, 0);
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[1], 100);
  float q[2] = {5, 5};
  map_point2d_between_boxes(q, 3, 3, 3, 3, 1, 2, 9, 9);  // no extent: the low side
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[1], 2);
  float w[4] = {0, 0, 30, 60};
  zoom_window_in(w);
  EXPECT_EQ(std::vector<float>(w, w + 4), (std::vector<float>{5, 10, 25, 50}));
  restore_zoom_window(w);
  EXPECT_EQ(std::vector<float>(w, w + 4), (std::vector<float>{0, 0, 30, 60}));
  Words r(20, 0);
  const int32_t* last = rectangle_polygon_2d(1, 2, 3, 4, r.data());
  EXPECT_EQ(rec_listtype(r.data()), POLYG2);
  EXPECT_EQ(rec_datalen(r.data()), 8);
  EXPECT_EQ(word_float(last[0]), 1);
  EXPECT_EQ(word_float(last[1]), 4);
}

TEST_F(ViewProjection, ProjectionToTheViewport) {
  Words set = node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {0, 0, 0, 2, 2, 0}),
                                       point_list(POLYL3, PDATA, 12, {1, 1, -4, 2, 2, -4})});
  std::vector<int32_t> out;
  const float window[4] = {0, 0, 2, 2}, viewport[4] = {0, 0, 100, 100};
  core_view_state().depth_cue = 1;
  project_record_to_viewport(set.data(), out, 0, 0, 1, window, viewport);
  int32_t* first = get_record_data(out.data());
  int32_t* second = first + rec_totlen(first);
  EXPECT_EQ(rec_listtype(first), POLYL2);
  EXPECT_EQ(word_float(first[12 + 2]), 100);
  EXPECT_EQ(word_float(second[12]), 50);
  EXPECT_EQ(first[W_DISPLAY] & 0xff, 1);    // nearest
  EXPECT_EQ(second[W_DISPLAY] & 0xff, 100);  // farthest
}

}  // namespace

}  // namespace surfaces_view_projection_test
