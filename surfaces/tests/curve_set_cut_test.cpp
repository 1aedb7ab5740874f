#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/records.h"
#include "curves/curves_init.h"
#include "surfaces/curve_set_cut.h"
#include "surfaces/surfaces_init.h"

namespace surfaces_curve_set_cut_test {

CutCurve curve(int32_t lt, const std::vector<float>& xy) {
  CutCurve w(12, 0);
  init_record(w.data(), lt, PDATA);
  w.resize(static_cast<std::size_t>(w[W_HEADLEN]));
  for (float v : xy) w.push_back(float_word(v));
  w[W_DATALEN] = static_cast<int32_t>(xy.size());
  return w;
}

// A closed 2D B-spline circle of 16 control points (three repeated).
CutCurve circle(float cx, float cy, float r) {
  std::vector<float> p;
  for (int i = 0; i < 19; ++i) {
    const double a = 2 * M_PI * (i % 16) / 16;
    p.push_back(cx + r * static_cast<float>(std::cos(a)));
    p.push_back(cy + r * static_cast<float>(std::sin(a)));
  }
  return curve(BSP_CURV2, p);
}

class CurveSetCut : public testing::Test {
 protected:
  void SetUp() override {
    curves_init();
    surfaces_init();
  }
  void TearDown() override { core_hooks_reset(); }
};

TEST_F(CurveSetCut, ThreeLinesThroughOnePointGiveSixPieces) {
  const std::vector<CutCurve> set = {curve(POLYL2, {-1, 0, 1, 0}), curve(POLYL2, {0, -1, 0, 1}),
                                     curve(POLYL2, {-1, -1, 1, 1})};
  EXPECT_EQ(cut_curve_set_2d(set, 1).size(), 6u);
}

TEST_F(CurveSetCut, TwoCrossingCirclesGiveFourPieces) {
  const std::vector<CutCurve> set = {circle(0, 0, 10), circle(12, 0, 10)};
  EXPECT_EQ(cut_curve_set_2d(set, 2).size(), 4u);
}

}  // namespace surfaces_curve_set_cut_test
