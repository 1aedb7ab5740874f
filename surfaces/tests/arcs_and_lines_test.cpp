#include "surfaces/arcs_and_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/records.h"
#include "curves/arc_curves.h"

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

}  // namespace

}  // namespace surfaces_arcs_and_lines_test
