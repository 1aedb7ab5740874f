#include "curves/arc_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/records.h"

namespace {

struct Pt {
  double x, y, z;
};

std::vector<Pt> points(const int32_t* rec, int dim) {
  std::vector<Pt> out;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + dim - 1 < rec_datalen(rec); i += dim)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), dim == 3 ? word_float(d[i + 2]) : 0.0});
  return out;
}

TEST(ArcCurves, ArcPiecesEndOnTheArcAndLeaveAlongItsTangent) {
  struct Row {
    double start, sweep;
    int pieces;
  };
  for (const Row& r : {Row{0, M_PI / 2, 1}, Row{M_PI / 3, M_PI, 2}, Row{0, -M_PI / 4, 1},
                       Row{0, 2 * M_PI, 4}, Row{1, 9 * M_PI, 4}}) {
    std::vector<int32_t> rec(arc_curve_words(r.pieces));
    ASSERT_EQ(make_arc_curve(2, 3, r.start, r.sweep, 5, rec.data()), 4 * r.pieces);
    EXPECT_EQ(rec_listtype(rec.data()), BEZ_CURV2);
    EXPECT_EQ(arc_curve_pieces(r.sweep), r.pieces);
    const auto p = points(rec.data(), 2);
    ASSERT_EQ(p.size(), 4u * r.pieces);
    const double end = r.start + std::clamp(r.sweep, -2 * M_PI, 2 * M_PI);
    EXPECT_NEAR(p.front().x, 2 + 5 * std::cos(r.start), 1e-5);
    EXPECT_NEAR(p.front().y, 3 + 5 * std::sin(r.start), 1e-5);
    EXPECT_NEAR(p.back().x, 2 + 5 * std::cos(end), 1e-5);
    EXPECT_NEAR(p.back().y, 3 + 5 * std::sin(end), 1e-5);
    // The middle of each cubic piece lies on the circle.
    for (int k = 0; k < r.pieces; ++k) {
      const Pt* q = &p[4 * static_cast<std::size_t>(k)];
      const double mx = (q[0].x + 3 * q[1].x + 3 * q[2].x + q[3].x) / 8;
      const double my = (q[0].y + 3 * q[1].y + 3 * q[2].y + q[3].y) / 8;
      EXPECT_NEAR(std::hypot(mx - 2, my - 3), 5, 1e-3);
    }
  }
}

TEST(ArcCurves, CircleIsClosedOfItsArcs) {
  std::vector<int32_t> rec(arc_curve_words(4));
  ASSERT_EQ(make_circle_curve(50, 4, rec.data()), 16);
  const auto p = points(rec.data(), 2);
  EXPECT_NEAR(p.front().x, 50, 1e-4);
  EXPECT_NEAR(p.back().x, 50, 1e-4);
  EXPECT_NEAR(p.back().y, 0, 1e-4);
  EXPECT_NEAR(p[4].y, 50, 1e-4);  // a quarter turn counter-clockwise
}

TEST(ArcCurves, SweepMakesTwoOutwardFacesPerSegment) {
  // An open polyline and the same points as a closed polygon.
  for (int32_t listtype : {POLYL2, POLYG2}) {
    std::vector<int32_t> curve(12 + 6);
    init_record(curve.data(), listtype, TMP);
    const float xy[6] = {0, 0, 1, 0, 1, 1};
    for (int k = 0; k < 6; ++k) curve[12 + static_cast<std::size_t>(k)] = float_word(xy[k]);
    curve[W_DATALEN] = 6;
    std::vector<int32_t> out(row_group_words(curve.data()));
    ASSERT_EQ(curve_to_row_group(curve.data(), 4, 1, 3, 0, out.data()), 1);
    EXPECT_EQ(rec_subtype(out.data()), POLYHD);
    std::vector<std::vector<Pt>> faces;
    rec_for_each_child(out.data(), [&](int32_t* f) {
      faces.push_back(points(f, 3));
      return true;
    });
    ASSERT_EQ(faces.size(), listtype == POLYG2 ? 6u : 4u);
    EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size());
    for (const auto& f : faces) {
      for (const Pt& q : f) EXPECT_TRUE(q.z == -1 || q.z == 3);
      // The first wall faces -Y, right of the direction (0,0) -> (1,0).
      const double ux = f[1].x - f[0].x, uz = f[1].z - f[0].z;
      const double vx = f[2].x - f[0].x, vz = f[2].z - f[0].z;
      const double ny = uz * vx - ux * vz;  // y of the normal (u x v)
      if (f[0].y == 0 && f[1].y == 0 && f[2].y == 0) {
        EXPECT_LT(ny, 0);
      }
    }
  }
  // Curves it cannot sweep.
  std::vector<int32_t> one(12 + 2);
  init_record(one.data(), POLYL2, TMP);
  one[W_DATALEN] = 2;
  EXPECT_EQ(row_group_words(one.data()), 0u);
  std::vector<int32_t> out(400);
  EXPECT_EQ(curve_to_row_group(one.data(), 1, 0, 3, 0, out.data()), 0);
}

}  // namespace
