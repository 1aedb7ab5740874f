// Flat trimmed fills of closed curves and tube ends.
#include "surfaces/planar_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/point_chain.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_planar_fill_test {

namespace {

// A closed 64-point polygon of radius r about (0, 0, z), tilted about x.
Words circle(float r, float z, double tilt_deg = 0) {
  const double t = tilt_deg * M_PI / 180;
  std::vector<float> xs;
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * M_PI * k / 64, x = r * std::cos(a), y = r * std::sin(a);
    xs.insert(xs.end(), {float(x), float(y * std::cos(t) - z * std::sin(t)), float(y * std::sin(t) + z * std::cos(t))});
  }
  return point_list(POLYG3, PDATA, 12, xs);
}

// A B-spline pipe of radius 5 along z from 0 to 10 (rows closed, 8 rows).
void pipe(int r, int c, float p[3]) {
  const double a = 2 * M_PI * ((c - 1) % 8) / 8;
  p[0] = float(5 * std::cos(a)), p[1] = float(5 * std::sin(a)), p[2] = float(10.0 * (r - 1) / 7);
}

class PlanarFill : public SurfaceCommandFixture {};

}  // namespace

TEST_F(PlanarFill, ACircleGetsAFlatPatchAndATrimGroupInsideIt) {
  Words out;
  ASSERT_EQ(fill_closed_curves(circle(5, 2).data(), &out), 1);
  const std::vector<int32_t*> kids = child_records(out.data());
  ASSERT_EQ(kids.size(), 2u);
  int32_t* s = kids[0];
  EXPECT_EQ(rec_subtype(s), SWEEP);
  EXPECT_EQ(grid_row_count(s), 8);
  EXPECT_EQ(grid_row_length(s), 8);
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int r = 1; r <= 8; ++r)
    for (int j = 1; j <= 8; ++j)
      for (int k = 0; k < 3; ++k) {
        const float v = word_float(get_surface_control_point(s, r, j)[k]);
        lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
      }
  EXPECT_NEAR(lo[0], -10, 1e-4);
  EXPECT_NEAR(hi[0], 10, 1e-4);
  EXPECT_NEAR(lo[1], -10, 1e-4);
  EXPECT_NEAR(hi[1], 10, 1e-4);
  EXPECT_NEAR(lo[2], 2, 1e-6);
  EXPECT_NEAR(hi[2], 2, 1e-6);
  int32_t* trims = kids[1];
  EXPECT_EQ(rec_subtype(trims), INTERSET2);
  EXPECT_STREQ(get_record_name(trims), "fill");
  const std::vector<int32_t*> loops = child_records(trims);
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_EQ(rec_subtype(loops[0]), FRAME);
  EXPECT_EQ(Words(loops[0], loops[0] + rec_totlen(loops[0])), Words(loops[1], loops[1] + rec_totlen(loops[1])));
  EXPECT_EQ(rec_listtype(loops[2]), POLYG2);
  const int n = chain_point_count(loops[2], 2);
  EXPECT_GE(n, 32);
  float plo[2] = {9, 9}, phi[2] = {-9, -9};
  for (int k = 1; k <= n; ++k)
    for (int a = 0; a < 2; ++a) {
      const float v = word_float(chain_point(loops[2], 2, k)[a]);
      plo[a] = std::min(plo[a], v), phi[a] = std::max(phi[a], v);
    }
  for (int a = 0; a < 2; ++a) {
    EXPECT_NEAR(plo[a], 0.5, 1e-5);
    EXPECT_NEAR(phi[a], 1.5, 1e-5);
  }
}

TEST_F(PlanarFill, ATiltedCircleIsFilledInItsOwnPlane) {
  Words out;
  ASSERT_EQ(fill_closed_curves(circle(5, 2, 30).data(), &out), 1);
  int32_t* s = child_records(out.data())[0];
  const double t = 30 * M_PI / 180, n[3] = {0, -std::sin(t), std::cos(t)};
  for (int r = 1; r <= 8; ++r)
    for (int j = 1; j <= 8; ++j) {
      const int32_t* p = get_surface_control_point(s, r, j);
      const double d = word_float(p[0]) * n[0] + word_float(p[1]) * n[1] + word_float(p[2]) * n[2];
      EXPECT_NEAR(d, 2, 1e-4) << r << " " << j;
    }
}

TEST_F(PlanarFill, TubeEndsAndRefusals) {
  const Words open_pipe = grid_surface(BSP_CTRL3, 8, 11, pipe);
  const Words shrunk = grid_surface(BSP_CTRL3, 8, 11, [](int r, int c, float p[3]) {
    pipe(r, c, p);
    if (r == 8) p[0] = 0, p[1] = 0;
  });
  const Words sheet = grid_surface(BSP_CTRL3, 8, 6, [](int r, int c, float p[3]) { p[0] = float(c), p[1] = float(r), p[2] = 0; });
  const struct {
    const char* what;
    const Words& s;
    int result;
    int records;
  } cases[] = {{"pipe", open_pipe, 1, 4}, {"one end shrunk", shrunk, 1, 2}, {"sheet", sheet, 0, -1}};
  for (const auto& c : cases) {
    Words out;
    EXPECT_EQ(fill_surface_ends(c.s.data(), &out), c.result) << c.what;
    if (c.records >= 0) {
      EXPECT_EQ(rec_subtype(out.data()), GROUP) << c.what;
      EXPECT_EQ(int(child_records(out.data()).size()), c.records) << c.what;
      for (int32_t* r : child_records(out.data())) {
        if (rec_subtype(r) != INTERSET2) continue;
        const std::vector<int32_t*> loops = child_records(r);
        ASSERT_EQ(loops.size(), 3u) << c.what;
        EXPECT_EQ(rec_listtype(loops[2]), POLYG2) << c.what;
        EXPECT_GE(chain_point_count(loops[2], 2), 16) << c.what;
      }
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
}

TEST_F(PlanarFill, AStraightOrSinglePointCurveIsRefused) {
  for (const Words& c : {point_list(POLYL3, PDATA, 12, {0, 0, 1, 1, 0, 1, 2, 0, 1, 0, 0, 1}),
                         point_list(POLYG3, PDATA, 12, {3, 3, 3, 3, 3, 3, 3, 3, 3})}) {
    Words out;
    const std::size_t before = script().boxes.size();
    EXPECT_EQ(fill_closed_curves(c.data(), &out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(script().boxes.size(), before + 1);
  }
}

}  // namespace surfaces_planar_fill_test
