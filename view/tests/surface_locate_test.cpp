// The view's surface picks: the window ray of the active pane, the triangle
// under a window point with its corners and direction, and the point located
// on it with Alt's snap to a corner and the refining call.
#include "view/surface_locate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/ops/model_init.h"
#include "view/interaction_state.h"
#include "view/picking.h"
#include "view/scene.h"

namespace view_surface_locate_test {

namespace {

int32_t* g_face = nullptr;
double g_hit[2] = {0.25, 0.25};  // where the facet is hit, at z 0
int g_alt = 0;

SurfaceHit face_hit(int, int) {
  SurfaceHit h;
  h.kind = POLYHD;
  h.record = g_face;
  h.point[0] = g_hit[0];
  h.point[1] = g_hit[1];
  return h;
}

class SurfaceLocate : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_init();
    model_block_init();
    view_panes_reset();
    shell_services_reset();
    install_surface_locate_services();
    view_mode_queries_reset();
    g_alt = 0;
    g_hit[0] = g_hit[1] = 0.25;
  }
  void TearDown() override {
    view_mode_queries_reset();
    set_surface_pick_override(nullptr);
    shell_services_reset();
    view_panes_reset();
  }
  // A triangle model of the facet (0,0,0), (1,0,0), (0,1,0), picked by the
  // fake at g_hit.
  static void add_face() {
    std::vector<int32_t> f(static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 4);
    init_record(f.data(), POLYG3, FACE);
    f.resize(static_cast<std::size_t>(rec_headlen(f.data())));
    for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) f.push_back(float_word(c));
    f[W_DATALEN] = 9;
    std::vector<int32_t> p(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)) + 4);
    init_record(p.data(), NODE, POLYHD);
    p.resize(static_cast<std::size_t>(rec_headlen(p.data())));
    p[W_DATALEN] = 0;
    int32_t* obj = lastinsert(nullptr, model_buffer, p.data());
    g_face = lastinsert(obj, model_buffer, f.data());
    set_surface_pick_override(face_hit);
  }
};

TEST_F(SurfaceLocate, TheRayStartsAtTheWindowPointOfTheActivePane) {
  float w[3], e[3], t[3];
  EXPECT_EQ(view_window_ray(1, 1, w, e, t), 0);  // no size yet
  ViewPanes& v = view_panes();
  v.height = 100;
  // Window (x, y, z) to model (x / 10, y / 10, z + 5).
  v.window_to_world[0] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 1, 5};
  v.camera[0].eye = {1, 2, 50};
  v.camera[0].target = {1, 2, 0};
  ASSERT_EQ(view_window_ray(20, 30, w, e, t), 1);
  // y counts from the top: GL row 70.
  EXPECT_FLOAT_EQ(w[0], 2);
  EXPECT_FLOAT_EQ(w[1], 7);
  EXPECT_FLOAT_EQ(w[2], 5);
  EXPECT_FLOAT_EQ(e[2], 50);
  EXPECT_FLOAT_EQ(t[1], 2);
}

TEST_F(SurfaceLocate, AFacetGivesItsCornersAndItsOutwardNormal) {
  add_face();
  FacetHit h;
  ASSERT_EQ(view_pick_facet(3, 4, &h), 1);
  EXPECT_EQ(h.kind, POLYHD);
  EXPECT_EQ(h.record, g_face);
  EXPECT_EQ(h.corners[1][0], 1);
  EXPECT_EQ(h.corners[2][1], 1);
  SurfaceLocation loc;
  ASSERT_EQ(vs_point_locate(3, 4, 0, &loc), 2);
  EXPECT_EQ(loc.record, g_face);
  EXPECT_FLOAT_EQ(loc.point[0], 0.25f);
  EXPECT_FLOAT_EQ(loc.normal[2], 1);
  EXPECT_EQ(loc.triangle[1][0], 1);

  // Nothing there.
  set_surface_pick_override([](int, int) { return SurfaceHit{}; });
  EXPECT_EQ(view_pick_facet(3, 4, &h), 0);
}

TEST_F(SurfaceLocate, AltSnapsToTheNearestCornerAndTheRefiningCallLandsOnIt) {
  add_face();
  view_mode_queries().alt_down = [] { return g_alt; };
  ViewPanes& v = view_panes();
  v.height = 100;
  // Model (x, y, z) to window (10 x, 10 y, z), GL rows: the corners at the
  // window points (0, 100), (10, 100) and (0, 90).
  v.world_to_window[0] = {10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0};
  struct Case {
    int alt, refine, x, y;
    double hit[2];
    int answer;
    float point[2];
    int window[2];
  };
  const Case cases[] = {
      {0, 0, 3, 4, {0.7, 0.2}, 2, {0.7f, 0.2f}, {3, 4}},   // no Alt: the hit
      {1, 0, 3, 4, {0.7, 0.2}, 1, {1, 0}, {10, 100}},      // Alt: nearest corner
      {1, 0, 3, 4, {0.1, 0.6}, 1, {0, 1}, {0, 90}},
      {1, 0, 3, 4, {0.1, 0.1}, 1, {0, 0}, {0, 100}},
      {0, 1, 10, 100, {0.7, 0.2}, 2, {1, 0}, {10, 100}},   // refining at a corner
      {1, 1, 0, 90, {0.1, 0.6}, 2, {0, 1}, {0, 90}},
      {0, 1, 10, 99, {0.7, 0.2}, 2, {0.7f, 0.2f}, {10, 99}},  // a pixel off: the hit
      {1, 1, 3, 4, {0.7, 0.2}, 2, {0.7f, 0.2f}, {3, 4}},   // refining never snaps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alt << c.refine << " " << c.x << "," << c.y);
    g_alt = c.alt;
    g_hit[0] = c.hit[0];
    g_hit[1] = c.hit[1];
    SurfaceLocation loc;
    ASSERT_EQ(vs_point_locate(c.x, c.y, c.refine, &loc), c.answer);
    EXPECT_EQ(loc.record, g_face);
    EXPECT_FLOAT_EQ(loc.point[0], c.point[0]);
    EXPECT_FLOAT_EQ(loc.point[1], c.point[1]);
    EXPECT_FLOAT_EQ(loc.normal[2], 1);
    EXPECT_EQ(loc.window[0], c.window[0]);
    EXPECT_EQ(loc.window[1], c.window[1]);
  }

  // As a caller does it: the rough answer, then the call from its window
  // point with refine set, hitting the facet elsewhere there.
  g_alt = 1;
  g_hit[0] = 0.6, g_hit[1] = 0.3;
  SurfaceLocation loc;
  int r = vs_point_locate(3, 4, 0, &loc);
  ASSERT_EQ(r, 1);
  g_hit[0] = 0.98, g_hit[1] = 0.01;
  r = vs_point_locate(loc.window[0], loc.window[1], 1, &loc);
  EXPECT_EQ(r, 2);
  EXPECT_FLOAT_EQ(loc.point[0], 1);
  EXPECT_FLOAT_EQ(loc.point[1], 0);
}

}  // namespace

}  // namespace view_surface_locate_test
