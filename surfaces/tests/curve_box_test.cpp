#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_defaults.h"
#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "core/wireframe_settings.h"
#include "core/tests/record_fixture.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/surfaces_init.h"

namespace surfaces_curve_box_test {

namespace {

// The core measures curve records on the curve and surface libraries' samplers.
class CurveBox : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry_reset();
    surfaces_init();
  }
  void TearDown() override {
    core_state_reset();
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
  }
};

}  // namespace

TEST_F(CurveBox, CurveFormsAreSampledBeforeMeasuring) {
  // A cubic Bezier segment whose hull reaches y = 4 peaks at y = 3.
  Words bez = point_list(BEZ_CURV2, PDATA, 12, {0, 0, 1, 4, 3, 4, 4, 0});
  float r[4];
  ASSERT_TRUE(get_record_bbox2d(bez.data(), r));
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[2], 4);
  EXPECT_NEAR(r[3], 3, 1e-3);
  Words bsp = point_list(BSP_CURV3, PDATA, 12, {0, 0, 0, 6, 0, 0, 6, 6, 0, 0, 6, 6});
  // One uniform cubic span.
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(bsp.data(), box, 1));
  // The curve runs from (P0 + 4 P1 + P2) / 6 to (P1 + 4 P2 + P3) / 6.
  EXPECT_NEAR(box[0], 5, 1e-4);
  EXPECT_NEAR(box[1], 1, 1e-4);
  EXPECT_NEAR(box[2], 0, 1e-4);
  EXPECT_LT(box[3], 6.0f);
  EXPECT_NEAR(box[4], 5, 1e-4);
  EXPECT_NEAR(box[5], 1, 1e-4);
}

namespace {

// A one-patch Bezier grid over [0, 3] x [0, 3] whose four inner control
// points stand at z = 4: the surface peaks at z = 2.25 in its middle.
Words domed_patch(int32_t listtype = BEZ_CTRL3) {
  std::vector<Words> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 4; ++j) {
      const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
      xs.insert(xs.end(), {float(j), float(i), inner ? 4.0f : 0.0f});
    }
    rows.push_back(point_list(listtype, CONTROL, 12, xs));
  }
  Words s(static_cast<std::size_t>(get_header_length_for_subtype(BUILD)), 0);
  init_record(s.data(), NODE, BUILD);  // no cached box
  for (const Words& r : rows) s.insert(s.end(), r.begin(), r.end());
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - rec_headlen(s.data());
  return s;
}

std::vector<std::string> child_names(int32_t* list) {
  std::vector<std::string> v;
  for (int32_t* c : child_records(list)) v.push_back(record_type_name(rec_listtype(c)));
  return v;
}

}  // namespace

TEST_F(CurveBox, BezierSurfaceIsMeasuredOnItsWireframe) {
  Words s = domed_patch();
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(s.data(), box, 1));
  const float want[6] = {0, 0, 0, 3, 3, 2.25f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-5) << k;
  // The box is cached, and the box switches are back as they were.
  float cached[6];
  ASSERT_TRUE(get_record_cached_bbox(s.data(), cached));
  EXPECT_EQ(wireframe_settings().surface_box_mode, 0);
  EXPECT_EQ(wireframe_settings().wireframe_line_limit, 20);
}

TEST_F(CurveBox, BsplineSurfaceIsMeasuredOnItsWireframe) {
  // One span over [1, 2]^2: corners at z = 4 (5/6)^2, the middle line at
  // 4 (23/24)^2.
  Words s = domed_patch(BSP_CTRL3);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(s.data(), box, 1));
  const float want[6] = {1, 1, 4 * 25.0f / 36, 2, 2, 4 * 529.0f / 576};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], want[k], 1e-5) << k;
  float cached[6];
  EXPECT_TRUE(get_record_cached_bbox(s.data(), cached));
}

TEST_F(CurveBox, CollectorTakesIsoCurvesAndMappedTrimsOfABezierSurface) {
  Words s = domed_patch();
  set_record_flag_byte(s.data(), DRAW_VISIBLE);
  // A loop round the whole domain and a hole in its middle.
  const Words trims = node_list(
      INTERSET2, 99,
      {point_list(POLYG2, PDATA, 12, {-0.5f, -0.5f, 1.5f, -0.5f, 1.5f, 1.5f, -0.5f, 1.5f}),
       point_list(POLYG2, PDATA, 12, {0.3f, 0.3f, 0.7f, 0.3f, 0.7f, 0.3f, 0.7f, 0.7f, 0.3f, 0.7f})});
  const Words group = node_list(MODEL, 99, {s, trims});
  model_block_init();
  ASSERT_NE(lastinsert(model_buffer, model_buffer, group.data()), nullptr);
  // One line a patch each way, 8 points a span.
  const int levels[3] = {display_resolution_levels[0], display_resolution_levels[1],
                         display_resolution_levels[2]};
  display_resolution_levels[0] = display_resolution_levels[1] = 1;
  display_resolution_levels[2] = 4;
  int32_t* out = nullptr;
  std::size_t cap = 0;
  ASSERT_EQ(wireframe_of_marked_objects(model_buffer, &out, &cap, 1), 1);
  std::copy(levels, levels + 3, display_resolution_levels);
  // The four border lines (the hole misses them), then the hole mapped onto
  // the surface; the outer loop lies outside the domain and maps to nothing.
  const char* line = record_type_name(POLYL3);
  EXPECT_EQ(child_names(out),
            (std::vector<std::string>{line, line, line, line, record_type_name(POLYG3)}));
  free_words(out);

  // A B-spline surface gives its iso-curves too.
  Words b = domed_patch(BSP_CTRL3);
  set_record_flag_byte(b.data(), DRAW_VISIBLE);
  model_block_init();
  ASSERT_NE(lastinsert(model_buffer, model_buffer, node_list(MODEL, 99, {b}).data()), nullptr);
  out = nullptr;
  cap = 0;
  display_resolution_levels[0] = display_resolution_levels[1] = 1;
  display_resolution_levels[2] = 4;
  EXPECT_EQ(wireframe_of_marked_objects(model_buffer, &out, &cap, 1), 1);
  std::copy(levels, levels + 3, display_resolution_levels);
  EXPECT_EQ(child_names(out), (std::vector<std::string>(4, line)));
  free_words(out);
}

}  // namespace surfaces_curve_box_test
