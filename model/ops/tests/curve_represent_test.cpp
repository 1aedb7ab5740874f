#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "model/ops/curve_represent.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "curves/contours.h"
#include "surfaces/curve_sets.h"

namespace model_ops_curve_represent_test {

CurveRepresentation g_repr;
int g_asked_form = -1;
int ask_repr(int current, CurveRepresentation* r) {
  g_asked_form = current;
  *r = g_repr;
  return 1;
}
int cancel_repr(int, CurveRepresentation*) { return 0; }
CurveApproximation g_approx;
int ask_approx(int, bool, CurveApproximation* a) {
  *a = g_approx;
  return 1;
}
int g_warnings = 0;

class CurveRepresent : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    shell_services_reset();
    shell_services().msg_box_warn = [](const char*) {
      ++g_warnings;
      return 1;
    };
    g_warnings = 0;
    curve_op_hooks() = CurveOpHooks{};
    curve_op_hooks().ask_representation = ask_repr;
    curve_op_hooks().ask_approximation = ask_approx;
    g_repr = CurveRepresentation{};
    g_approx = CurveApproximation{};
    group = add_group("g");
    set = add_child(group, NODE, DPROJSET, "set");
  }
  void TearDown() override {
    curve_op_hooks() = CurveOpHooks{};
    shell_services_reset();
    ModelTreeTest::TearDown();
  }
  static std::vector<float> pts(const int32_t* rec) {
    std::vector<float> out;
    for (int i = 0; i < rec_datalen(rec); ++i) out.push_back(word_float(rec[rec_headlen(rec) + i]));
    return out;
  }
  std::vector<int32_t> model() const { return std::vector<int32_t>(model_buffer, rec_end(model_buffer)); }
  // A named, coloured curve under the set.
  Off curve(int32_t lt, const std::vector<float>& xyz) {
    const Off c = add_list(set, lt, xyz);
    set_record_name(at(c), "rim");
    set_record_colour_code(at(c), 5);
    head_before.assign(at(c), at(c) + rec_headlen(at(c)));
    return c;
  }
  // The header words but listtype and length are the curve's before.
  void expect_header_kept(const int32_t* c) const {
    EXPECT_STREQ(get_record_name(c), "rim");
    ASSERT_EQ(rec_headlen(c), static_cast<int32_t>(head_before.size()));
    for (std::size_t i = 0; i < head_before.size(); ++i)
      if (i != W_DATALEN && i != W_LISTTYPE) {
        EXPECT_EQ(c[i], head_before[i]) << "word " << i;
      }
  }
  std::vector<int32_t> head_before;
  Off group = 0, set = 0;
};

const std::vector<float> kSquare = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};

TEST_F(CurveRepresent, PlainToBsplineOfASquareTriplesEveryCornerAndClosesIt) {
  const Off c = curve(POLYG3, kSquare);
  g_repr.target = kReprBspline;
  g_repr.method = kReprConvert;
  ASSERT_TRUE(convert_curve_representation(at(c), 0));
  EXPECT_EQ(g_asked_form, kReprPlain);
  EXPECT_EQ(rec_listtype(at(c)), BSP_CURV3);
  const std::vector<float> p = pts(at(c));
  ASSERT_EQ(p.size(), 15u * 3);
  for (int corner = 0; corner < 5; ++corner)
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(p[(3 * corner + r) * 3 + k], kSquare[(corner % 4) * 3 + k]);
  expect_header_kept(at(c));
}

TEST_F(CurveRepresent, BezierToPlainOfAClosedCurveIsAPolygonWithoutARepeatedLastPoint) {
  // Two half circles of radius 10 as Bezier segments.
  const float h = 10 * 0.5523f * 2;
  const Off c = curve(BEZ_CURV3, {10, 0, 0, 10, h, 0, -10, h, 0, -10, 0, 0, -10, 0, 0, -10, -h, 0,
                                  10, -h, 0, 10, 0, 0});
  g_repr.target = kReprPlain;
  ASSERT_TRUE(convert_curve_representation(at(c), 0));
  EXPECT_EQ(rec_listtype(at(c)), POLYG3);
  const std::vector<float> p = pts(at(c));
  ASSERT_GE(p.size(), 3u * 8);
  const std::size_t n = p.size() / 3;
  EXPECT_GT(std::hypot(p[0] - p[3 * (n - 1)], p[1] - p[3 * (n - 1) + 1]), 0.01f);
  expect_header_kept(at(c));
}

TEST_F(CurveRepresent, RefineOfAnOpenPolylinePutsEachNewPointMidTheLongestSegment) {
  const Off c = curve(POLYL2, {0, 0, 8, 0, 9, 0, 13, 0, 14, 0});
  g_repr.target = kReprPlain;
  g_repr.method = kReprRefine;
  ASSERT_TRUE(convert_curve_representation(at(c), 0));
  EXPECT_EQ(rec_listtype(at(c)), POLYL2);
  std::vector<float> x;
  const std::vector<float> p = pts(at(c));
  for (std::size_t i = 0; i < p.size(); i += 2) x.push_back(p[i]);
  // 8 is halved twice, then 4 | 4 | 2 | 2 ... : 0 2 4 6 8 9 11 13 14.
  EXPECT_EQ(x, (std::vector<float>{0, 2, 4, 6, 8, 9, 11, 13, 14}));
}

TEST_F(CurveRepresent, MethodsThatDoNotFitTheFormAreRefusedAndChangeNothing) {
  struct Case {
    int32_t lt;
    int target, method;
  };
  const Case cases[] = {
      {POLYL3, kReprBspline, kReprRefine},  // refine in another form
      {BSP_CURV3, kReprPlain, 5},            // averaging of a smooth curve
      {POLYL3, kReprBezier, 5},              // averaging into another form
  };
  for (const Case& k : cases) {
    const Off c = curve(k.lt, {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0, 4, 0, 0, 5, 0, 0});
    const std::vector<int32_t> before = model();
    g_repr.target = k.target;
    g_repr.method = k.method;
    g_warnings = 0;
    EXPECT_FALSE(convert_curve_representation(at(c), 0)) << k.lt << " " << k.method;
    EXPECT_EQ(g_warnings, 1);
    EXPECT_EQ(model(), before);
  }
  const Off c = curve(POLYL3, {0, 0, 0, 1, 0, 0, 2, 1, 0});
  g_repr.target = kReprPlain;
  g_repr.method = kReprConvert;
  EXPECT_FALSE(convert_curve_representation(at(c), 0));  // already plain: nothing to do
  curve_op_hooks().ask_representation = cancel_repr;
  const std::vector<int32_t> before = model();
  EXPECT_FALSE(convert_curve_representation(at(c), 0));
  EXPECT_EQ(model(), before);
}

TEST_F(CurveRepresent, AWorkBufferThatCannotGrowGivesMessage42AndChangesNoCurve) {
  curve(POLYL3, {0, 0, 0, 1, 0, 0, 2, 1, 0});
  std::vector<float> big;
  const int n = static_cast<int>(work_buffer_capacity / 60) + 10;
  for (int i = 0; i < n; ++i) big.insert(big.end(), {float(i), float(i % 7), 0});
  curve(POLYL3, big);
  const std::vector<int32_t> before = model();
  const int saved = fixed_arena_megabytes;
  fixed_arena_megabytes = 1;  // the work buffer never grows
  g_repr.target = kReprBspline;
  const int32_t* r = convert_curve_representation(at(set), 0);
  fixed_arena_megabytes = saved;
  EXPECT_FALSE(r);
  EXPECT_EQ(g_warnings, 1);
  EXPECT_EQ(model(), before);
}

TEST_F(CurveRepresent, FixedSettingsMakeBsplinesOfEveryCurveOfASet) {
  curve(POLYL3, {0, 0, 0, 1, 0, 0, 2, 1, 0});
  curve(POLYG2, {0, 0, 1, 0, 1, 1});
  curve_op_hooks().ask_representation = cancel_repr;  // never asked
  ASSERT_TRUE(convert_curve_representation(at(set), 1));
  const std::vector<const int32_t*> kids = children(at(set));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_listtype(kids[0]), BSP_CURV3);
  EXPECT_EQ(rec_listtype(kids[1]), BSP_CURV2);  // 2D stays 2D
  EXPECT_EQ(curve_points(kids[1]), 12);
}

// Distance from p to the nearest vertex of the curve sampled densely.
double nearest_on(const int32_t* c, const float p[3]) {
  std::vector<int32_t> poly;
  curve_to_polyline(c, 64, poly);
  double best = 1e30;
  const std::vector<float> q = [&] {
    std::vector<float> v;
    for (int i = 0; i < rec_datalen(poly.data()); ++i) v.push_back(word_float(poly[rec_headlen(poly.data()) + i]));
    return v;
  }();
  for (std::size_t i = 0; i + 2 < q.size(); i += 3)
    best = std::min(best, double(std::hypot(q[i] - p[0], q[i + 1] - p[1], q[i + 2] - p[2])));
  return best;
}

TEST_F(CurveRepresent, MakeSplineOnTenPointsResampledToTenPassesThroughTheTen) {
  std::vector<float> xyz;
  for (int i = 0; i < 10; ++i) xyz.insert(xyz.end(), {3.0f * i, 4 * std::sin(i * 0.7f), 2});
  const Off c = curve(POLYL3, xyz);
  std::vector<int32_t> ten;
  ASSERT_TRUE(resample_polyline_to_count(at(c), 10, &ten));
  const std::vector<float> q = pts(ten.data());
  ASSERT_EQ(q.size(), 30u);
  g_approx.control = 2;
  g_approx.count = 10;
  ASSERT_TRUE(approximate_curves(at(c), kApproxBspline));
  EXPECT_EQ(rec_listtype(at(c)), BSP_CURV3);
  EXPECT_EQ(curve_points(at(c)), 14);  // clamped: ends tripled
  expect_header_kept(at(c));
  for (int i = 0; i < 10; ++i) EXPECT_LT(nearest_on(at(c), &q[3 * i]), 0.02) << "point " << i;
}

TEST_F(CurveRepresent, ApproximateThinsAPolylineAndAveragesItWithItsEndsKept) {
  std::vector<float> xyz;
  for (int i = 0; i <= 40; ++i) xyz.insert(xyz.end(), {float(i), i == 20 ? 5.0f : 0.0f, 0});
  const Off c = curve(POLYL3, xyz);
  g_approx.control = 1;
  g_approx.tolerance = 0.1f;
  g_approx.count = 1;
  ASSERT_TRUE(approximate_curves(at(c), kApproxThin));
  const std::vector<float> p = pts(at(c));
  ASSERT_GE(p.size(), 9u);
  EXPECT_LT(p.size(), xyz.size());
  EXPECT_FLOAT_EQ(p[0], 0);
  EXPECT_FLOAT_EQ(p[p.size() - 3], 40);
}

TEST_F(CurveRepresent, AboveObjectLevelIsRefused) {
  curve(POLYL3, {0, 0, 0, 1, 0, 0, 2, 1, 0});
  const std::vector<int32_t> before = model();
  EXPECT_FALSE(approximate_curves(at(group), kApproxThin));
  EXPECT_EQ(g_warnings, 1);
  EXPECT_EQ(model(), before);
}

}  // namespace model_ops_curve_represent_test
