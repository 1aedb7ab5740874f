// Build: sections swept along a profile after the curve sets, rebuilt in
// place, pipes, refusals and the step dialog's Back.
#include "surfaces/build_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "curves/tests/curve_test_util.h"
#include "surfaces/command_results.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_build_surface_test {

namespace {

// A straight 3D Bezier path of `segments` segments from a to b.
Words straight_path(int segments, const float a[3], const float b[3]) {
  std::vector<float> xs;
  for (int s = 0; s < segments; ++s)
    for (int k = 0; k <= 3; ++k) {
      const float t = (s + k / 3.0f) / segments;
      for (int i = 0; i < 3; ++i) xs.push_back(a[i] + (b[i] - a[i]) * t);
    }
  return point_list(BEZ_CURV3, PDATA, 12, xs);
}

// A circle of radius r about the origin in four 2D Bezier quarters.
Words circle_section(float r) { return point_list(BEZ_CURV2, SECTION, 12, bezier_circle_xy(r)); }

class Build : public SurfaceCommandFixture {
 protected:
  // A part with a profile set of `profiles` straight paths along x (0 to
  // 30, three segments) and, when asked, a section set of one circle.
  void part(int profiles, bool sections) {
    group_ = add_group();
    profile_ = add(group_, curve_set(DPROJSET, "Rails"));
    for (int p = 0; p < profiles; ++p) {
      const float a[3] = {0, 10.0f * p, 0}, b[3] = {30, 10.0f * p, 0};
      add(profile_, straight_path(3, a, b));
    }
    if (sections) {
      sections_ = add(group_, curve_set(SECTIONSET, "Hoops"));
      add(sections_, circle_section(2));
    }
  }
  std::vector<int32_t*> kids() { return child_records(at(group_)); }
  static std::array<float, 6> box_of(int32_t* rec) {
    std::array<float, 6> b{};
    EXPECT_TRUE(get_record_bbox3d(rec, b.data(), 1));
    return b;
  }
  std::ptrdiff_t group_ = 0, profile_ = 0, sections_ = -1;
};

}  // namespace

TEST_F(Build, SweepGoesAfterTheSetsAndARebuildReplacesOnlyIt) {
  part(1, true);
  int32_t* made = build_surface(at(group_), 0);
  ASSERT_NE(made, nullptr);
  auto k = kids();
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(made, k[2]);
  EXPECT_EQ(rec_subtype(made), SWEEP3D);
  EXPECT_TRUE(is_command_result(made, kBuildResultKind, "Rails"));
  const auto box = box_of(made);
  EXPECT_NEAR(box[0], 0, 1e-3);
  EXPECT_NEAR(box[3], 30, 1e-3);
  EXPECT_NEAR(box[4], 2, 1e-2);  // the circle stands across the path
  EXPECT_NEAR(box[5], 2, 1e-2);
  // The user's look on it, and a surface of the user's after the sets.
  set_record_material_name(made, "Brass");
  const uint8_t rgb[3] = {200, 100, 50};
  set_record_rgb_bytes(made, rgb);
  Words mine = rec(NODE, SURFACE);
  set_record_name(mine.data(), "Mine");
  ASSERT_NE(nextinsert(at(sections_), model_buffer, mine.data()), nullptr);

  int32_t* again = build_surface(at(profile_), 0);
  ASSERT_NE(again, nullptr);
  k = kids();
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(again, k[2]);
  EXPECT_STREQ(get_record_name(k[3]), "Mine");
  EXPECT_STREQ(get_record_material_name(again), "Brass");
  uint8_t got[3];
  get_record_rgb_bytes(again, got);
  EXPECT_EQ(std::memcmp(got, rgb, 3), 0);
}

TEST_F(Build, WithoutSectionsAPipeOfTheScale) {
  part(1, false);
  set_dproj_scale(at(profile_), 1.5f);
  int32_t* pipe = build_surface(at(profile_), 0);
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(script().pipe_calls, 1);
  const auto box = box_of(pipe);
  for (int i : {1, 2}) {
    EXPECT_NEAR(box[std::size_t(i)], -1.5, 2e-3) << i;
    EXPECT_NEAR(box[std::size_t(i + 3)], 1.5, 2e-3) << i;
  }
  EXPECT_TRUE(is_command_result(pipe, kBuildResultKind, "Rails"));
  // The scale the dialog gives is kept on the profile set.
  script().pipe_scale = 3;
  pipe = build_surface(at(profile_), 0);
  ASSERT_NE(pipe, nullptr);
  EXPECT_NEAR(box_of(pipe)[4], 3, 5e-3);
  EXPECT_FLOAT_EQ(get_dproj_scale(at(profile_)), 3);
  EXPECT_EQ(kids().size(), 2u);
}

TEST_F(Build, BsplineProfileKeepsTheRowsAtItsJointsAndBsplineSectionsGiveBsplineForm) {
  group_ = add_group();
  profile_ = add(group_, curve_set(DPROJSET, "Spline"));
  add(profile_, point_list(BSP_CURV3, PDATA, 12, {0,  0, 0, 0,  0, 0, 0,  0, 0, 10, 0, 0,
                                                  20, 0, 0, 30, 0, 0, 30, 0, 0, 30, 0, 0}));
  sections_ = add(group_, curve_set(SECTIONSET, "S"));
  add(sections_, circle_section(2));
  int32_t* made = build_surface(at(group_), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(rec_subtype(made), SWEEP3D);
  const auto box = box_of(made);
  EXPECT_NEAR(box[0], 0, 1e-2);
  EXPECT_NEAR(box[3], 30, 1e-2);
  EXPECT_NEAR(box[4], 2, 2e-2);
  EXPECT_EQ(get_record_curve_form(made), BEZIER);
  EXPECT_FALSE(surface_word22_flag_is_set(made));
  // B-spline sections as well: the B-spline surface through the patch
  // corners, flagged, with no more rows than the clamped rail has points.
  Words spline_section = circle_section(2);
  spline_section[W_LISTTYPE] = BSP_CURV2;
  ASSERT_EQ(replace_record(get_nth_child(at(sections_), 1), model_buffer, spline_section.data()),
            1);
  script().boxes.clear();
  made = build_surface(at(group_), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(script().boxes.empty());
  EXPECT_EQ(kids().size(), 3u);  // the earlier result replaced
  EXPECT_EQ(rec_subtype(made), SWEEP3D);
  EXPECT_EQ(get_record_curve_form(made), BSPLINE);
  EXPECT_TRUE(surface_word22_flag_is_set(made));
  EXPECT_TRUE(is_command_result(made, kBuildResultKind, "Spline"));
  EXPECT_EQ(grid_row_count(made), 8);
  const auto spline_box = box_of(made);
  EXPECT_NEAR(spline_box[0], 0, 1e-2);
  EXPECT_NEAR(spline_box[3], 30, 1e-2);
  EXPECT_NEAR(spline_box[4], 1.93, 0.02);  // a B-spline through the section's points
  EXPECT_NEAR(spline_box[5], 2, 0.02);
}

TEST_F(Build, ATripledProfilePointKeepsItsCrease) {
  group_ = add_group();
  profile_ = add(group_, curve_set(DPROJSET, "Corner"));
  add(profile_, point_list(BSP_CURV3, PDATA, 12,
                           {0, 0,  0, 0, 0,  0,  0, 0,  0,  10, 0,  0,  20, 0,  0,  20, 0,
                            0, 20, 0, 0, 20, 10, 0, 20, 20, 0,  20, 20, 0,  20, 20, 0}));
  sections_ = add(group_, curve_set(SECTIONSET, "S"));
  add(sections_, circle_section(2));
  int32_t* made = build_surface(at(group_), 0);
  ASSERT_NE(made, nullptr);
  const auto box = box_of(made);
  EXPECT_NEAR(box[0], 0, 0.05);
  EXPECT_LT(box[3], 22.1);  // the corner section, mitred, and no bulge past it
  EXPECT_NEAR(box[4], 20, 0.05);
}

TEST_F(Build, TwoRailsAndTheSupportFlag) {
  part(2, true);
  int32_t* made = build_surface(at(group_), 0);
  ASSERT_NE(made, nullptr);
  const auto box = box_of(made);
  EXPECT_NEAR(box[1], 0, 0.05);  // from rail to rail
  EXPECT_NEAR(box[4], 10, 0.05);
  EXPECT_EQ(script().build_calls, 1);
  // The support flag asks nothing and replaces the result as well.
  ASSERT_NE(build_surface(at(group_), 1), nullptr);
  EXPECT_EQ(script().build_calls, 1);
  EXPECT_TRUE(script().step_last_states.size() == 1u);
  EXPECT_EQ(kids().size(), 3u);
}

TEST_F(Build, RefusedParts) {
  const struct {
    const char* what;
    int profiles;
    bool sections;
    int message;
  } cases[] = {
      {"no profile", 0, true, 2703},
      {"three profiles", 3, true, 93},
  };
  for (const auto& c : cases) {
    group_ = add_group();
    if (c.profiles) {
      profile_ = add(group_, curve_set(DPROJSET, "Rails"));
      for (int p = 0; p < c.profiles; ++p) {
        const float a[3] = {0, float(p), 0}, b[3] = {9, float(p), 0};
        add(profile_, straight_path(1, a, b));
      }
    }
    if (c.sections) add(add(group_, curve_set(SECTIONSET, "S")), circle_section(1));
    script().boxes.clear();
    const int32_t before = rec_totlen(model_buffer);
    EXPECT_EQ(build_surface(at(group_), 0), nullptr) << c.what;
    EXPECT_TRUE(shown(c.message)) << c.what;
    EXPECT_EQ(rec_totlen(model_buffer), before) << c.what;
  }
  script().boxes.clear();
  EXPECT_EQ(build_surface(model_buffer, 0), nullptr);
  EXPECT_TRUE(shown(186));
}

TEST_F(Build, BackAfterMirrorReturnsToThePreviousCorner) {
  part(1, true);
  script().watched_set = sections_;
  script().steps = {1, -1, 3};  // Next with Mirror, Back, Done
  ASSERT_NE(build_surface(at(group_), 0), nullptr);
  EXPECT_EQ(script().step_last_states, (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(script().step_word9, (std::vector<int>{0, 10, 0}));
  EXPECT_EQ(get_section_word9(at(sections_)), 0);
  EXPECT_EQ(kids().size(), 3u);  // each pass replaced the one before
  EXPECT_EQ(script().build_calls, 1);
}

TEST_F(Build, AFailingSweepEndsOnceWithTheSupportFlag) {
  group_ = add_group();
  profile_ = add(group_, curve_set(DPROJSET, "Point"));
  const float p[3] = {1, 1, 1};
  add(profile_, straight_path(1, p, p));  // no length anywhere
  sections_ = add(group_, curve_set(SECTIONSET, "S"));
  add(sections_, circle_section(1));
  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(build_surface(at(group_), 1), nullptr);
  EXPECT_EQ(script().boxes.size(), 1u);  // the sweep's own message
  EXPECT_EQ(script().build_calls, 0);
  // With the dialog: asked again, and the same answer ends it.
  script().boxes.clear();
  EXPECT_EQ(build_surface(at(group_), 0), nullptr);
  EXPECT_EQ(script().build_calls, 2);
  EXPECT_EQ(script().boxes.size(), 1u);
  EXPECT_EQ(rec_totlen(model_buffer), before);
}

// A section drawn as a straight line in a side view spans no plane of its
// own: it keeps the extent it has, as a slanted or upright strip.
TEST_F(Build, AStraightSectionDrawnInASideViewKeepsItsHeight) {
  struct Case {
    const char* what;
    float dx, dy;  // the line's run beside its drop of 5
  };
  const Case cases[] = {{"upright", 0, 0}, {"slanted in XZ", 2, 0}, {"slanted in YZ", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    group_ = add_group();
    profile_ = add(group_, curve_set(DPROJSET, "Rim"));
    const float a[3] = {0, 0, 0}, b[3] = {30, 0, 0};
    add(profile_, straight_path(3, a, b));
    sections_ = add(group_, curve_set(SECTIONSET, "Wall"));
    std::vector<float> line;
    for (int k = 0; k < 3; ++k) line.insert(line.end(), {0, 0, 0});
    for (int k = 0; k < 3; ++k) line.insert(line.end(), {c.dx, c.dy, -5});
    add(sections_, point_list(BSP_CURV3, SECTION, 12, line));
    int32_t* made = build_surface(at(group_), 1);
    ASSERT_NE(made, nullptr);
    const auto box = box_of(made);
    EXPECT_NEAR(box[5] - box[2], 5, 0.05);
    EXPECT_NEAR(box[3] - box[0], 30, 0.05);
  }
}

// A support from a section of one point would have no area: nothing is
// made and the earlier support stays.
TEST_F(Build, ASupportOfNoAreaIsNotMade) {
  part(1, true);
  int32_t* made = build_surface(at(group_), 1);
  ASSERT_NE(made, nullptr);
  const Words earlier(made, made + rec_totlen(made));
  std::vector<float> point;
  for (int k = 0; k < 6; ++k) point.insert(point.end(), {0, 0, 1});
  Words dot = point_list(BSP_CURV3, SECTION, 12, point);
  ASSERT_EQ(replace_record(get_nth_child(at(sections_), 1), model_buffer, dot.data()), 1);
  EXPECT_EQ(build_surface(at(group_), 1), nullptr);
  const auto k = kids();
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(Words(k[2], k[2] + rec_totlen(k[2])), earlier);
}

}  // namespace surfaces_build_surface_test
