#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/record_state_tests.h"

namespace curves_record_state_tests_test {

Words list_of(int32_t subtype, const std::vector<Words>& kids, int32_t display = 1) {
  Words w = node_list(subtype, get_header_length_for_subtype(subtype), kids);
  w[W_DISPLAY] = display;
  return w;
}

Words curve() {
  return point_list(POLYL3, PDATA, get_header_length_for_subtype(PDATA), {0, 0, 0, 1, 0, 0});
}

// The model: part 1 holds a curve set, a surface with trims and a hidden
// surface; part 2 a section set and a silhouette set; the last record is a
// surface without trims. `tail` words follow the tree inside the buffer.
class RecordStateTests : public testing::Test {
 protected:
  void SetUp() override {
    Words part1 = list_of(GROUP, {list_of(DPROJSET, {curve()}), list_of(BUILD, {}),
                                  list_of(INTERSET2, {}), list_of(BUILD, {}, 0)});
    Words part2 = list_of(GROUP, {list_of(SECTIONSET, {curve()}), list_of(SPROJSET, {}),
                                  list_of(BUILD, {})});
    words_ = list_of(ROOT, {part1, part2});
    const std::size_t used = words_.size();
    // Past the tree: a record that looks like a trim group.
    Words fake = list_of(INTERSET2, {});
    words_.insert(words_.end(), fake.begin(), fake.end());
    words_.resize(words_.size() + 64, 0);
    saved_ = model_buffer;
    model_buffer = words_.data();
    ASSERT_EQ(static_cast<std::size_t>(rec_totlen(model_buffer)), used);
    parts_ = child_records(model_buffer);
    p1_ = child_records(parts_[0]);
    p2_ = child_records(parts_[1]);
  }
  void TearDown() override { model_buffer = saved_; }

  Words words_;
  int32_t* saved_ = nullptr;
  std::vector<int32_t*> parts_, p1_, p2_;
};

TEST_F(RecordStateTests, GroupMembership) {
  int32_t* curve1 = child_records(p1_[0])[0];
  int32_t* curve2 = child_records(p2_[0])[0];
  struct Case {
    const int32_t* rec;
    bool curve_set, section_set, sproj_set, surface_group;
  };
  const Case cases[] = {
      {curve1, true, false, false, true},  {p1_[0], true, false, false, true},
      {parts_[0], true, false, false, true}, {curve2, false, true, true, true},
      {p2_[1], false, true, true, true},     {model_buffer, false, false, false, false},
      {nullptr, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_curve_set(c.rec), c.curve_set);
    EXPECT_EQ(in_section_set(c.rec), c.section_set);
    EXPECT_EQ(in_sproj_set(c.rec), c.sproj_set);
    EXPECT_EQ(in_surface_group(c.rec), c.surface_group);
  }
}

TEST_F(RecordStateTests, CopyOutsideTheModelIsInNoSet) {
  // The same part copied into a work buffer: never "in" a set.
  Words work(parts_[0], parts_[0] + rec_totlen(parts_[0]));
  int32_t* copy = child_records(child_records(work.data())[0])[0];
  EXPECT_FALSE(in_curve_set(copy));
  EXPECT_FALSE(in_surface_group(work.data()));
}

TEST_F(RecordStateTests, RecordKinds) {
  int32_t* curve1 = child_records(p1_[0])[0];
  EXPECT_TRUE(is_subobject_record(curve1));
  EXPECT_FALSE(is_subobject_record(p1_[0]));
  EXPECT_TRUE(is_curve_object(p1_[0]));
  EXPECT_TRUE(is_curve_object(p1_[2]));  // INTERSET2 is LINESET-class
  EXPECT_FALSE(is_curve_object(p1_[1]));
  EXPECT_TRUE(is_surface_record(p1_[1]));
  EXPECT_FALSE(is_surface_record(p1_[0]));
  EXPECT_FALSE(is_subobject_record(nullptr));
}

TEST_F(RecordStateTests, SurfaceTrims) {
  EXPECT_TRUE(surface_has_trims(p1_[1]));
  EXPECT_FALSE(surface_has_trims(p1_[3]));
  // The model's last surface: the look-alike trim group behind the tree's
  // end does not count.
  EXPECT_EQ(rec_end(p2_[2]), rec_end(model_buffer));
  EXPECT_FALSE(surface_has_trims(p2_[2]));
  EXPECT_FALSE(surface_has_trims(p1_[2]));
}

TEST_F(RecordStateTests, VisibleSurfaces) {
  EXPECT_EQ(first_model_surface(), p1_[1]);
  EXPECT_TRUE(model_has_two_surfaces());
  // Hidden surfaces do not count.
  p1_[1][W_DISPLAY] = 0;
  p2_[2][W_DISPLAY] = 0;
  EXPECT_EQ(first_model_surface(), nullptr);
  EXPECT_FALSE(model_has_two_surfaces());
  p2_[2][W_DISPLAY] = 1;
  EXPECT_EQ(first_model_surface(), p2_[2]);
  EXPECT_FALSE(model_has_two_surfaces());
}

// The marks of the display flag byte count, at any depth, hidden or not
// (an empty flag byte reads as marked); the display state does not.
TEST_F(RecordStateTests, MarkedSurfaces) {
  EXPECT_TRUE(two_surfaces_marked());
  const auto mark = [](int32_t* rec, bool on) {
    entity_set_draw_flags(rec, DRAW_VISIBLE | DRAW_SHADED, on ? DRAW_VISIBLE | DRAW_SHADED : DRAW_SHADED);
  };
  for (int32_t* s : {p1_[1], p1_[3], p2_[2]}) mark(s, false);
  EXPECT_FALSE(surface_marked());
  EXPECT_FALSE(two_surfaces_marked());
  mark(p1_[3], true);
  EXPECT_TRUE(surface_marked());
  EXPECT_FALSE(two_surfaces_marked());
  // A marked curve set is no surface.
  mark(p1_[0], true);
  EXPECT_FALSE(two_surfaces_marked());
  mark(p2_[2], true);
  EXPECT_TRUE(two_surfaces_marked());
  mark(p1_[3], false);
  EXPECT_FALSE(two_surfaces_marked());
}

}  // namespace curves_record_state_tests_test
