#include "surfaces/bspline_to_bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "core/grid.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/surface_services.h"

namespace surfaces_bspline_to_bezier_test {

namespace {


float at(const int32_t* surface, int r, int c, int k) {
  const int32_t* row = grid_row(surface, r);
  return word_float(row[rec_headlen(row) + 3 * (c - 1) + k]);
}

// Uniform cubic B-spline weights at local parameter t (weight of the span's
// first control point first).
void spline(double t, double n[4]) {
  const double w = 1 - t;
  n[0] = w * w * w / 6;
  n[1] = (3 * t * t * t - 6 * t * t + 4) / 6;
  n[2] = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6;
  n[3] = t * t * t / 6;
}

void bernstein(double t, double n[4]) {
  const double w = 1 - t;
  n[0] = w * w * w, n[1] = 3 * w * w * t, n[2] = 3 * w * t * t, n[3] = t * t * t;
}

Words convert(const Words& g) {
  Words out(bezier_form_words(g.data()), 0);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(bspline_grid_to_bezier(g.data(), out.data()), 1);
  return out;
}

}  // namespace

TEST(BsplineToBezier, PatchLayout) {
  struct Case {
    int rows, cols, out_rows, out_points;
  } cases[] = {{4, 4, 4, 4}, {5, 7, 8, 16}, {6, 4, 12, 4}};
  for (const Case& c : cases) {
    Words g = grid_surface(BSP_CTRL3, c.rows, c.cols, [](int r, int col, float p[3]) {
      p[0] = static_cast<float>(col), p[1] = static_cast<float>(r), p[2] = 0;
    });
    g[4] = 1234;  // header words are kept
    Words b = convert(g);
    EXPECT_EQ(b[4], 1234);
    EXPECT_EQ(b[W_SUBTYPE], SURFACE);
    EXPECT_EQ(static_cast<std::size_t>(rec_totlen(b.data())), b.size());
    EXPECT_EQ(grid_row_count(b.data()), c.out_rows) << c.rows << "x" << c.cols;
    EXPECT_EQ(grid_row_length(b.data()), c.out_points);
    EXPECT_EQ(rec_listtype(grid_row(b.data(), 1)), BEZ_CTRL3);
    EXPECT_EQ(rec_subtype(grid_row(b.data(), 1)), CONTROL);
  }
  // Too small, or not a B-spline grid: nothing.
  Words small = grid_surface(BSP_CTRL3, 3, 5, [](int, int, float p[3]) { p[0] = p[1] = p[2] = 0; });
  EXPECT_EQ(bezier_form_words(small.data()), 0u);
  EXPECT_EQ(bspline_grid_to_bezier(small.data(), small.data()), 0);
}

TEST(BsplineToBezier, RandomGridsKeepTheirSurface) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-5, 5);
  for (int trial = 0; trial < 3; ++trial) {
    std::vector<float> pts;
    Words g = grid_surface(BSP_CTRL3, 6, 6, [&](int, int, float p[3]) {
      for (int k = 0; k < 3; ++k) p[k] = d(rng);
    });
    Words b = convert(g);
    // 100 samples over the 3 x 3 spans: the B-spline and its Bezier patches.
    for (int s = 0; s < 100; ++s) {
      const double u = 3.0 * (s % 10 + 0.5) / 10, v = 3.0 * (s / 10 + 0.37) / 10;
      const int i = static_cast<int>(u), j = static_cast<int>(v);
      double su[4], sv[4], bu[4], bv[4];
      spline(u - i, su), spline(v - j, sv), bernstein(u - i, bu), bernstein(v - j, bv);
      for (int k = 0; k < 3; ++k) {
        double want = 0, got = 0;
        for (int a = 0; a < 4; ++a)
          for (int c = 0; c < 4; ++c) {
            want += su[a] * sv[c] * at(g.data(), i + 1 + a, j + 1 + c, k);
            got += bu[a] * bv[c] * at(b.data(), 4 * i + 1 + a, 4 * j + 1 + c, k);
          }
        ASSERT_NEAR(got, want, 1e-5) << trial << " " << u << " " << v << " " << k;
      }
    }
  }
}

TEST(BsplineToBezier, ClampedEdgesAreOpenedUp) {
  // Rows 1-3 coincide (clamped at the first rows), rows 5-7 too.
  Words g = grid_surface(BSP_CTRL3, 7, 4, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(std::clamp(r, 3, 5));
    p[2] = 0;
  });
  Words b = convert(g);
  ASSERT_EQ(grid_row_count(b.data()), 16);
  // First patch row: column lines run from y = 3 to its end; P2 and P3 sit
  // 1/1000 and 2/1000 of the way.
  for (int col = 1; col <= 4; ++col) {
    const float y1 = at(b.data(), 1, col, 1), y4 = at(b.data(), 4, col, 1);
    EXPECT_NEAR(y1, 3.0f, 1e-6f);
    EXPECT_NEAR(at(b.data(), 2, col, 1), y1 + (y4 - y1) / 1000, 1e-5f) << col;
    EXPECT_NEAR(at(b.data(), 3, col, 1), y1 + 2 * (y4 - y1) / 1000, 1e-5f) << col;
  }
  // Last patch row: P3 at 1/1000 and P2 at 2/1000 from P4.
  for (int col = 1; col <= 4; ++col) {
    const float y1 = at(b.data(), 13, col, 1), y4 = at(b.data(), 16, col, 1);
    EXPECT_NEAR(y4, 5.0f, 1e-6f);
    EXPECT_NEAR(at(b.data(), 15, col, 1), y4 + (y1 - y4) / 1000, 1e-5f) << col;
    EXPECT_NEAR(at(b.data(), 14, col, 1), y4 + 2 * (y1 - y4) / 1000, 1e-5f) << col;
  }
}

TEST(BsplineToBezier, ClampedCurvesIn2dAnd3d) {
  // P1 = P2 = P3, P4 = P5 = P6: three segments.
  Words c2 = point_list(BSP_CURV2, PDATA, 12, {0, 0, 0, 0, 0, 0, 6, 3, 6, 3, 6, 3});
  Words b2(12 + 2 * 12, 0);
  ASSERT_EQ(bspline_curve_to_bezier_2d(c2.data(), b2.data()), 1);
  EXPECT_EQ(b2[W_LISTTYPE], BEZ_CURV2);
  ASSERT_EQ(b2[W_DATALEN], 24);
  auto p2 = [&](int i, int k) { return word_float(b2[12 + 2 * (i - 1) + k]); };
  for (int seg : {0, 2}) {
    const int a = 4 * seg + 1;
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(p2(a + 1, k), (2 * p2(a, k) + p2(a + 3, k)) / 3, 1e-5f) << seg;
      EXPECT_NEAR(p2(a + 2, k), (p2(a, k) + 2 * p2(a + 3, k)) / 3, 1e-5f) << seg;
    }
  }
  // The middle segment is the plain conversion: (4 G1 + 2 G2) / 6.
  EXPECT_NEAR(p2(6, 0), 2.0f, 1e-5f);

  Words c3 = point_list(BSP_CURV3, PDATA, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 3, 3, 6, 3, 3, 6, 3, 3});
  Words b3(12 + 3 * 12, 0);
  ASSERT_EQ(bspline_curve_to_bezier_3d(c3.data(), b3.data()), 1);
  EXPECT_EQ(b3[W_LISTTYPE], BEZ_CURV3);
  auto p3 = [&](int i, int k) { return word_float(b3[12 + 3 * (i - 1) + k]); };
  auto dist = [&](int i, int j) {
    return std::sqrt(std::pow(p3(i, 0) - p3(j, 0), 2) + std::pow(p3(i, 1) - p3(j, 1), 2) +
                     std::pow(p3(i, 2) - p3(j, 2), 2));
  };
  const float len1 = dist(1, 4), len3 = dist(9, 12);
  EXPECT_GT(dist(1, 2), 0.0f);
  EXPECT_LE(dist(1, 3), 2.0f * len1 / 1000 + 1e-5f);
  EXPECT_GT(dist(11, 12), 0.0f);
  EXPECT_LE(dist(10, 12), 2.0f * len3 / 1000 + 1e-5f);
  EXPECT_EQ(bspline_curve_to_bezier_3d(point_list(BSP_CURV3, PDATA, 12, {0, 0, 0}).data(),
                                       b3.data()),
            0);
}

TEST(BsplineToBezier, MatrixHelpersAndTheBufferForm) {
  double a[16], b[16], out[16];
  for (int i = 0; i < 16; ++i) a[i] = i, b[i] = i % 5 == 0 ? 1 : 0;  // b = identity
  mat4d_multiply(a, b, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], a[i]);
  mat4d_transpose(a);
  EXPECT_EQ(a[1], 4);
  EXPECT_EQ(a[4], 1);

  Words g = grid_surface(BSP_CTRL3, 5, 7, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = static_cast<float>(r * c);
  });
  RecordBuffer buf;
  ASSERT_EQ(bspline_surface_to_bezier(g.data(), &buf, 9999), 1);
  ASSERT_NE(buf.root, nullptr);
  const Words want = convert(g);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.root));
  EXPECT_EQ(bspline_surface_to_bezier(g.data(), &buf, 0), 0);  // not empty
  free_record_buffer(&buf);
  Words bez = convert(g);
  EXPECT_EQ(bspline_surface_to_bezier(bez.data(), &buf, 0), 0);  // already Bezier
  EXPECT_EQ(buf.root, nullptr);
}

}  // namespace surfaces_bspline_to_bezier_test
