#include "drawing2d/sheet/measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/native_file.h"
#include "core/tests/locale_fixture.h"
#include "drawing2d/tests/measure_fixture.h"

namespace drawing2d_measures_test {

namespace {

using namespace measure_fixture;

class Measures : public MeasureTest {
 protected:
  static void pick(int i, float x, float y, int kind) {
    const float p[2] = {x, y};
    ASSERT_EQ(pick_distance_point_at(i, p, kind), 1);
  }
  // A horizontal distance between the vertices nearest the two points,
  // committed to the current view.
  static void commit_distance(float x1, float y1, float x2, float y2) {
    pick(0, x1, y1, kDistanceHorizontal);
    pick(1, x2, y2, kDistanceHorizontal);
    ASSERT_EQ(start_distance_measure(kDistanceHorizontal), 1);
    ASSERT_EQ(commit_measure(), 1);
    clear_pick_marks();
  }
};

// Two vertical edges, the right one higher up.
const std::vector<Polyline> kEdges = {{{10, 0}, {10, 5}, {10, 10}},
                                      {{35.4f, 2}, {35.4f, 7}, {35.4f, 12}}};

void expect_near(const Point& a, const Point& b) {
  EXPECT_NEAR(a[0], b[0], 1e-5);
  EXPECT_NEAR(a[1], b[1], 1e-5);
}

TEST_F(Measures, HorizontalDistancePickedRightToLeftRunsLeftToRight) {
  add_view(kEdges);
  pick(0, 35, 2.5f, kDistanceHorizontal);  // snaps to (35.4, 2)
  pick(1, 9, -1, kDistanceHorizontal);     // snaps to (10, 0), then takes y 2
  EXPECT_EQ((Point{pick_point(2)[0], pick_point(2)[1]}), (Point{10, 2}));
  ASSERT_EQ(start_distance_measure(kDistanceHorizontal), 1);
  const auto r = scratch();
  ASSERT_GE(r.size(), 5u);
  // The dimension line: tips on the left and the right end.
  EXPECT_EQ(point(r[0], 1), (Point{10, 2}));
  EXPECT_EQ(point(r[0], 5), (Point{35.4f, 2}));
  // The first extension line from just above the dimension line down to the
  // left vertex; the second reaches the right one.
  EXPECT_EQ(points(r[1]), (std::vector<Point>{{10, 2.2f}, {10, 0}}));
  EXPECT_EQ(point(r[2], 2), (Point{35.4f, 2}));
  EXPECT_EQ(rec_subtype(r[3]), TEXT);
  EXPECT_EQ(text_of(r[3]), " 25.400");
  EXPECT_EQ(point(r[3], 1), (Point{(10 + 35.4f) / 2, 3}));
}

TEST_F(Measures, ValueTextsStartWithABlankAndIgnoreTheLocale) {
  CommaLocale comma;
  EXPECT_EQ(format_measure_value(25.4, ""), " 25.400");
  EXPECT_EQ(format_measure_value(20.0, "\xB0"), " 20.000\xB0");
  EXPECT_EQ(format_prefixed_value("R", 10.0), " R10.000");
  EXPECT_EQ(format_prefixed_value("\xD8", 10.0), " \xD8" "10.000");
  EXPECT_EQ(format_measure_value(-0.0004, ""), " -0.000");
}

// The arrows sit inside a line of at least two arrow lengths on the paper
// (their base towards the other end), outside a shorter one.
TEST_F(Measures, ShortDimensionLinesHaveTheirArrowsOutside) {
  struct Case {
    double scale;
    float length;
    bool outside;
  };
  for (const Case c : {Case{1, 20, false}, Case{1, 7.9f, true}, Case{0.5, 15, true},
                       Case{0.5, 17, false}, Case{2, 5, false}, Case{2, 3.9f, true}}) {
    SCOPED_TRACE(c.scale * 100 + c.length);
    set_scale(c.scale);
    const float a[2] = {1, 1}, b[2] = {1 + c.length, 1};
    const Words line = build_dimension_line(a, b);
    const auto p = points(line.data());
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0], (Point{1, 1}));
    EXPECT_EQ(p[4], (Point{b[0], 1}));
    const float l = 4.0f / static_cast<float>(c.scale);
    EXPECT_NEAR(p[1][0], c.outside ? 1 - l : 1 + l, 1e-4);
    EXPECT_NEAR(p[6][0], c.outside ? b[0] + l : b[0] - l, 1e-4);
    EXPECT_NEAR(std::fabs(p[1][1] - 1), 0.8 / c.scale, 1e-4);
  }
}

TEST_F(Measures, ArrowheadPointsAlongItsAngle) {
  set_scale(0.5);
  reset_measure_scratch();
  add_arrowhead(5, 5, 90);
  const auto r = scratch();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(rec_listtype(r[0]), POLYG2);
  const auto p = points(r[0]);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], (Point{5, 5}));
  // Its base 8 below the tip, 1.6 either side.
  EXPECT_NEAR(p[1][0], 5 - 1.6, 1e-5);
  EXPECT_NEAR(p[1][1], 5 - 8, 1e-5);
  EXPECT_NEAR(p[2][0], 5 + 1.6, 1e-5);
}

TEST_F(Measures, VerticalDistanceRunsBottomToTopAndDragsSideways) {
  add_view(kEdges);
  const float top[2] = {35, 13}, bottom[2] = {9, 1};
  ASSERT_EQ(pick_distance_point_at(0, top, kDistanceVertical), 1);
  ASSERT_EQ(pick_distance_point_at(1, bottom, kDistanceVertical), 1);
  ASSERT_EQ(start_distance_measure(kDistanceVertical), 1);
  // The second point took the first's x; after the swap the line starts low.
  EXPECT_EQ(point(scratch()[0], 1), (Point{35.4f, 0}));
  EXPECT_EQ(point(scratch()[0], 5), (Point{35.4f, 12}));
  EXPECT_EQ(text_of(scratch()[3]), " 12.000");
  pick_drag_start_at(top);
  const float to[2] = {40, 20};
  ASSERT_EQ(move_distance_measure_at(0, to, kDistanceVertical), 1);
  expect_near(point(scratch()[0], 1), Point{40.4f, 0});
  EXPECT_EQ(point(scratch()[1], 2), (Point{10, 0}));  // the extension still reaches the vertex
  EXPECT_EQ(group_texts(measure_scratch()), (std::vector<std::string>{" 12.000"}));
}

TEST_F(Measures, PointDistanceKeepsItsLengthWhenDraggedAcross) {
  add_view({{{0, 0}, {3, 4}}});
  pick(0, 0, 0, kDistancePoint);
  pick(1, 3, 4, kDistancePoint);
  ASSERT_EQ(start_distance_measure(kDistancePoint), 1);
  EXPECT_EQ(text_of(scratch()[3]), " 5.000");
  const float from[2] = {1, 1}, to[2] = {3, 1};
  pick_drag_start_at(from);
  ASSERT_EQ(move_distance_measure_at(1, to, kDistancePoint), 1);
  int32_t* list = measure_list(0);
  EXPECT_EQ(group_texts(list), (std::vector<std::string>{" 5.000"}));
  const auto line = points(rec_children(list)[0]);
  const float dx = line[4][0] - line[0][0], dy = line[4][1] - line[0][1];
  EXPECT_NEAR(std::hypot(dx, dy), 5, 1e-5);
  // A mostly vertical line follows the mouse's x along its normal.
  expect_near(line[0], Point{1.6f, -1.2f});
}

TEST_F(Measures, ExtentsGoLeftOfAndBelowTheViewAndCommitTogether) {
  add_view({{{2, 3}, {12, 3}, {12, 8}}});
  ASSERT_EQ(start_extent_measure(1), 1);
  auto r = scratch();
  expect_near(points(r[0]).front(), Point{1.8f, 3});
  expect_near(points(r[0])[4], Point{1.8f, 8});
  const float press[2] = {0, 0}, release[2] = {-3, 7};
  pick_drag_start_at(press);
  ASSERT_EQ(move_extent_measure_at(0, 1, release), 1);
  ASSERT_EQ(start_extent_measure(0), 1);
  r = scratch();
  expect_near(points(r[0]).front(), Point{-1.2f, 3});  // moved sideways only
  EXPECT_EQ(group_texts(measure_scratch()), (std::vector<std::string>{" 5.000", " 10.000"}));
  pick_drag_start_at(press);
  const float down[2] = {5, -2};
  ASSERT_EQ(move_extent_measure_at(1, 0, down), 1);
  int32_t* list = measure_list(0);
  EXPECT_EQ(group_texts(list), (std::vector<std::string>{" 5.000", " 10.000"}));
  // The horizontal line follows the drag down, its text one unit above it.
  bool seen = false;
  rec_for_each_child(list, [&](const int32_t* c) {
    if (rec_subtype(c) == TEXT && text_of(c) == " 10.000") {
      expect_near(point(c, 1), Point{7, 1.8f});
      seen = true;
      return false;
    }
    return true;
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(rec_datalen(measure_scratch()), 0);
}

TEST_F(Measures, SnappingTakesTheNearestVertexAndIgnoresAViewWithoutOne) {
  add_view({{{0, 0}, {4, 0}}, {{5, 5}}, {{1, 1}, {9, 9}}});
  PickMark mark;
  float v[2];
  const float p[2] = {5, 4.8f};
  ASSERT_TRUE(snap_to_view_point(p, &mark, v));  // the one-point record is skipped
  EXPECT_EQ((Point{v[0], v[1]}), (Point{4, 0}));
  EXPECT_EQ(mark.point, 2);
  const float q[2] = {8, 8};
  ASSERT_TRUE(pick_snapped_point_at(2, q));
  EXPECT_EQ((Point{pick_point(3)[0], pick_point(3)[1]}), (Point{9, 9}));

  add_view({{{1, 1}}});
  const PickMark before = pick_state().pick_mark_1;
  EXPECT_FALSE(pick_snapped_point_at(0, p));
  EXPECT_EQ(pick_state().pick_mark_1, before);
  EXPECT_FALSE(pick_snapped_point_at(3, q));
}

TEST_F(Measures, CommitGrowsTheMeasuresAndKeepsPickMarksValid) {
  const int view = add_view(kEdges);
  const float p[2] = {10, 9};
  ASSERT_TRUE(pick_snapped_point_at(0, p));
  const std::size_t start = drawing_table().entries[0].capacity(DrawingSlot::kMeasures);
  for (int i = 0; i < 40; ++i) {
    pick(0, 10, 0, kDistanceHorizontal);
    pick(1, 35, 2, kDistanceHorizontal);
    ASSERT_EQ(start_distance_measure(kDistanceHorizontal), 1);
    ASSERT_EQ(commit_measure(), 1);
  }
  const DrawingEntry& e = drawing_table().entries[static_cast<std::size_t>(view)];
  EXPECT_GT(e.capacity(DrawingSlot::kMeasures), start);
  EXPECT_TRUE(model_tree_is_valid(e.record(DrawingSlot::kMeasures),
                                  e.capacity(DrawingSlot::kMeasures), false));
  EXPECT_EQ(group_texts(measure_list(view)).size(), 40u);
  float v[2];
  ASSERT_TRUE(pick_mark_position(pick_state().pick_mark_2, v));
  EXPECT_EQ((Point{v[0], v[1]}), (Point{35.4f, 2}));
}

TEST_F(Measures, AClickInsideATextBoxPicksItsGroupAndNotItsLines) {
  const int first = add_view(kEdges);
  commit_distance(10, 0, 35.4f, 2);  // text at (22.7, 1)
  commit_distance(10, 10, 35.4f, 12);  // text at (22.7, 11)
  // On the second measure's text; then on the first's dimension line.
  ASSERT_TRUE(pick_measure_text_at_sheet(23, 11.5));
  EXPECT_EQ(has_picked_measure_text(), 1);
  EXPECT_EQ(drawing_table().picked_measure_view, first);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ASSERT_EQ(get_picked_text_box(&x0, &x1, &y0, &y1), 1);
  EXPECT_NEAR(y0, 11, 1e-5);
  EXPECT_LT(x0, 23);
  EXPECT_GT(x1, 23);
  const auto picked = drawing_table().picked_measure_text;
  EXPECT_FALSE(pick_measure_text_at_sheet(15, 10));
  EXPECT_EQ(drawing_table().picked_measure_text, picked);
  EXPECT_EQ(get_picked_text(), " 25.400");
}

// Views that share the place on the sheet: the last one in table order but
// the header block wins and becomes current.
TEST_F(Measures, ThePickGoesToTheLastViewHitButNeverTheHeaderBlock) {
  for (const int32_t kind : {0, 2, kViewHeader}) {
    add_view(kEdges, kind);
    commit_distance(10, 0, 35.4f, 2);
  }
  drawing_table().current_drawing = 0;
  ASSERT_TRUE(pick_measure_text_at_sheet(23, 1.5));
  EXPECT_EQ(drawing_table().picked_measure_view, 1);
  EXPECT_EQ(drawing_table().current_drawing, 1);
}

TEST_F(Measures, ReplacingATextMovesItsMeasureLastAndKeepsLongTexts) {
  const int view = add_view(kEdges);
  commit_distance(10, 0, 35.4f, 2);
  commit_distance(10, 10, 35.4f, 12);
  commit_distance(10, 5, 35.4f, 7);
  // The words of the second and third measures.
  const std::vector<int32_t> rest(rec_children(measure_list(view))[11],
                                  rec_end(measure_list(view)));
  ASSERT_TRUE(pick_measure_text_at_sheet(23, 1.5));
  const std::string longer(100, 'x');
  ASSERT_EQ(replace_measure_text(longer.c_str()), 1);
  EXPECT_EQ(has_picked_measure_text(), 0);
  int32_t* list = measure_list(view);
  EXPECT_EQ(group_texts(list), (std::vector<std::string>{" 25.400", " 25.400", longer}));
  // The first group's geometry moved with it; the others did not change.
  std::vector<int32_t*> kids = rec_children(list);
  EXPECT_EQ(point(kids[0], 1), (Point{10, 10}));
  ASSERT_EQ(kids.size(), 11u + 11u + 105u);  // lines, TEXT, a stroke a glyph, TEXT
  EXPECT_EQ(point(kids[11], 1), (Point{10, 5}));
  EXPECT_EQ(point(kids[22], 1), (Point{10, 0}));
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), kids[0]));
  // Picked again, the whole text reads back.
  ASSERT_TRUE(pick_measure_text_at_sheet(23, 1.5));
  EXPECT_EQ(get_picked_text(), longer);
  EXPECT_EQ(replace_measure_text(nullptr), 0);
}

TEST_F(Measures, DeletingTheMeasureAfterABalloonDeletesBoth) {
  const int view = add_view(kEdges);
  const float target[2] = {10, 10}, at[2] = {20, 20};
  ASSERT_TRUE(pick_leader_target_at(target));
  ASSERT_EQ(build_leader_at(1, 1, at), 1);
  commit_distance(10, 0, 35.4f, 2);
  commit_distance(10, 10, 35.4f, 12);
  const std::size_t last = rec_children(measure_list(view)).size();
  ASSERT_TRUE(pick_measure_text_at_sheet(23, 1.5));
  EXPECT_EQ(delete_picked_measure(), 1);
  std::vector<int32_t*> kids = rec_children(measure_list(view));
  EXPECT_EQ(group_texts(measure_list(view)), (std::vector<std::string>{" 25.400"}));
  EXPECT_EQ(kids.size(), (last - 2) / 2);  // the balloon's two records went too
  EXPECT_EQ(point(kids[0], 1), (Point{10, 10}));
  EXPECT_EQ(delete_picked_measure(), 0);
}

}  // namespace

}  // namespace drawing2d_measures_test
