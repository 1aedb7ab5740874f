#include "view/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/records.h"
#include "model/ops/model_init.h"
#include "surfaces/view_projection.h"

namespace view_scene_test {

namespace {

class Scene : public testing::Test {
 protected:
  void SetUp() override { view_panes_reset(); }
  void TearDown() override { view_panes_reset(); }
};

TEST_F(Scene, ViewportsOfTheSingleAndTheFourPanes) {
  set_pane_viewports(201, 100);
  const ViewPanes& v = view_panes();
  using Vp = std::array<float, 4>;
  EXPECT_EQ(v.viewport[0], (Vp{0, 0, 201, 100}));
  EXPECT_EQ(v.viewport[1], (Vp{0, 50, 100, 100}));   // top left
  EXPECT_EQ(v.viewport[2], (Vp{100, 50, 201, 100})); // top right
  EXPECT_EQ(v.viewport[3], (Vp{0, 0, 100, 50}));     // bottom left
  EXPECT_EQ(v.viewport[4], (Vp{100, 0, 201, 50}));   // bottom right
}

TEST_F(Scene, PaneUnderAWindowPoint) {
  set_pane_viewports(200, 100);
  EXPECT_EQ(pane_at_point(150, 80), 0);
  view_panes().four_view = 1;
  const struct {
    int x, y, pane;
  } cases[] = {{0, 0, 1}, {99, 49, 1}, {100, 0, 2}, {0, 50, 3}, {199, 99, 4}};
  for (const auto& c : cases) EXPECT_EQ(pane_at_point(c.x, c.y), c.pane) << c.x << "," << c.y;
}

TEST_F(Scene, TheTargetLiesAtThePaneCentreAndTheTransformsInvert) {
  set_pane_viewports(300, 100);
  for (int pane : {0, 4}) {
    select_pane(pane);
    const ViewPanes& v = view_panes();
    const PaneCamera& c = v.camera[pane];
    const PaneTransform& m = v.world_to_window[pane];
    const PaneTransform& inv = v.window_to_world[pane];
    auto apply = [](const PaneTransform& t, const std::array<double, 3>& p) {
      std::array<double, 3> r{};
      for (int i = 0; i < 3; ++i) r[i] = t[i * 4] * p[0] + t[i * 4 + 1] * p[1] + t[i * 4 + 2] * p[2] + t[i * 4 + 3];
      return r;
    };
    const auto w = apply(m, c.target);
    const auto& vp = v.viewport[pane];
    EXPECT_NEAR(w[0], (vp[0] + vp[2]) / 2, 1e-6) << pane;
    EXPECT_NEAR(w[1], (vp[1] + vp[3]) / 2, 1e-6) << pane;
    const auto back = apply(inv, w);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.target[i], 1e-6) << pane;
    // Square pixels: the window is as wide as the viewport's proportions.
    EXPECT_NEAR(v.half_extent[pane][0] / v.half_extent[pane][1], (vp[2] - vp[0]) / (vp[3] - vp[1]), 1e-9);
  }
  EXPECT_EQ(get_active_pane(), 4);
  remember_four_view_pane(2);
  EXPECT_EQ(view_panes().remembered_four_pane, 2);
}

TEST_F(Scene, TheHeadLightTurnsWithTheCamera) {
  // (0.3, 0.4, 1) in eye coordinates: right, up and towards the viewer.
  const double n = std::sqrt(0.3 * 0.3 + 0.4 * 0.4 + 1.0);
  const struct {
    std::array<double, 3> eye, up, towards;
  } cases[] = {
      {{0, 0, 10}, {0, 1, 0}, {0.3 / n, 0.4 / n, 1 / n}},
      {{10, 0, 0}, {0, 0, 1}, {1 / n, 0.3 / n, 0.4 / n}},
  };
  for (const auto& c : cases) {
    PaneCamera& cam = view_panes().camera[0];
    cam.eye = c.eye;
    cam.target = {0, 0, 0};
    cam.up = c.up;
    double d[3];
    pane_head_light_direction(0, d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], c.towards[static_cast<std::size_t>(k)], 1e-6) << k;
  }
}

TEST_F(Scene, SelectionNamesAreWordOffsetsNotAddresses) {
  model_init();
  model_block_init();
  EXPECT_EQ(record_gl_name(nullptr), 0u);
  EXPECT_EQ(record_gl_name(model_buffer), 0u);  // the ROOT is never named
  int32_t* inside = model_buffer + 2;
  const int32_t outside[4] = {};
  EXPECT_EQ(record_gl_name(outside), 0u);
  // An empty ROOT holds only its header: nothing inside it can be named.
  if (rec_end(model_buffer) - model_buffer > 2) {
    EXPECT_EQ(record_gl_name(inside), 2u);
    EXPECT_EQ(record_from_gl_name(2), inside);
  }
  EXPECT_EQ(record_from_gl_name(0), nullptr);
  EXPECT_EQ(record_from_gl_name(0xFFFFFFF0u), nullptr);
}

// The core's view state follows the panes: the projection routines put a
// pane's target at the centre of its viewport.
TEST_F(Scene, TheCoreViewStateFollowsThePanes) {
  set_pane_viewports(300, 100);
  view_panes().four_view = 1;
  select_pane(3);
  const CoreViewState& vs = core_view_state();
  EXPECT_EQ(vs.scene_layout, 1);
  EXPECT_EQ(vs.current_pane, 3);
  const ViewPanes& v = view_panes();
  const PaneCamera& c = v.camera[3];
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(vs.pane_direction[3][k], static_cast<float>(c.eye[k] - c.target[k]));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(core_pane_device_window[3][k], v.viewport[3][k]);
  float p[3] = {static_cast<float>(c.target[0]), static_cast<float>(c.target[1]), static_cast<float>(c.target[2])};
  const float* d = vs.pane_direction[3];
  point_to_view_window(p, d[0], d[1], d[2], core_pane_world_window[3], core_pane_device_window[3]);
  EXPECT_NEAR(p[0], (v.viewport[3][0] + v.viewport[3][2]) / 2, 1e-3);
  EXPECT_NEAR(p[1], (v.viewport[3][1] + v.viewport[3][3]) / 2, 1e-3);
}

}  // namespace

}  // namespace view_scene_test
