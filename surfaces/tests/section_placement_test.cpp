#include "surfaces/section_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/header_fields.h"
#include "curves/bezier_basis.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_section_placement_test {

struct PlaceScript {
  bool ok = true;
  int number = 2;
  float weight = 1.5f;
  int offered_number = -1;
  bool pick = false;
  int pick_at[2] = {0, 0};
  std::vector<std::vector<float>> markers;
};
PlaceScript& ps() {
  static PlaceScript s;
  return s;
}
int fake_section(int* number, float* weight) {
  ps().offered_number = *number;
  if (!ps().ok) return 0;
  *number = ps().number, *weight = ps().weight;
  return 1;
}
int fake_pick(int* x, int* y, int) {
  if (!ps().pick) return 0;
  *x = ps().pick_at[0], *y = ps().pick_at[1];
  return 1;
}
int fake_marker(const float p[3]) {
  ps().markers.push_back({p[0], p[1], p[2]});
  return 1;
}

// A 3D Bezier curve of `segments` straight segments from (0, 0, z) along x,
// 10 per segment; closed brings the last point back to the first.
Words bezier_guide(int segments, float y, bool closed = false) {
  std::vector<float> xs;
  for (int s = 0; s < segments; ++s)
    for (int k = 0; k < 4; ++k) xs.insert(xs.end(), {10.0f * float(s) + 10.0f * float(k) / 3, y, 0});
  if (closed) {
    xs[xs.size() - 3] = xs[0], xs[xs.size() - 2] = xs[1], xs[xs.size() - 1] = xs[2];
  }
  return point_list(BEZ_CURV3, PDATA, 12, xs);
}

class PlacementTest : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    init_bezier_basis_tables();
    ps() = PlaceScript{};
    shell_services().surface_dialogs.section_parameters_dialog = fake_section;
    shell_services().drawing.pick_point = fake_pick;
    shell_services().drawing.marker_point_add = fake_marker;
    script().view.direction[0] = 0, script().view.direction[1] = 0, script().view.direction[2] = 1;
    for (int k = 0; k < 4; ++k) script().view.world[k] = script().view.viewport[k] = k < 2 ? 0 : 100;
    set_section_markers_pending(0);
  }
  // A group with guides (two, 20 apart in y, or one) and a section set of
  // one 3D section around (5, 5, 5).
  struct Build {
    std::ptrdiff_t group, guides, sections, section;
  };
  static Build build(int guide_count) {
    Build b{};
    b.group = add_group();
    b.guides = add(b.group, curve_set(DPROJSET, "guides"));
    for (int g = 0; g < guide_count; ++g) add(b.guides, bezier_guide(3, 20.0f * float(g)));
    b.sections = add(b.group, curve_set(SECTIONSET, "sections"));
    b.section = add(b.sections, point_list(POLYL3, SECTION, 12, {4, 4, 4, 6, 6, 6}));
    return b;
  }
  static std::vector<float> pts(std::ptrdiff_t o) {
    const float* p = reinterpret_cast<const float*>(rec_data(at(o)));
    return std::vector<float>(p, p + rec_datalen(at(o)));
  }
};

TEST(GuideJoints, OpenGuidesHaveOneMoreJoint) {
  struct Case {
    bool closed;
    std::size_t joints;
  };
  for (const Case& c : {Case{false, 4}, Case{true, 3}}) {
    const Words g = bezier_guide(3, 0, c.closed);
    ASSERT_EQ(rec_datalen(g.data()), 36);
    const std::vector<float> j = guide_joints(g.data());
    EXPECT_EQ(j.size(), 3 * c.joints) << c.closed;
    EXPECT_FLOAT_EQ(j[3], 10);  // joint 2 at point 5
  }
}

TEST_F(PlacementTest, TypedNumberPlacesTheCentreBetweenTheGuides) {
  const Build b = build(2);
  int32_t* group = place_section_curve(at(b.section));
  EXPECT_EQ(group, at(b.group));
  // Joint 2 is (10, 0, 0) on one guide and (10, 20, 0) on the other.
  const std::vector<float> want = {9, 9, -1, 11, 11, 1};
  EXPECT_EQ(pts(b.section), want);
  EXPECT_EQ(get_subrecord_word7(at(b.section)), 2);
  EXPECT_FLOAT_EQ(get_subrecord_float6(at(b.section)), 1.5f);
  EXPECT_EQ(section_markers_pending(), 1);
  ASSERT_GE(ps().markers.size(), 3u);
  EXPECT_EQ(ps().markers[ps().markers.size() - 3], (std::vector<float>{10, 0, 0}));
  EXPECT_EQ(ps().markers[ps().markers.size() - 2], (std::vector<float>{10, 20, 0}));
}

TEST_F(PlacementTest, PickedJointIsTheNearestInTheWindow) {
  const Build b = build(1);
  ps().pick = true;
  ps().pick_at[0] = 21, ps().pick_at[1] = 99;  // near (20, 0, 0), y from the top
  ASSERT_NE(place_section_curve(at(b.section)), nullptr);
  EXPECT_EQ(get_subrecord_word7(at(b.section)), 3);
  EXPECT_EQ(ps().offered_number, -1);  // no dialog
  const std::vector<float> want = {19, -1, -1, 21, 1, 1};
  EXPECT_EQ(pts(b.section), want);
}

TEST_F(PlacementTest, CancelAndUnknownJointLeaveTheSection) {
  const Build b = build(2);
  const std::vector<float> before = pts(b.section);
  ps().ok = false;
  EXPECT_EQ(place_section_curve(at(b.section)), nullptr);
  ps().ok = true;
  ps().number = 5;  // open guides of three segments have joints 1 to 4
  EXPECT_EQ(place_section_curve(at(b.section)), nullptr);
  EXPECT_TRUE(shown(9022));
  EXPECT_EQ(pts(b.section), before);
  EXPECT_EQ(get_subrecord_word7(at(b.section)), 0);
}

TEST_F(PlacementTest, WholeSetIsCentredOnTheGuides) {
  const Build b = build(2);
  EXPECT_EQ(place_section_curve(at(b.sections)), nullptr);
  // Guide box (0, 0, 0)-(30, 20, 0): centre (15, 10, 0).
  const std::vector<float> want = {14, 9, -1, 16, 11, 1};
  EXPECT_EQ(pts(b.section), want);
}

TEST_F(PlacementTest, CurveOutsideASectionSetAndMissingGuides) {
  const Build b = build(1);
  const auto other = add(add(b.group, curve_set(CURVESET, "loose")), point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 1, 1}));
  const std::vector<float> before = pts(other);
  EXPECT_EQ(place_section_curve(at(other)), nullptr);
  EXPECT_EQ(pts(other), before);
  const auto lone = add_group();
  const auto set = add(lone, curve_set(SECTIONSET, "s"));
  const auto s = add(set, point_list(POLYL3, SECTION, 12, {0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(place_section_curve(at(s)), nullptr);
  EXPECT_TRUE(shown(225));
}

}  // namespace surfaces_section_placement_test
