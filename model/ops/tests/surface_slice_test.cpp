// Slicing a shell of surfaces into contour levels.
#include "model/ops/surface_slice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_surface_slice_test {

namespace {

class SurfaceSlice : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    group = add_group("shell");
  }
  Off group = -1;

  // Quarters first .. first + count - 1 of a unit cylinder about the z axis
  // from z0 to z1, one Bezier patch a quarter.
  Off add_cylinder_part(int first, int count, float z0 = 0, float z1 = 1) {
    return add_surface(group, BEZ_CTRL3, 4 * count, 4, [&](int r, int c, float p[3]) {
      circle_point(4, first + (r - 1) / 4, (r - 1) % 4, p);
      p[2] = z0 + (c - 1) / 3.0f * (z1 - z0);
    });
  }

  static SliceSurfaceValues values(double bottom, double top, double step, double gap = 1) {
    SliceSurfaceValues v;
    v.bottom = bottom;
    v.top = top;
    v.step = step;
    v.tolerance = 0.01;
    v.gap_fill = gap;
    return v;
  }
  // Every 3D point of the set.
  static std::vector<float> z_values(const int32_t* set) {
    std::vector<float> z;
    for (const int32_t* c : children(set))
      for (int32_t i = 2; i < rec_datalen(c); i += 3) z.push_back(word_float(c[rec_headlen(c) + i]));
    return z;
  }
};

TEST_F(SurfaceSlice, TopIsInclusiveAndLevelsOnTheEndsMoveInside) {
  add_cylinder_part(0, 4);
  SliceSurfaceCounts counts;
  int32_t* r = slice_surfaces(at(group), "SURF Sliced", values(0, 1, 0.5), &counts);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(counts.levels, 3);
  EXPECT_EQ(rec_subtype(r), GROUP);
  EXPECT_NE(std::string(get_record_name(r)).find("SURF Sliced"), std::string::npos);
  const std::vector<const int32_t*> sets = children(r);
  ASSERT_EQ(sets.size(), 3u);
  const double expect[3] = {1e-6, 0.5, 1 - 1e-6};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rec_subtype(sets[k]), INTERSET3);
    const std::vector<float> z = z_values(sets[k]);
    ASSERT_FALSE(z.empty());
    for (float v : z) EXPECT_EQ(v, static_cast<float>(expect[k]));
    // One closed outer contour around the axis.
    ASSERT_EQ(children(sets[k]).size(), 1u);
    EXPECT_EQ(rec_listtype(children(sets[k])[0]), POLYG3);
    EXPECT_EQ(get_record_colour_code(children(sets[k])[0]), 240);
  }
  EXPECT_EQ(counts.open_contours, 0);
  // Right after the shell.
  EXPECT_EQ(next_sibling(group), off(r));
}

TEST_F(SurfaceSlice, GapFillZeroLeavesThePiecesOpen) {
  add_cylinder_part(0, 2);
  add_cylinder_part(2, 2);
  for (double gap : {0.0, 1.0}) {
    SCOPED_TRACE(gap);
    SliceSurfaceCounts counts;
    int32_t* r = slice_surfaces(at(group), "SURF Sliced", values(0.5, 0.5, 1, gap), &counts);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(children(r).size(), 1u);
    const std::vector<const int32_t*> curves = children(children(r)[0]);
    if (gap == 0) {
      ASSERT_EQ(curves.size(), 2u);
      for (const int32_t* c : curves) EXPECT_EQ(rec_listtype(c), POLYL3);
      EXPECT_EQ(counts.open_contours, 2);
      EXPECT_EQ(get_record_colour_code(curves[0]), 243);
    } else {
      ASSERT_EQ(curves.size(), 1u);
      EXPECT_EQ(rec_listtype(curves[0]), POLYG3);
      EXPECT_EQ(counts.open_contours, 0);
    }
    model_delete(off(r));
  }
}

TEST_F(SurfaceSlice, ABadStepOrSelectionIsRefusedAndTheModelStays) {
  add_cylinder_part(0, 4);
  const Words before = model_words();
  struct Case {
    double step;
    bool group;
  } cases[] = {{0, true}, {-1, true}, {NAN, true}, {0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    warnings().clear();
    int32_t* rec = c.group ? at(group) : at(group) + rec_headlen(at(group));
    EXPECT_EQ(slice_surfaces(rec, "SURF Sliced", values(0, 1, c.step)), nullptr);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], c.group ? kSliceBadStep : kSliceSelectShell);
    EXPECT_EQ(model_words(), before);
  }
}

TEST_F(SurfaceSlice, SurfacesOutsideTheRangeLeaveEmptyLevels) {
  // One part above the bottom, one wholly below it, one above the top.
  add_cylinder_part(0, 4, 0, 1);
  add_cylinder_part(0, 4, -5, -4);
  add_cylinder_part(0, 4, 7, 8);
  SliceSurfaceCounts counts;
  int32_t* r = slice_surfaces(at(group), "SURF Sliced", values(-2, 2, 0.5), &counts);
  ASSERT_NE(r, nullptr);
  const std::vector<const int32_t*> sets = children(r);
  ASSERT_EQ(sets.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    const double z = -2 + 0.5 * k;
    EXPECT_EQ(children(sets[k]).empty(), z < 0 || z > 1);
  }
}

TEST(SliceLevelCount, CountsFromBottomToTopInclusive) {
  struct Case {
    double bottom, top, step;
    int count;
  } cases[] = {{0, 1, 0.5, 3}, {-0.5, 0.5, 0.01, 101}, {-0.5, 0.5, 0.25, 5}, {0, 0.9995, 0.5, 3},
               {0, 0.998, 0.5, 2}, {1, 0, 0.5, 0},  {0, 1, 0, 0},   {0, 1, -1, 0}};
  for (const Case& c : cases) {
    SliceSurfaceValues v;
    v.bottom = c.bottom;
    v.top = c.top;
    v.step = c.step;
    EXPECT_EQ(slice_level_count(v), c.count) << c.bottom << " " << c.top << " " << c.step;
  }
}

}  // namespace

}  // namespace model_ops_surface_slice_test
