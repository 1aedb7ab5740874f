#include "drawing2d/sheet/circle_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing2d/tests/measure_fixture.h"

namespace drawing2d_circle_measures_test {

namespace {

using namespace measure_fixture;

constexpr double kDegree = 3.14159265358979 / 180.0;

Point on_circle(float cx, float cy, float r, double degrees) {
  return {static_cast<float>(cx + r * std::cos(degrees * kDegree)),
          static_cast<float>(cy + r * std::sin(degrees * kDegree))};
}

void set_picks(const Point& a, const Point& b, const Point& c) {
  const Point* p[3] = {&a, &b, &c};
  for (int n = 1; n <= 3; ++n) {
    pick_point(n)[0] = (*p[n - 1])[0];
    pick_point(n)[1] = (*p[n - 1])[1];
  }
}

void snap_picks(const std::vector<Point>& at) {
  for (int i = 0; i < 3; ++i) {
    const float p[2] = {at[static_cast<std::size_t>(i)][0], at[static_cast<std::size_t>(i)][1]};
    ASSERT_TRUE(pick_snapped_point_at(i, p));
  }
}

float dist(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

using CircleMeasures = MeasureTest;

TEST_F(CircleMeasures, RadiusFromEndEndMiddlePicksRunsThroughTheMiddle) {
  const Point e1 = on_circle(50, 50, 10, 0), e2 = on_circle(50, 50, 10, 90),
              mid = on_circle(50, 50, 10, 45);
  const int view = add_view({{e1, mid, e2}});
  snap_picks({e1, e2, mid});
  ASSERT_EQ(fit_circle_measure(0), 1);
  const CircleMeasureState& c = circle_measure_state();
  EXPECT_EQ((Point{c.fit_middle[0], c.fit_middle[1]}), mid);
  EXPECT_NEAR(c.circle_centre[0], 50, 1e-3);
  EXPECT_NEAR(c.circle_centre[1], 50, 1e-3);
  EXPECT_NEAR(c.circle_radius, 10, 1e-3);
  auto r = scratch();
  ASSERT_EQ(r.size(), 3u);  // arc, leader, arrowhead
  const auto arc = points(r[0]);
  ASSERT_EQ(arc.size(), 36u);
  float nearest = 1e9f;
  for (const Point& p : arc) nearest = std::min(nearest, dist(p, mid));
  EXPECT_LT(nearest, 0.5f);
  // The first leader starts 2 units outside the middle pick.
  EXPECT_NEAR(dist(point(r[1], 1), Point{50, 50}), 12, 1e-3);

  const float at[2] = {80, 70};
  pick_drag_start_at(at);
  ASSERT_EQ(move_radius_measure_at(1, 0, at), 1);
  EXPECT_EQ(group_texts(measure_list(view)), (std::vector<std::string>{" R10.000"}));
}

TEST_F(CircleMeasures, HoleDiameterCrossesTheCircleWithOneArrowOnTheNearSide) {
  const std::vector<Point> rim = {on_circle(0, 0, 5, 0), on_circle(0, 0, 5, 120),
                                  on_circle(0, 0, 5, 240)};
  add_view({rim});
  snap_picks(rim);
  ASSERT_EQ(fit_circle_measure(1), 1);
  const float mouse[2] = {10, 0};
  ASSERT_EQ(move_radius_measure_at(0, 1, mouse), 1);
  const auto r = scratch();
  ASSERT_GE(r.size(), 5u);
  EXPECT_EQ(points(r[0]).size(), 62u);
  EXPECT_EQ(rec_listtype(r[0]), POLYG2);
  // The leader from the mouse to the centre, on to the far side.
  EXPECT_NEAR(point(r[1], 1)[0], 10, 1e-4);
  EXPECT_NEAR(point(r[2], 1)[0], -5, 1e-3);
  EXPECT_NEAR(point(r[2], 2)[0], 0, 1e-3);
  // The arrow's tip on the near side, its base towards the mouse.
  EXPECT_NEAR(point(r[3], 1)[0], 5, 1e-3);
  EXPECT_NEAR(point(r[3], 2)[0], 9, 1e-3);
  EXPECT_EQ(rec_subtype(r[4]), TEXT);
  EXPECT_EQ(text_of(r[4]), " \xD8" "10.000");
  EXPECT_EQ(point(r[4], 1), (Point{10, 0}));
}

// A failed fit leaves nothing to position, even after an earlier good fit.
TEST_F(CircleMeasures, CollinearPicksGiveNoCircleAndNoPositioning) {
  const std::vector<Point> rim = {on_circle(0, 0, 5, 0), on_circle(0, 0, 5, 120),
                                  on_circle(0, 0, 5, 240)};
  add_view({rim, {{20, 0}, {30, 0}, {40, 0}}});
  snap_picks(rim);
  ASSERT_EQ(fit_circle_measure(0), 1);
  snap_picks({{20, 0}, {30, 0}, {40, 0}});
  reset_measure_scratch();
  EXPECT_EQ(fit_circle_measure(0), 0);
  EXPECT_EQ(add_hole_mark(), 0);
  const float mouse[2] = {10, 0};
  EXPECT_EQ(move_radius_measure_at(1, 0, mouse), 0);
  EXPECT_EQ(rec_datalen(measure_scratch()), 0);
  EXPECT_EQ(group_texts(measure_list(0)).size(), 0u);
}

TEST_F(CircleMeasures, AHoleMarkJoinsTheViewLinesAndSurvivesSaveAndReopen) {
  const std::vector<Point> rim = {on_circle(5, 5, 5, 0), on_circle(5, 5, 5, 90),
                                  on_circle(5, 5, 5, 180)};
  add_view({rim});
  snap_picks(rim);
  float before[2];
  ASSERT_TRUE(pick_mark_position(pick_state().pick_mark_2, before));
  ASSERT_EQ(add_hole_mark(), 1);
  // The marks still name their vertices after the record grew.
  float after[2];
  ASSERT_TRUE(pick_mark_position(pick_state().pick_mark_2, after));
  EXPECT_EQ((Point{after[0], after[1]}), (Point{before[0], before[1]}));

  const auto lines_of = [] {
    int32_t* d = drawing_table().entries[0].drawing();
    std::vector<std::vector<Point>> out;
    for (int32_t* r : rec_children(d + rec_headlen(d))) out.push_back(points(r));
    return out;
  };
  const auto lines = lines_of();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NEAR(lines[1][0][1], 10.2, 1e-3);  // from above the circle to the centre
  EXPECT_NEAR(lines[1][1][0], 5, 1e-3);
  EXPECT_NEAR(lines[4][0][0], -0.2, 1e-3);

  // A later pick snaps to the centre.
  const float near_centre[2] = {5.1f, 4.9f};
  ASSERT_TRUE(pick_snapped_point_at(0, near_centre));
  EXPECT_NEAR(pick_point(1)[0], 5, 1e-3);

  const auto path = dir_ / "marked.rvd";
  ASSERT_EQ(write_drawing_file(path), 1);
  drawing_table_reset();
  ASSERT_EQ(read_drawing_file(path), 1);
  EXPECT_EQ(lines_of(), lines);
}

TEST_F(CircleMeasures, AngleTakesTheSmallerSideUnlessTheMouseIsOnTheFarSide) {
  add_view({{{0, 0}, {1, 1}}});
  set_picks(on_circle(0, 0, 10, 10), {0, 0}, on_circle(0, 0, 20, 350));
  ASSERT_EQ(start_angle_measure(), 1);
  const CircleMeasureState& c = circle_measure_state();
  EXPECT_NEAR(c.angle_start, -10, 1e-3);
  EXPECT_NEAR(c.angle_end, 10, 1e-3);
  EXPECT_NEAR(c.angle_sweep, 20, 1e-3);
  EXPECT_NEAR(c.arc_radius, 10, 1e-4);
  ASSERT_EQ(scratch().size(), 1u);
  EXPECT_NEAR(point(scratch()[0], 1)[1], -10 * std::sin(10 * kDegree), 1e-3);

  struct Case {
    double mouse_degrees;
    const char* text;
  };
  for (const Case m : {Case{0, " 20.000\xB0"}, Case{180, " 340.000\xB0"}}) {
    SCOPED_TRACE(m.mouse_degrees);
    const Point p = on_circle(0, 0, 15, m.mouse_degrees);
    ASSERT_EQ(move_angle_measure_at(0, p.data()), 1);
    const auto r = scratch();
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(text_of(r[1]), m.text);
    const auto arc = points(r[0]);
    // The outer side runs from the end (10) round to the start (-10).
    if (m.mouse_degrees == 180) {
      EXPECT_NEAR(arc[arc.size() / 2][0], -15, 1e-3);
    }
  }
}

TEST_F(CircleMeasures, AngleArcReachesOutToTheMouseAndCommitsWithArrows) {
  const int view = add_view({{{0, 0}, {1, 1}}});
  set_picks({10, 0}, {0, 0}, {0, 10});
  ASSERT_EQ(start_angle_measure(), 1);
  const Point mouse = on_circle(0, 0, 8, -30);
  ASSERT_EQ(move_angle_measure_at(1, mouse.data()), 1);
  int32_t* list = measure_list(view);
  EXPECT_EQ(group_texts(list), (std::vector<std::string>{" 90.000\xB0"}));
  const auto r = rec_children(list);
  const auto arc = points(r[0]);
  ASSERT_EQ(arc.size(), 20u);  // 90 / 180 x 32 + 4
  EXPECT_NEAR(arc.front()[0], mouse[0], 1e-3);
  EXPECT_NEAR(arc.front()[1], mouse[1], 1e-3);
  EXPECT_NEAR(arc.back()[0], 0, 1e-3);
  EXPECT_NEAR(arc.back()[1], 8, 1e-3);
  // Arrowheads on both arc ends, then the extension lines just past them.
  EXPECT_EQ(point(r[1], 1), arc.front());
  EXPECT_EQ(point(r[2], 1), arc.back());
  EXPECT_NEAR(dist(point(r[4], 2), {0, 0}), 8.2, 1e-3);
  EXPECT_EQ(rec_subtype(r[5]), TEXT);
}

TEST_F(CircleMeasures, AnglePointCountFollowsTheSweep) {
  add_view({{{0, 0}, {1, 1}}});
  struct Case {
    Point second;
    int points;
  };
  for (const Case c : {Case{{-10, 0}, 36}, Case{{10, 0}, 4}, Case{{0, 10}, 20},
                       Case{{10, 10}, 12}}) {
    SCOPED_TRACE(c.points);
    set_picks({10, 0}, {0, 0}, c.second);
    ASSERT_EQ(start_angle_measure(), 1);
    EXPECT_EQ(circle_measure_state().angle_points, c.points);
    EXPECT_EQ(get_point2d_count(scratch()[0]), c.points);
  }
}

TEST_F(CircleMeasures, BalloonCircleIsTwoMillimetresOnThePaper) {
  set_scale(0.5);
  const int view = add_view({{{0, 0}, {10, 0}}});
  const float target[2] = {9, 1}, mouse[2] = {10, 20};
  ASSERT_TRUE(pick_leader_target_at(target));
  ASSERT_EQ(build_leader_at(0, 1, mouse), 1);
  const auto r = scratch();
  ASSERT_EQ(r.size(), 2u);
  const auto leader = points(r[0]);
  ASSERT_EQ(leader.size(), 5u);
  EXPECT_EQ(leader[0], (Point{10, 0}));
  EXPECT_EQ(leader[4], (Point{10, 20}));
  const Point centre{10, 24};
  const auto circle = points(r[1]);
  ASSERT_EQ(circle.size(), 62u);
  for (const Point& p : circle) EXPECT_NEAR(dist(p, centre), 4, 1e-4);
  ASSERT_EQ(build_leader_at(1, 0, mouse), 1);
  EXPECT_EQ(rec_children(measure_list(view)).size(), 1u);  // the plain leader
}

TEST_F(CircleMeasures, CirclePairCopiesTheRadius) {
  add_view({{{0, 0}, {10, 0}}});
  pick_point(1)[0] = 0;
  pick_point(1)[1] = 0;
  const float m[2] = {6, 8}, n[2] = {20, 20};
  ASSERT_EQ(start_circle_measure_at(0, m), 1);
  EXPECT_NEAR(circle_measure_state().arc_radius, 5, 1e-5);
  ASSERT_EQ(copy_circle_measure_at(1, n), 1);
  const auto list = rec_children(measure_list(0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NEAR(dist(point(list[0], 1), {20, 20}), 5, 1e-4);
}

}  // namespace

}  // namespace drawing2d_circle_measures_test
