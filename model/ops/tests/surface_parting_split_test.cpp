// Split with Parting Surface: the sides of whole and cut surfaces, what stays
// in the model, and the refusals.
#include "model/ops/surface_parting_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_surface_parting_split_test {

namespace {

class PartingSplit : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    const Off g = add_group("mold.vda");
    const float o[3] = {0, 0, 0}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
    parting = add_flat_patch(g, o, ax, ay);
  }
  // Whether the record has the colour of the kind's colour index.
  static bool coloured_as(const int32_t* rec, int32_t index) {
    float want[3], got[3];
    kind_colour(index, want);
    entity_get_color(rec, got);
    for (int k = 0; k < 3; ++k)
      if (std::abs(want[k] - got[k]) > 0.01f) return false;
    return true;
  }
  // A flat patch in a group of its own.
  static Off add_other(const char* group, const float o[3], const float a[3], const float b[3]) {
    return add_flat_patch(add_group(group), o, a, b);
  }
  // The surfaces of the group with the trim group after each (-1: none).
  static std::vector<std::pair<Off, Off>> surfaces_of(const int32_t* g) {
    std::vector<std::pair<Off, Off>> out;
    for (const int32_t* c : children(g))
      if (is_object_surface_record(c)) out.emplace_back(off(c), trim_group_of(off(c)));
    return out;
  }
  // Whether the trims keep the parameter point: an odd number of loops
  // around it (an untrimmed surface keeps everything).
  static bool keeps(Off trims, float u, float v) {
    return trims < 0 || count_loops_containing_point(v, u, at(trims)) % 2 == 1;
  }
  Off parting = -1;
};

TEST_F(PartingSplit, AWholeSurfaceGoesToTheSideOfItsMiddle) {
  struct Case {
    const char* name;
    float z, x;
    bool upper;
  };
  for (const Case& c : {Case{"above, not meeting", 1, 0, true}, Case{"below", -1, 0, false},
                        Case{"level beside it: equal middles", 0, 5, false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    const float o[3] = {c.x, 0, c.z}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
    add_other("B", o, ax, ay);
    int32_t* made[3];
    ASSERT_NE(split_with_parting_surface(at(parting), made), 0);
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_EQ(made[2], nullptr);
    EXPECT_STREQ(get_record_name(made[0]), "mold.upper");
    EXPECT_STREQ(get_record_name(made[1]), "mold.lower");
    const auto up = surfaces_of(made[0]), low = surfaces_of(made[1]);
    // Each group: the parting surface first, then the sorted surface.
    EXPECT_EQ(up.size(), c.upper ? 2u : 1u);
    EXPECT_EQ(low.size(), c.upper ? 1u : 2u);
    for (const auto& [s, t] : up) EXPECT_EQ(get_record_word20(at(s)), kSplitKind);
    // No scratch group stays.
    for (const int32_t* g : children(model_buffer)) EXPECT_STRNE(get_record_name(g), "split.tmp");
    TearDown();
  }
}

TEST_F(PartingSplit, ACutSurfaceIsInEachGroupOnceWithOppositeTrims) {
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "a parting surface facing down, turned first" : "facing up");
    SetUp();
    if (down) {
      // The same plane with u along y and v along x: its normal is -z.
      set_record_display_state(at(parting), 0);
      const float o[3] = {0, 0, 0}, ay[3] = {0, 2, 0}, ax[3] = {2, 0, 0};
      parting = add_flat_patch(add_group("down.vda"), o, ay, ax);
    }
    // A wall x = 1 from z = -1 to 1 across the parting plane: u along y, v up.
    const float o[3] = {1, 0, -1}, ay[3] = {0, 2, 0}, az[3] = {0, 0, 2};
    const Off wall = add_other("W", o, ay, az);
    const Words wall_before = words_at(wall);
    int32_t* made[3];
    ASSERT_NE(split_with_parting_surface(at(parting), made), 0);
    EXPECT_STREQ(get_record_name(made[0]), down ? "down.upper" : "mold.upper");
    const auto up = surfaces_of(made[0]), low = surfaces_of(made[1]);
    ASSERT_EQ(up.size(), 2u);
    ASSERT_EQ(low.size(), 2u);
    const Off up_wall = up[1].second, low_wall = low[1].second;
    ASSERT_GE(up_wall, 0);
    ASSERT_GE(low_wall, 0);
    // Above the plane (v = 0.75) in ".upper", below it (v = 0.25) in ".lower".
    EXPECT_TRUE(keeps(up_wall, 0.5f, 0.75f));
    EXPECT_FALSE(keeps(up_wall, 0.5f, 0.25f));
    EXPECT_FALSE(keeps(low_wall, 0.5f, 0.75f));
    EXPECT_TRUE(keeps(low_wall, 0.5f, 0.25f));
    EXPECT_TRUE(coloured_as(at(up[1].first), kSplitUpperIndex));
    EXPECT_TRUE(coloured_as(at(low[1].first), kSplitLowerIndex));
    // The parting surface's copies are trimmed along the wall.
    ASSERT_GE(up[0].second, 0);
    EXPECT_NE(keeps(up[0].second, 0.25f, 0.5f), keeps(up[0].second, 0.75f, 0.5f));
    // The model's wall is as it was; the chosen surface is hidden.
    EXPECT_EQ(words_at(wall), wall_before);
    EXPECT_LT(trim_group_of(wall), 0);
    EXPECT_FALSE(record_is_displayed(at(parting)));
    EXPECT_TRUE(record_is_displayed(at(up[0].first)));
    TearDown();
  }
}

TEST_F(PartingSplit, ABsplinePartingSurfaceCutsInBezierFormAndStaysInTheModel) {
  // The plane z = 0 over [0, 2] x [0, 2] as one B-spline span, alone shown.
  set_record_display_state(at(parting), 0);
  const Off spline = add_surface(add_group("spline.vda"), BSP_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = 2.0f * static_cast<float>(c - 1) / 3;
    p[1] = 2.0f * static_cast<float>(r - 1) / 3;
    p[2] = 0;
  });
  const float o[3] = {1, 0, -1}, ay[3] = {0, 2, 0}, az[3] = {0, 0, 2};
  add_other("W", o, ay, az);
  int32_t* made[3];
  ASSERT_NE(split_with_parting_surface(at(spline), made), 0);
  const auto up = surfaces_of(made[0]);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(get_record_curve_form(at(up[0].first)), BEZIER);
  EXPECT_GE(up[0].second, 0);
  EXPECT_TRUE(keeps(up[1].second, 0.5f, 0.75f));
  EXPECT_EQ(get_record_curve_form(at(spline)), BSPLINE);
}

TEST_F(PartingSplit, RefusalsChangeNothing) {
  // Alone in the model: 269.
  Words before = model_words();
  int32_t* made[3];
  EXPECT_EQ(split_with_parting_surface(at(parting), made), 0);
  EXPECT_EQ(warnings().size(), 1u);
  EXPECT_EQ(model_words(), before);
  // A record that is no grid surface: 126.
  const float o[3] = {0, 0, 3}, ax[3] = {2, 0, 0}, ay[3] = {0, 2, 0};
  add_other("B", o, ax, ay);
  before = model_words();
  EXPECT_EQ(split_with_parting_surface(model_buffer + rec_headlen(model_buffer), made), 0);
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_EQ(model_words(), before);
  EXPECT_EQ(made[0], nullptr);
}

}  // namespace

}  // namespace model_ops_surface_parting_split_test
