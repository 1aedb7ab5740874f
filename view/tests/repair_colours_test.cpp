// Repair colours: the shade of a triangle per error bit and display switch,
// and the open edges marked.
#include "view/repair_colours.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/triangles.h"

namespace view_repair_colours_test {

namespace {

struct Case {
  int bit;
  int DisplayValues::*show;  // the switch that hides it
  RepairShade shade;
};

TEST(RepairColours, ShadePerErrorBitAndSwitch) {
  const std::vector<Case> cases = {
      {TRI_BIT_DUPLICATE, &DisplayValues::show_duplicates, REPAIR_SHADE_ERROR},
      {TRI_BIT_DUPLICATE_IN_SHELL, &DisplayValues::show_duplicates, REPAIR_SHADE_ERROR},
      {TRI_BIT_OVERLAP_IN_SHELL, &DisplayValues::show_overlapping, REPAIR_SHADE_ERROR},
      {TRI_BIT_INTERSECT, &DisplayValues::show_intersecting, REPAIR_SHADE_ERROR},
      {TRI_BIT_MULTI_EDGE_IN_SHELL, &DisplayValues::show_edge_errors, REPAIR_SHADE_ERROR},
      {TRI_BIT_INVERTED_NORMAL, &DisplayValues::show_opposite_normals, REPAIR_SHADE_ERROR},
      {TRI_BIT_GAP, &DisplayValues::show_gaps, REPAIR_SHADE_WARNING},
      {TRI_BIT_THIN_WALL, &DisplayValues::show_thin_walls, REPAIR_SHADE_WARNING},
      {TRI_BIT_NO_DRAFT, &DisplayValues::show_undercuts, REPAIR_SHADE_WARNING},
  };
  for (const Case& c : cases) {
    TopoTriangle t{};
    toptri_set_bit(&t, c.bit);
    DisplayValues d;
    EXPECT_EQ(repair_shade(&t, d), c.shade) << "bit " << c.bit;
    d.*c.show = 0;
    EXPECT_EQ(repair_shade(&t, d), REPAIR_SHADE_NONE) << "bit " << c.bit << " hidden";
  }
  TopoTriangle clean{};
  toptri_set_bit(&clean, TRI_BIT_NORMAL_VALID);
  EXPECT_EQ(repair_shade(&clean, DisplayValues{}), REPAIR_SHADE_NONE);
  EXPECT_EQ(repair_shade(nullptr, DisplayValues{}), REPAIR_SHADE_NONE);
}

TEST(RepairColours, ErrorsWinOverWarningsAndTakeTheSettingColours) {
  TopoTriangle t{};
  toptri_set_bit(&t, TRI_BIT_GAP);
  toptri_set_bit(&t, TRI_BIT_INTERSECT_IN_SHELL);
  DisplayValues d;
  d.errors() = {0.9f, 0.1f, 0.0f};
  EXPECT_EQ(repair_shade(&t, d), REPAIR_SHADE_ERROR);
  EXPECT_EQ(repair_shade_colour(REPAIR_SHADE_ERROR, d), d.errors());
  EXPECT_EQ(repair_shade_colour(REPAIR_SHADE_WARNING, d), d.problem());
  EXPECT_EQ(repair_shade_colour(REPAIR_SHADE_NONE, d), d.front());
}

TEST(RepairColours, OpenEdgesAreTheEdgesWithoutNeighbour) {
  TopoTriangle a{}, b{};
  a.nb[0] = &b;
  EXPECT_EQ(triangle_edge_open(&a, 0), 0);
  EXPECT_EQ(triangle_edge_open(&a, 1), 1);
  EXPECT_EQ(triangle_edge_open(&a, 2), 1);
  EXPECT_EQ(triangle_edge_open(&a, 3), 0);
  EXPECT_EQ(triangle_edge_open(nullptr, 0), 0);
}

}  // namespace

}  // namespace view_repair_colours_test
