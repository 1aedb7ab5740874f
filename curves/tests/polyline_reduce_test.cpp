#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/records.h"
#include "curves/polyline_reduce.h"

namespace curves_polyline_reduce_test {

std::vector<int32_t> helix(int n) {
  std::vector<int32_t> r(12, 0);
  init_record(r.data(), POLYL3, PDATA);
  r.resize(static_cast<std::size_t>(r[W_HEADLEN]));
  for (int i = 0; i < n; ++i) {
    const double t = 40 * M_PI * i / n;
    for (double v : {20 * std::cos(t), 20 * std::sin(t), 2 * t})
      r.push_back(float_word(static_cast<float>(v)));
  }
  r[W_DATALEN] = 3 * n;
  return r;
}

double seg_dist(const float* p, const float* a, const float* b) {
  double d[3], e[3], dd = 0, t = 0;
  for (int k = 0; k < 3; ++k) d[k] = b[k] - a[k], e[k] = p[k] - a[k], dd += d[k] * d[k], t += d[k] * e[k];
  t = dd > 0 ? std::clamp(t / dd, 0.0, 1.0) : 0;
  double s = 0;
  for (int k = 0; k < 3; ++k) s += (e[k] - t * d[k]) * (e[k] - t * d[k]);
  return std::sqrt(s);
}

TEST(PolylineReduce, AHelixKeepsItsEndsAndEveryPointNearTheKeptLine) {
  const std::vector<int32_t> in = helix(100000);
  std::vector<int32_t> out;
  reduce_polyline(in.data(), 0.01f, out);
  const float* p = reinterpret_cast<const float*>(in.data() + in[W_HEADLEN]);
  const float* q = reinterpret_cast<const float*>(out.data() + out[W_HEADLEN]);
  const int n = in[W_DATALEN] / 3, m = out[W_DATALEN] / 3;
  EXPECT_LT(m, n / 10);
  ASSERT_GE(m, 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(q[k], p[k]);
    EXPECT_EQ(q[3 * (m - 1) + k], p[3 * (n - 1) + k]);
  }
  // The kept points are input points in order: each input point against
  // the kept segment it lies between.
  int j = 0;
  double worst = 0;
  for (int i = 0; i < n; ++i) {
    if (j + 1 < m && p[3 * i] == q[3 * (j + 1)] && p[3 * i + 1] == q[3 * (j + 1) + 1] &&
        p[3 * i + 2] == q[3 * (j + 1) + 2])
      ++j;
    const int b = std::min(j + 1, m - 1);
    worst = std::max(worst, seg_dist(p + 3 * i, q + 3 * j, q + 3 * b));
  }
  EXPECT_EQ(j, m - 1);
  EXPECT_LE(worst, 0.01);
}

TEST(PolylineReduce, AStraightRunKeepsOnlyItsEnds) {
  std::vector<int32_t> r(12, 0);
  init_record(r.data(), POLYL3, PDATA);
  r.resize(static_cast<std::size_t>(r[W_HEADLEN]));
  for (int i = 0; i < 50; ++i)
    for (float v : {float(i), 2.0f * i, 0.0f}) r.push_back(float_word(v));
  r[W_DATALEN] = 150;
  std::vector<int32_t> out;
  reduce_polyline_points(r.data(), 0.01f, 1000000.0f, 1000000.0f, out);
  EXPECT_EQ(out[W_DATALEN], 6);
}

std::vector<int32_t> chain2d(int32_t lt, const std::vector<float>& xy) {
  std::vector<int32_t> r(12, 0);
  init_record(r.data(), lt, PDATA);
  r.resize(static_cast<std::size_t>(r[W_HEADLEN]));
  for (float v : xy) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(xy.size());
  return r;
}

std::vector<float> xs(const std::vector<int32_t>& r) {
  std::vector<float> out;
  for (int i = 0; i < r[W_DATALEN]; i += 2) out.push_back(word_float(r[static_cast<std::size_t>(r[W_HEADLEN] + i)]));
  return out;
}

TEST(PolylineReduce, AveragingMovesInnerPointsOfAPolylineAndEveryPointOfAPolygon) {
  struct Case {
    int32_t lt;
    std::vector<float> want;
  };
  const Case cases[] = {
      {POLYL2, {0, 5, 8, 8}},  // ends stay, inner points to the mean with the next
      {POLYG2, {1, 5, 8, 4}},  // round the polygon: the last takes the first
  };
  for (const Case& c : cases) {
    std::vector<int32_t> r = chain2d(c.lt, {0, 0, 2, 0, 8, 0, 8, 0});
    average_polyline(r, 1);
    EXPECT_EQ(xs(r), c.want) << c.lt;
  }
  // The 2D approximation keeps the ends of a straight run and drops its inner points.
  std::vector<int32_t> out;
  const std::vector<int32_t> line = chain2d(POLYL2, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
  approximate_polyline_2d(line.data(), 0.01f, 0, out);
  EXPECT_EQ(xs(out), (std::vector<float>{0, 6}));
}

}  // namespace curves_polyline_reduce_test
