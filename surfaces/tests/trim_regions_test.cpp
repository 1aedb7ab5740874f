// The region common to two trim groups, loop cutting and piece joining.
#include "surfaces/trim_regions.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/grid.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/curve_crossings.h"
#include "surfaces/trim_domain_clip.h"

namespace surfaces_trim_regions_test {

namespace {

class TrimRegions : public ::testing::Test {
 protected:
  void TearDown() override { trim_switches_reset(); }
};

Words curve(int32_t listtype, const std::vector<float>& xy, int32_t subtype = INTER) {
  return point_list(listtype, subtype, get_header_length_for_subtype(subtype), xy);
}

Words group(const std::vector<Words>& kids) { return node_list(INTERSET2, get_header_length_for_subtype(INTERSET2), kids); }

// A Bezier grid of 2 x 2 patches (8 rows of 8 points), domain [0, 2] x [0, 2].
Words surface() {
  std::vector<Words> rows;
  for (int r = 0; r < 8; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 8; ++c) xs.insert(xs.end(), {static_cast<float>(c), static_cast<float>(r), 0.0f});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  return node_list(SURFACE, 99, rows);
}

Words frame(float margin, float w = 2, float h = 2) {
  return curve(POLYG2, {-margin, -margin, w + margin, -margin, w + margin, h + margin, -margin, h + margin}, FRAME);
}

std::vector<Words> kids_of(const Words& g) { return child_copies(g); }

std::vector<float> coords(const Words& r) { return data_floats(r); }

TEST_F(TrimRegions, AWholeDomainLoopAndAnInnerLoopKeepTheInnerLoop) {
  const Words s = surface();
  const Words a = group({frame(1)});
  const Words loop = curve(POLYG2, {1.2f, 1.2f, 1.8f, 1.2f, 1.8f, 1.8f, 1.2f, 1.8f});
  const Words b = group({loop});
  Words out;
  intersect_trim_regions(s.data(), a.data(), b.data(), &out);
  const std::vector<Words> k = kids_of(out);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(coords(k[0]), coords(frame(1)));
  EXPECT_EQ(coords(k[1]), coords(frame(1)));
  EXPECT_EQ(rec_listtype(k[2].data()), POLYG2);
  EXPECT_EQ(coords(k[2]), coords(loop));
  EXPECT_EQ(k[2][W_COLOUR], 1);
  // Only the inside of the loop is kept.
  EXPECT_EQ(count_loops_containing_point(1.5f, 1.5f, out.data()), 1);
  EXPECT_EQ(count_loops_containing_point(0.5f, 0.5f, out.data()), 0);
}

TEST_F(TrimRegions, TwoOverlappingSquaresKeepTheirCommonPart) {
  const Words s = surface();
  const Words a = group({frame(1), curve(POLYG2, {0.2f, 0.2f, 1.2f, 0.2f, 1.2f, 1.2f, 0.2f, 1.2f})});  // outside A's square
  const Words b = group({curve(POLYG2, {0.6f, 0.6f, 1.6f, 0.6f, 1.6f, 1.6f, 0.6f, 1.6f})});            // inside B's square
  Words out;
  intersect_trim_regions(s.data(), a.data(), b.data(), &out);
  struct Case {
    float u, v;
    int kept;
  };
  for (const Case& c : {Case{1.4f, 1.4f, 1}, Case{0.9f, 0.9f, 0}, Case{0.4f, 0.4f, 0}, Case{1.8f, 1.8f, 0},
                        Case{1.4f, 0.8f, 1}}) {
    SCOPED_TRACE(testing::Message() << c.u << " " << c.v);
    EXPECT_EQ(count_loops_containing_point(c.v, c.u, out.data()), c.kept);
  }
}

TEST_F(TrimRegions, AGroupWithoutLoopsKeepsNothingAndOpenCurvesStayAtTheEnd) {
  const Words s = surface();
  const Words open = curve(POLYL2, {0.1f, 0.1f, 0.5f, 0.5f});
  const Words a = group({open});
  const Words b = group({frame(1)});
  Words out;
  intersect_trim_regions(s.data(), a.data(), b.data(), &out);
  for (float u : {0.3f, 1.0f, 1.7f}) EXPECT_EQ(count_loops_containing_point(u, u, out.data()), 0);
  const std::vector<Words> k = kids_of(out);
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k.back(), open);
}

TEST_F(TrimRegions, PiecesMeetingEndToStartJoinIntoOneLoop) {
  Words g = group({curve(POLYL2, {0, 0, 1, 0, 1, 1}), curve(POLYL2, {0, 0, 0, 1, 1, 1}),
                   curve(POLYL2, {5, 5, 6, 6})});
  join_trim_pieces(&g);
  const std::vector<Words> k = kids_of(g);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(rec_listtype(k[0].data()), POLYG2);
  EXPECT_EQ(coords(k[0]), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(rec_listtype(k[1].data()), POLYL2);
}

TEST_F(TrimRegions, LoopsAreCutAtEveryCrossing) {
  const Words p = group({curve(POLYL2, {1, -1, 1, 3})});
  const Words q = group({curve(POLYG2, {0, 0, 2, 0, 2, 2, 0, 2})});
  Words out;
  cut_loops_by_loops(p.data(), q.data(), &out);
  const std::vector<Words> k = kids_of(out);
  ASSERT_EQ(k.size(), 3u);  // start to the first crossing, across, and back to the start
  EXPECT_EQ(coords(k[0]), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(coords(k[1]), (std::vector<float>{1, 0, 2, 0, 2, 2, 1, 2}));
  EXPECT_EQ(coords(k[2]), (std::vector<float>{1, 2, 0, 2, 0, 0}));
  Words cut;
  EXPECT_EQ(intersect_curves_2d(q.data() + rec_headlen(q.data()), p.data() + rec_headlen(p.data()), &cut), 1);
  EXPECT_EQ(kids_of(cut).size(), 3u);
}

}  // namespace

}  // namespace surfaces_trim_regions_test
