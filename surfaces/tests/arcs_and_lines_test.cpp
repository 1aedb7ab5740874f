#include "surfaces/arcs_and_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/records.h"
#include "curves/arc_curves.h"
#include "curves/bezier_fit.h"

namespace surfaces_arcs_and_lines_test {

namespace {

std::vector<int32_t> arc(double cx, double cy, double start_deg, double sweep_deg, double r) {
  std::vector<int32_t> rec(arc_curve_words(arc_curve_pieces(sweep_deg * M_PI / 180)));
  make_arc_curve(cx, cy, start_deg * M_PI / 180, sweep_deg * M_PI / 180, r, rec.data());
  return rec;
}

TEST(ArcsAndLines, ArcParametersFollowTheTurningSense) {
  struct Row {
    double start, sweep;
    int sense;
  };
  for (const Row& r : {Row{10, 80, 1}, Row{350, 20, 1}, Row{0, 360, 1}, Row{90, -45, -1}}) {
    const auto rec = arc(2, -1, r.start, r.sweep, 3);
    double c[2], radius, s, e;
    ASSERT_EQ(bezier_arc_parameters(rec.data(), c, &radius, &s, &e), r.sense) << r.start;
    EXPECT_NEAR(c[0], 2, 1e-3);
    EXPECT_NEAR(c[1], -1, 1e-3);
    EXPECT_NEAR(radius, 3, 1e-3);
    EXPECT_NEAR(std::remainder(s - r.start, 360.0), 0, 0.02);
    EXPECT_NEAR(e - s, r.sweep, 0.04);
  }
  // A straight Bezier segment and a huge radius are no arcs.
  std::vector<int32_t> line(12 + 8);
  init_record(line.data(), BEZ_CURV2, TMP);
  const float xy[8] = {0, 0, 1, 0, 2, 0, 3, 0};
  for (int k = 0; k < 8; ++k) line[12 + static_cast<std::size_t>(k)] = float_word(xy[k]);
  line[W_DATALEN] = 8;
  double c[2], radius, s, e;
  EXPECT_EQ(bezier_arc_parameters(line.data(), c, &radius, &s, &e), 0);
  const auto big = arc(0, 0, 0, 10, 20000);
  EXPECT_EQ(bezier_arc_parameters(big.data(), c, &radius, &s, &e), 0);
}

TEST(ArcsAndLines, CurveSplitsIntoArcsAndLines) {
  // A straight segment, then a half circle of two pieces, as one curve.
  const auto half = arc(4, 1, 270, 180, 1);
  std::vector<int32_t> curve(12 + 8 + 16);
  init_record(curve.data(), BEZ_CURV2, TMP);
  const float xy[8] = {0, 0, 4.0f / 3, 0, 8.0f / 3, 0, 4, 0};
  std::size_t w = 12;
  for (float v : xy) curve[w++] = float_word(v);
  for (int32_t i = 0; i < rec_datalen(half.data()); ++i) curve[w++] = half[12 + static_cast<std::size_t>(i)];
  curve[W_DATALEN] = static_cast<int32_t>(w - 12);
  std::vector<int32_t> out;
  ASSERT_EQ(curve_to_arcs_and_lines(curve.data(), -1, 1e7, out), 1);
  EXPECT_EQ(rec_subtype(out.data()), DRAWING);
  std::vector<int32_t> kinds;
  rec_for_each_child(out.data(), [&](int32_t* c) {
    kinds.push_back(rec_subtype(c));
    return true;
  });
  EXPECT_EQ(kinds, (std::vector<int32_t>{LINESEG, ARC}));
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size());
  // Not a 2D curve: nothing.
  std::vector<int32_t> other(12);
  init_record(other.data(), POLYL3, TMP);
  EXPECT_EQ(curve_to_arcs_and_lines(other.data(), -1, 1e7, out), 0);
}

std::vector<int32_t> bezier(int32_t listtype, const std::vector<float>& xy) {
  std::vector<int32_t> rec(12);
  init_record(rec.data(), listtype, TMP);
  for (float v : xy) rec.push_back(float_word(v));
  rec[W_DATALEN] = static_cast<int32_t>(xy.size());
  return rec;
}

struct Piece {
  int32_t subtype;
  std::vector<float> xy;
};

std::vector<Piece> split(const std::vector<int32_t>& curve, double thin = -1, double long_leg = 1e7) {
  std::vector<int32_t> out;
  EXPECT_EQ(curve_to_arcs_and_lines(curve.data(), thin, long_leg, out), 1);
  EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size());
  std::vector<Piece> pieces;
  rec_for_each_child(out.data(), [&](int32_t* c) {
    Piece p{rec_subtype(c), {}};
    for (int32_t i = 0; i < rec_datalen(c); ++i) p.xy.push_back(word_float(c[rec_headlen(c) + i]));
    pieces.push_back(p);
    return true;
  });
  return pieces;
}

// A counter-clockwise arc piece about the origin from 0 degrees to `end`.
void expect_arc(const Piece& p, double radius, double end, double tol) {
  const auto piece = bezier(BEZ_CURV2, p.xy);
  double c[2], r, s, e;
  ASSERT_EQ(bezier_arc_parameters(piece.data(), c, &r, &s, &e), 1);
  EXPECT_NEAR(c[0], 0, tol);
  EXPECT_NEAR(c[1], 0, tol);
  EXPECT_NEAR(r, radius, tol);
  EXPECT_NEAR(s, 0, 10 * tol);
  EXPECT_NEAR(e, end, 10 * tol);
}

TEST(ArcsAndLines, AWholeCircleIsOneArcOfSixteenPoints) {
  const auto circle = arc(0, 0, 0, 360, 5);
  const std::vector<Piece> p = split(circle);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].subtype, ARC);
  EXPECT_EQ(p[0].xy.size(), 32u);
  expect_arc(p[0], 5, 360, 1e-4);
}

TEST(ArcsAndLines, LinesArcsAndFreePieces) {
  struct Case {
    const char* what;
    std::vector<float> xy;
    std::vector<int32_t> kinds;
  };
  const Case cases[] = {
      {"two collinear segments", {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {LINESEG}},
      // (With handles of equal length the same segment would be an arc of radius 1,500.)
      {"a handle 0.002 off the chord", {0, 0, 1.01f, 0.002f, 2, 0, 3, 0}, {TMP}},
      {"a bend then a line", {0, 0, 1, 1, 2, 1, 3, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {TMP, LINESEG}},
      {"a line, a bend, a line", {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 4, 1, 5, 1, 6, 0, 6, 0, 7, 0, 8, 0, 9, 0},
       {LINESEG, TMP, LINESEG}},
  };
  for (const Case& c : cases) {
    const std::vector<Piece> p = split(bezier(BEZ_CURV2, c.xy));
    std::vector<int32_t> kinds;
    for (const Piece& q : p) kinds.push_back(q.subtype);
    EXPECT_EQ(kinds, c.kinds) << c.what;
  }
  // The merged line runs from the first start to the second end.
  const std::vector<Piece> line = split(bezier(BEZ_CURV2, cases[0].xy));
  ASSERT_EQ(line[0].xy.size(), 8u);
  EXPECT_EQ(line[0].xy[0], 0);
  EXPECT_EQ(line[0].xy[6], 6);
  // A big circle is no arc: free-form pieces only.
  for (const Piece& q : split(arc(0, 0, 0, 20, 20000))) EXPECT_EQ(q.subtype, TMP);
}

TEST(ArcsAndLines, BSplinesAndPolylines) {
  // A straight B-spline control polygon: lines only, merged into one.
  const std::vector<Piece> b = split(bezier(BSP_CURV2, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].subtype, LINESEG);
  // A control polygon whose end legs touch a circle of radius 10 and whose
  // curve points lie on it: one arc from 0 to 60 degrees, after the line
  // that leads into it.
  const std::vector<float> arc_polygon = {10, 0, 10, 1.575528f, 8.899269f, 5.137995f, 6.364448f, 7.872490f,
                                          5, 8.660254f};
  std::vector<float> leading = {10, -4, 10, -2};
  leading.insert(leading.end(), arc_polygon.begin(), arc_polygon.end());
  const std::vector<float> led = leading;
  for (const std::vector<float>* xy : {&arc_polygon, &led}) {
    const std::vector<Piece> a = split(bezier(BSP_CURV2, *xy));
    ASSERT_EQ(a.size(), xy == &led ? 2u : 1u);
    if (xy == &led) {
      EXPECT_EQ(a[0].subtype, LINESEG);
    }
    EXPECT_EQ(a.back().subtype, ARC);
    expect_arc(a.back(), 10, 60, 1e-3);
  }
  // The same closed (its first three points repeated at the end): the curve
  // is opened at the arc's start, which comes first and whole; the rest
  // closes back to it.
  std::vector<float> closed = led;
  closed.insert(closed.end(), {-2, 4, 0, -4});
  closed.insert(closed.end(), led.begin(), led.begin() + 6);
  const std::vector<Piece> ring = split(bezier(BSP_CURV2, closed));
  ASSERT_GE(ring.size(), 2u);
  EXPECT_EQ(ring[0].subtype, ARC);
  expect_arc(ring[0], 10, 60, 1e-3);
  const std::vector<float>& tail = ring.back().xy;
  EXPECT_NEAR(tail[tail.size() - 2], 10, 1e-3);
  EXPECT_NEAR(tail[tail.size() - 1], 0, 1e-3);
  // A polyline with a long leg: the leg on its own as a line, the bends
  // either side smoothed into marked pieces.
  // The smoothing asks nothing: the preset serves it and is then off again.
  const std::vector<Piece> p =
      split(bezier(POLYL2, {0, 0, 1, 0.5f, 2, 0, 3, 0.5f, 103, 0.5f, 104, 0, 105, 0.5f, 106, 0}), -1, 50);
  EXPECT_EQ(smoothing_settings().preset, 0);
  std::vector<int32_t> kinds;
  for (const Piece& q : p) kinds.push_back(q.subtype);
  ASSERT_GE(p.size(), 3u);
  const auto line = std::find(kinds.begin(), kinds.end(), LINESEG);
  ASSERT_NE(line, kinds.end());
  const Piece& leg = p[static_cast<std::size_t>(line - kinds.begin())];
  EXPECT_EQ((std::vector<float>{leg.xy[0], leg.xy[1], leg.xy[6], leg.xy[7]}), (std::vector<float>{3, 0.5f, 103, 0.5f}));
  for (const Piece& q : p) {
    EXPECT_EQ(q.xy.size(), 8u);  // one segment a piece
    if (q.subtype != LINESEG) {
      EXPECT_EQ(q.subtype, ARC);
    }
  }
}

}  // namespace

}  // namespace surfaces_arcs_and_lines_test
