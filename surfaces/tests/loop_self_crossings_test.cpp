// Self-crossing loops: removal of the shorter loop at every crossing and the
// split at the first crossing.
#include "surfaces/loop_self_crossings.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace surfaces_loop_self_crossings_test {

namespace {

Words loop(const std::vector<float>& xy, int32_t listtype = POLYG2) {
  return point_list(listtype, INTER, get_header_length_for_subtype(INTER), xy);
}

std::vector<float> coords(const Words& r) { return data_floats(r); }

// A figure-eight crossing itself at the origin: the big lobe (2,-1) (6,-1)
// (6,1) (2,1) on the right, the small one (-2,-1) (-2,1) on the left, each
// start of the chain in turn.
struct Start {
  std::vector<float> xy;
  std::vector<float> kept, lobe;
};

const Start kStarts[] = {
    // Starting in the small lobe: the outer part is the shorter one.
    {{-2, 1, 2, -1, 6, -1, 6, 1, 2, 1, -2, -1}, {0, 0, 2, -1, 6, -1, 6, 1, 2, 1}, {0, 0, -2, -1, -2, 1}},
    // Starting in the big lobe: the loop between the crossing segments goes.
    {{2, -1, 6, -1, 6, 1, 2, 1, -2, -1, -2, 1}, {2, -1, 6, -1, 6, 1, 2, 1, 0, 0}, {0, 0, -2, -1, -2, 1}},
    // The crossing segment is not the first: the small lobe's points are not repeated.
    {{-2, -1, -2, 1, 2, -1, 6, -1, 6, 1, 2, 1}, {0, 0, 2, -1, 6, -1, 6, 1, 2, 1}, {0, 0, -2, -1, -2, 1}},
};

TEST(LoopSelfCrossings, AFigureEightKeepsItsBigLobeWithEveryCorner) {
  for (const Start& s : kStarts) {
    const Words eight = loop(s.xy);
    Words work;
    EXPECT_EQ(remove_loop_self_crossings(eight.data(), &work), 1);  // two lobe points, one becomes the crossing
    EXPECT_EQ(rec_listtype(work.data()), POLYG2);
    EXPECT_EQ(coords(work), s.kept) << s.xy[0] << " " << s.xy[1];
  }
}

TEST(LoopSelfCrossings, TheSplitGivesBothLobesClosed) {
  for (const Start& s : kStarts) {
    const Words eight = loop(s.xy);
    Words work, lobe;
    ASSERT_EQ(split_polygon_at_self_crossing(eight.data(), &work, &lobe), 1);
    EXPECT_EQ(coords(work), s.kept) << s.xy[0] << " " << s.xy[1];
    EXPECT_EQ(rec_listtype(lobe.data()), POLYG2);
    EXPECT_EQ(rec_subtype(lobe.data()), INTER);
    // The same three points, from the crossing on.
    std::vector<float> got = coords(lobe);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ((std::vector<float>{got[0], got[1]}), (std::vector<float>{0, 0}));
    EXPECT_TRUE((got == std::vector<float>{0, 0, -2, -1, -2, 1}) || (got == std::vector<float>{0, 0, -2, 1, -2, -1}));
  }
}

TEST(LoopSelfCrossings, SimpleAndOpenChainsStayAsTheyAre) {
  const Words square = loop({0, 0, 1, 0, 1, 1, 0, 1});
  const Words open = loop({0, 0, 2, 2, 2, 0, 0, 2}, POLYL2);
  for (const Words* w : {&square, &open}) {
    Words work, lobe{42};
    EXPECT_EQ(remove_loop_self_crossings(w->data(), &work), 0);
    EXPECT_EQ(work, *w);
    EXPECT_EQ(split_polygon_at_self_crossing(w->data(), &work, &lobe), 0);
    EXPECT_EQ(work, *w);
  }
}

TEST(LoopSelfCrossings, EveryLoopOfARepeatedTwistGoes) {
  // A band twisted four times: five lobes, of which the diamond about
  // x = 5 .. 9 is the longest; every crossing is gone after one call.
  const Words band = loop({0, 0, 2, 1, 4, 0, 6, 1, 12, 0, 12, 1, 6, 0, 4, 1, 2, 0, 0, 1});
  Words work, again;
  const int removed = remove_loop_self_crossings(band.data(), &work);
  const std::vector<float> kept = coords(work);
  EXPECT_EQ(removed, 10 - static_cast<int>(kept.size() / 2));
  EXPECT_EQ(remove_loop_self_crossings(work.data(), &again), 0);
  EXPECT_EQ(kept, (std::vector<float>{5, 0.5f, 6, 1, 9, 0.5f, 6, 0}));
}

}  // namespace

}  // namespace surfaces_loop_self_crossings_test
