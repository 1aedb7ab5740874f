// The grid settings' field rules and OK check over the values, and their
// way into and out of the grid module.
#include "prefs/grid_settings_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "view/view_settings.h"

namespace prefs_grid_settings_dialog_test {

namespace {

class GridSettings : public testing::Test {
 protected:
  void SetUp() override {
    grid_settings_reset();
    v_ = grid_settings_load();
  }
  void TearDown() override { grid_settings_reset(); }
  std::string text(int field) const { return grid_field_text(grid_field_value(v_, field)); }
  GridSettingsValues v_;
};

}  // namespace

TEST_F(GridSettings, LoadsTheModuleWithTheEdgeFromX) {
  EXPECT_EQ(text(kGridMinor), "10.0");
  EXPECT_EQ(text(kGridMajor), "100.0");
  EXPECT_EQ(text(kGridNumber), "100.0");
  EXPECT_EQ(text(kGridEdge), "800.0");
  EXPECT_EQ(text(kGridXmin), "-400.0");
  EXPECT_EQ(v_.mode, 0);
  EXPECT_FLOAT_EQ(v_.colour[0][0], 0.4f);
  EXPECT_FLOAT_EQ(v_.colour[0][3], 0.7f);
  EXPECT_EQ(grid_settings_check(v_), 0);
}

TEST_F(GridSettings, SymmetricEdgeSetsAllSixExtents) {
  const GridFieldChange c = grid_field_changed(v_, kGridEdge, "300");
  EXPECT_FALSE(c.replace);
  EXPECT_EQ(c.rewrite, kGridExtentBits);
  for (int f = kGridXmin; f <= kGridZmax; f += 2) {
    EXPECT_EQ(text(f), "-150.0") << f;
    EXPECT_EQ(text(f + 1), "150.0") << f;
  }
}

TEST_F(GridSettings, FreeXFollowsTheEdgeAndYAlone) {
  EXPECT_EQ(grid_mode_chosen(v_, 1), 0u);
  GridFieldChange c = grid_field_changed(v_, kGridXmax, "500");
  EXPECT_EQ(c.rewrite, grid_field_bit(kGridEdge));
  EXPECT_EQ(text(kGridEdge), "900.0");
  const GridSettingsValues before = v_;
  c = grid_field_changed(v_, kGridYmax, "700");
  EXPECT_EQ(c.rewrite, 0u);
  EXPECT_EQ(text(kGridYmax), "700.0");
  EXPECT_EQ(v_.edge, before.edge);
  for (int f : {kGridXmin, kGridXmax, kGridYmin, kGridZmin, kGridZmax})
    EXPECT_EQ(grid_field_value(v_, f), grid_field_value(before, f)) << f;
  // Back to symmetric: the extents from the edge again.
  EXPECT_EQ(grid_mode_chosen(v_, 0), kGridExtentBits);
  EXPECT_EQ(text(kGridYmax), "450.0");
}

TEST_F(GridSettings, ValuesBeyondTheBoundShowTheBoundInstead) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"2e9", "1000000000.0"}, {"-5e9", "-1000000000.0"}};
  for (const Case& k : cases) {
    const float before = v_.extents[3];
    const GridFieldChange c = grid_field_changed(v_, kGridYmax, k.typed);
    EXPECT_TRUE(c.replace) << k.typed;
    EXPECT_EQ(c.replacement, k.shown);
    EXPECT_EQ(v_.extents[3], before) << "not taken";
    // The bound's own change takes it.
    EXPECT_FALSE(grid_field_changed(v_, kGridYmax, c.replacement).replace);
    EXPECT_EQ(text(kGridYmax), k.shown);
  }
  // No number reads as 0, as atof does.
  grid_field_changed(v_, kGridMinor, "abc");
  EXPECT_EQ(v_.minor_step, 0.0f);
}

TEST_F(GridSettings, OkNamesTheFirstFailure) {
  struct Case {
    int field;
    const char* typed;
    int id;
  } cases[] = {{kGridMinor, "0.0005", 41183}, {kGridMajor, "0", 41184},     {kGridNumber, "-1", 41185},
               {kGridEdge, "0.05", 41186},    {kGridZmin, "10", 41188},     {kGridYmin, "500", 41187}};
  grid_mode_chosen(v_, 1);
  for (const Case& c : cases) {
    GridSettingsValues v = v_;
    grid_field_changed(v, c.field, c.typed);
    if (c.field == kGridZmin) grid_field_changed(v, kGridZmax, "10.05");
    EXPECT_EQ(grid_settings_check(v), c.id) << c.typed;
    EXPECT_STRNE(grid_check_text(c.id), "");
  }
  EXPECT_STREQ(grid_check_text(41183), "The minorline spacing is too small.");
  EXPECT_STREQ(grid_check_text(41188), "An extent maximum is too close to the corresponding minimum.");
}

TEST_F(GridSettings, StoreWritesEverythingBackAndColoursKeepAlpha) {
  grid_field_changed(v_, kGridEdge, "300");
  grid_field_changed(v_, kGridMinor, "5");
  v_.colour[1][0] = 1.0f;
  v_.colour[1][3] = 0.25f;
  grid_settings_store(v_);
  EXPECT_EQ(format_grid_extents_text(), "-150.0 150.0 -150.0 150.0 -150.0 150.0");
  EXPECT_EQ(format_grid_major_color_text(), "1.0 0.6 0.6");
  const GridSettingsValues again = grid_settings_load();
  EXPECT_EQ(again.minor_step, 5.0f);
  EXPECT_EQ(again.colour[1][3], 0.25f);
  EXPECT_EQ(again.edge, 300.0f);
  // Restore defaults gives the colours only.
  float minor[4], major[4], number[4];
  grid_default_colors(minor, major, number);
  EXPECT_FLOAT_EQ(major[0], 0.6f);
  EXPECT_FLOAT_EQ(major[3], 0.7f);
  EXPECT_FLOAT_EQ(number[0], 0.7f);
  EXPECT_FLOAT_EQ(minor[3], 0.7f);
}

}  // namespace prefs_grid_settings_dialog_test
