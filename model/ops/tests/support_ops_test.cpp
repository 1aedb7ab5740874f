#include "model/ops/support_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_support_ops_test {

namespace {

class SupportOpsTest : public ModelTreeTest {
 protected:
  void TearDown() override {
    volume_support_values() = VolumeSupportValues{};
    set_support_primitive_maker(nullptr);
    set_support_mark_question(nullptr);
    ModelTreeTest::TearDown();
  }
  // A kind-79 object with two curves of na and nb points.
  static Off add_curve_pair(Off group, int na, int nb, int32_t lt = POLYL3) {
    const Off c = add_child(group, NODE, CURVESET);
    set_record_word20(at(c), kKindSupportCurves);
    std::vector<float> a, b;
    for (int i = 0; i < na; ++i) a.insert(a.end(), {float(i), 0, 5});
    for (int i = 0; i < nb; ++i) b.insert(b.end(), {float(i), 0, 0});
    add_list(c, lt, a);
    add_list(c, lt, b);
    return c;
  }
};

TEST_F(SupportOpsTest, VolumeSupportStandsOnTheBaseBlock) {
  // Picked at z = 25 over a base 0 to 10 with offset 1: 16 high from z = 10.
  SupportPrimitive p = volume_support_shape(1, 10, 10, 1, 3, 4, 25);
  EXPECT_EQ(p.box, 1);
  EXPECT_DOUBLE_EQ(p.extent[2], 16.0);
  EXPECT_DOUBLE_EQ(p.centre[2] - p.extent[2] / 2, 10.00001);
  EXPECT_DOUBLE_EQ(p.extent[0], 10.0);
  EXPECT_DOUBLE_EQ(p.centre[0], 3.0);

  volume_support_values().base = 0;
  p = volume_support_shape(2, 10, 10, 1, 3, 4, 25);
  EXPECT_EQ(p.box, 0);
  EXPECT_DOUBLE_EQ(p.extent[2], 26.0);
  EXPECT_DOUBLE_EQ(p.centre[2] - p.extent[2] / 2, 0.0);

  static SupportPrimitive made;
  set_support_primitive_maker([](const SupportPrimitive& s) -> int32_t* {
    made = s;
    return nullptr;
  });
  volume_support_values().base = 1;
  EXPECT_EQ(volume_support_primitive(1, 10, 10, 1, 3, 4, 25), 1);
  EXPECT_DOUBLE_EQ(made.extent[2], 16.0);
}

TEST_F(SupportOpsTest, ClampToBandMovesPointsTowardsTheLevel) {
  const Off g = add_group("G");
  const Off l = add_list(g, POLYL3, {0, 0, 10.05f, 0, 0, 12, 0, 0, 5});
  clamp_to_band(at(g), 10, 0.1, 3);
  const int32_t* r = at(l) + rec_headlen(at(l));
  EXPECT_FLOAT_EQ(word_float(r[2]), 10.05f);
  EXPECT_FLOAT_EQ(word_float(r[5]), 11.9f);
  EXPECT_FLOAT_EQ(word_float(r[8]), 5.1f);
}

TEST_F(SupportOpsTest, SupportGroupsAreToldFromParts) {
  const Off part = add_group("Part");
  const Off sup = new_support_group(at(part), "Volume") - model_buffer;
  EXPECT_STREQ(get_record_name(at(sup)), "Part (Volume)");
  EXPECT_EQ(group_flag_a_or_special(at(sup)), 0);
  const Off block = add_child(sup, NODE, POLYHD);
  set_record_word20(at(block), kKindBaseBlock);
  EXPECT_EQ(group_flag_a_or_special(at(block)), 1);
  EXPECT_EQ(group_flag_a_or_special(model_buffer), 0);
  EXPECT_EQ(find_base_block(at(sup)), at(block));
  EXPECT_EQ(support_group_after(at(part)), at(sup));
  int32_t* p = nullptr;
  EXPECT_EQ(part_group_before(at(sup), &p), 1);
  EXPECT_EQ(p, at(part));
  EXPECT_EQ(part_group_before(at(part), &p), 0);
  EXPECT_EQ(p, nullptr);

  const Off gen = add_group("Generated");
  const Off s = add_child(gen, NODE, POLYHD);
  set_record_word20(at(s), kKindSupport);
  EXPECT_EQ(group_has_generated_supports(at(s)), 0);
  set_record_word22_bit0(at(gen), 1);
  EXPECT_EQ(group_has_generated_supports(at(s)), 1);
  EXPECT_EQ(group_flag_a_or_special(at(gen)), 1);
}

TEST_F(SupportOpsTest, MarksOnInputAskOnlyForNamesEndingInUnderscoreS) {
  static std::vector<int> asked;
  asked.clear();
  set_support_mark_question([](int pre, int) {
    asked.push_back(pre);
    return pre;
  });
  const Off g = add_group("G");
  const Off p = add_polyhd(g, 1);
  set_record_word20(at(p), kKindPartModel);
  EXPECT_EQ(mark_support_on_input("/d/bracket.stl", at(g)), 1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(mark_support_on_input("/d/bracket_s.stl", at(g)), 1);
  EXPECT_EQ(asked, std::vector<int>{2});
  EXPECT_EQ(get_record_word22_bit0(at(g)), 1);
  EXPECT_EQ(get_record_word20(at(p)), kKindSupport);

  set_support_mark_question([](int, int) { return 0; });  // Cancel
  EXPECT_EQ(mark_part_or_support(at(g)), 0);
  EXPECT_EQ(get_record_word22_bit0(at(g)), 1);
  set_support_mark_question([](int, int) { return 1; });
  EXPECT_EQ(mark_part_or_support(at(g)), 1);
  EXPECT_EQ(get_record_word20(at(p)), kKindPartModel);
}

TEST_F(SupportOpsTest, WallsBetweenCurvePairs) {
  const Off g = add_group("Curves (Drawn)");
  add_curve_pair(g, 4, 4);             // open: 2 (n - 1) = 6
  add_curve_pair(g, 3, 3, POLYG3);     // closed: 2n = 6
  add_curve_pair(g, 3, 4);             // mismatched: counted, no walls
  int counts[2];
  EXPECT_EQ(internal_support_check(at(g), counts), 0);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 0);
  int failure = -1;
  int32_t* w = internal_support_walls(at(g), "Internal", &failure);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(failure, 0);
  EXPECT_STREQ(get_record_name(w), "Curves (Internal)");
  EXPECT_EQ(get_record_word22_bit0(w), 1);
  const int32_t* poly = w + rec_headlen(w);
  EXPECT_EQ(get_record_word20(poly), kKindSupportWall);
  EXPECT_EQ(count_child_records(poly), 12);
  EXPECT_EQ(group_flag_a_or_special(w), 1);
}

}  // namespace

namespace {

std::vector<std::string> g_support_boxes;

class CurveSupportTest : public SupportOpsTest {
 protected:
  void SetUp() override {
    SupportOpsTest::SetUp();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* text) {
      g_support_boxes.emplace_back(text);
      return 1;
    };
    s.msg_box_warn = [](const char* text) {
      g_support_boxes.emplace_back(text);
      return 1;
    };
    shell_services_install(s);
    g_support_boxes.clear();
  }
  void TearDown() override {
    shell_services_reset();
    SupportOpsTest::TearDown();
  }
};

TEST_F(CurveSupportTest, ProfileFromACurveSet) {
  const Off g = add_group("G");
  const Off set = add_curve_set(g, 3);
  ASSERT_EQ(curve_support_profile(at(set)), at(set));
  EXPECT_EQ(rec_subtype(at(set)), DPROJSET);
  EXPECT_EQ(get_record_word20(at(set)), 78);
  const int32_t* c = at(set) + rec_headlen(at(set));
  EXPECT_EQ(rec_subtype(c), DPROJ);
  EXPECT_TRUE(g_support_boxes.empty());
  EXPECT_EQ(curve_support_profile(at(set)), at(set));
  ASSERT_EQ(g_support_boxes.size(), 1u);
  EXPECT_EQ(g_support_boxes[0], "Profile exists, using that.");
  EXPECT_EQ(curve_support_profile(at(g)), nullptr);  // a group: message 199
  EXPECT_EQ(g_support_boxes.size(), 2u);
}

TEST_F(CurveSupportTest, FlattenToThePreviousCurveAndSetTheReference) {
  const Off g = add_group("G");
  const Off set = add_child(g, NODE, CURVESET);
  add_list(set, POLYL3, {0, 0, 7, 1, 0, 7});
  const Off second = add_list(set, POLYL3, {0, 1, 1, 1, 1, 2, 2, 1, 3});
  const Off first_at = second - rec_totlen(at(set) + rec_headlen(at(set)));
  int32_t* r = curve_support_flatten_to_previous(at(second));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, at(first_at));
  EXPECT_EQ(count_child_records(at(set)), 1);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(word_float(r[rec_headlen(r) + 3 * i + 2]), 7.0f);
  EXPECT_EQ(curve_support_set_reference(r), r);
  float v[3];
  ASSERT_NE(get_record_vector23(at(set), v, 3), 0);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_FLOAT_EQ(v[2], 7.0f);
}

}  // namespace

namespace {

TEST_F(SupportOpsTest, InternalSupportCurvesPairUpIntoWalls) {
  const Off g = add_group("Part");
  const Off drawn = add_list(g, POLYL3, {0, 0, 5, 1, 0, 6, 2, 0, 7});
  set_curve_projection_hook(nullptr);
  const std::vector<int32_t> curve(at(drawn), rec_end(at(drawn)));
  int32_t* last = internal_support_curves(at(g), curve.data());
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(word_float(last[rec_headlen(last) + 5]), 0.0f);  // copy at Z-level 0
  int counts[2];
  EXPECT_EQ(internal_support_check(at(g), counts), 1);
  int failure = 0;
  int32_t* walls = internal_support_walls(at(g), "Internal", &failure);
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(count_child_records(walls + rec_headlen(walls)), 4);

  internal_support_values().copy_mode = 0;
  const Off g2 = add_group("Other");
  last = internal_support_curves(at(g2), curve.data());
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(word_float(last[rec_headlen(last) + 2]), 4.95f);
  EXPECT_EQ(internal_support_check(at(g2), counts), 0);
  EXPECT_EQ(counts[1], 1);
  internal_support_values() = InternalSupportValues{};
}

}  // namespace

}  // namespace model_ops_support_ops_test
