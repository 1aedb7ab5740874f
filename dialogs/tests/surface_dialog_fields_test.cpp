// The window-free parts of the surface dialogs: a remembered step dialog
// place put back onto a display, and the Extrude dialog's size line.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "dialogs/extrude_object_dialog.h"
#include "dialogs/surface_dialogs.h"

namespace dialogs_surface_dialog_fields_test {

namespace {

TEST(StepPlace, MovedOntoTheDisplayItOverlapsMost) {
  const std::vector<ScreenRect> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  const struct {
    ScreenRect in;
    ScreenRect out;
  } cases[] = {
      {{100, 100, 300, 120}, {100, 100, 300, 120}},     // inside: unchanged
      {{-5000, -5000, 300, 120}, {0, 0, 300, 120}},     // off every display: the first
      {{1200, 50, 300, 120}, {1280, 50, 300, 120}},     // mostly on the second
      {{1100, 990, 300, 120}, {1280, 960, 300, 120}},   // over the corner, more on the second
      {{3000, 2000, 300, 120}, {980, 904, 300, 120}},   // beyond both: the first
      {{10, 10, 1500, 3000}, {0, 0, 1280, 1024}},       // larger than the display
  };
  for (const auto& c : cases) {
    const ScreenRect r = rect_onto_displays(c.in, two);
    EXPECT_EQ(r.x, c.out.x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(r.y, c.out.y) << c.in.x << "," << c.in.y;
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
  }
  const ScreenRect kept = rect_onto_displays({-50, -60, 10, 10}, {});
  EXPECT_EQ(kept.x, -50);
  EXPECT_EQ(kept.y, -60);
}

TEST(ExtrudeSize, ListsTheExtentsWithTheUnitAndProposesAHundredth) {
  const float lo[3] = {-100, 0, 5}, hi[3] = {100, 50, 15};
  float thickness = 0;
  EXPECT_EQ(extents_text(lo, hi, 3, &thickness),
            "Extents:   X: 200.0000 mm   Y: 50.0000 mm   Z: 10.0000 mm");
  EXPECT_FLOAT_EQ(thickness, 2.0f);
  EXPECT_NE(extents_text(lo, hi, 5, &thickness).find("   Z: 10.0000 inch"), std::string::npos);
}

TEST(ExtrudeSize, AnEmptyBoxProposesNothing) {
  const float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float thickness = 7;
  EXPECT_EQ(extents_text(lo, hi, 0, &thickness), "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm");
  EXPECT_EQ(thickness, 0.0f);
}

}  // namespace

}  // namespace dialogs_surface_dialog_fields_test
