// The view's surface picks: the window ray of the active pane and the
// triangle under a window point with its corners and direction.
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
#include "view/picking.h"
#include "view/scene.h"

namespace view_surface_locate_test {

namespace {

int32_t* g_face = nullptr;

SurfaceHit face_hit(int, int) {
  SurfaceHit h;
  h.kind = POLYHD;
  h.record = g_face;
  h.point[0] = 0.25;
  h.point[1] = 0.25;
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
  }
  void TearDown() override {
    set_surface_pick_override(nullptr);
    shell_services_reset();
    view_panes_reset();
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

}  // namespace

}  // namespace view_surface_locate_test
