#include "surfaces/surface_reshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_surface_reshape_test {

// What the reshape dialogs answer and were offered.
struct ReshapeScript {
  bool ok = true;
  bool yes = true;
  int direction = 2;
  float distance = 1;
  int join = 0;
  int offered_join = -5;
  int offered_direction = -5;
  float radius = 1;
  int crosswise = 1, lengthwise = 1;
  int mode = 1;
  float size = 10;
  int yes_no_calls = 0;
};
ReshapeScript& rs() {
  static ReshapeScript s;
  return s;
}

int fake_offset(int* direction, float* distance, int* join) {
  rs().offered_join = *join;
  *direction = rs().direction, *distance = rs().distance;
  *join = *join < 0 ? 0 : rs().join;
  return rs().ok;
}
int fake_radius(float* radius) {
  *radius = rs().radius;
  return rs().ok;
}
int fake_levels(int* crosswise, int* lengthwise) {
  *crosswise = rs().crosswise, *lengthwise = rs().lengthwise;
  return rs().ok;
}
int fake_group_refine(int* mode, float* size) {
  *mode = rs().mode, *size = rs().size;
  return rs().ok;
}
int fake_extend(float* distance, int* direction) {
  rs().offered_direction = *direction;
  *distance = rs().distance;
  if (*direction == 0) *direction = rs().direction;
  return rs().ok;
}
int fake_yes_no(const char*) {
  ++rs().yes_no_calls;
  return rs().yes ? 1 : 0;
}

class ReshapeTest : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    rs() = ReshapeScript{};
    ShellServices& s = shell_services();
    s.msg_box_yes_no = fake_yes_no;
    SurfaceDialogs& d = s.surface_dialogs;
    d.run_offset_surface_dialog = fake_offset;
    d.run_fillet_radius_dialog = fake_radius;
    d.run_refine_levels_dialog = fake_levels;
    d.run_group_refine_dialog = fake_group_refine;
    d.run_extend_dialog = fake_extend;
  }
  static std::ptrdiff_t add_grid(std::ptrdiff_t group, int32_t listtype, int rows, int cols, const PointFn& fn) {
    const auto s = add(group, grid_surface(listtype, rows, cols, fn));
    invalidate_record_bbox(at(s));
    return s;
  }
  static float z_of(const int32_t* s, int r, int c) { return word_float(get_surface_control_point(s, r, c)[2]); }
  static float coord(const int32_t* s, int r, int c, int k) { return word_float(get_surface_control_point(s, r, c)[k]); }
  static std::vector<int32_t*> kids(std::ptrdiff_t list) { return rec_children(at(list)); }
};

void flat(int r, int c, float p[3]) { p[0] = float(c - 1), p[1] = float(r - 1), p[2] = 0; }

Words square_loop(float x0, float y0, float x1, float y1) {
  return point_list(POLYG2, INTER, 12, {x0, y0, x1, y0, x1, y1, x0, y1});
}
Words trim_set(const std::vector<Words>& loops) {
  Words t = node_list(INTERSET2, get_header_length_for_subtype(INTERSET2), loops);
  return t;
}

TEST_F(ReshapeTest, OffsetOutsideNegatesTheDistanceAndOppositeKeepsIt) {
  for (const auto& [direction, z] : {std::pair{1, 2.0f}, {2, -2.0f}}) {
    const auto g = add_group();
    const auto s = add_grid(g, BEZ_CTRL3, 4, 4, flat);
    rs().direction = direction, rs().distance = 2;
    int32_t* o = offset_surface(at(s));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(rec_subtype(o), OFFSURF);
    EXPECT_EQ(o, rec_end(at(s)));
    EXPECT_FLOAT_EQ(z_of(o, 3, 2), z) << direction;
    EXPECT_EQ(rs().offered_join, 0);
  }
}

TEST_F(ReshapeTest, ATrimmedSurfaceOffersNoJoinAndItsOffsetCarriesTheTrims) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 4, flat);
  add(g, trim_set({square_loop(0.2f, 0.2f, 0.8f, 0.8f)}));
  rs().join = 1;
  int32_t* o = offset_surface(at(s));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(rs().offered_join, -1);
  const auto k = kids(g);
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(rec_subtype(k[2]), OFFSURF);
  EXPECT_EQ(rec_subtype(k[3]), INTERSET2);
  EXPECT_TRUE(record_data_equal(k[1], k[3]));
}

TEST_F(ReshapeTest, JoinedOffsetGetsItsWallsAndAWallDegenerateAtBothEndsGoes) {
  // A cone closed along its rows, its tip (row 1) a point: offset by 0 the
  // tip's wall collapses at both ends and goes; the rim's stays.
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 16, [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * ((c - 1) / 4 + ((c - 1) % 4) / 3.0) / 4;
    p[0] = float((r - 1) * std::cos(a)), p[1] = float((r - 1) * std::sin(a)), p[2] = float(r - 1);
  });
  rs().join = 1, rs().distance = 0;
  ASSERT_NE(offset_surface(at(s)), nullptr);
  const auto k = kids(g);
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(rec_subtype(k[2]), JOINSURF);
  EXPECT_FLOAT_EQ(z_of(k[2], 1, 1), 3);
}

TEST_F(ReshapeTest, AGroupOffsetNamesItsSkippedSurfaceOnce) {
  const auto g = add_group();
  set_record_name(at(g), "part");
  add_grid(g, BEZ_CTRL3, 4, 4, flat);
  const auto bad = add_grid(g, BEZ_CTRL3, 2, 4, flat);
  set_record_name(at(bad), "thin");
  add_grid(g, BEZ_CTRL3, 4, 8, flat);
  int32_t* o = offset_surface(at(g));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::string(get_record_name(o)), "part.off");
  EXPECT_EQ(o, rec_end(at(g)));
  const auto k = rec_children(o);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(grid_row_length(k[0]), 4);
  EXPECT_EQ(grid_row_length(k[1]), 8);
  ASSERT_EQ(script().boxes.size(), 1u);
  EXPECT_NE(script().boxes[0].find("thin"), std::string::npos);
}

TEST_F(ReshapeTest, AFailedSingleOffsetChangesNothing) {
  const auto g = add_group();
  const auto bad = add_grid(g, BEZ_CTRL3, 2, 4, flat);
  const Words before(model_buffer, model_buffer + rec_totlen(model_buffer));
  EXPECT_EQ(offset_surface(at(bad)), nullptr);
  EXPECT_EQ(Words(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
  EXPECT_EQ(script().boxes.size(), 1u);
}

TEST_F(ReshapeTest, DecliningTheNormalsQuestionMakesNothing) {
  const auto g = add_group();
  add_grid(g, BEZ_CTRL3, 4, 4, flat);
  rs().yes = false;
  EXPECT_EQ(offset_surface(at(g)), nullptr);
  EXPECT_EQ(kids(g).size(), 1u);
}

TEST_F(ReshapeTest, FilletPutsABsplineSurfaceInBezierFormWithoutACrease) {
  const auto g = add_group();
  const auto s = add_grid(g, BSP_CTRL3, 5, 5, flat);
  ASSERT_NE(fillet_surface(at(s)), nullptr);
  EXPECT_EQ(get_record_curve_form(at(s)), BEZIER);
  EXPECT_TRUE(script().boxes.empty());
}

TEST_F(ReshapeTest, FilletRoundsACreaseAndWarnsOnceWhenTheRadiusIsTooBig) {
  // Two patch rows meeting at a right angle: y up to 3, then z up to 3.
  const PointFn folded = [](int r, int c, float p[3]) {
    p[0] = float(c - 1);
    p[1] = r <= 4 ? float(r - 1) : 3;
    p[2] = r <= 4 ? 0 : float(r - 5);
  };
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 8, 4, folded);
  ASSERT_NE(fillet_surface(at(s)), nullptr);
  EXPECT_EQ(grid_row_count(at(s)), 12);
  EXPECT_NEAR(coord(at(s), 5, 1, 1), 2, 1e-4);
  EXPECT_TRUE(script().boxes.empty());
  EXPECT_FLOAT_EQ(fillet_radius_setting(), 1);

  const auto t = add_grid(g, BEZ_CTRL3, 8, 4, folded);
  rs().radius = 50;
  ASSERT_NE(fillet_surface(at(t)), nullptr);
  EXPECT_EQ(script().boxes.size(), 1u);
}

TEST_F(ReshapeTest, LargePatchesOnlyRefinesOnceAtThreeTimesTheSize) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = 10.0f * float(c - 1), p[1] = float(r - 1) / 10, p[2] = 0;  // 30 long, 0.3 wide
  });
  rs().mode = 2, rs().size = 10;
  ASSERT_NE(refine_surface(at(g), 1), nullptr);
  const int32_t* r = rec_child_at(at(g), 0);
  EXPECT_EQ(grid_row_length(r), 8);
  EXPECT_EQ(grid_row_count(r), 4);
  (void)s;
}

TEST_F(ReshapeTest, ARefinedTrimmedBsplineSurfaceIsBezierWithItsTrimsDoubled) {
  const auto g = add_group();
  const auto s = add_grid(g, BSP_CTRL3, 5, 5, flat);
  add(g, trim_set({square_loop(0.5f, 0.5f, 1.5f, 1.0f)}));
  ASSERT_NE(refine_surface(at(s), 1), nullptr);
  EXPECT_EQ(get_record_curve_form(at(s)), BEZIER);
  const int32_t* loop = rec_child_at(rec_child_at(at(g), 1), 0);
  EXPECT_FLOAT_EQ(word_float(loop[rec_headlen(loop) + 2]), 3.0f);
  EXPECT_FLOAT_EQ(word_float(loop[rec_headlen(loop) + 5]), 2.0f);
}

TEST_F(ReshapeTest, ExtendingOnePatchByTenAddsRowsAtTenAndItsThirds) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 4, flat);
  rs().distance = 10, rs().direction = 0;
  ASSERT_NE(extend_surface(at(s)), nullptr);
  EXPECT_EQ(rs().offered_direction, 0);
  ASSERT_EQ(grid_row_count(at(s)), 12);
  EXPECT_FLOAT_EQ(coord(at(s), 1, 2, 1), -10);
  EXPECT_NEAR(coord(at(s), 2, 2, 1), -20.0f / 3, 1e-5);
  EXPECT_NEAR(coord(at(s), 3, 2, 1), -10.0f / 3, 1e-5);
  EXPECT_FLOAT_EQ(coord(at(s), 4, 2, 1), 0);
  EXPECT_FLOAT_EQ(coord(at(s), 12, 2, 1), 13);
}

TEST_F(ReshapeTest, ATubeExtendsWithoutAChoice) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 16, [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * ((c - 1) / 4 + ((c - 1) % 4) / 3.0) / 4;
    p[0] = float(5 * std::cos(a)), p[1] = float(5 * std::sin(a)), p[2] = float(r - 1);
  });
  rs().distance = 2;
  ASSERT_NE(extend_surface(at(s)), nullptr);
  EXPECT_EQ(rs().offered_direction, 2);
  EXPECT_EQ(grid_row_count(at(s)), 12);
  EXPECT_FLOAT_EQ(z_of(at(s), 1, 1), -2);
  EXPECT_FLOAT_EQ(z_of(at(s), 12, 1), 5);
}

TEST_F(ReshapeTest, AZeroEndTangentStopsTheExtensionWithTheBezierFormKept) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = float(c - 1), p[1] = r <= 2 ? 0 : float(r - 2), p[2] = 0;  // rows 1 and 2 equal
  });
  Words out;
  EXPECT_EQ(extend_surface_ends(at(s), 1, &out), 0);
  EXPECT_EQ(script().boxes.back(), text_of(kMsgExtendZeroTangent));
  EXPECT_TRUE(record_data_equal(out.data(), at(s)));
  const Words before(model_buffer, model_buffer + rec_totlen(model_buffer));
  EXPECT_EQ(extend_surface(at(s)), nullptr);
  EXPECT_EQ(Words(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

TEST_F(ReshapeTest, ASurfaceClosedAcrossItsRowsIsNotExtended) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 8, 4, [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * ((r - 1) / 4 + ((r - 1) % 4) / 3.0) / 2;
    p[0] = float(c - 1), p[1] = float(std::cos(a)), p[2] = float(std::sin(a));
  });
  Words out;
  EXPECT_EQ(extend_surface_ends(at(s), 1, &out), 0);
  EXPECT_EQ(script().boxes.back(), text_of(kMsgExtendClosed));
}

TEST_F(ReshapeTest, TouchingTrimsMoveTheirSurfaceIntoANewGroup) {
  const auto g = add_group();
  add_grid(g, BEZ_CTRL3, 4, 4, flat);
  add(g, trim_set({square_loop(0, 0, 1, 1), square_loop(0.2f, 0.2f, 0.4f, 0.4f)}));
  add_grid(g, BEZ_CTRL3, 4, 4, flat);
  // Two diamonds sharing the corner (0.5, 0.5).
  add(g, trim_set({square_loop(0, 0, 1, 1), point_list(POLYG2, INTER, 12, {0.2f, 0.5f, 0.35f, 0.35f, 0.5f, 0.5f, 0.35f, 0.65f}),
                   point_list(POLYG2, INTER, 12, {0.5f, 0.5f, 0.65f, 0.35f, 0.8f, 0.5f, 0.65f, 0.65f})}));
  int32_t* r = fix_touching_trims(at(g));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(get_record_name(r)), "Touching trims");
  EXPECT_EQ(rec_children(r).size(), 2u);
  EXPECT_EQ(kids(g).size(), 2u);
}

TEST_F(ReshapeTest, AGroupWithoutTouchingTrimsIsReturnedUnchanged) {
  const auto g = add_group();
  add_grid(g, BEZ_CTRL3, 4, 4, flat);
  add(g, trim_set({square_loop(0, 0, 1, 1), square_loop(0.2f, 0.2f, 0.4f, 0.4f)}));
  const Words before(model_buffer, model_buffer + rec_totlen(model_buffer));
  EXPECT_EQ(fix_touching_trims(at(g)), at(g));
  EXPECT_EQ(Words(model_buffer, model_buffer + rec_totlen(model_buffer)), before);
}

TEST_F(ReshapeTest, ASurfaceWithoutTrimsHasNoTrimSetToCheck) {
  const auto g = add_group();
  const auto s = add_grid(g, BEZ_CTRL3, 4, 4, flat);
  EXPECT_EQ(fix_touching_trims(at(s)), nullptr);
  EXPECT_EQ(script().boxes.back(), text_of(kMsgNoTrimSet));
}

}  // namespace surfaces_surface_reshape_test
