// The mesh texture mapping's controller: the reference plane picks, the
// area rectangle and its depth limits, the keyboard moves, the area names,
// and the bounding area written onto a surface of Wuson.wrl.
#include "texture/stl_texture_mapping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/io/tests/group_contexts.h"
#include "model/ops/tests/model_file_fixture.h"
#include "texture/projection_areas.h"
#include "texture/texture_projection.h"

namespace texture_stl_texture_mapping_test {

namespace fs = std::filesystem;

const double kEye[3] = {0, 0, 10}, kTarget[3] = {0, 0, 0};

// A mapping on the plane z = 0 over the box -1..1, image 2 x 1.
StlTextureMapping flat() {
  StlTextureMapping m;
  const float p[3] = {0, 0, 0}, n[3] = {0, 0, 1};
  stl_plane_from_normal(m, p, n, kEye, kTarget);
  for (int k = 0; k < 3; ++k) m.box_min[k] = -1, m.box_max[k] = 1;
  m.image_width = 2, m.image_height = 1;
  return m;
}

TEST(StlTextureMapping, ANormalAwayFromTheCameraIsTurnedToFaceIt) {
  StlTextureMapping m;
  const float p[3] = {0, 0, 2}, n[3] = {0, 0, -3};
  stl_plane_from_normal(m, p, n, kEye, kTarget);
  EXPECT_EQ(m.plane_set, 1);
  EXPECT_DOUBLE_EQ(m.plane[2], 1);
  EXPECT_DOUBLE_EQ(m.plane[3], -2);
  EXPECT_EQ(m.change_bits, kStlChangePlane);
}

TEST(StlTextureMapping, AThirdPointAtNinetyDegreesOrMoreIsRefused) {
  StlTextureMapping m;
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, near_a[3] = {0.0005f, 0, 0};
  EXPECT_EQ(stl_three_point_pick(m, a, kEye, kTarget), 1);
  EXPECT_EQ(stl_three_point_pick(m, near_a, kEye, kTarget), 0);
  EXPECT_EQ(stl_three_point_pick(m, b, kEye, kTarget), 1);
  for (const auto& bad : {std::array<float, 3>{0, 1, 0}, std::array<float, 3>{-1, 1, 0}}) {
    EXPECT_EQ(stl_three_point_pick(m, bad.data(), kEye, kTarget), 0) << bad[0] << "," << bad[1];
  }
  EXPECT_EQ(m.plane_set, 0);
  const float c[3] = {1, 1, 0};
  EXPECT_EQ(stl_three_point_pick(m, c, kEye, kTarget), 2);
  EXPECT_EQ(m.plane_set, 1);
  EXPECT_NEAR(m.plane[2], 1, 1e-9);  // facing the camera above
  EXPECT_TRUE(m.picked.empty());
}

TEST(StlTextureMapping, TheAreaKeepsTheImageProportionsAndTheDRangeComesFromTheBox) {
  StlTextureMapping m = flat();
  m.restrict_d = 1;
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 0.5f, 0};
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  // The width runs along (P1 - P0) x N, twice the height for a 2 x 1 image.
  EXPECT_NEAR(m.corners[2][0], 1, 1e-6);
  EXPECT_NEAR(m.corners[2][1], 0.5, 1e-6);
  EXPECT_NEAR(m.corners[3][0], 1, 1e-6);
  EXPECT_NEAR(m.centre[0], 0.5, 1e-6);
  // Depths -1..1; the box's extent 2 is not more: widened by a tenth.
  EXPECT_NEAR(m.d_min, -1.2, 1e-6);
  EXPECT_NEAR(m.d_max, 1.2, 1e-6);
  EXPECT_EQ(m.area_set, 1);
  // Once set, the limits are the edits'.
  m.d_min = -0.25f, m.d_max = 0.5f;
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  EXPECT_FLOAT_EQ(m.d_min, -0.25f);
  EXPECT_FLOAT_EQ(m.d_max, 0.5f);
  EXPECT_FALSE(stl_set_area(m, p0, p0));
}

TEST(StlTextureMapping, ABoxWiderThanItsDepthsWidensTheRangeFirst) {
  StlTextureMapping m = flat();
  m.box_min[2] = 0, m.box_max[2] = 0.1f;  // depths 0..0.1, extent 2
  float lo = 0, hi = 0;
  stl_compute_d_limits(m, &lo, &hi);
  EXPECT_NEAR(lo, 0.05 - 1 - 0.2, 1e-6);
  EXPECT_NEAR(hi, 0.05 + 1 + 0.2, 1e-6);
}

TEST(StlTextureMapping, RtsOnlyFollowsAClipPlaneAlongTheNormal) {
  StlTextureMapping m = flat();
  m.d_min = 0.5f;
  EXPECT_EQ(stl_d_limit_from_clip(m, 0, 0, 3.0f), 0);  // clip along x, plane along z
  EXPECT_FLOAT_EQ(m.d_min, 0.5f);
  EXPECT_EQ(m.change_bits & kStlChangeDLimits, 0);
  EXPECT_EQ(stl_d_limit_from_clip(m, 0, 2, 3.0f), 1);
  EXPECT_FLOAT_EQ(m.d_min, 3.0f);
}

TEST(StlTextureMapping, RtsAlongTheClipAxisTakesThePlaneSideIntoAccount) {
  // Plane normal, clip axis, clip position, the D min after (0.5 kept).
  struct Case {
    std::array<double, 4> plane;
    int axis;
    float position;
    float expected;
  };
  const Case cases[] = {
      {{0, 0, 1, -2}, 2, 3.0f, 1.0f},         // +z: position + D
      {{0, 0, -1, 2}, 2, 3.0f, -1.0f},        // -z: D - position
      {{1, 0, 0, 0.5}, 0, -1.0f, -0.5f},      // +x
      {{0, 0.99995, 0.01, 0}, 1, 4.0f, 4.0f}, // within 0.0001 of +y
      {{0, 0.999, 0.0447, 0}, 1, 4.0f, 0.5f}, // a tilted plane: nothing
      {{0, 0, 1, 0}, -1, 4.0f, 0.5f},         // no clip plane: nothing
  };
  for (const Case& c : cases) {
    StlTextureMapping m = flat();
    for (int k = 0; k < 4; ++k) m.plane[k] = c.plane[static_cast<std::size_t>(k)];
    m.d_min = 0.5f, m.d_max = 0.75f;
    m.change_bits = 0;
    const int changed = stl_d_limit_from_clip(m, 0, c.axis, c.position);
    EXPECT_FLOAT_EQ(m.d_min, c.expected) << c.axis << " " << c.plane[1];
    EXPECT_FLOAT_EQ(m.d_max, 0.75f);
    EXPECT_EQ(changed, c.expected != 0.5f ? 1 : 0);
    EXPECT_EQ(m.change_bits, changed ? kStlChangeDLimits : 0);
  }
}

TEST(StlTextureMapping, SpinsStepTheirOwnLimitByAHundredthOfTheBox) {
  StlTextureMapping m = flat();
  m.box_max[1] = 9;  // largest extent 10 (y)
  m.d_min = -1, m.d_max = 1;
  stl_spin_d_limit(m, 0, true);
  EXPECT_FLOAT_EQ(m.d_min, -0.9f);
  EXPECT_FLOAT_EQ(m.d_max, 1);
  EXPECT_EQ(m.change_bits & kStlChangeDLimits, kStlChangeDLimits);
  for (int i = 0; i < 3; ++i) stl_spin_d_limit(m, 1, false);
  EXPECT_FLOAT_EQ(m.d_max, 0.7f);
  EXPECT_FLOAT_EQ(m.d_min, -0.9f);
  // The limits may pass each other: the user steps them.
  for (int i = 0; i < 20; ++i) stl_spin_d_limit(m, 0, true);
  EXPECT_NEAR(m.d_min, 1.1f, 1e-5);
}

TEST(StlTextureMapping, TheMarksShowTheDepthBoxAndThePlaneMarker) {
  StlTextureMapping m = flat();
  EXPECT_TRUE(stl_marks(StlTextureMapping{}, 40).magenta.empty());
  StlMarks marks = stl_marks(m, 40);
  EXPECT_TRUE(marks.red.empty());  // no area yet
  ASSERT_EQ(marks.magenta.size(), 6u);
  // Box -1..1 onto z = 0: the first three corners at the equal distance,
  // joined, each with a tip of 40 / 20 along +z.
  const StlSegment tri[3] = {{-1, -1, 0, 1, -1, 0}, {1, -1, 0, -1, 1, 0}, {-1, 1, 0, -1, -1, 0}};
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(marks.magenta[static_cast<std::size_t>(2 * j)][k], tri[j][k], 1e-6);
    const StlSegment& tip = marks.magenta[static_cast<std::size_t>(2 * j + 1)];
    EXPECT_NEAR(tip[5] - tip[2], 2, 1e-6);
  }
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};
  m.restrict_d = 1;
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  marks = stl_marks(m, 40);
  ASSERT_EQ(marks.red.size(), 16u);  // two depths, the plane (unapplied), four joins
  EXPECT_NEAR(marks.red[0][2], m.d_min, 1e-6);
  EXPECT_NEAR(marks.red[4][2], m.d_max, 1e-6);
  EXPECT_NEAR(marks.red[8][2], 0, 1e-6);
  m.change_bits = 0;
  EXPECT_EQ(stl_marks(m, 40).red.size(), 12u);
  // Restrict D off: the box's range, whatever the limits hold.
  m.restrict_d = 0, m.d_min = -0.1f;
  marks = stl_marks(m, 40);
  EXPECT_NEAR(marks.red[0][2], -1.2, 1e-6);
}

TEST(StlTextureMapping, SpaceSnapsToTheNearestOfNinePointsUnlessCtrlIsHeld) {
  StlTextureMapping m = flat();
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};
  ASSERT_TRUE(stl_set_area(m, p0, p1));  // 0..2 by 0..1
  const float cursor[3] = {0.9f, 0.1f, 0};
  stl_space_centre(m, cursor, true);
  EXPECT_FLOAT_EQ(m.centre[0], 0.9f);
  EXPECT_FLOAT_EQ(m.centre[1], 0.1f);
  stl_space_centre(m, cursor, false);
  EXPECT_FLOAT_EQ(m.centre[0], 1.0f);  // the lower edge's middle
  EXPECT_FLOAT_EQ(m.centre[1], 0.0f);
}

TEST(StlTextureMapping, ArrowsMoveTurnAndScaleAboutTheCentre) {
  StlTextureMapping m = flat();
  const float p0[3] = {0, 0, 0}, p1[3] = {0, 1, 0};
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  stl_area_key(m, 2, false, false, 100);  // Right: +x by 1
  EXPECT_NEAR(m.corners[0][0], 1, 1e-5);
  EXPECT_NEAR(m.centre[0], 2, 1e-5);
  const float c0 = m.centre[0], c1 = m.centre[1];
  const auto dist = [&](int i) { return std::hypot(m.corners[i][0] - c0, m.corners[i][1] - c1); };
  const double r = dist(0);
  stl_area_key(m, 0, false, true, 100);  // Ctrl Left: a turn
  EXPECT_NEAR(dist(0), r, 1e-5);
  stl_area_key(m, 2, true, false, 100);  // Shift Right: larger
  EXPECT_GT(dist(0), r);
}

TEST(StlTextureMapping, TwoNamesInOneSecondDiffer) {
  std::set<std::string> names;
  const auto taken = [&](const std::string& n) { return names.count(n) > 0; };
  for (int i = 0; i < 3; ++i) names.insert(stl_new_area_name(1700000000u, taken));
  EXPECT_EQ(names, (std::set<std::string>{"B1700000000", "B1700000000_2", "B1700000000_3"}));
}

TEST(StlTextureMapping, ChangedFeaturesAreListedInBitOrder) {
  EXPECT_EQ(stl_changed_features_text(kStlChangeArea | kStlChangePlane),
            " - Reference plane changed\r\n - Texture area changed\r\n");
  EXPECT_EQ(stl_changed_features_text(0), "");
}

class StlTextureWrite : public ModelFileTest {
 protected:
  StlTextureWrite() : ModelFileTest("stl_texture_mapping_test", {}) {}
  void TearDown() override {
    free_loaded_models();
    ModelFileTest::TearDown();
  }
};

TEST_F(StlTextureWrite, AWusonSurfaceGetsABoundingAreaOfFiftySixWords) {
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path file = fs::path(data ? data : "../shared/data") / "assimp" / "wrl" / "Wuson.wrl";
  ASSERT_TRUE(read_into_model(file, 1));
  TexturableSurfaceWalk w;
  int32_t* s = first_texturable_surface(model_buffer, &w);
  while (s && rec_subtype(s) != ICSURF) s = next_texturable_surface(&w);
  ASSERT_NE(s, nullptr);
  StlTextureMapping m = flat();
  const float p0[3] = {-0.5f, -0.5f, 0}, p1[3] = {-0.5f, 0.5f, 0};
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  const std::ptrdiff_t at = s - model_buffer;
  ASSERT_GT(stl_write_surface_area(m, s, "B1", nullptr), 0);
  s = model_buffer + at;
  int32_t* area = next_bounding_area(s, model_buffer, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(rec_datalen(area), 56);
  const int32_t* block = area + rec_headlen(area) + 18;
  EXPECT_EQ(block[0], 3456);
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(block[16], 3461);
  EXPECT_EQ(block[17], 4);
  // The projection's readers find the values by their tags.
  int32_t type = 0, invert = -1;
  EXPECT_EQ(get_projection_block_value(area, 3456, &type), 1);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(get_projection_block_value(area, 3465, &invert), 1);
  EXPECT_EQ(invert, 0);
  float plane[4] = {};
  EXPECT_GE(get_projection_block_values(area, 3457, plane, 4), 4);
  EXPECT_FLOAT_EQ(plane[2], 1);
  EXPECT_STREQ(get_record_name(area), "B1");
  EXPECT_STREQ(get_record_name(s), "B1");
  // A second write replaces the area: still one.
  m.invert = 1;
  ASSERT_GE(stl_write_surface_area(m, s, "B1", area), 0);
  s = model_buffer + at;
  area = next_bounding_area(s, model_buffer, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ((area + rec_headlen(area) + 18)[25], 1);
  EXPECT_EQ(next_bounding_area(s, model_buffer, area), nullptr);
}

// The children of a record, in order.
std::vector<int32_t*> children(int32_t* r) {
  std::vector<int32_t*> out;
  rec_for_each_child(r, [&](int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

int areas_named(int32_t* surface, const std::string& name) {
  int n = 0;
  for (int32_t* a = next_bounding_area(surface, model_buffer, nullptr); a; a = next_bounding_area(surface, model_buffer, a))
    n += name == get_record_name(a) ? 1 : 0;
  return n;
}

TEST_F(StlTextureWrite, ApplyMakesTheHiddenBoundingSurfaceAndNamesTwoAppliesApart) {
  const char* data = std::getenv("RV_TEST_DATA");
  ASSERT_TRUE(read_into_model(fs::path(data ? data : "../shared/data") / "assimp" / "wrl" / "Wuson.wrl", 1));
  TexturableSurfaceWalk w;
  int32_t* s = first_texturable_surface(model_buffer, &w);
  while (s && rec_subtype(s) != ICSURF) s = next_texturable_surface(&w);
  ASSERT_NE(s, nullptr);
  const std::ptrdiff_t at = s - model_buffer;
  StlTextureMapping m = flat();
  m.image_name = "checker.png";
  const float p0[3] = {-0.5f, -0.5f, 0}, p1[3] = {-0.5f, 0.5f, 0};
  ASSERT_TRUE(stl_set_area(m, p0, p1));
  const fs::path prim = fs::path(RV_PRIMITIVES_DIR) / "cobj_plane";

  const int32_t before = rec_totlen(model_buffer);
  EXPECT_EQ(stl_apply_area(m, {at}, "", 1700000000u, fs::path(RV_PRIMITIVES_DIR) / "missing"), "");
  EXPECT_EQ(rec_totlen(model_buffer), before);

  const std::string first = stl_apply_area(m, {at}, "", 1700000000u, prim);
  EXPECT_EQ(first, "B1700000000");
  const std::vector<int32_t*> top = children(model_buffer);
  int32_t* group = top.back();
  EXPECT_EQ(rec_subtype(group), GROUP);
  EXPECT_STREQ(get_record_name(group), kStlBoundingGroup);
  EXPECT_EQ(get_record_display_state(group), 0);
  std::vector<int32_t*> in_group = children(group);
  ASSERT_EQ(in_group.size(), 2u);  // the bounding surface, then its list
  EXPECT_EQ(rec_subtype(in_group[0]), BOUNDING);
  EXPECT_STREQ(get_record_name(in_group[0]), first.c_str());
  EXPECT_EQ(get_record_display_state(in_group[0]), 0);
  EXPECT_EQ(rec_subtype(in_group[1]), TEXTURE_SPACE);
  // The primitive's rows kept, their points laid onto the area: the first
  // at P0, the last at P2.
  ASSERT_EQ(get_surface_row_count(in_group[0]), 4);
  ASSERT_EQ(get_surface_row_length(in_group[0], 3), 4);
  const auto point = [&](int i, int j) { return reinterpret_cast<const float*>(get_surface_control_point(in_group[0], i, j)); };
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(point(1, 1)[k], m.corners[0][k], 1e-6) << k;
    EXPECT_NEAR(point(4, 4)[k], m.corners[2][k], 1e-6) << k;
    EXPECT_NEAR(point(1, 4)[k], m.corners[3][k], 1e-6) << k;
  }
  int32_t* image = bounding_image_area(in_group[0], model_buffer);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(get_record_name(image), "checker.png");
  EXPECT_EQ(areas_named(model_buffer + at, first), 1);

  // Again within the same second: another name, another surface.
  const std::string second = stl_apply_area(m, {at}, "", 1700000000u, prim);
  EXPECT_EQ(second, "B1700000000_2");
  EXPECT_EQ(children(children(model_buffer).back()).size(), 4u);
  // Applying the first again replaces its records.
  m.invert = 1;
  EXPECT_EQ(stl_apply_area(m, {at}, first, 1700000001u, prim), first);
  EXPECT_EQ(children(children(model_buffer).back()).size(), 4u);
  EXPECT_EQ(areas_named(model_buffer + at, first), 1);
  EXPECT_EQ(areas_named(model_buffer + at, second), 1);
}

}  // namespace texture_stl_texture_mapping_test
