#include "curves/curve_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/shell.h"
#include "curves/bezier_fit.h"
#include "curves/curves_init.h"
#include "curves/tests/curve_test_util.h"

namespace curves_curve_smoothing_test {

namespace {

using P3 = std::array<float, 3>;

// Answers the smoothing prompt: OK or CANCEL, with a tolerance and an angle.
struct Prompt {
  static inline int answer = 1, boxes = 0;
  static inline double tol = 0.01, angle = 175;
  static inline std::vector<int> asked;
  static int run(std::vector<QueryField>& fields, bool) {
    for (QueryField& f : fields) {
      asked.push_back(f.msg);
      if (f.msg == 1285) f.real_value = tol;
      if (f.msg == 2342) f.real_value = angle;
    }
    return answer;
  }
  static int box(const char*) { return ++boxes, 1; }
  static void install(int a, double t, double deg) {
    answer = a, tol = t, angle = deg, boxes = 0;
    asked.clear();
    ShellServices s = shell_services_headless();
    s.run_query = run;
    s.msg_box_ok = box;
    s.msg_box_warn = box;
    shell_services_install(s);
  }
};

class Smoothing : public BasisTables {
 protected:
  void SetUp() override {
    curves_init();
    smoothing_settings_reset();
    Prompt::install(1, 0.01, 175);
  }
  void TearDown() override {
    shell_services_reset();
    smoothing_settings_reset();
    BasisTables::TearDown();
  }
  static Words smooth(const Words& chain, int* result = nullptr) {
    Words out(64 + 8 * static_cast<std::size_t>(rec_datalen(chain.data()) + 4), 0);
    const int r = smooth_curve(chain.data(), out.data(), 3);
    if (result) *result = r;
    return out;
  }
};

TEST_F(Smoothing, ClosedPolygonRepeatingItsFirstPointGetsASegmentPerPoint) {
  int r = 0;
  const Words out = smooth(curve_record(POLYG2, {0, 0, 4, 0, 4, 4, 0, 4, 0, 0}), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Prompt::asked, (std::vector<int>{1285, 2342}));
  ASSERT_EQ(rec_datalen(out.data()), 2 * 4 * 4);
  EXPECT_EQ(point_of(out, 1, 2), point_of(out, 16, 2));
  Words chain = curve_record(POLYG2, {0, 0, 4, 0, 4, 0, 4, 4, 0, 4, 0, 0});
  Words flags = curve_record(POLYL2, {}, 32);
  EXPECT_EQ(mark_corner_points_2d(chain.data(), flags.data(), deg_to_rad(175)), 1);
  EXPECT_EQ(coords_of(chain, 2), (std::vector<float>{0, 0, 4, 0, 4, 4, 0, 4}));
  EXPECT_EQ(coords_of(flags, 2), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Smoothing, StraightRunBecomesOneSegment) {
  const Words line = curve_record(POLYL2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6});
  const Words out = smooth(line);
  ASSERT_EQ(rec_datalen(out.data()), 8);
  EXPECT_EQ(point_of(out, 1, 2), (P3{0, 0, 0}));
  EXPECT_EQ(point_of(out, 4, 2), (P3{6, 6, 0}));
  EXPECT_EQ(smoothing_settings().last_tolerance, 0.01f);
  // The checked merging agrees.
  Words out2 = smooth(line);
  Words akima(out2.size(), 0);
  Words flags = curve_record(POLYL2, {}, 32);
  Words w = line;
  mark_corner_points_2d(w.data(), flags.data(), deg_to_rad(175));
  std::vector<float> straight;
  for (int i = 0; i < 6; ++i) {
    const float a = float(i), b = float(i + 1);
    straight.insert(straight.end(), {a, a, a + 1.0f / 3, a + 1.0f / 3, b - 1.0f / 3, b - 1.0f / 3, b, b});
  }
  Words pieces = curve_record(BEZ_CURV2, straight);
  simplify_bezier_curve_checked_2d(pieces.data(), 0.01f);
  EXPECT_EQ(rec_datalen(pieces.data()), 8);
}

TEST_F(Smoothing, ClosedCurveWithACornerStartsAtACorner) {
  // A "D": a half circle of radius 5 and its diameter, starting mid-arc.
  std::vector<float> xs;
  for (int k = 0; k <= 9; ++k) {
    const double a = M_PI / 2 * k / 9;
    xs.insert(xs.end(), {float(5 * std::cos(a)), float(5 * std::sin(a))});
  }
  xs.insert(xs.end(), {0, 0});
  for (int k = -9; k < 0; ++k) {
    const double a = M_PI / 2 * k / 9;
    xs.insert(xs.end(), {float(5 * std::cos(a)), float(5 * std::sin(a))});
  }
  Prompt::install(1, 0.01, 160);
  const Words out = smooth(curve_record(POLYG2, xs));
  const int n = rec_datalen(out.data()) / 2;
  ASSERT_GE(n, 8);
  const P3 start = point_of(out, 1, 2);
  EXPECT_NEAR(std::fabs(start[0]), 0, 1e-5);
  EXPECT_NEAR(std::fabs(start[1]), 5, 1e-5);
  EXPECT_EQ(point_of(out, n, 2), start);
  EXPECT_LT(n, 4 * 20);  // smooth joints along the arc were merged
}

TEST_F(Smoothing, CancelRefusalsAndShortChains) {
  Prompt::install(0, 0.01, 175);
  int r = -1;
  Words out = smooth(curve_record(POLYL2, {0, 0, 1, 1, 2, 0}), &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(rec_datalen(out.data()), 0);
  Prompt::install(1, 0.01, 175);
  smooth(curve_record(BEZ_CURV2, {0, 0, 1, 1, 2, 1, 3, 0}), &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Prompt::boxes, 1);
  // Two points: one straight segment; one point: refused.
  out = smooth(curve_record(POLYL2, {0, 0, 3, 0}), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(coords_of(out, 2), (std::vector<float>{0, 0, 1, 0, 2, 0, 3, 0}));
  out = smooth(curve_record(POLYL2, {2, 2, 2, 2}), &r);
  EXPECT_EQ(r, 0);
  // A 3D chain goes to the fitter, with the preset unasked.
  Prompt::install(1, 0.01, 175);
  smoothing_settings().preset = 1;
  out = smooth(curve_record(POLYL3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(rec_listtype(out.data()), BEZ_CURV3);
  EXPECT_TRUE(Prompt::asked.empty());
}

TEST_F(Smoothing, ProjectionOntoASegmentAndStartRotation) {
  const Words c = curve_record(BEZ_CURV2, {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 1, 3, 2, 3, 3});
  float t = -1;
  const float q[2] = {1.5f, 1};
  EXPECT_NEAR(project_point_to_bezier_segment_2d(c.data(), 5, q, 0.3f, 0.001f, &t), 1, 1e-4);
  EXPECT_NEAR(t, 0.5f, 1e-4);
  const float beyond[2] = {-1, 0};
  // Beyond the start: the distance to it, the parameter left below 0.
  EXPECT_NEAR(project_point_to_bezier_segment_2d(c.data(), 5, beyond, 0.5f, 0.001f, &t), 1, 1e-4);
  EXPECT_LT(t, 0.0f);
  // Joint 5 of a closed 2-segment curve becomes its start.
  Words ring = curve_record(BEZ_CURV2, {0, 0, 1, 1, 2, 1, 3, 0, 3, 0, 2, -1, 1, -1, 0, 0});
  rotate_curve_start_2d(5, 8, ring.data());
  EXPECT_EQ(coords_of(ring, 2),
            (std::vector<float>{3, 0, 2, -1, 1, -1, 0, 0, 0, 0, 1, 1, 2, 1, 3, 0}));
}

}  // namespace

}  // namespace curves_curve_smoothing_test
