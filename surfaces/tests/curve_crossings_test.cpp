// Crossings of 2D curves: the pieces of a cut curve and the touch test.
#include "surfaces/curve_crossings.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/trim_regions.h"

namespace surfaces_curve_crossings_test {

namespace {

Words curve(int32_t listtype, const std::vector<float>& xy) {
  return point_list(listtype, INTER, get_header_length_for_subtype(INTER), xy);
}

std::vector<Words> kids(const Words& g) { return child_copies(g); }

std::vector<float> coords(const Words& r) { return data_floats(r); }

std::vector<int32_t> colours(const std::vector<Words>& pieces) {
  std::vector<int32_t> c;
  for (const Words& p : pieces) c.push_back(get_record_colour_code(p.data()));
  return c;
}

// Colour codes 13, 11 and 1 read back as their palette codes.
constexpr int32_t kCode13 = 242, kCode11 = 243, kCode1 = 240;

// A straight polyline of n unit segments along the x axis.
Words along_x(int n) {
  std::vector<float> xy;
  for (int i = 0; i <= n; ++i) xy.insert(xy.end(), {static_cast<float>(i), 0});
  return curve(POLYL2, xy);
}

TEST(CurveCrossings, PiecesRunInOrderWithAlternatingColours) {
  const Words a = curve(POLYL2, {0, 0, 10, 0});
  struct Case {
    Words b;
    std::vector<std::vector<float>> pieces;
    std::vector<int32_t> colours;
  };
  const Case cases[] = {
      {curve(POLYL2, {4, -1, 4, 1}), {{0, 0, 4, 0}, {4, 0, 10, 0}}, {kCode13, kCode1}},
      {curve(POLYL2, {1, -1, 3, 1, 7, -1, 9, 1}),
       {{0, 0, 2, 0}, {2, 0, 5, 0}, {5, 0, 8, 0}, {8, 0, 10, 0}},
       {kCode13, kCode11, kCode13, kCode1}},
  };
  for (const Case& c : cases) {
    Words out;
    ASSERT_EQ(intersect_curves_2d(a.data(), c.b.data(), &out), 1);
    EXPECT_EQ(rec_subtype(out.data()), LINESET);
    const std::vector<Words> p = kids(out);
    ASSERT_EQ(p.size(), c.pieces.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_EQ(coords(p[i]), c.pieces[i]) << i;
      EXPECT_EQ(rec_listtype(p[i].data()), POLYL2);
      EXPECT_EQ(rec_subtype(p[i].data()), INTER);  // a's header
    }
    EXPECT_EQ(colours(p), c.colours);
  }
}

TEST(CurveCrossings, CornersAndFarCurvesAreNotCut) {
  struct Case {
    Words a, b;
  };
  const Case cases[] = {
      {curve(POLYL2, {0, 0, 10, 0}), curve(POLYL2, {10, 0, 10, 5})},    // an L corner
      {curve(POLYL2, {0, 0, 10, 0}), curve(POLYL2, {20, 1, 30, 5})},    // boxes apart
  };
  for (const Case& c : cases) {
    Words out;
    EXPECT_EQ(intersect_curves_2d(c.a.data(), c.b.data(), &out), 0);
    const std::vector<Words> p = kids(out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(coords(p[0]), coords(c.a));
    EXPECT_EQ(rec_listtype(p[0].data()), POLYL2);
  }
}

TEST(CurveCrossings, AMeetingAtTheEndIsACutButNoTouch) {
  // The crossing at u = 1 leaves an empty last piece, which goes.
  const Words a = curve(POLYL2, {0, 0, 10, 10}), b = curve(POLYL2, {10, 10, 20, 10});
  Words out;
  EXPECT_EQ(intersect_curves_2d(a.data(), b.data(), &out), 1);
  const std::vector<Words> p = kids(out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(coords(p[0]), (std::vector<float>{0, 0, 10, 10}));
  EXPECT_EQ(get_record_colour_code(p[0].data()), kCode13);
  const Words a3 = curve(POLYL2, {-5, -5, 0, 0, 10, 10}), b3 = curve(POLYL2, {10, 10, 20, 10, 30, 10});
  EXPECT_EQ(curves_touch_2d(a3.data(), b3.data()), 0);
}

TEST(CurveCrossings, OverlappingRunsGiveUpAfterTwelvePairs) {
  for (int n : {12, 13}) {
    const Words a = along_x(n), b = along_x(n);
    Words out;
    EXPECT_EQ(intersect_curves_2d(a.data(), b.data(), &out), n == 13 ? -1 : 0) << n;
    const std::vector<Words> p = kids(out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(coords(p[0]), coords(a));
  }
}

TEST(CurveCrossings, AnUncutLoopComesBackClosed) {
  // A square drops its repeated first point; a hexagon keeps it.
  const Words far = curve(POLYL2, {50, 50, 60, 60});
  const Words square = curve(POLYG2, {0, 0, 2, 0, 2, 2, 0, 2});
  const Words hexagon = curve(POLYG2, {0, 0, 2, 0, 3, 1, 2, 2, 0, 2, -1, 1});
  const Words inside = curve(POLYL2, {0.5f, 0.5f, 1.5f, 1.5f});
  for (const Words* a : {&square, &hexagon}) {
    Words out;
    EXPECT_EQ(intersect_curves_2d(a->data(), inside.data(), &out), 0);
    const std::vector<Words> p = kids(out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(rec_listtype(p[0].data()), POLYG2);
    std::vector<float> expect = coords(*a);
    if (a == &hexagon) expect.insert(expect.end(), {0, 0});
    EXPECT_EQ(coords(p[0]), expect);
    // Boxes apart: a itself.
    EXPECT_EQ(intersect_curves_2d(a->data(), far.data(), &out), 0);
    EXPECT_EQ(kids(out), std::vector<Words>{*a});
  }
}

TEST(CurveCrossings, TouchTest) {
  const Words diamond = curve(POLYG2, {0, 0, 1, 1, 2, 0, 1, -1});
  const Words beside = curve(POLYG2, {2, 0, 3, 1, 4, 0, 3, -1});
  EXPECT_EQ(curves_touch_2d(diamond.data(), beside.data()), 1);  // loops sharing a corner
  const Words square = curve(POLYG2, {0, 0, 2, 0, 2, 2, 0, 2});
  struct Case {
    Words b;
    int touch;
  };
  const Case cases[] = {
      {curve(POLYG2, {2, 2, 4, 2, 4, 4, 2, 4}), 0},       // axis-parallel sides meeting at a corner
      {curve(POLYG2, {1, 1, 3, 1, 3, 3, 1, 3}), 1},       // overlapping loops
      {curve(POLYG2, {5, 5, 6, 5, 6, 6, 5, 6}), 0},       // apart
      {curve(POLYG2, {0.5f, 0.5f, 1.5f, 0.5f, 1, 1.5f}), 0},  // inside, not touching
      {curve(POLYL2, {1, -1, 1, 3}), 0},                  // two points: too short to test
  };
  for (const Case& c : cases) EXPECT_EQ(curves_touch_2d(square.data(), c.b.data()), c.touch) << coords(c.b)[0];
}

TEST(CurveCrossings, LoopsCutByAnOverlappingCurveLoseThatPiece) {
  // The first loop runs along the cutter for 13 segments, the second crosses it.
  std::vector<float> band;
  for (int i = 0; i <= 13; ++i) band.insert(band.end(), {static_cast<float>(i), 0});
  band.insert(band.end(), {13, 1, 0, 1});
  const Words p = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2), {along_x(13)});
  const Words q = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2),
                            {curve(POLYG2, band), curve(POLYG2, {2, -1, 3, -1, 3, 1, 2, 1})});
  Words out;
  cut_loops_by_loops(p.data(), q.data(), &out);
  const std::vector<Words> k = kids(out);
  ASSERT_EQ(k.size(), 3u);  // only the second loop's pieces
  EXPECT_EQ(coords(k[0]), (std::vector<float>{2, -1, 3, -1, 3, 0}));
  EXPECT_EQ(coords(k[1]), (std::vector<float>{3, 0, 3, 1, 2, 1, 2, 0}));
  EXPECT_EQ(coords(k[2]), (std::vector<float>{2, 0, 2, -1}));
}

}  // namespace

}  // namespace surfaces_curve_crossings_test
