// The trim-curve editing core on a surface with two trim curves and a frame,
// made in code; pixels are (u, v) times 10.
#include "view/trimcrved.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/record_types.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace view_trimcrved_test {

namespace {

using Points = std::vector<float>;

void expect_near(const Points& got, const Points& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " word " << i;
}

class TrimEdit : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    trim_edit_state_reset();
    trim_edit_hooks().pixel_to_uv = [](int x, int y, float uv[2]) {
      uv[0] = x / 10.0f, uv[1] = y / 10.0f;
      return 1;
    };
    const Off g = add_group("part");
    surface_ = add_child(g, NODE, POLYHD);
    for (int r = 0; r < 4; ++r) add_points(surface_, POLYL3, 3);
    set_ = add_child(g, NODE, INTERSET2);
    add_2d(set_, POLYG2, FRAME, {-1, -2, 5, -2, 5, 6, -1, 6});
    square_ = add_2d(set_, POLYG2, INTER, {0, 0, 1, 0, 1, 1, 0, 1});
    line_ = add_2d(set_, POLYL2, INTER, {0, 0, 2, 0, 4, 0});
    after_ = add_group("after");
    build_list();
  }
  void TearDown() override {
    trim_edit_state_reset();
    current_node = nullptr;
    for (ModelNode* n : made_) model_node_free(n);
    ModelTreeTest::TearDown();
  }
  static Off add_2d(Off parent, int32_t lt, int32_t subtype, const Points& uv) {
    std::vector<int32_t> r = header(lt, subtype);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : uv) r.push_back(float_word(v));
    r[W_DATALEN] = static_cast<int32_t>(uv.size());
    return off(lastinsert(at(parent), model_buffer, r.data()));
  }
  // Edits the trim curve at off (a node of its own is made for it).
  int edit(Off rec) {
    ModelNode* n = model_node_find(at(rec));
    if (!n) made_.push_back(n = model_node_for_entity(at(rec)));
    current_node = n;
    return trimcrved_begin_edit();
  }
  static Points points() {
    const int32_t* w = trimcrved_working_copy();
    Points out;
    for (int i = 0; w && i < rec_datalen(w); ++i) out.push_back(word_float(w[rec_headlen(w) + i]));
    return out;
  }
  // Edits a new open trim curve of the surface.
  int edit_new(const Points& uv) { return edit(add_2d(set_, POLYL2, INTER, uv)); }
  // The knot of point i of the working copy, (p[i-1] + 4 p[i] + p[i+1]) / 6.
  static Points knot(int i) {
    const Points p = points();
    Points k(2);
    for (int c = 0; c < 2; ++c) {
      const auto at = [&](int j) { return p[static_cast<std::size_t>(2 * (j - 1) + c)]; };
      k[static_cast<std::size_t>(c)] = (at(i - 1) + 4 * at(i) + at(i + 1)) / 6;
    }
    return k;
  }
  Off surface_ = 0, set_ = 0, square_ = 0, line_ = 0, after_ = 0;
  std::vector<ModelNode*> made_;
};

TEST_F(TrimEdit, EditingStartsOnATrimCurveOrOnItsSurface) {
  int number = 0, count = 0, closed = 0;
  ASSERT_EQ(edit(surface_), 1);
  trimcrved_trim_info(&number, &count, &closed);
  EXPECT_EQ(std::vector<int>({number, count, closed}), std::vector<int>({1, 4, 1}));
  EXPECT_TRUE(trimcrved_is_edited_trim(at(square_)));
  ASSERT_EQ(edit(line_), 1);
  trimcrved_trim_info(&number, &count, &closed);
  EXPECT_EQ(std::vector<int>({number, count, closed}), std::vector<int>({2, 3, 0}));
  EXPECT_FALSE(trimcrved_is_edited_trim(at(square_)));
  // A group is no surface: the edit ends, nothing starts.
  trimcrved_end_edit();
  EXPECT_EQ(edit(off(model_buffer)), 0);
  EXPECT_FALSE(trimcrved_is_editing());
  EXPECT_EQ(trimcrved_current_index(), 0);

  float box[4];
  current_node = model_node_find(at(surface_));
  ASSERT_EQ(trimcrved_domain_box(&box[0], &box[1], &box[2], &box[3]), 1);
  EXPECT_EQ(Points(box, box + 4), (Points{0, 3, 0, 3}));
  ASSERT_EQ(trimcrved_all_box(&box[0], &box[1], &box[2], &box[3]), 1);
  EXPECT_EQ(Points(box, box + 4), (Points{-1, 5, -2, 6}));
}

TEST_F(TrimEdit, PointEditsOfOpenAndClosedCurves) {
  struct Case {
    const char* what;
    Off* curve;
    int current;
    void (*edit)();
    Points after;
    int index;
  } cases[] = {
      {"midpoints closed, first", &square_, 1, trimcrved_add_midpoints, {0, .5f, 0, 0, .5f, 0, 1, 0, 1, 1, 0, 1}, 2},
      {"midpoints closed, last", &square_, 4, trimcrved_add_midpoints, {0, 0, 1, 0, 1, 1, .5f, 1, 0, 1, 0, .5f}, 5},
      {"midpoints open end", &line_, 3, trimcrved_add_midpoints, {0, 0, 2, 0, 3, 0, 4, 0}, 4},
      {"double closed", &square_, 3, trimcrved_double_points,
       {0, 0, .5f, 0, 1, 0, 1, .5f, 1, 1, .5f, 1, 0, 1, 0, .5f}, 1},
      {"double open", &line_, 2, trimcrved_double_points, {0, 0, 1, 0, 2, 0, 3, 0, 4, 0}, 1},
      {"delete", &square_, 2, trimcrved_delete_points, {0, 0, 1, 1, 0, 1}, 1},
      {"duplicate", &line_, 2, trimcrved_duplicate_point, {0, 0, 2, 0, 2, 0, 4, 0}, 2},
      {"first point", &square_, 3, trimcrved_set_first_point, {1, 1, 0, 1, 0, 0, 1, 0}, 1},
      {"first point open", &line_, 3, trimcrved_set_first_point, {0, 0, 2, 0, 4, 0}, 3},
      {"insert", &line_, 1, [] { trimcrved_insert_point(10, 30); }, {0, 0, 1, 3, 2, 0, 4, 0}, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(edit(*c.curve), 1) << c.what;
    for (int i = 1; i < c.current; ++i) trimcrved_next_point();
    c.edit();
    EXPECT_EQ(points(), c.after) << c.what;
    EXPECT_EQ(trimcrved_current_index(), c.index) << c.what;
  }
  // A range: the points from the current one to the range end.
  ASSERT_EQ(edit(square_), 1);
  trimcrved_next_point();
  trimcrved_select_range_end(10, 10);
  EXPECT_TRUE(trimcrved_has_range());
  trimcrved_offset_points(0.5, 0);
  EXPECT_EQ(points(), (Points{0, 0, 1.5f, 0, 1.5f, 1, 0, 1}));
  trimcrved_delete_points();
  EXPECT_EQ(points(), (Points{0, 0, 0, 1}));
  EXPECT_FALSE(trimcrved_has_range());
}

TEST_F(TrimEdit, MovesAboutTheFixPointAndOneLevelOfUndo) {
  ASSERT_EQ(edit(square_), 1);
  trimcrved_set_fixpoint(5, 5);  // (0.5, 0.5)
  trimcrved_next_point();        // (1, 0)
  trimcrved_save_undo();
  // A quarter turn, twice in one drag: from the undo copy each time.
  trimcrved_twist(10, 5, 5, 10);
  trimcrved_twist(10, 5, 5, 10);
  float u = 0, v = 0;
  trimcrved_get_current_point(&u, &v);
  EXPECT_NEAR(u, 1, 1e-6);
  EXPECT_NEAR(v, 1, 1e-6);
  trimcrved_undo();
  trimcrved_get_current_point(&u, &v);
  EXPECT_EQ(std::vector<float>({u, v}), std::vector<float>({1, 0}));
  // Polar: on the ray from the fix point at the second position's distance.
  trimcrved_move_polar(0, 0, 5, 15);
  trimcrved_get_current_point(&u, &v);
  EXPECT_NEAR(u, 0.5f + 0.70710678f, 1e-6);
  EXPECT_NEAR(v, 0.5f - 0.70710678f, 1e-6);
  trimcrved_undo();
  // Mirror: the reference (0, 0) differs most in u, so the current point
  // takes its mirror image's u about the fix point (0.3, 0.5).
  trimcrved_set_fixpoint(3, 5);
  trimcrved_mirror_points(0, 0);
  EXPECT_EQ(points(), (Points{0, 0, 0.6f, 0, 1, 1, 0, 1}));
  trimcrved_undo();
  trimcrved_set_grid_step(0.25);
  trimcrved_move_to_grid(0, 0, 13, 6);
  EXPECT_EQ(points(), (Points{0, 0, 1.25f, 0.5f, 1, 1, 0, 1}));
  trimcrved_undo();
  trimcrved_set_move_axis(2);
  trimcrved_move_points_axis(0, 0, 7, 3);
  EXPECT_EQ(points(), (Points{0, 0, 1, 0.3f, 1, 1, 0, 1}));
}

TEST_F(TrimEdit, ApplyPutsTheEditIntoTheModelAndMovesTheNodesBehind) {
  ModelNode* after = model_node_find(at(after_));
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(edit(line_), 1);
  trimcrved_insert_point(10, 10);
  trimcrved_close_curve();
  ASSERT_EQ(trimcrved_apply_edit(), 1);
  EXPECT_EQ(rec_listtype(at(line_)), POLYG2);
  EXPECT_EQ(rec_datalen(at(line_)), 8);
  // Two words more before it.
  EXPECT_EQ(model_node_entity(after), at(after_ + 2));
  EXPECT_EQ(rec_subtype(model_node_entity(after)), GROUP);
  ASSERT_EQ(trim_edit_hooks().node_update_display, nullptr);
  EXPECT_EQ(trimcrved_refresh_surface(), 1);
}

TEST_F(TrimEdit, TwoPointArcOfTheRadiusTheCentrePositionGives) {
  const Points line = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
  struct Case {
    const char* what;
    int cx, cy;  // pixels
    Points top;  // the knot of the arc's middle point
  } cases[] = {
      // Centre (2, -1): radius sqrt 2 about it.
      {"centre below", 20, -10, {2, 0.41421f}},
      // On the chord's middle: half the chord + 1e-6, the half circle on the
      // side away from the first centre candidate (below by 0.0014).
      {"half chord", 20, 0, {2, 0.9986f}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(edit_new(line), 1) << c.what;
    trimcrved_arc2_pick_start(10, 0);
    trimcrved_arc2_pick_end(30, 0);
    trimcrved_select_range_end(40, 0);
    trimcrved_arc2_centre(c.cx, c.cy);
    const Points p = points();
    ASSERT_EQ(p.size(), 26u) << c.what;
    // Points 1, 2, the nine inner points of the curve through the arc, 4, 5.
    expect_near(Points(p.begin(), p.begin() + 6), {0, 0, 1, 0, 1, 0}, c.what);
    expect_near(Points(p.end() - 6, p.end()), {3, 0, 3, 0, 4, 0}, c.what);
    const Points top = knot(7);
    EXPECT_NEAR(top[0], c.top[0], 0.002) << c.what;
    EXPECT_NEAR(top[1], c.top[1], 0.002) << c.what;
    EXPECT_EQ(trimcrved_current_index(), 3) << c.what;
    EXPECT_FALSE(trimcrved_has_range()) << c.what;
  }
  // One pick twice: nothing.
  ASSERT_EQ(edit_new(line), 1);
  trimcrved_arc2_pick_start(10, 0);
  trimcrved_arc2_pick_end(10, 0);
  trimcrved_arc2_centre(20, -10);
  EXPECT_EQ(points(), line);
}

TEST_F(TrimEdit, ArcEndsWidenOverTwoCoincidingNeighbours) {
  struct Case {
    const char* what;
    Points curve;
    int pick_a, pick_b;
    int count, lower;  // points after the arc; the lower end kept
  } cases[] = {
      {"none", {0, 0, 1, 0, 2, 0.5f, 3, 0, 4, 0}, 2, 4, 13, 2},
      {"lower by two, higher by one", {0, 0, 1, 0, 1, 0, 1, 0, 2, 0.5f, 3, 0, 3, 0, 4, 0}, 6, 4, 13, 2},
      // Three copies above the higher end: two are passed over, one stays.
      {"at most two", {0, 0, 1, 0, 2, 0.5f, 3, 0, 3, 0, 3, 0, 3, 0, 4, 0}, 2, 4, 14, 2},
      {"to the first point", {1, 0, 1, 0, 1, 0, 2, 0.5f, 3, 0, 4, 0}, 3, 5, 12, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(edit_new(c.curve), 1) << c.what;
    trim_edit_state().pick[0] = c.pick_a;
    trim_edit_state().pick[1] = c.pick_b;
    trimcrved_arc2_centre(20, -10);
    const Points p = points();
    EXPECT_EQ(p.size(), 2u * c.count) << c.what;
    EXPECT_EQ(trimcrved_current_index(), c.lower + 1) << c.what;
    // The kept lower end, then the arc's first point on it.
    expect_near(Points(p.begin() + 2 * (c.lower - 1), p.begin() + 2 * (c.lower + 1)), {1, 0, 1, 0}, c.what);
  }
}

TEST_F(TrimEdit, ThreePointArcs) {
  struct Case {
    const char* what;
    Points curve;
    int first, middle, last;  // picks; 0: by the pixel (30, 0)
    Points after;             // the points, or empty when an arc was made
    int count;
  } cases[] = {
      {"through the middle", {0, 0, 1, 0, 2, 0.41421f, 3, 0, 4, 0}, 2, 3, 0, {}, 13},
      {"picked from the end", {0, 0, 1, 0, 2, 0.41421f, 3, 0, 4, 0}, 4, 3, 2, {}, 13},
      // The middle on an end moves 0.01 along the curve's direction into
      // that end, here (1, 1) / sqrt 2, and for the end from the point after it.
      {"middle on the start", {0, -1, 1, 0, 1, 0, 2, 1, 3, 0, 4, 0}, 2, 3, 0, {}, 13},
      {"middle on the end", {0, 0, 1, 0, 2, 1, 3, 0, 3, 0, 4, -1}, 2, 5, 0, {}, 13},
      // With no point beyond that end, the points between go and no arc comes.
      {"middle on the first point", {1, 0, 1, 0, 2, 1, 3, 0, 4, 0}, 1, 2, 0, {1, 0, 3, 0, 4, 0}, 3},
      {"middle on the last point", {0, 0, 1, 0, 2, 1, 3, 0, 3, 0}, 2, 5, 0, {0, 0, 1, 0, 3, 0}, 3},
      {"on one line", {0, 0, 1, 0, 2, 0, 3, 0}, 2, 3, 4, {0, 0, 1, 0, 2, 0, 3, 0}, 4},
      {"two picks alike", {0, 0, 1, 0, 2, 1, 3, 0}, 2, 2, 4, {0, 0, 1, 0, 2, 1, 3, 0}, 4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(edit_new(c.curve), 1) << c.what;
    trim_edit_state().pick[0] = c.first;
    trim_edit_state().pick[1] = c.middle;
    if (c.last) {
      const Points p = points();
      const float* at = &p[static_cast<std::size_t>(2 * (c.last - 1))];
      trimcrved_arc3_pick_end(static_cast<int>(at[0] * 10), static_cast<int>(at[1] * 10));
    } else {
      trimcrved_arc3_pick_end(30, 0);
    }
    const Points p = points();
    ASSERT_EQ(p.size(), 2u * c.count) << c.what;
    if (!c.after.empty()) {
      EXPECT_EQ(p, c.after) << c.what;
      continue;
    }
    // The arc over the chord from (1, 0) to (3, 0) about a centre near (2, -1).
    expect_near(Points(p.begin() + 2, p.begin() + 6), {1, 0, 1, 0}, c.what);
    expect_near(Points(p.end() - 6, p.end() - 2), {3, 0, 3, 0}, c.what);
    const Points top = knot(7);
    EXPECT_NEAR(top[0], 2, 0.002) << c.what;
    EXPECT_NEAR(top[1], 0.415f, 0.004) << c.what;
    EXPECT_EQ(trimcrved_current_index(), 3) << c.what;
  }
  // The pick steps set picks 1 and 2 to the nearest points.
  ASSERT_EQ(edit_new({0, 0, 1, 0, 2, 1, 3, 0}), 1);
  trimcrved_arc3_pick_start(29, 1);
  trimcrved_arc3_pick_middle(21, 9);
  EXPECT_EQ(std::vector<int>(trim_edit_state().pick, trim_edit_state().pick + 2), (std::vector<int>{4, 3}));
}

TEST_F(TrimEdit, ArcsGrowBothCopies) {
  ASSERT_EQ(edit_new({0, 0, 1, 0, 2, 0, 3, 0, 4, 0}), 1);
  TrimEditState& s = trim_edit_state();
  s.work.shrink_to_fit();
  s.undo.shrink_to_fit();
  ASSERT_LT(s.work.capacity(), 5u * 2 + 116);
  s.pick[0] = 2, s.pick[1] = 4;
  trimcrved_arc2_centre(20, -10);
  EXPECT_EQ(rec_datalen(trimcrved_working_copy()), 26);
  EXPECT_GE(s.work.capacity(), (5u + 50) * 2 + 100);
  EXPECT_GE(s.undo.capacity(), (5u + 50) * 2 + 100);
}

}  // namespace

}  // namespace view_trimcrved_test
