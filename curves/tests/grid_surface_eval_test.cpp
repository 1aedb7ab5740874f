#include "curves/grid_surface_eval.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "curves/bezier_basis.h"
#include "curves/tests/bezier_grid_fixture.h"

namespace curves_grid_surface_eval_test {

namespace {

class GridSurfaceEval : public ::testing::Test {
 protected:
  void SetUp() override { init_bezier_basis_tables(); }
  void TearDown() override {
    bezier_basis_tables_reset();
    column_step_fraction = -1.0f;
  }
};

using P3 = std::array<double, 3>;

// The blend of rows r - 3 .. r of column j with weights w (for rows r - 3 first).
P3 blend_rows(const Words& s, int r, int j, const double w[4]) {
  P3 p{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const std::array<float, 3> q = grid_point(s, r - 3 + k, j);
    for (int c = 0; c < 3; ++c) p[c] += w[k] * q[c];
  }
  return p;
}

void expect_point(const float* got, const P3& want, double tol, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << what << " coordinate " << c;
}

void expect_point(const float* got, const std::array<float, 3>& want, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], want[c]) << what << " coordinate " << c;
}

const float* curve_point(const Words& curve, int k) {
  return reinterpret_cast<const float*>(curve.data() + rec_headlen(curve.data()) + 3 * (k - 1));
}

}  // namespace

TEST_F(GridSurfaceEval, PatchCentreBlendsAllSixteenPoints) {
  const Words s = bumpy_grid(4, 4);
  const double w[4] = {0.125, 0.375, 0.375, 0.125};
  P3 want{0, 0, 0};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int c = 0; c < 3; ++c) want[c] += w[i - 1] * w[j - 1] * grid_point(s, i, j)[c];
  float exact[3], tabled[3];
  eval_surface_point(s.data(), 0.5f, 0.5f, exact);
  eval_surface_point_tabled(s.data(), 0.5f, 0.5f, tabled);
  expect_point(exact, want, 1e-6, "exact");
  expect_point(tabled, want, 1e-6, "tabled");
}

TEST_F(GridSurfaceEval, ParametersAtAndBeyondPatchBorders) {
  // Three patches across the rows, two along them.
  const Words s = bumpy_grid(12, 8);
  struct Case {
    const char* what;
    float u, v;
    bool tabled;
    int row, column;  // the control point expected exactly
  } cases[] = {
      {"u = 1 starts patch 1", 1, 0, false, 5, 1},
      {"u = 1 starts patch 1, tabled", 1, 0, true, 5, 1},
      {"v = 1 starts patch 1", 0, 1, false, 1, 5},
      {"u = 0", 0, 0, false, 1, 1},
      {"u = n is the last row", 3, 2, false, 12, 8},
      {"u = n + 3 is the last row", 6, 2, false, 12, 8},
      {"u = n + 3 tabled is the last row", 6, 5, true, 12, 8},
      {"u = -0.5 is the first row", -0.5f, 0, false, 1, 1},
      {"v = -7 is the first column", 0, -7, false, 1, 1},
  };
  for (const Case& c : cases) {
    float got[3];
    if (c.tabled)
      eval_surface_point_tabled(s.data(), c.u, c.v, got);
    else
      eval_surface_point(s.data(), c.u, c.v, got);
    expect_point(got, grid_point(s, c.row, c.column), c.what);
  }
}

TEST_F(GridSurfaceEval, TabledNegativeParametersCountBackFromTheEnd) {
  const Words s = bumpy_grid(12, 8);
  float back[3], forward[3];
  eval_surface_point_tabled(s.data(), -0.5f, -0.25f, back);
  eval_surface_point_tabled(s.data(), 2.5f, 1.75f, forward);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(back[c], forward[c]);
  // Exact evaluation at 2.5 agrees to the table's rounding.
  float exact[3];
  eval_surface_point(s.data(), 2.5f, 1.75f, exact);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], exact[c], 1e-5);
}

TEST_F(GridSurfaceEval, StepFractionsBlendNeighbouringSteps) {
  const Words s = bumpy_grid(4, 4);
  float lo[3], hi[3], mid[3], exact[3];
  eval_surface_point_at_steps(s.data(), 4, 300, 0, 4, 700, lo);
  eval_surface_point_at_steps(s.data(), 4, 301, 0, 4, 701, hi);
  column_step_fraction = 0.5f;
  eval_surface_point_at_steps(s.data(), 4, 300, 0.5f, 4, 700, mid);
  EXPECT_EQ(column_step_fraction, -1.0f);
  eval_surface_point(s.data(), 300.5f / 1024, 700.5f / 1024, exact);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(mid[c], (lo[c] + hi[c]) / 2, 1e-4);
    EXPECT_NEAR(mid[c], exact[c], 1e-4);
  }
  // Out of the grid: nothing read, the origin given.
  float off[3] = {9, 9, 9};
  eval_surface_point_at_steps(s.data(), 8, 0, 0, 4, 0, off);
  expect_point(off, std::array<float, 3>{0, 0, 0}, "row past the grid");
}

TEST_F(GridSurfaceEval, IsoCurvesAtTableSteps) {
  const Words s = bumpy_grid(8, 8);
  const double ends[2][4] = {{1, 0, 0, 0}, {0, 0, 0, 1}};
  const double half[4] = {0.125, 0.375, 0.375, 0.125};
  struct Case {
    int step;
    const double* w;
  } cases[] = {{0, ends[0]}, {1024, ends[1]}, {512, half}};
  Words row(12 + 3 * 8, 0), column(12 + 3 * 8, 0);
  for (const Case& c : cases) {
    surface_iso_curve_at_row_step(s.data(), 8, c.step, 4, 8, row.data());
    surface_iso_curve_at_column_step(s.data(), 8, c.step, 4, 8, column.data());
    ASSERT_EQ(rec_listtype(row.data()), BEZ_CURV3);
    ASSERT_EQ(rec_datalen(row.data()), 24);
    ASSERT_EQ(rec_datalen(column.data()), 24);
    for (int j = 1; j <= 8; ++j) {
      expect_point(curve_point(row, j), blend_rows(s, 8, j, c.w), 1e-6, "row step");
      // Across the rows: the transposed blend of columns 5..8.
      P3 want{0, 0, 0};
      for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 3; ++d) want[d] += c.w[k] * grid_point(s, j, 5 + k)[d];
      expect_point(curve_point(column, j), want, 1e-6, "column step");
    }
  }
  // One patch's rows only (first row 0): 4 points, rows 5..8.
  surface_iso_curve_at_column_step(s.data(), 4, 0, 0, 8, column.data());
  ASSERT_EQ(rec_datalen(column.data()), 12);
  expect_point(curve_point(column, 1), grid_point(s, 5, 1), "one patch");
  expect_point(curve_point(column, 4), grid_point(s, 8, 1), "one patch");
  // Positions outside the grid give an empty curve.
  surface_iso_curve_at_row_step(s.data(), 12, 0, 4, 8, row.data());
  EXPECT_EQ(rec_datalen(row.data()), 0);
  surface_iso_curve_at_row_step(s.data(), 4, 1025, 4, 8, row.data());
  EXPECT_EQ(rec_datalen(row.data()), 0);
}

TEST_F(GridSurfaceEval, IsoCurvesAtRealParameters) {
  const Words s = bumpy_grid(8, 4);
  const double w0[4] = {1, 0, 0, 0}, w1[4] = {0, 0, 0, 1}, wh[4] = {0.125, 0.375, 0.375, 0.125};
  struct Case {
    int a;
    float t;
    const double* w;
  } cases[] = {{4, 0, w0}, {4, 1, w1}, {4, 0.5f, wh}, {8, 0, w0}, {8, 0.5f, wh}};
  for (const Case& c : cases) {
    // A record that held a longer curve before.
    Words out(12 + 3 * 20, 0);
    out[W_DATALEN] = 60;
    surface_isocurve_u(s.data(), c.a, c.t, 4, 4, out.data());
    ASSERT_EQ(rec_listtype(out.data()), BEZ_CURV3);
    ASSERT_EQ(rec_subtype(out.data()), PDATA);
    ASSERT_EQ(rec_datalen(out.data()), 12);
    for (int j = 1; j <= 4; ++j)
      expect_point(curve_point(out, j), blend_rows(s, c.a, j, c.w), 1e-6, "u");
  }
  // Across the rows: point i blends columns 1..4 of row i.
  Words out(12 + 3 * 8, 0);
  surface_isocurve_v(s.data(), 4, 0.5f, 4, 8, out.data());
  ASSERT_EQ(rec_datalen(out.data()), 24);
  for (int i = 1; i <= 8; ++i) {
    P3 want{0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) want[d] += wh[k] * grid_point(s, i, 1 + k)[d];
    expect_point(curve_point(out, i), want, 1e-6, "v");
  }
}

TEST_F(GridSurfaceEval, TwoDimensionalGridIsoCurveIsSampledBehindIt) {
  std::vector<Words> rows;
  for (int i = 1; i <= 4; ++i)
    rows.push_back(point_list(BEZ_CTRL2, CONTROL, 12, {0, float(i), 1, float(i), 2, float(i), 3, float(i)}));
  const Words g = node_list(SURFACE, 99, rows);
  ASSERT_EQ(word_float(grid_point_2d(g.data(), 3, 2)[1]), 3.0f);
  EXPECT_EQ(grid_point_2d(g.data(), 3, 5), nullptr);
  Words out(12 + 2 * 4 + polyline_record_size(4, 4, 2), 0);
  grid_iso_curve_2d_at_row_step(g.data(), 4, 512, 4, 4, 4, out.data());
  ASSERT_EQ(rec_listtype(out.data()), BEZ_CURV2);
  const int32_t* samples = rec_end(out.data());
  ASSERT_EQ(rec_listtype(samples), POLYL2);
  ASSERT_EQ(rec_datalen(samples), 2 * 5);
  // Rows y = 1..4 blended at the middle: y = 2.5 all along.
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(word_float(samples[rec_headlen(samples) + 2 * k]), 0.75f * k);
    EXPECT_FLOAT_EQ(word_float(samples[rec_headlen(samples) + 2 * k + 1]), 2.5f);
  }
}

TEST_F(GridSurfaceEval, ControlNetMeasures) {
  // Row 1 runs straight along x with spacings 1, 2, 3.
  const Words s = bezier_grid(4, 4, [](int i, int j) {
    const float x[4] = {0, 1, 3, 6};
    return std::array<float, 3>{x[j - 1], float(i - 1) * (j == 4 ? 2.0f : 1.0f), 0};
  });
  EXPECT_TRUE(surface_points_aligned(1, 1, 1, 2, 1, 3, s.data()));
  EXPECT_FALSE(surface_points_aligned(1, 1, 1, 3, 1, 2, s.data()));  // same side
  EXPECT_FALSE(surface_points_aligned(2, 2, 2, 3, 2, 4, s.data()));  // bent
  EXPECT_FALSE(surface_points_aligned(1, 1, 1, 2, 1, 9, s.data()));  // outside
  EXPECT_FLOAT_EQ(surface_control_distance(1, 1, 1, 4, s.data()), 6);
  EXPECT_EQ(surface_control_distance(1, 1, 5, 1, s.data()), 0);
  // Spacing ratios |AB| / |BC| against |DE| / |EF|.
  const GridIndex a{1, 1}, b{1, 2}, c{1, 3}, d{2, 1}, e{2, 2}, f{2, 3}, g{1, 4};
  EXPECT_TRUE(surface_spacing_ratios_match(a, b, c, d, e, f, s.data()));   // 1/2 vs 1/2
  EXPECT_TRUE(surface_spacing_ratios_match(a, b, c, b, c, g, s.data()));   // 1/2 vs 2/3
  EXPECT_FALSE(surface_spacing_ratios_match(b, c, g, a, b, c, s.data()));  // 2/3 vs 1/2
  EXPECT_FALSE(surface_spacing_ratios_match(a, a, c, d, e, f, s.data()));  // |AB| = 0
}

}  // namespace curves_grid_surface_eval_test
