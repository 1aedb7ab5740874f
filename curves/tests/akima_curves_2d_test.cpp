#include "curves/akima_curves_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/shell.h"
#include "curves/akima_curves.h"
#include "curves/tests/curve_test_util.h"

namespace curves_akima_curves_2d_test {

namespace {

using P3 = std::array<float, 3>;

Words out_for(const Words& chain) {
  return Words(64 + 8 * static_cast<std::size_t>(rec_datalen(chain.data()) + 4), 0);
}

float cross(const P3& o, const P3& a, const P3& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

TEST(Akima2d, StraightRunStaysStraight) {
  const Words run = curve_record(POLYL2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5});
  Words out = out_for(run);
  ASSERT_EQ(akima_bezier_curve_2d(run.data(), out.data()), 1);
  EXPECT_EQ(rec_listtype(out.data()), BEZ_CURV2);
  ASSERT_EQ(rec_datalen(out.data()), 2 * 4 * 5);
  for (int k = 1; k <= 20; ++k) {
    const P3 p = point_of(out, k, 2);
    EXPECT_NEAR(p[0], p[1], 1e-5) << "point " << k;
  }
}

TEST(Akima2d, ShortChainsThreeTwoAndOnePoint) {
  const Words three = curve_record(POLYL2, {0, 0, 2, 1, 4, 0});
  Words out = out_for(three);
  ASSERT_EQ(akima_bezier_curve_2d(three.data(), out.data()), 1);
  ASSERT_EQ(rec_datalen(out.data()), 16);
  EXPECT_EQ(point_of(out, 4, 2), (P3{2, 1, 0}));
  EXPECT_EQ(point_of(out, 5, 2), (P3{2, 1, 0}));
  EXPECT_EQ(point_of(out, 8, 2), (P3{4, 0, 0}));
  // Two points: one straight segment; one point (a repeat of it) is refused.
  const Words two = curve_record(POLYL2, {0, 0, 3, 0});
  Words o2 = out_for(two);
  ASSERT_EQ(akima_bezier_curve_2d(two.data(), o2.data()), 1);
  EXPECT_EQ(coords_of(o2, 2), (std::vector<float>{0, 0, 1, 0, 2, 0, 3, 0}));
  const Words one = curve_record(POLYL2, {1, 1, 1, 1});
  Words o1 = out_for(one);
  EXPECT_EQ(akima_bezier_curve_2d(one.data(), o1.data()), 0);
  EXPECT_EQ(rec_datalen(o1.data()), 0);
}

TEST(Akima2d, DoubledPointIsACorner) {
  // Turns of 10 degrees are not doubled; the 90 degrees at (3, 3) is.
  Words gentle = curve_record(POLYL2, {0, 0, 1, 0, 1.985f, 0.174f, 2.924f, 0.516f}, 32);
  double_corner_points_2d(gentle.data());
  EXPECT_EQ(rec_datalen(gentle.data()), 8);
  Words bent = curve_record(POLYL2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 2, 5, 1, 6, 0}, 32);
  double_corner_points_2d(bent.data());
  ASSERT_EQ(rec_datalen(bent.data()), 16);
  EXPECT_EQ(point_of(bent, 4, 2), (P3{3, 3, 0}));
  EXPECT_EQ(point_of(bent, 5, 2), (P3{3, 3, 0}));
  Words out = out_for(bent);
  ASSERT_EQ(akima_bezier_curve_2d(bent.data(), out.data()), 1);
  ASSERT_EQ(rec_datalen(out.data()), 2 * 4 * 6);
  // The joint at (3, 3) ends segment 3: its handles lie on the chords.
  const P3 j = point_of(out, 12, 2), in = point_of(out, 11, 2), out_h = point_of(out, 14, 2);
  EXPECT_EQ(j, (P3{3, 3, 0}));
  EXPECT_NEAR(cross(j, in, P3{2, 2, 0}), 0, 1e-5);
  EXPECT_NEAR(cross(j, out_h, P3{4, 2, 0}), 0, 1e-5);
}

TEST(Akima2d, ClosedChainEndsWhereItStarts) {
  const Words sq = curve_record(POLYG2, {0, 0, 2, 0, 2, 2, 0, 2});
  Words out = out_for(sq);
  ASSERT_EQ(akima_bezier_curve_2d(sq.data(), out.data()), 1);
  ASSERT_EQ(rec_datalen(out.data()), 2 * 4 * 4);
  EXPECT_EQ(point_of(out, 1, 2), (P3{0, 0, 0}));
  EXPECT_EQ(point_of(out, 16, 2), (P3{0, 0, 0}));
}

TEST(Akima2d, LongChainsStayInsideTheirRecords) {
  std::vector<float> xs;
  for (int i = 0; i < 20000; ++i) xs.insert(xs.end(), {float(i) * 0.01f, std::sin(i * 0.01f)});
  const Words chain = curve_record(POLYL2, xs);
  Words out = out_for(chain);
  ASSERT_EQ(akima_bezier_curve_2d(chain.data(), out.data()), 1);
  EXPECT_EQ(rec_datalen(out.data()), 2 * 4 * 19999);
}

struct Prompt {
  static inline int answer = 1, pick = 1;
  static inline std::vector<int> asked;
  static inline std::vector<std::size_t> choices;
  static int run(std::vector<QueryField>& fields, bool) {
    for (QueryField& f : fields) {
      asked.push_back(f.msg);
      choices.push_back(f.choices.size());
      f.int_value = pick;
    }
    return answer;
  }
  static void install(int a, int p) {
    answer = a;
    pick = p;
    asked.clear();
    choices.clear();
    ShellServices s = shell_services_headless();
    s.run_query = run;
    shell_services_install(s);
  }
};

class Conversion : public BasisTables {
 protected:
  void TearDown() override {
    shell_services_reset();
    BasisTables::TearDown();
  }
};

TEST_F(Conversion, MethodCodesAskAsTheTableSays) {
  const Words c2 = curve_record(POLYL2, {0, 0, 1, 1, 2, 0, 3, 1});
  const Words c3 = curve_record(POLYL3, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0});
  const Words straight2 = [&] {
    Words o = out_for(c2);
    polyline_to_straight_bezier_2d(c2.data(), o.data());
    return o;
  }();
  struct Case {
    const char* what;
    const Words& chain;
    int code, pick;
    std::vector<int> asked;
    std::size_t choices;
    bool straight;
  } cases[] = {
      {"9999, first", c2, 9999, 1, {1280}, 3, true},
      {"9999, third: thinning asks too", c2, 9999, 3, {1280, 1285}, 3, false},
      {"0, first", c2, 0, 1, {2378}, 2, true},
      {"0, second", c2, 0, 2, {2378}, 2, false},
      {"other on 2D, first is method 2", c2, 7, 1, {1281}, 2, false},
      {"5 on 3D: method 2 unasked", c3, 5, 1, {}, 0, false},
      {"2 on 2D", c2, 2, 1, {}, 0, false},
  };
  for (const Case& c : cases) {
    Prompt::install(1, c.pick);
    Words out = out_for(c.chain);
    EXPECT_EQ(polyline_to_bezier_curve(c.chain.data(), out.data(), c.code), 1) << c.what;
    EXPECT_EQ(Prompt::asked, c.asked) << c.what;
    if (!c.asked.empty()) {
      EXPECT_EQ(Prompt::choices[0], c.choices) << c.what;
    }
    const int dim = rec_listtype(c.chain.data()) / 10;
    EXPECT_EQ(rec_listtype(out.data()), dim == 2 ? BEZ_CURV2 : BEZ_CURV3) << c.what;
    if (dim == 2) {
      EXPECT_EQ(coords_of(out, 2) == coords_of(straight2, 2), c.straight) << c.what;
    }
  }
  // CANCEL: 0, the output untouched.
  Prompt::install(0, 1);
  Words out(200, 5);
  EXPECT_EQ(polyline_to_bezier_curve(c2.data(), out.data(), 9999), 0);
  EXPECT_EQ(out, Words(200, 5));
  // Two points never ask.
  Prompt::install(1, 3);
  const Words two = curve_record(POLYL2, {0, 0, 3, 0});
  Words o2 = out_for(two);
  EXPECT_EQ(polyline_to_bezier_curve(two.data(), o2.data(), 9999), 1);
  EXPECT_TRUE(Prompt::asked.empty());
  EXPECT_EQ(rec_datalen(o2.data()), 8);
}

}  // namespace

}  // namespace curves_akima_curves_2d_test
