#include "curves/arc_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/records.h"

namespace curves_arc_curves_test {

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

TEST(ArcCurves, HandleLengthsOfTheArcFormula) {
  // Quarter arc of radius 1 from (1, 0) to (0, 1) about the origin.
  std::vector<int32_t> rec(arc_curve_words(2));
  const float o[2] = {0, 0}, a[2] = {1, 0}, b[2] = {0, 1};
  ASSERT_EQ(arc_to_bezier_curve(o, a, b, 1, static_cast<float>(M_PI / 4), rec.data(), 1), 1);
  EXPECT_EQ(rec_subtype(rec.data()), PDATA);
  auto p = points(rec.data(), 2);
  ASSERT_EQ(p.size(), 4u);
  const double want[4][2] = {{1, 0}, {1, 0.552021}, {0.552021, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(p[static_cast<std::size_t>(k)].x, want[k][0], 1e-6) << k;
    EXPECT_NEAR(p[static_cast<std::size_t>(k)].y, want[k][1], 1e-6) << k;
  }
  // Swapped ends: the same arc the other way.
  arc_to_bezier_curve(o, b, a, 1, static_cast<float>(M_PI / 4), rec.data(), 1);
  auto back = points(rec.data(), 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(back[static_cast<std::size_t>(k)].x, want[3 - k][0], 1e-6) << k;
    EXPECT_NEAR(back[static_cast<std::size_t>(k)].y, want[3 - k][1], 1e-6) << k;
  }
  // Half and eighth turns through arc_bezier_segment.
  struct Row {
    double sweep, length;
  } rows[] = {{M_PI, 1.3205}, {M_PI / 4, 0.265209}, {M_PI / 2, 0.552021}};
  for (const Row& r : rows) {
    const float s[2] = {1, 0}, e[2] = {float(std::cos(r.sweep)), float(std::sin(r.sweep))};
    const float t1[2] = {0, 1}, t2[2] = {float(std::sin(r.sweep)), float(-std::cos(r.sweep))};
    float q[4][2];
    arc_bezier_segment(q[0], q[1], q[2], q[3], s, e, t1, t2, 2, 0.5f);
    EXPECT_NEAR(q[1][1] / 2, r.length, 2e-4) << r.sweep;
    EXPECT_EQ(q[3][0], e[0]);
  }
  // Ends within 0.001: four copies of the start.
  const float s[2] = {5, 5}, e[2] = {5.0009f, 5}, t[2] = {0, 1};
  float q[4][2];
  arc_bezier_segment(q[0], q[1], q[2], q[3], s, e, t, t, 3, 1);
  for (auto& v : q) {
    EXPECT_EQ(v[0], 5.0f);
    EXPECT_EQ(v[1], 5.0f);
  }
}

TEST(ArcCurves, PiecesAndDirections) {
  struct Row {
    double degrees;
    int pieces;
  } rows[] = {{90, 1}, {90.04, 1}, {90.1, 2}, {180, 2}, {360, 4}, {-90.1, 2}, {0, 1}};
  for (const Row& r : rows) {
    const double sweep = r.degrees * M_PI / 180;
    EXPECT_EQ(arc_curve_pieces(sweep), r.pieces) << r.degrees;
    std::vector<int32_t> rec(arc_curve_words(r.pieces));
    make_arc_curve(0, 0, 0, sweep, 1, rec.data());
    EXPECT_EQ(rec_datalen(rec.data()), 8 * r.pieces) << r.degrees;
  }
  // A negative sweep runs clockwise.
  std::vector<int32_t> cw(arc_curve_words(1));
  make_arc_curve(0, 0, 0, -M_PI / 2, 1, cw.data());
  EXPECT_LT(points(cw.data(), 2)[1].y, 0);
  EXPECT_NEAR(points(cw.data(), 2)[3].y, -1, 1e-6);
  // Between two points the shorter way is taken: 200 degrees counter-clockwise
  // is built as 160 clockwise, below the X axis.
  std::vector<int32_t> rec(arc_curve_words(2));
  const float o[2] = {0, 0}, a[2] = {1, 0};
  const float b[2] = {float(std::cos(200 * M_PI / 180)), float(std::sin(200 * M_PI / 180))};
  arc_to_bezier_curve(o, a, b, 1, static_cast<float>(M_PI / 4), rec.data(), 2);
  const auto p = points(rec.data(), 2);
  ASSERT_EQ(p.size(), 8u);
  EXPECT_NEAR(p[3].x, std::cos(-80 * M_PI / 180), 1e-6);
  EXPECT_NEAR(p[3].y, std::sin(-80 * M_PI / 180), 1e-6);
  // Opposite ends split through the start radius turned by +90 degrees.
  const float c[2] = {-1, 0};
  arc_to_bezier_curve(o, a, c, 1, static_cast<float>(M_PI / 4), rec.data(), 2);
  EXPECT_NEAR(points(rec.data(), 2)[3].y, 1, 1e-6);
  // A circle of 4 arcs: 16 points, closed within single precision.
  std::vector<int32_t> circle(arc_curve_words(4));
  ASSERT_EQ(make_circle_curve(2, 4, circle.data()), 16);
  const auto q = points(circle.data(), 2);
  EXPECT_NEAR(q[15].x, q[0].x, 1e-5);
  EXPECT_NEAR(q[15].y, q[0].y, 1e-5);
}

TEST(ArcCurves, StackedSections) {
  const std::vector<float> prof = {50, 0, 0, 7, 25, 3};
  const std::vector<float> sect = {50, 0, 0, 50, -50, 0};
  std::vector<int32_t> profile(12 + prof.size()), section(12 + sect.size());
  for (auto [rec, v] : {std::pair{&profile, &prof}, std::pair{&section, &sect}}) {
    init_record(rec->data(), BEZ_CURV2, PDATA);
    for (std::size_t i = 0; i < v->size(); ++i) (*rec)[12 + i] = float_word((*v)[i]);
    (*rec)[W_DATALEN] = static_cast<int32_t>(v->size());
  }
  std::vector<int32_t> out(stacked_sections_words(profile.data(), section.data()));
  ASSERT_EQ(stack_scaled_sections(profile.data(), section.data(), 0, 0, 50, out.data()), 1);
  EXPECT_EQ(rec_subtype(out.data()), ROTATE);
  EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(out.size()));
  const int32_t* row = out.data() + rec_headlen(out.data());
  const double want_z[3] = {0, 7, 3}, want_f[3] = {1, 0, 0.5};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(rec_listtype(row), BEZ_CTRL3);
    EXPECT_EQ(rec_subtype(row), CONTROL);
    const auto p = points(row, 3);
    ASSERT_EQ(p.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_FLOAT_EQ(p[j].x, sect[2 * j] * want_f[r]) << r;  // px = 0 collapses onto the centre
      EXPECT_FLOAT_EQ(p[j].y, sect[2 * j + 1] * want_f[r]) << r;
      EXPECT_EQ(p[j].z, want_z[r]);
    }
    row += rec_totlen(row);
  }
}

}  // namespace curves_arc_curves_test
