// Silhouette curves: made in front of the surface, and the surface reshaped
// after them.
#include "surfaces/silhouette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "curves/tests/curve_test_util.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_silhouette_test {

namespace {

// A tube along x: clamped across its rows (rows 1-3 and the last three
// equal), each row a closed B-spline circle of radius 2 in the yz plane.
Words tube() {
  const float xs[] = {0, 0, 0, 5, 10, 15, 20, 20, 20};
  std::vector<Words> rows;
  for (float x : xs) {
    Words c = bspline_circle(2, 0);
    for (int k = 1; k <= chain_point_count(c.data(), 3); ++k) {
      int32_t* p = c.data() + c[W_HEADLEN] + 3 * (k - 1);
      const float y = word_float(p[0]), z = word_float(p[1]);
      p[0] = float_word(x), p[1] = float_word(y), p[2] = float_word(z);
    }
    c[W_LISTTYPE] = BSP_CTRL3;
    c[W_SUBTYPE] = CONTROL;
    rows.push_back(c);
  }
  Words s = node_list(SURFACE, 99, rows);
  Words head(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(head.data(), NODE, SURFACE);
  std::copy(head.begin() + 4, head.end(), s.begin() + 4);
  return s;
}

// The same tube in Bezier form: 12 rows (three straight patches from x = 0
// to 30), each a circle of radius 2 in four Bezier quarters.
Words bezier_tube() {
  const std::vector<float> circle = bezier_circle_xy(2);  // y, z
  std::vector<Words> rows;
  for (int r = 0; r < 12; ++r) {
    std::vector<float> xs;
    for (std::size_t i = 0; i < circle.size(); i += 2)
      xs.insert(xs.end(), {30.0f * float(r) / 11, circle[i], circle[i + 1]});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  Words s = node_list(SURFACE, 99, rows);
  Words head(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(head.data(), NODE, SURFACE);
  std::copy(head.begin() + 4, head.end(), s.begin() + 4);
  return s;
}

class Silhouette : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    group_ = add_group();
    add(group_, curve_set(DPROJSET, "Profile"));
    Words t = tube();
    set_record_name(t.data(), "Hull");
    set_record_material_name(t.data(), "Oak");
    surface_ = add(group_, t);
    script().view.direction[2] = 5;  // looking down the z axis
  }
  int32_t* surface() {
    for (int32_t* c : child_records(at(group_)))
      if (get_record_maintype(c) == SURFACE) return c;
    return nullptr;
  }
  int32_t* set() {
    for (int32_t* c : child_records(at(group_)))
      if (rec_subtype(c) == SPROJSET) return c;
    return nullptr;
  }
  static std::array<float, 6> box_of(int32_t* rec) {
    std::array<float, 6> b{};
    EXPECT_TRUE(get_record_bbox3d(rec, b.data(), 1));
    return b;
  }
  std::ptrdiff_t group_ = 0, surface_ = 0;
};

}  // namespace

TEST_F(Silhouette, CreatedTwiceLeavesOneSetInFrontOfTheSurface) {
  for (int run = 0; run < 2; ++run) {
    int32_t* made = create_silhouette(at(surface_));
    ASSERT_NE(made, nullptr) << run;
  }
  EXPECT_EQ(script().offered_axis, 3);
  const auto kids = child_records(at(group_));
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(rec_subtype(kids[1]), SPROJSET);
  EXPECT_EQ(get_record_maintype(kids[2]), SURFACE);
  EXPECT_EQ(get_record_word20(kids[1]), 104);
  EXPECT_EQ(get_record_word11(kids[1]), 3);
  EXPECT_EQ(get_record_word15(kids[1]), 1);
  const auto curves = child_records(kids[1]);
  ASSERT_EQ(curves.size(), 2u);
  // Seen along z, the sections travel along x and their extremes lie in y.
  EXPECT_EQ(sweep_context().silhouette_travel_axis, 1);
  EXPECT_EQ(sweep_context().silhouette_rows_end, 1);
  float lo[3], hi[3];
  int i = 0;
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(rec_listtype(curves[std::size_t(k)]), BSP_CURV3);
    EXPECT_EQ(get_record_colour_code(curves[std::size_t(k)]), 242);
  }
  ASSERT_EQ(curve_extreme_point(curves[0], 2, hi, &i), 1);
  ASSERT_EQ(curve_extreme_point(curves[1], -2, lo, &i), 1);
  EXPECT_LT(hi[1], -1.5f);  // the first track runs along the low side
  EXPECT_GT(lo[1], 1.5f);
  // An oblique view offers X.
  script().view.direction[0] = 1, script().view.direction[1] = 1;
  ASSERT_NE(create_silhouette(at(surface_)), nullptr);
  EXPECT_EQ(script().offered_axis, 1);
}

TEST_F(Silhouette, ApplyFollowsAWidenedCurve) {
  ASSERT_NE(create_silhouette(surface()), nullptr);
  const auto before = box_of(surface());
  // Unchanged curves leave the surface's extent as it was.
  ASSERT_NE(apply_silhouette(surface()), nullptr);
  const auto same = box_of(surface());
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(same[std::size_t(k)], before[std::size_t(k)], 0.05) << k;
  // The high-side curve moved 1.5 outward: that side follows, the other stays.
  int32_t* high = child_records(set())[1];
  for (int k = 1; k <= chain_point_count(high, 3); ++k) {
    int32_t* p = high + rec_headlen(high) + 3 * (k - 1);
    p[1] = float_word(word_float(p[1]) + 1.5f);
  }
  int32_t* shaped = apply_silhouette(set());
  ASSERT_NE(shaped, nullptr);
  EXPECT_EQ(shaped, surface());
  const auto after = box_of(shaped);
  EXPECT_NEAR(after[1], before[1], 0.05);        // low y
  EXPECT_NEAR(after[4], before[4] + 1.5, 0.05);  // high y
  EXPECT_NEAR(after[2], before[2], 0.05);        // z: along the view, untouched
  EXPECT_NEAR(after[5], before[5], 0.05);
  EXPECT_STREQ(get_record_name(shaped), "Hull");
  EXPECT_STREQ(get_record_material_name(shaped), "Oak");
  EXPECT_EQ(count_child_records(at(group_)), 3);
}

TEST_F(Silhouette, ABezierSurfaceGetsItsCurvesFromItsBsplineForm) {
  Words bez = bezier_tube();
  set_record_name(bez.data(), "Hull");
  ASSERT_EQ(replace_record(surface(), model_buffer, bez.data()), 1);
  int32_t* made = create_silhouette(surface());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(script().boxes.empty());
  EXPECT_EQ(rec_subtype(made), SPROJSET);
  EXPECT_EQ(child_records(at(group_))[1], made);
  EXPECT_EQ(get_record_curve_form(surface()), BEZIER);  // the surface stays as it was
  const auto curves = child_records(made);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(sweep_context().silhouette_travel_axis, 1);
  float lo[3], hi[3], x0[3], x1[3];
  int i = 0;
  ASSERT_EQ(curve_extreme_point(curves[0], 2, hi, &i), 1);
  ASSERT_EQ(curve_extreme_point(curves[1], -2, lo, &i), 1);
  EXPECT_NEAR(hi[1], -2, 0.05);  // the tracks run along the tube's sides
  EXPECT_NEAR(lo[1], 2, 0.05);
  ASSERT_EQ(curve_extreme_point(curves[0], -1, x0, &i), 1);
  ASSERT_EQ(curve_extreme_point(curves[0], 1, x1, &i), 1);
  EXPECT_NEAR(x0[0], 0, 0.05);
  EXPECT_NEAR(x1[0], 30, 0.05);
  // Applied unchanged, the surface takes its B-spline form in its place.
  int32_t* shaped = apply_silhouette(made);
  ASSERT_NE(shaped, nullptr);
  EXPECT_EQ(get_record_curve_form(surface()), BSPLINE);
  EXPECT_STREQ(get_record_name(surface()), "Hull");
  const auto box = box_of(surface());
  EXPECT_NEAR(box[0], 0, 0.05);
  EXPECT_NEAR(box[3], 30, 0.05);
  EXPECT_NEAR(box[1], -2, 0.05);
  EXPECT_NEAR(box[4], 2, 0.05);
}

TEST_F(Silhouette, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    int32_t* (*run)(int32_t*);
    int32_t* record;
    int message;
  };
  const std::ptrdiff_t empty_group = add_group();
  const int32_t size = rec_totlen(model_buffer);
  const Case plain[] = {
      {"create on the model", create_silhouette, model_buffer, 176},
      {"apply on the model", apply_silhouette, model_buffer, 176},
      {"create without a surface", create_silhouette, at(empty_group), 203},
      {"apply without a set", apply_silhouette, at(surface_), 3688},
  };
  for (const Case& c : plain) {
    script().boxes.clear();
    EXPECT_EQ(c.run(c.record), nullptr) << c.what;
    EXPECT_TRUE(shown(c.message)) << c.what;
  }
  EXPECT_EQ(rec_totlen(model_buffer), size);
  // Sets that do not fit: one curve, polylines, curves of another count.
  ASSERT_NE(create_silhouette(at(surface_)), nullptr);
  const Words good(set(), set() + rec_totlen(set()));
  const Words line = point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
  Words seven = point_list(BSP_CURV3, PDATA, 12, {});
  for (int k = 0; k < 11; ++k) {
    const float p[3] = {float(k), 0, 0};
    seven.insert(seven.end(), {float_word(p[0]), float_word(p[1]), float_word(p[2])});
  }
  seven[W_DATALEN] = 33;
  const struct {
    const char* what;
    std::vector<Words> curves;
    int message;
  } sets[] = {
      {"one curve", {seven}, 2720},
      {"polylines", {line, line}, 3724},
      {"other counts", {seven, seven}, 48},
  };
  for (const auto& c : sets) {
    Words bad = node_list(SPROJSET, 99, c.curves);
    std::copy(good.begin() + 4, good.begin() + 99, bad.begin() + 4);
    ASSERT_EQ(replace_record(set(), model_buffer, bad.data()), 1);
    const int32_t total = rec_totlen(model_buffer);
    script().boxes.clear();
    EXPECT_EQ(apply_silhouette(surface()), nullptr) << c.what;
    EXPECT_TRUE(shown(c.message)) << c.what;
    EXPECT_EQ(rec_totlen(model_buffer), total) << c.what;
  }
  // A Bezier surface of fewer than three patches a way has no B-spline form.
  delete_record(set(), model_buffer);
  Words bez = tube();
  for (int32_t* r : child_records(bez.data())) r[W_LISTTYPE] = BEZ_CTRL3;
  ASSERT_EQ(replace_record(surface(), model_buffer, bez.data()), 1);
  script().boxes.clear();
  EXPECT_EQ(create_silhouette(surface()), nullptr);
  ASSERT_FALSE(script().boxes.empty());
  EXPECT_EQ(script().boxes.back(), "Problems using silhouette curves.");
  EXPECT_EQ(set(), nullptr);
}

}  // namespace surfaces_silhouette_test
