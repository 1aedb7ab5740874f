#include "triangulate/trimkernel/trim_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "util/surfdomain.h"

namespace triangulate_trimkernel_trim_match_test {

using namespace trimk;

namespace {

using SurfaceFn = std::function<TrimVec(double u, double v)>;

// Surfaces by id (from 1), all over the domain [0, 1] x [0, 1].
struct Model {
  std::vector<SurfaceFn> surfaces;
  SurfaceDomain domain;
  Model() {
    domain.degree_u = domain.degree_v = 3;
    domain.spans_u = domain.spans_v = 1;
    domain.bounds[0][1] = domain.bounds[1][1] = 1;
  }
};

int model_eval(void* data, int32_t surface, int32_t, double u, double v, double out[3]) {
  const auto* m = static_cast<Model*>(data);
  if (surface < 1 || static_cast<std::size_t>(surface) > m->surfaces.size()) return 0;
  const TrimVec p = m->surfaces[surface - 1](u, v);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  return 1;
}

int model_domain(void* data, int32_t, const SurfaceDomain** out) {
  *out = &static_cast<Model*>(data)->domain;
  return 1;
}

// The plane z = 0 mapped from the unit square onto [x, x + w] x [y, y + h].
SurfaceFn flat(double x, double y, double w = 1, double h = 1) {
  return [=](double u, double v) { return TrimVec{x + w * u, y + h * v, 0}; };
}

// The unit square's rectangle, counterclockwise from (0, 0).
const std::vector<TrimUV> kRect = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

class MatchTest : public ::testing::Test {
 protected:
  Model model;
  TrimContext* ctx = nullptr;

  void SetUp() override {
    ctx = trim_context_new();
    ASSERT_NE(ctx, nullptr);
    trim_set_option(ctx, 1, TrimEvaluateFn(&model_eval));
    trim_set_option(ctx, 4, static_cast<void*>(&model));
    trim_set_option(ctx, 13, TrimDomainFn(&model_domain));
    trim_set_option(ctx, 14, static_cast<void*>(&model));
    trim_set_option(ctx, 7, 0.01);
  }
  void TearDown() override { trim_context_free(ctx); }

  int32_t add_surface(SurfaceFn fn) {
    model.surfaces.push_back(std::move(fn));
    return trim_new_surface_id(ctx);
  }
  int32_t add_loop(int32_t surface, const std::vector<TrimUV>& points) {
    const int32_t id = trim_add_loop(ctx, nullptr, surface, static_cast<int32_t>(points.size()),
                                     points.data(), nullptr);
    EXPECT_NE(id, 0);
    return id;
  }
  const TrimVertexList& list(int32_t loop) { return trim_loop(ctx, loop)->list; }
  bool matched(int32_t loop, int32_t entry) {
    return (list(loop).entries[entry].flags & kVertexMatched) != 0;
  }
  TrimXYZPoint* xyz(int32_t loop, int32_t entry) { return list(loop).entries[entry].point->xyz; }
  // Indices of the matched segments of a loop.
  std::vector<int32_t> matched_segments(int32_t loop) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k + 1 < list(loop).count; ++k)
      if (matched(loop, k)) out.push_back(k);
    return out;
  }
};

TEST_F(MatchTest, TwoSquaresShareTheirCommonEdgeAndReportTheRestAsRunsThatNeverWrap) {
  const int32_t a = add_loop(add_surface(flat(0, 0)), kRect);
  const int32_t b = add_loop(add_surface(flat(1, 0)), kRect);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  // a's side u = 1 (segment 1) lies on b's side u = 0 (segment 3).
  EXPECT_EQ(matched_segments(a), std::vector<int32_t>({1}));
  EXPECT_EQ(matched_segments(b), std::vector<int32_t>({3}));
  EXPECT_EQ(list(a).unmatched, 3);
  EXPECT_EQ(list(b).unmatched, 3);
  // Each is the other's partner, and their ends are shared points.
  const TrimEdge* pa = list(a).entries[1].partner;
  const TrimEdge* pb = list(b).entries[3].partner;
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->loop, b);
  EXPECT_EQ(pb->loop, a);
  EXPECT_EQ(xyz(a, 1), xyz(b, 0));
  EXPECT_EQ(xyz(a, 2), xyz(b, 3));
  EXPECT_EQ(xyz(a, 1)->user_count, 2);

  TrimGapRunList runs{};
  ASSERT_EQ(trim_collect_gap_runs(ctx, &runs), 3);
  struct Want {
    int32_t loop, first, count;
  };
  // a: segment 0, then segments 2 and 3 up to the last entry (no wrap to 0);
  // b: segments 0 to 2.
  const Want want[] = {{a, 0, 2}, {a, 2, 3}, {b, 0, 4}};
  for (int k = 0; k < 3; ++k) {
    const TrimGapRun& r = runs.items[k];
    EXPECT_EQ(r.loop, want[k].loop) << k;
    ASSERT_EQ(r.count, want[k].count) << k;
    for (int32_t j = 0; j < r.count; ++j) EXPECT_EQ(r.points[j], xyz(r.loop, want[k].first + j)) << k;
  }
  EXPECT_EQ(runs.items[2].coverage, 2);
  EXPECT_EQ(runs.items[0].coverage, 0);
  EXPECT_EQ(trim_loop_gap_runs(ctx, b, nullptr), 1);
  trim_free_gap_runs(ctx, &runs);
  EXPECT_EQ(runs.count, 0);
  EXPECT_EQ(runs.items, nullptr);
  // Counting only.
  EXPECT_EQ(trim_collect_gap_runs(ctx, nullptr), 3);
}

TEST_F(MatchTest, AGridOfSquaresKeepsOnlyItsOutlineUnmatched) {
  // 5 x 5 unit squares: more segments than a tree leaf holds.
  const int n = 5;
  std::vector<int32_t> loops;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) loops.push_back(add_loop(add_surface(flat(i, j)), kRect));
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  int unmatched = 0;
  for (int32_t loop : loops) {
    EXPECT_EQ(list(loop).count, 5);
    unmatched += list(loop).unmatched;
    EXPECT_EQ(list(loop).unmatched, 4 - static_cast<int>(matched_segments(loop).size()));
  }
  EXPECT_EQ(unmatched, 4 * n);
  // An inner corner is one point of the four squares round it.
  const TrimXYZPoint* corner = xyz(loops[0], 2);
  EXPECT_EQ(corner->user_count, 4);
  EXPECT_EQ(xyz(loops[1], 1), corner);
  EXPECT_EQ(xyz(loops[n], 3), corner);
  EXPECT_EQ(xyz(loops[n + 1], 0), corner);
  // The outline: one run per outer square, two at the corner square (0, 0)
  // whose unmatched sides are segments 0 and 3.
  EXPECT_EQ(trim_collect_gap_runs(ctx, nullptr), 4 * (n - 1) + 1);
}

TEST_F(MatchTest, WithPointToleranceZeroNothingIsMatched) {
  trim_set_option(ctx, 7, 0.0);
  const int32_t a = add_loop(add_surface(flat(0, 0)), kRect);
  const int32_t b = add_loop(add_surface(flat(1, 0)), kRect);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  EXPECT_TRUE(matched_segments(a).empty());
  EXPECT_TRUE(matched_segments(b).empty());
  EXPECT_NE(xyz(a, 1), xyz(b, 0));
  // Each loop one whole run: more runs than the list's first growth.
  for (int k = 0; k < 5; ++k) add_loop(add_surface(flat(0, 2 + k)), kRect);
  TrimGapRunList runs{};
  ASSERT_EQ(trim_collect_gap_runs(ctx, &runs), 7);
  EXPECT_GE(runs.capacity, 7);
  for (int32_t k = 0; k < runs.count; ++k) {
    EXPECT_EQ(runs.items[k].count, 5);
    EXPECT_EQ(runs.items[k].coverage, 2);
  }
  trim_free_gap_runs(ctx, &runs);
}

TEST_F(MatchTest, TheSeamSidesOfOneSurfaceCylinderMatchEachOther) {
  // A cylinder of radius 10 closed in u: u = 0 and u = 1 meet at the seam.
  const int32_t s = add_surface([](double u, double v) {
    return TrimVec{10 * std::cos(2 * M_PI * u), 10 * std::sin(2 * M_PI * u), 5 * v};
  });
  TrimPointList pl{};
  for (const TrimUV& p : kRect) ASSERT_EQ(trim_point_list_push(&pl, p.u, p.v), 1);
  ASSERT_EQ(trim_refine_loop_points(ctx, s, &pl, 0.01), 1);
  const int32_t loop = add_loop(s, std::vector<TrimUV>(pl.items, pl.items + pl.count));
  trim_point_list_free(&pl);
  ASSERT_GT(list(loop).count, 100);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  // The sides u = 1 (up) and u = 0 (down) are the only matched segments.
  std::vector<int32_t> sides;
  for (int32_t k = 0; k + 1 < list(loop).count; ++k) {
    const TrimUV p = list(loop).entries[k].point->uv, q = list(loop).entries[k + 1].point->uv;
    if ((p.u == 1 && q.u == 1) || (p.u == 0 && q.u == 0)) sides.push_back(k);
  }
  ASSERT_EQ(sides.size(), 2u);
  EXPECT_EQ(matched_segments(loop), sides);
  const TrimEdge* partner = list(loop).entries[sides[0]].partner;
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->start, list(loop).entries[sides[1]].point);
}

TEST_F(MatchTest, SidesOfOneSurfaceNotOnOppositeDomainSidesStayApart) {
  // Two loops of one plane surface lying on each other along u = 1 of the
  // first and an inner line of the second.
  const int32_t s = add_surface(flat(0, 0));
  const int32_t a = add_loop(s, {{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}, {0, 0}});
  const int32_t b = add_loop(s, {{1, 0}, {0.5, 0}, {0.5, 0.5}, {1, 0.5}, {1, 0}});
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  EXPECT_TRUE(matched_segments(a).empty());
  EXPECT_TRUE(matched_segments(b).empty());
}

TEST_F(MatchTest, LoopsOfOneSurfaceWithOtherGroupKeysAreNeighbours) {
  const int32_t s = add_surface(flat(0, 0));
  const int32_t c = add_loop(s, {{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}, {0, 0}});
  const int32_t d = add_loop(s, {{1, 0}, {1, 0.5}, {1.5, 0.5}, {1.5, 0}, {1, 0}});
  trim_set_loop_group(ctx, d, 1);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  EXPECT_EQ(matched_segments(c), std::vector<int32_t>({1}));
  EXPECT_EQ(matched_segments(d), std::vector<int32_t>({0}));
}

TEST_F(MatchTest, ATVertexSplitsTheNeighbourAndBothSidesShareItsPoint) {
  // a spans [0, 1] x [0, 2]; b and c sit on its right, meeting at (1, 1).
  const int32_t a = add_loop(add_surface(flat(0, 0, 1, 2)), kRect);
  const int32_t b = add_loop(add_surface(flat(1, 0)), kRect);
  const int32_t c = add_loop(add_surface(flat(1, 1)), kRect);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  // a's right side became two segments with an inserted vertex between.
  ASSERT_EQ(list(a).count, 6);
  EXPECT_TRUE(list(a).entries[2].flags & kVertexInserted);
  EXPECT_DOUBLE_EQ(list(a).entries[2].point->uv.u, 1);
  EXPECT_NEAR(list(a).entries[2].point->uv.v, 0.5, 1e-9);
  EXPECT_EQ(matched_segments(a), std::vector<int32_t>({1, 2}));
  // b's top lies on c's bottom.
  EXPECT_EQ(matched_segments(b), std::vector<int32_t>({2, 3}));
  EXPECT_EQ(matched_segments(c), std::vector<int32_t>({0, 3}));
  // One point at (1, 1) for all three: a's new vertex, b's corner (0, 1), c's (0, 0).
  TrimXYZPoint* t = xyz(a, 2);
  EXPECT_EQ(xyz(b, 3), t);
  EXPECT_EQ(xyz(c, 0), t);
  EXPECT_NEAR(t->pos.x, 1, 1e-9);
  EXPECT_NEAR(t->pos.y, 1, 1e-9);
  std::set<int32_t> users;
  for (int32_t k = 0; k < t->user_capacity; ++k)
    if (t->users[k].loop) users.insert(t->users[k].loop);
  EXPECT_EQ(users, std::set<int32_t>({a, b, c}));
  EXPECT_EQ(list(a).entries[1].partner->loop, b);
  EXPECT_EQ(list(a).entries[2].partner->loop, c);
}

TEST_F(MatchTest, ASpikeOnAdjacentNeighbourSegmentsLeavesBothLoops) {
  // Both loops run out from (1, 0.5) to (1.5, 0.5) and back: a from its
  // side u = 1, b into its own square from its side u = 0.
  const int32_t a = add_loop(add_surface(flat(0, 0)),
                             {{0, 0}, {1, 0}, {1, 0.5}, {1.5, 0.5}, {1, 0.5}, {1, 1}, {0, 1}, {0, 0}});
  const int32_t b = add_loop(add_surface(flat(1, 0)),
                             {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}, {0.5, 0.5}, {0, 0.5}, {0, 0}});
  ASSERT_EQ(list(a).count, 8);
  ASSERT_EQ(list(b).count, 8);
  ASSERT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1);
  // No entry of either loop is left at the spike's tip.
  for (int32_t loop : {a, b})
    for (int32_t k = 0; k < list(loop).count; ++k)
      EXPECT_GT(std::fabs(xyz(loop, k)->pos.x - 1.5), 0.1) << loop << " " << k;
  // One entry less each; the spike's foot is one point of both loops.
  EXPECT_EQ(list(a).count, 7);
  EXPECT_EQ(list(b).count, 7);
  EXPECT_EQ(xyz(a, 2), xyz(b, 4));
  EXPECT_EQ(xyz(a, 2)->user_count, 4);
}

TEST(MatchDomainSide, SidesOfTheParameterRectangle) {
  struct Case {
    TrimUV a, b;
    int side;
  };
  const double e = 1e-7;
  const Case cases[] = {
      {{0, 0}, {0, 1}, 0},     {{1, 0.2}, {1 - e, 0.7}, 1}, {{0.2, 0}, {0.9, e}, 2},
      {{0.1, 1}, {0.3, 1}, 3}, {{0, 0}, {1, 0}, 2},         {{0.5, 0}, {0.5, 1}, -1},
      {{0, 0}, {1e-6, 1}, -1}, {{0, 0}, {0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim_domain_side(c.a, c.b, 0, 1, 0, 1), c.side) << c.a.u << " " << c.b.u;
}

TEST_F(MatchTest, AProgressCallbackThatStopsEndsTheRun) {
  add_loop(add_surface(flat(0, 0)), kRect);
  add_loop(add_surface(flat(1, 0)), kRect);
  std::vector<int> seen;
  struct Stop {
    static int at_first(void* data, int percent) {
      static_cast<std::vector<int>*>(data)->push_back(percent);
      return 0;
    }
  };
  EXPECT_EQ(trim_match_loops(ctx, &Stop::at_first, &seen), 0);
  EXPECT_EQ(seen, std::vector<int>({50}));
}

TEST_F(MatchTest, ALoopWithoutDomainFailsTheRun) {
  trim_set_option(ctx, 13, TrimDomainFn(nullptr));
  add_loop(add_surface(flat(0, 0)), kRect);
  EXPECT_EQ(trim_match_loops(ctx, nullptr, nullptr), 0);
}

TEST_F(MatchTest, LoopsWithoutPointsInSpaceAreRefused) {
  trim_set_option(ctx, 12, 1);
  const int32_t a = add_loop(add_surface(flat(0, 0)), kRect);
  add_loop(add_surface(flat(1, 0)), kRect);
  EXPECT_EQ(trim_match_loops(ctx, nullptr, nullptr), 0);
  EXPECT_TRUE(matched_segments(a).empty());
}

TEST_F(MatchTest, NoLoopsNothingToDo) { EXPECT_EQ(trim_match_loops(ctx, nullptr, nullptr), 1); }

}  // namespace

}  // namespace triangulate_trimkernel_trim_match_test
