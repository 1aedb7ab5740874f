// The interpolating B-spline form of Bezier surfaces: through the patch
// corners, thinned on refined surfaces, refused for small or irregular nets.
#include "surfaces/corner_reinterpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_corner_reinterpolation_test {

namespace {

using Pt = std::array<double, 3>;

// A Bezier grid of `rows` rows of `cols` points with a full surface header.
// Open: a bent sheet over x and y. Tube: rows are circles of radius 3 about
// the x axis (last point on the first), one row per x step.
Words bezier_net(int rows, int cols, bool tube) {
  Words s = grid_surface(BEZ_CTRL3, rows, cols, [&](int r, int c, float p[3]) {
    if (tube) {
      const double a = 2 * M_PI * (c - 1) / (cols - 1);
      p[0] = float(r - 1), p[1] = float(3 * std::cos(a)), p[2] = float(3 * std::sin(a));
      if (c == cols) p[1] = 3, p[2] = 0;
    } else {
      p[0] = float(c - 1), p[1] = float(r - 1);
      p[2] = float(0.05 * (c - 1) * (c - 1) - 0.1 * (r - 1) * (c - 1) + 0.02 * (r - 1) * (r - 1));
    }
  });
  Words head(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(head.data(), NODE, SURFACE);
  std::copy(head.begin() + 4, head.end(), s.begin() + 4);
  return s;
}

Pt point_of(const int32_t* surface, int r, int c) {
  const int32_t* p = chain_point(grid_row(surface, r), 3, c);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}

// Distance from `q` to the nearest knot point of the B-spline grid: the
// (1, 4, 1) / 6 weights of the control points around (a, b) in both
// directions, for every inner control point.
double nearest_knot(const int32_t* s, const Pt& q) {
  const int n = grid_row_count(s), m = grid_row_length(s);
  const double w[3] = {1.0 / 6, 4.0 / 6, 1.0 / 6};
  double best = std::numeric_limits<double>::max();
  for (int a = 2; a < n; ++a)
    for (int b = 2; b < m; ++b) {
      Pt k{0, 0, 0};
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
          const Pt p = point_of(s, a + i, b + j);
          for (int d = 0; d < 3; ++d) k[std::size_t(d)] += w[i + 1] * w[j + 1] * p[std::size_t(d)];
        }
      best = std::min(best, std::hypot(k[0] - q[0], k[1] - q[1], k[2] - q[2]));
    }
  return best;
}

class CornerReinterpolation : public SurfaceCommandFixture {};

}  // namespace

TEST_F(CornerReinterpolation, PassesThroughThePatchCorners) {
  const struct {
    const char* what;
    int rows, cols;
    bool tube, flagged;
    std::vector<int> corner_rows, corner_points;  // the corners interpolated
    int out_rows, out_points;
  } cases[] = {
      {"3 x 3 patches", 12, 12, false, false, {1, 5, 9, 12}, {1, 5, 9, 12}, 8, 8},
      {"4 x 4 patches", 16, 16, false, false, {1, 5, 9, 13, 16}, {1, 5, 9, 13, 16}, 9, 9},
      {"refined 4 x 4 patches", 16, 16, false, true, {1, 9, 16}, {1, 9, 16}, 7, 7},
      // Closed rows keep every corner (three distinct ones, closed: 3 + 3
      // control points); only the open direction is thinned.
      {"refined tube", 16, 12, true, true, {1, 9, 16}, {1, 5, 9}, 7, 6},
  };
  for (const auto& c : cases) {
    Words net = bezier_net(c.rows, c.cols, c.tube);
    set_surface_word22_flag(net.data(), c.flagged ? 1 : 0);
    Words out;
    ASSERT_EQ(reinterpolate_bezier_corners(net.data(), out), 1) << c.what;
    EXPECT_EQ(std::size_t(rec_totlen(out.data())), out.size()) << c.what;
    ASSERT_TRUE(is_grid_surface(out.data())) << c.what;
    EXPECT_EQ(grid_row_count(out.data()), c.out_rows) << c.what;
    EXPECT_EQ(grid_row_length(out.data()), c.out_points) << c.what;
    for (int r = 1; r <= grid_row_count(out.data()); ++r) {
      EXPECT_EQ(rec_listtype(grid_row(out.data(), r)), BSP_CTRL3) << c.what;
      EXPECT_EQ(rec_subtype(grid_row(out.data(), r)), CONTROL) << c.what;
    }
    for (int r : c.corner_rows)
      for (int p : c.corner_points)
        EXPECT_LT(nearest_knot(out.data(), point_of(net.data(), r, p)), 0.002)
            << c.what << " corner " << r << "," << p;
  }
}

TEST_F(CornerReinterpolation, KeepsTheHeaderAndClearsTheCachedBox) {
  Words net = bezier_net(12, 12, false);
  net[W_SUBTYPE] = SWEEP3D;
  set_record_name(net.data(), "Deck");
  set_record_material_name(net.data(), "Teak");
  const uint8_t rgb[3] = {10, 20, 30};
  set_record_rgb_bytes(net.data(), rgb);
  ASSERT_EQ(set_record_vector23(net.data(), 1, 2, 3), 1);
  const float box[6] = {0, 0, 0, 11, 11, 1};
  set_record_cached_bbox(net.data(), box);
  Words out;
  ASSERT_EQ(reinterpolate_bezier_corners(net.data(), out), 1);
  EXPECT_EQ(rec_listtype(out.data()), NODE);
  EXPECT_EQ(rec_subtype(out.data()), SWEEP3D);
  EXPECT_STREQ(get_record_name(out.data()), "Deck");
  EXPECT_STREQ(get_record_material_name(out.data()), "Teak");
  uint8_t got[3];
  get_record_rgb_bytes(out.data(), got);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(rgb, rgb + 3));
  float fix[3];
  ASSERT_EQ(get_record_vector23(out.data(), fix, 3), 1);
  EXPECT_EQ(std::vector<float>(fix, fix + 3), (std::vector<float>{1, 2, 3}));
  float cached[6];
  EXPECT_FALSE(get_record_cached_bbox(net.data(), cached));
  EXPECT_FALSE(get_record_cached_bbox(out.data(), cached));
}

TEST_F(CornerReinterpolation, RefusalsLeaveTheOutputAlone) {
  Words uneven = bezier_net(12, 12, false);
  {
    // Row 5 (a corner row) four points longer: the corner rows differ.
    std::vector<Words> rows;
    for (int32_t* r : child_records(uneven.data())) rows.emplace_back(r, r + rec_totlen(r));
    for (int k = 0; k < 4; ++k) rows[4].insert(rows[4].end(), {float_word(12.0f + k), 0, 0});
    rows[4][W_DATALEN] += 12;
    Words head(uneven.begin(), uneven.begin() + rec_headlen(uneven.data()));
    uneven = node_list(SURFACE, rec_headlen(uneven.data()), rows);
    std::copy(head.begin() + 4, head.end(), uneven.begin() + 4);
  }
  const struct {
    const char* what;
    Words net;
    int message;  // 0: none
  } cases[] = {
      {"11 rows", bezier_net(11, 12, false), 0},
      {"11 points a row", bezier_net(12, 11, false), 0},
      {"uneven corner rows", uneven, 83},
  };
  for (const auto& c : cases) {
    Words net = c.net;
    const float box[6] = {0, 0, 0, 1, 1, 1};
    set_record_cached_bbox(net.data(), box);
    const Words before = net;
    const Words kept = {7, 8, 9};
    Words out = kept;
    script().boxes.clear();
    EXPECT_EQ(reinterpolate_bezier_corners(net.data(), out), 0) << c.what;
    EXPECT_EQ(out, kept) << c.what;
    EXPECT_EQ(net, before) << c.what;  // its cached box too
    if (c.message)
      EXPECT_TRUE(shown(c.message)) << c.what;
    else
      EXPECT_TRUE(script().boxes.empty()) << c.what;
  }
}

}  // namespace surfaces_corner_reinterpolation_test
