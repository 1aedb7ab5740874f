// Self-crossing loops: removal of the shorter loop at every crossing and the
// split at the first crossing.
#include "surfaces/loop_self_crossings.h"

#include <gtest/gtest.h>

#include <random>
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

// Whether two segments of the closed loop that are not neighbours cross
// strictly inside both: every pair tried.
bool crosses_itself(const std::vector<float>& xy) {
  const std::size_t n = xy.size() / 2;
  const auto at = [&](std::size_t k, int c) { return double{xy[2 * (k % n) + static_cast<std::size_t>(c)]}; };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      const double vx = at(i + 1, 0) - at(i, 0), vy = at(i + 1, 1) - at(i, 1);
      const double wx = at(j + 1, 0) - at(j, 0), wy = at(j + 1, 1) - at(j, 1);
      const double den = vx * wy - vy * wx;
      if (den == 0) continue;
      const double qx = at(j, 0) - at(i, 0), qy = at(j, 1) - at(i, 1);
      const double u = (qx * wy - qy * wx) / den, v = (qx * vy - qy * vx) / den;
      if (u > 1e-6 && u < 1 - 1e-6 && v > 1e-6 && v < 1 - 1e-6) return true;
    }
  return false;
}

TEST(LoopSelfCrossings, SeededTangledLoopsComeOutSimple) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(-10, 10);
  for (int k = 0; k < 40; ++k) {
    std::vector<float> xy;
    const int n = 5 + k;
    for (int i = 0; i < 2 * n; ++i) xy.push_back(coord(rng));
    ASSERT_TRUE(crosses_itself(xy) || k < 3) << k;
    Words work;
    const int removed = remove_loop_self_crossings(loop(xy).data(), &work);
    const std::vector<float> kept = coords(work);
    EXPECT_FALSE(crosses_itself(kept)) << k;
    EXPECT_GE(kept.size(), 6u) << k;
    EXPECT_EQ(removed, n - static_cast<int>(kept.size() / 2)) << k;
  }
}

}  // namespace

}  // namespace surfaces_loop_self_crossings_test
