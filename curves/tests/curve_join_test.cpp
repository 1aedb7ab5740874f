#include "curves/curve_join.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"

namespace curves_curve_join_test {

namespace {

class CurveJoin : public FileTest {
 protected:
  CurveJoin() : FileTest("curve_join_test", {192, 2594, 2618}) {}
};

Words curve(int32_t lt, const std::vector<float>& xs) { return point_list(lt, PDATA, 12, xs); }

struct Kid {
  int32_t listtype;
  std::vector<float> xs;
  bool operator==(const Kid&) const = default;
};
std::vector<Kid> kids(const int32_t* set) {
  std::vector<Kid> out;
  rec_for_each_child(set, [&](const int32_t* c) {
    Kid k{rec_listtype(c), {}};
    for (int32_t i = 0; i < rec_datalen(c); ++i) k.xs.push_back(word_float(c[rec_headlen(c) + i]));
    out.push_back(k);
    return true;
  });
  return out;
}
std::vector<Kid> kids(const Words& set) { return kids(set.data()); }

// Four sides of the unit square, shuffled and some reversed, with gaps.
Words square_set(float g) {
  return node_list(CURVESET, 99,
                   {curve(POLYL2, {0, 0, 0.5f, 0, 1 - g, 0}), curve(POLYL2, {1, 1 - g, 1, g}),
                    curve(POLYL2, {1, 1, g, 1}), curve(POLYL2, {0, 1, 0, 0.5f, 0, g})});
}

TEST_F(CurveJoin, SquareOfPolylinesJoinsByGapSize) {
  const struct {
    float gap;
    std::size_t curves;
    int32_t listtype;
  } cases[] = {{0.005f, 1, POLYG2}, {0.05f, 1, POLYG2}, {0.2f, 4, POLYL2}};
  for (const auto& c : cases) {
    Words set = square_set(c.gap);
    EXPECT_EQ(join_open_curves(set.data(), set.data()), 1);
    const auto k = kids(set);
    ASSERT_EQ(k.size(), c.curves) << c.gap;
    EXPECT_EQ(k[0].listtype, c.listtype) << c.gap;
    if (c.curves == 1) {
      // 3 + 2 + 2 + 3 points less three seams and the closing repeat.
      EXPECT_EQ(k[0].xs.size(), 12u) << c.gap;
      EXPECT_EQ(rec_datalen(set.data()), rec_totlen(set.data() + 99)) << c.gap;
    }
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CurveJoin, TwoPiecesJoinOnlyUpToTheLastPass) {
  const struct {
    float gap;
    std::vector<Kid> want;
  } cases[] = {
      {0.05f, {{POLYL2, {0, 0, 1, 0, 2, 0, 3, 0}}}},
      {0.2f, {{POLYL2, {0, 0, 1, 0}}, {POLYL2, {1.2f, 0, 2.2f, 0}}}},
  };
  for (const auto& c : cases) {
    const float g = c.gap;
    Words set = node_list(CURVESET, 99,
                          c.want.size() == 1
                              ? std::vector<Words>{curve(POLYL2, {0, 0, 1, 0}), curve(POLYL2, {2, 0, 3, 0}),
                                                   curve(POLYL2, {2 - g, 0, 1 + g, 0})}
                              : std::vector<Words>{curve(POLYL2, {0, 0, 1, 0}), curve(POLYL2, {1 + g, 0, 2 + g, 0})});
    join_open_curves(set.data(), set.data());
    auto got = kids(set);
    if (c.want.size() == 1) {
      // The gap points of the later pieces stand in for the seams.
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].listtype, POLYL2);
      EXPECT_EQ(got[0].xs.size(), 8u);
      EXPECT_FLOAT_EQ(got[0].xs.front(), 0);
      EXPECT_FLOAT_EQ(got[0].xs[6], 3);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(CurveJoin, ACurveStandsForItsSetAndOtherFormsStayOut) {
  const Words spline = curve(BSP_CURV2, {5, 5, 5, 5, 5, 5, 6, 6, 7, 5, 7, 5, 7, 5});
  Words root = node_list(GROUP, 99,
                         {node_list(INTERSET2, 99,
                                    {curve(POLYL2, {0, 0, 1, 0}), spline, curve(POLYL2, {1, 0, 1, 1})})});
  int32_t* set = rec_data(root.data());
  int32_t* first = rec_data(set);
  join_open_curves(first, root.data());
  const auto k = kids(set);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0], (Kid{POLYL2, {0, 0, 1, 0, 1, 1}}));
  EXPECT_EQ(k[1].listtype, BSP_CURV2);
  EXPECT_EQ(rec_datalen(root.data()), rec_totlen(set));
}

TEST_F(CurveJoin, BsplinesJoinAndCloseInTheirForm) {
  // Two clamped halves of a loop: the seams drop the repeated clamp points.
  Words set = node_list(CURVESET, 99,
                        {curve(BSP_CURV2, {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 2, 0, 2, 0}),
                         curve(BSP_CURV2, {2, 0, 2, 0, 2, 0, 1, -1, 0, 0, 0, 0, 0, 0})});
  join_open_curves(set.data(), set.data());
  const auto k = kids(set);
  ASSERT_EQ(k.size(), 1u);
  // The loop keeps each clamp once and repeats its first three points at the end.
  const std::vector<float> want = {0, 0, 0, 0, 1, 1, 2, 0, 2, 0, 1, -1, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(k[0], (Kid{BSP_CURV2, want}));
}

TEST_F(CurveJoin, WrongRecordsAreRefused) {
  const struct {
    const char* what;
    Words rec;
  } cases[] = {
      {"3D set", node_list(CURVESET, 99, {curve(POLYL3, {0, 0, 0, 1, 0, 0})})},
      {"a group", node_list(GROUP, 99, {curve(POLYL2, {0, 0, 1, 0})})},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    Words r = c.rec;
    EXPECT_EQ(join_open_curves(r.data(), r.data()), 0) << c.what;
    EXPECT_EQ(r, c.rec) << c.what;
    EXPECT_EQ(g_boxes, std::vector<std::string>{"M192"}) << c.what;
  }
}

TEST_F(CurveJoin, PreparePolygonSetJoinsOnly3dSets) {
  Words flat = square_set(0.005f);
  const Words flat_before = flat;
  EXPECT_EQ(prepare_polygon_set(flat.data(), flat.data()), nullptr);
  EXPECT_EQ(flat, flat_before);
  Words solid = node_list(CURVESET, 99, {curve(POLYL3, {0, 0, 0, 1, 0, 0}), curve(POLYL3, {1.005f, 0, 0, 2, 0, 0})});
  EXPECT_EQ(prepare_polygon_set(solid.data(), solid.data()), solid.data());
  EXPECT_EQ(kids(solid).size(), 1u);
  EXPECT_TRUE(g_boxes.empty());
}

// ---- Two chosen curves ----

TEST_F(CurveJoin, OrientTurnsTouchingEndsEndToStart) {
  const struct {
    const char* what;
    std::vector<float> a, b;
    bool a_turned, b_turned;
  } cases[] = {
      {"end to start", {0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, false, false},
      {"start to start", {1, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 0, 0}, true, false},
      {"start to end", {1, 0, 0, 0, 0, 0}, {2, 0, 0, 1, 0, 0}, true, true},
      {"end to end", {0, 0, 0, 1, 0, 0}, {2, 0, 0, 1, 0, 0}, false, true},
  };
  const float pick[2] = {0, 0};
  for (const auto& c : cases) {
    CurveWords a = curve(POLYL3, c.a), b = curve(POLYL3, c.b);
    orient_for_join(pick, pick, a, b, nullptr);
    EXPECT_EQ(word_float(a[12]) != c.a[0], c.a_turned) << c.what;
    EXPECT_EQ(word_float(b[12]) != c.b[0], c.b_turned) << c.what;
  }
}

TEST_F(CurveJoin, OrientWithAGapFollowsThePicks) {
  // Picks near the first's start and the second's end: both turn.
  CurveWords a = curve(POLYL3, {0, 0, 0, 1, 0, 0}), b = curve(POLYL3, {5, 0, 0, 3, 0, 0});
  const float p1[2] = {0.1f, 0}, p2[2] = {3.1f, 0};
  orient_for_join(p1, p2, a, b, nullptr);
  EXPECT_EQ(word_float(a[12]), 1);
  EXPECT_EQ(word_float(b[12]), 3);
}

TEST_F(CurveJoin, TwoPolylinesShareTheSeamOrClose) {
  const CurveWords open = join_curve_records(curve(POLYL3, {0, 0, 0, 1, 0, 0}), curve(POLYL3, {1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(kids(node_list(CURVESET, 99, {open})), (std::vector<Kid>{{POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0}}}));
  const CurveWords loop =
      join_curve_records(curve(POLYL3, {0, 0, 0, 1, 0, 0, 1, 1, 0}), curve(POLYL3, {1, 1, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(kids(node_list(CURVESET, 99, {loop})),
            (std::vector<Kid>{{POLYG3, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}}}));
}

TEST_F(CurveJoin, BezierGapGetsOneStraightSegment) {
  const CurveWords a = curve(BEZ_CURV3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  const CurveWords b = curve(BEZ_CURV3, {6, 0, 0, 7, 1, 0, 8, 1, 0, 9, 0, 0});
  const CurveWords j = join_curve_records(a, b);
  ASSERT_EQ(rec_datalen(j.data()), 36);
  EXPECT_EQ(rec_listtype(j.data()), BEZ_CURV3);
  const std::vector<float> seam = {3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(word_float(j[static_cast<std::size_t>(24 + i)]), seam[static_cast<std::size_t>(i)]) << i;
  // Touching ends take no segment.
  const CurveWords b2 = curve(BEZ_CURV3, {3, 0, 0, 4, 1, 0, 5, 1, 0, 6, 0, 0});
  EXPECT_EQ(rec_datalen(join_curve_records(a, b2).data()), 24);
}

TEST_F(CurveJoin, ShortBsplinesStayInTheirPoints) {
  // Four points meeting end to end are too few to close: they stay as joined.
  std::vector<CurveWords> k = {curve(BSP_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}),
                               curve(BSP_CURV3, {3, 0, 0, 3, 1, 0, 1, 1, 0, 0, 0, 0})};
  join_curves_pass(k, 3, BSPLINE, 0.01f);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(kids(node_list(CURVESET, 99, {k[0]})),
            (std::vector<Kid>{{BSP_CURV3, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0}}}));
  // A seam of shared clamps closing on three points erases no more than there is.
  const CurveWords j = join_curve_records(curve(BSP_CURV3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}),
                                          curve(BSP_CURV3, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rec_datalen(j.data()) % 3, 0);
  EXPECT_EQ(j.size(), static_cast<std::size_t>(rec_totlen(j.data())));
}

// The model-list shifts asked for: (offset, words).
std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> g_shifts;

TEST_F(CurveJoin, PickedCurvesMoveTheListEntriesBehind) {
  model_buffer = init_model_arena(1 << 16);
  ASSERT_NE(model_buffer, nullptr);
  const Words a = curve(POLYL3, {0, 0, 0, 1, 0, 0});
  const Words p = curve(POLYL3, {0, 5, 0, 1, 5, 0});
  const Words b = curve(POLYL3, {1, 0, 0, 2, 0, 0, 3, 0, 0});
  const Words model = node_list(ROOT, 99, {node_list(TMPSET, 99, {a, p, b}), node_list(TMPSET, 99, {})});
  std::copy(model.begin(), model.end(), model_buffer);
  int32_t* set = rec_data(model_buffer);
  const std::ptrdiff_t a_at = get_nth_child(set, 1) - model_buffer;
  const std::ptrdiff_t b_at = get_nth_child(set, 3) - model_buffer;
  g_shifts.clear();
  const auto saved = core_hooks().model_list_shift_from;
  core_hooks().model_list_shift_from = [](const int32_t* from, std::ptrdiff_t words) {
    g_shifts.emplace_back(from - model_buffer, words);
  };
  const float pick1[2] = {1, 0}, pick2[2] = {1, 0};
  int32_t* joined = join_picked_curves(get_nth_child(set, 1), get_nth_child(set, 3), pick1, pick2, nullptr);
  core_hooks().model_list_shift_from = saved;
  ASSERT_NE(joined, nullptr);
  // b goes, then a grows by b's last two points.
  const std::ptrdiff_t la = static_cast<std::ptrdiff_t>(a.size()), lb = static_cast<std::ptrdiff_t>(b.size());
  EXPECT_EQ(g_shifts, (std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>{{b_at + lb, -lb}, {a_at + la, 6}}));
}

TEST_F(CurveJoin, PickedCurvesOfTheModelBecomeOne) {
  model_buffer = init_model_arena(1 << 16);
  ASSERT_NE(model_buffer, nullptr);
  const Words a = curve(BEZ_CURV3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0});
  const Words b = curve(BEZ_CURV3, {6, 0, 0, 7, 1, 0, 8, 1, 0, 9, 0, 0});
  const Words p = curve(POLYL3, {0, 5, 0, 1, 5, 0});
  const Words model = node_list(ROOT, 99, {node_list(TMPSET, 99, {a, p, b})});
  std::copy(model.begin(), model.end(), model_buffer);
  int32_t* set = rec_data(model_buffer);
  const float pick1[2] = {3, 0}, pick2[2] = {6, 0};
  // Forms differ: message, nothing changes.
  EXPECT_EQ(join_picked_curves(get_nth_child(set, 1), get_nth_child(set, 2), pick1, pick2, nullptr), nullptr);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M2594"});
  EXPECT_EQ(Words(model_buffer, model_buffer + model.size()), model);
  // The later pick first: the earlier record takes the joined curve.
  int32_t* joined = join_picked_curves(get_nth_child(set, 3), get_nth_child(set, 1), pick2, pick1, nullptr);
  ASSERT_EQ(joined, rec_data(set));
  const auto k = kids(set);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].listtype, BEZ_CURV3);
  ASSERT_EQ(k[0].xs.size(), 36u);
  // Picked near b's start and a's end, b comes first, then the gap, then a.
  EXPECT_FLOAT_EQ(k[0].xs[0], 9);
  EXPECT_FLOAT_EQ(k[0].xs[33], 0);
  EXPECT_EQ(k[1].listtype, POLYL3);
  EXPECT_EQ(rec_datalen(model_buffer), rec_totlen(set));
}

}  // namespace

}  // namespace curves_curve_join_test
