#include "surfaces/trim_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/records.h"
#include "core/record_types.h"

namespace surfaces_trim_curves_test {

namespace {

using Words = std::vector<int32_t>;

// A grid surface of `rows` rows of `cols` points (c, r, 0), 1-based.
Words plane_grid(int32_t row_listtype, int rows, int cols) {
  Words b(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(b.data(), NODE, SURFACE);
  for (int r = 1; r <= rows; ++r) {
    Words w(static_cast<std::size_t>(get_header_length_for_subtype(CONTROL)), 0);
    init_record(w.data(), row_listtype, CONTROL);
    for (int c = 1; c <= cols; ++c)
      for (float v : {static_cast<float>(c), static_cast<float>(r), 0.0f}) w.push_back(float_word(v));
    w[W_DATALEN] = 3 * cols;
    b.insert(b.end(), w.begin(), w.end());
    b[W_DATALEN] += static_cast<int32_t>(w.size());
  }
  return b;
}

Words curve2d(int32_t listtype, int32_t subtype, const std::vector<float>& xy) {
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  for (float f : xy) r.push_back(float_word(f));
  r[W_DATALEN] = static_cast<int32_t>(xy.size());
  return r;
}

struct Piece {
  int32_t listtype;
  std::vector<std::array<float, 3>> points;
};

std::vector<Piece> pieces(const Words& out) {
  std::vector<Piece> v;
  EXPECT_EQ(rec_listtype(out.data()), NODE);
  EXPECT_EQ(rec_subtype(out.data()), INTERSET3);
  rec_for_each_child(out.data(), [&](const int32_t* c) {
    Piece p{rec_listtype(c), {}};
    const int32_t* d = c + rec_headlen(c);
    for (int32_t i = 0; i + 2 < rec_datalen(c); i += 3)
      p.points.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
    v.push_back(p);
    return true;
  });
  return v;
}

// On the B-spline grid of points (c, r, 0) the parameter (x, y) lies at (x + 2, y + 2, 0);
// its domain is [0, 4] x [0, 3].
const Words kGrid = plane_grid(BSP_CTRL3, 6, 7);

TEST(TrimCurves, LoopInsideTheDomainIsOneClosedPiece) {
  const Words loop = curve2d(POLYG2, INTER, {1, 1, 2, 1, 2, 2, 1, 2});
  Words out;
  ASSERT_EQ(trim_curve_to_3d(kGrid.data(), loop.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG3);
  ASSERT_EQ(p[0].points.size(), 40u);  // four sides of 1 in steps of 0.1
  EXPECT_NEAR(p[0].points[0][0], 3, 1e-5);  // from the loop's last point
  EXPECT_NEAR(p[0].points[0][1], 4, 1e-5);
  for (const auto& q : p[0].points) {
    EXPECT_NEAR(std::min({std::fabs(q[0] - 3), std::fabs(q[0] - 4), std::fabs(q[1] - 3), std::fabs(q[1] - 4)}), 0,
                1e-5);
    EXPECT_EQ(q[2], 0);
  }
}

TEST(TrimCurves, CurveLeavingTheDomainSplitsAtItsBorder) {
  const Words line = curve2d(POLYL2, INTER, {1, 1, 6, 1, 6, 2, 1, 2});
  Words out;
  ASSERT_EQ(trim_curve_to_3d(kGrid.data(), line.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 2u);
  for (const Piece& q : p) EXPECT_EQ(q.listtype, POLYL3);
  EXPECT_NEAR(p[0].points.front()[0], 3, 1e-5);
  EXPECT_NEAR(p[0].points.back()[0], 6, 1e-5);  // the outside point on the border
  EXPECT_NEAR(p[1].points.front()[0], 6, 1e-5);
  EXPECT_NEAR(p[1].points.front()[1], 4, 1e-5);
  EXPECT_NEAR(p[1].points.back()[0], 3, 1e-5);
}

TEST(TrimCurves, CurveOutsideTheDomainMapsToNothing) {
  const Words line = curve2d(POLYL2, INTER, {-2, -2, -1, -3});
  Words out;
  EXPECT_EQ(map_trim_curve_bspline(kGrid.data(), line.data(), &out, 0.1), 0);
  EXPECT_EQ(trim_curve_to_3d(kGrid.data(), line.data(), &out), 1);
  EXPECT_EQ(rec_datalen(out.data()), 0);
  EXPECT_EQ(map_trim_curve_bspline(kGrid.data(), line.data(), &out, -1), 0);
}

TEST(TrimCurves, TextureBoxBelowZeroShowsAgainOneDomainOn) {
  const Words box = curve2d(POLYL2, TEXTURE_BOX, {-0.5f, 1, 0.5f, 1, 0.5f, 2, -0.5f, 2});
  Words out;
  ASSERT_EQ(trim_curve_to_3d(kGrid.data(), box.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 3u);  // x from 0 to 0.5, then 3.5 to 4 on each side
  EXPECT_NEAR(p[1].points.front()[0], 5.5, 1e-5);
  EXPECT_NEAR(p[1].points.back()[0], 6, 1e-5);
}

TEST(TrimCurves, BezierGridAndOtherForms) {
  // One Bezier patch of points (c, r, 0): the parameter (x, y) lies at (3x + 1, 3y + 1, 0).
  const Words bez = plane_grid(BEZ_CTRL3, 4, 4);
  const Words loop = curve2d(POLYG2, INTER, {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f});
  Words out;
  ASSERT_EQ(trim_curve_to_3d(bez.data(), loop.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG3);
  EXPECT_EQ(p[0].points.size(), 20u);
  EXPECT_NEAR(p[0].points[0][0], 1.75, 1e-5);
  EXPECT_NEAR(p[0].points[0][1], 3.25, 1e-5);
  // Rows of plain points are no grid form the mapping knows.
  const Words flat = plane_grid(POLYL3, 4, 4);
  EXPECT_EQ(trim_curve_to_3d(flat.data(), loop.data(), &out), 0);
  EXPECT_EQ(rec_datalen(out.data()), 0);
}

TEST(TrimCurves, OutputLimitStopsTheMapping) {
  const Words loop = curve2d(POLYG2, INTER, {1, 1, 2, 1, 2, 2, 1, 2});
  Words out;
  trim_output_limit = 50;
  EXPECT_EQ(trim_curve_to_3d(kGrid.data(), loop.data(), &out), 0);
  trim_output_limit = -1;
  EXPECT_EQ(trim_curve_to_3d(kGrid.data(), loop.data(), &out), 1);
}

TEST(TrimCurves, LongLoopOnAFlatSurfaceMapsWhole) {
  // 20,000 points round an ellipse inside the domain, far more than a fixed
  // scratch holds.
  Words flat = kGrid;
  flat[W_SUBTYPE] = BFLAT;
  std::vector<float> xy;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * 3.14159265358979 * k / n;
    xy.push_back(static_cast<float>(2 + 1.5 * std::cos(t)));
    xy.push_back(static_cast<float>(1.5 + std::sin(t)));
  }
  const Words loop = curve2d(POLYG2, INTER, xy);
  Words out;
  ASSERT_EQ(trim_curve_to_3d(flat.data(), loop.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].listtype, POLYG3);
  EXPECT_EQ(p[0].points.size(), static_cast<std::size_t>(n));
}

TEST(TrimCurves, SampledSplineTrimIsThinned) {
  // A straight B-spline trim of 4 spans from x = 1 to 3 at y = 1: 129 samples
  // at 32 steps a span (1/64 apart), thinned to segments of about 0.1.
  std::vector<float> xy;
  for (int i = 0; i <= 6; ++i) xy.insert(xy.end(), {0.5f + 0.5f * static_cast<float>(i), 1.0f});
  const Words spline = curve2d(BSP_CURV2, PDATA, xy);
  Words out;
  ASSERT_EQ(trim_curve_to_3d(kGrid.data(), spline.data(), &out), 1);
  const auto p = pieces(out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_GE(p[0].points.size(), 19u);
  EXPECT_LE(p[0].points.size(), 30u);
  EXPECT_NEAR(p[0].points.front()[0], 3, 1e-4);
  EXPECT_NEAR(p[0].points.back()[0], 5, 1e-4);
  for (std::size_t k = 1; k < p[0].points.size(); ++k)
    EXPECT_LE(p[0].points[k][0] - p[0].points[k - 1][0], 0.1 + 1.0 / 64 + 1e-4);
}

TEST(TrimCurves, GridPointAtClampsToTheLastSpan) {
  float p[3] = {0, 0, 0};
  // Inside: (x + 2, y + 2).
  ASSERT_EQ(bspline_grid_point_at(kGrid.data(), 1.5f, 2.25f, p), 1);
  EXPECT_NEAR(p[0], 4.25f, 1e-3f);
  EXPECT_NEAR(p[1], 3.5f, 1e-3f);
  // The domain's end (rows - 3 = 3, cols - 3 = 4) and far past it: the end of
  // the last span, not a point past the grid.
  for (float r : {3.0f, 50.0f, 1e6f}) {
    ASSERT_EQ(bspline_grid_point_at(kGrid.data(), r, 4.0f + r, p), 1);
    EXPECT_NEAR(p[0], 6.0f, 1e-5f) << r;
    EXPECT_NEAR(p[1], 5.0f, 1e-5f) << r;
  }
  // A negative parameter counts from the end: -5.5 + 6 rows = 0.5.
  ASSERT_EQ(bspline_grid_point_at(kGrid.data(), -5.5f, 0.0f, p), 1);
  EXPECT_NEAR(p[1], 2.5f, 1e-3f);
  const Words small = plane_grid(BSP_CTRL3, 3, 3);
  EXPECT_EQ(bspline_grid_point_at(small.data(), 0, 0, p), 0);
}

}  // namespace

TEST(TrimCurves, CurveGroupTessellatedChildByChild) {
  const Words loop = curve2d(POLYG2, PDATA, {0, 0, 1, 0, 1, 1});
  Words bsp = curve2d(BSP_CURV2, PDATA, {0, 0, 1, 2, 2, 0, 3, 2, 4, 0});  // 2 spans
  const uint8_t red[3] = {200, 10, 20};
  set_record_rgb_bytes(bsp.data(), red);
  const Words bez = curve2d(BEZ_CURV2, PDATA, {0, 0, 1, 1, 2, 1, 3, 0, 3, 0, 4, -1, 5, -1, 6, 0});
  auto group_of = [](const std::vector<Words>& kids) {
    Words g(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET2)), 0);
    init_record(g.data(), NODE, INTERSET2);
    for (const Words& k : kids) {
      g.insert(g.end(), k.begin(), k.end());
      g[W_DATALEN] += static_cast<int32_t>(k.size());
    }
    return g;
  };
  const Words group = group_of({loop, bsp, bez});
  Words out;
  tessellate_curve_group_2d(group.data(), 4, &out);
  ASSERT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size());
  std::vector<const int32_t*> kids;
  rec_for_each_child(out.data(), [&](const int32_t* c) {
    kids.push_back(c);
    return true;
  });
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_TRUE(std::equal(loop.begin(), loop.end(), kids[0]));
  for (const int32_t* k : {kids[1], kids[2]}) {
    EXPECT_EQ(rec_listtype(k), POLYL2);
    EXPECT_EQ(rec_subtype(k), INTER);
    EXPECT_EQ(rec_datalen(k), 2 * 9);  // 2 spans (segments) of 4 steps and the end
  }
  uint8_t rgb[3];
  get_record_rgb_bytes(kids[1], rgb);
  EXPECT_TRUE(std::equal(rgb, rgb + 3, red));
  // The B-spline's polyline ends at its end knot point (P3 + 4 P4 + P5) / 6.
  EXPECT_FLOAT_EQ(word_float(kids[1][rec_headlen(kids[1]) + 16]), 3.0f);
  EXPECT_FLOAT_EQ(word_float(kids[1][rec_headlen(kids[1]) + 17]), 8.0f / 6);

  // A group of polylines only is copied whole.
  const Words plain = group_of({loop, curve2d(POLYL2, PDATA, {0, 0, 2, 2})});
  tessellate_curve_group_2d(plain.data(), 4, &out);
  EXPECT_EQ(out, plain);
}

}  // namespace surfaces_trim_curves_test
