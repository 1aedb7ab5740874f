#include "drawing2d/drawing2d_values.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"

namespace drawing2d_drawing2d_values_test {

using namespace stg;

namespace {

TEST(Drawing2d, PaperSizes) {
  struct Case {
    int type;
    double width, height;
  };
  const Case cases[] = {{0, 1189, 841}, {1, 841, 594}, {2, 594, 420}, {3, 420, 297},
                        {4, 297, 210},  {5, 594, 420}, {-1, 594, 420}};
  for (const Case& c : cases) {
    drawing2d_values_reset();
    drawing2d_set_paper_size(2);
    drawing2d_set_paper_size(c.type);
    const Drawing2dValues& d = drawing2d_values();
    EXPECT_EQ(drawing2d_get_paper_size(), c.type);
    EXPECT_EQ(d.paper_width, c.width) << c.type;
    EXPECT_EQ(d.paper_height, c.height) << c.type;
    EXPECT_EQ(d.paper_extents, (std::array<double, 4>{-c.width / 2, c.width / 2,
                                                       -c.height / 2, c.height / 2}));
  }
}

TEST(Drawing2d, ScaleFromTheScaleType) {
  struct Case {
    int type, bigsel, smallsel;
    double numeric, scale;
  };
  const Case cases[] = {
      {0, 0, 5, 9.0, 2.0},      {0, 8, 0, 9.0, 10.0},     {0, 9, 0, 9.0, 1.0},
      {0, -1, 0, 9.0, 1.0},     {2, 5, 0, 9.0, 0.5},      {2, 0, 8, 9.0, 0.1},
      {2, 0, 9, 9.0, 1.0},      {3, 4, 4, 2.5, 2.5},      {1, 4, 4, 2.5, 1.0},
      {7, 4, 4, 2.5, 1.0},
  };
  for (const Case& c : cases) {
    drawing2d_values_reset();
    drawing2d_set_scale_type(c.type);
    drawing2d_set_scale_bigsel(c.bigsel);
    drawing2d_set_scale_smallsel(c.smallsel);
    drawing2d_set_scale_numeric(c.numeric);
    drawing2d_apply_scale();
    EXPECT_DOUBLE_EQ(drawing2d_values().scale, c.scale)
        << c.type << " " << c.bigsel << " " << c.smallsel;
  }
}

TEST(Drawing2d, PensAndViewsOutsideTheirRangeDoNothing) {
  drawing2d_values_reset();
  EXPECT_EQ(drawing2d_set_line_width(0, 3.0), 0);
  EXPECT_EQ(drawing2d_set_line_width(9, 3.0), 0);
  EXPECT_EQ(drawing2d_set_line_width(8, 3.0), 1);
  double w = -1;
  EXPECT_EQ(drawing2d_get_line_width(9, &w), 0);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(drawing2d_get_line_width(8, &w), 1);
  EXPECT_EQ(w, 3.0);
  drawing2d_set_custom_view(7, 1);
  drawing2d_set_custom_view(-1, 1);
  drawing2d_set_custom_view(6, 1);
  EXPECT_EQ(drawing2d_values().custom_views, (std::array<int, 7>{1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(drawing2d_get_custom_view(7), 0);
}

TEST(Drawing2d, ViewTypeChoosesTheDrawnViews) {
  const std::array<int, 7> standard{1, 0, 1, 0, 1, 0, 1};
  const std::array<int, 7> custom{0, 1, 1, 0, 0, 1, 0};
  for (const auto& [type, want] : {std::pair{0, standard}, std::pair{1, standard},
                                   std::pair{2, custom}, std::pair{-1, custom}}) {
    drawing2d_values_reset();
    for (int i = 0; i < 7; ++i) drawing2d_set_custom_view(i, custom[static_cast<std::size_t>(i)]);
    drawing2d_set_view_type(type);
    drawing2d_apply_view_type();
    EXPECT_EQ(drawing2d_values().active_views, want) << type;
  }
}

class Drawing2dSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    drawing2d_values_reset();
    core_values_uninstall_all();
    drawing2d_values_install();
  }
  void TearDown() override {
    core_values_trace(nullptr);
    core_values_uninstall_all();
  }
};

TEST_F(Drawing2dSettings, CopiedInAndBack) {
  settings_set_int(STG_TWO_DDRW_PAPER_SIZE, 1);
  settings_set_int(STG_TWO_DDRW_SCALE_TYPE, 2);
  settings_set_int(STG_TWO_DDRW_SCALE_SMALLSEL, 2);
  settings_set_double(STG_TWO_DDRW_LINEWIDTH, 0.35);
  settings_set_float(STG_TWO_DDRW_HATCHSTEP, 2.5f);
  settings_set_int(STG_TWO_DDRW_VIEW_TYPE, 2);
  settings_set_int(STG_TWO_DDRW_CUSTOM_VIEW_0, 0);
  settings_set_int(STG_TWO_DDRW_CUSTOM_VIEW_3, 1);
  std::vector<CoreValueAccess> trace;
  core_values_trace(&trace);
  settings_copy_to_core();
  const Drawing2dValues& d = drawing2d_values();
  EXPECT_EQ(d.paper_width, 841.0);
  EXPECT_DOUBLE_EQ(d.scale, 0.25);
  EXPECT_EQ(d.line_widths[0], 0.35);
  EXPECT_EQ(d.hatch_step, 2.5);
  EXPECT_EQ(d.active_views, (std::array<int, 7>{0, 0, 0, 1, 0, 0, 0}));

  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  copy_core_values_to_settings(nullptr);
  core_values_trace(nullptr);
  int written = 0;
  for (const CoreValueAccess& a : trace) {
    const SettingsEntry& e = settings_table()[static_cast<std::size_t>(settings_find_id(a.id))];
    if (e.key.rfind("STG_TWO_DDRW_", 0) != 0) continue;
    SCOPED_TRACE(e.key);
    EXPECT_EQ(a.type, e.type);
    written += a.write;
  }
  EXPECT_EQ(written, 21);
  int v = 0;
  settings_get_int(STG_TWO_DDRW_PAPER_SIZE, v);
  EXPECT_EQ(v, 1);
  settings_get_int(STG_TWO_DDRW_CUSTOM_VIEW_3, v);
  EXPECT_EQ(v, 1);
  double w = 0;
  settings_get_double(STG_TWO_DDRW_LINEWIDTH, w);
  EXPECT_EQ(w, 0.35);
  float f = 0;
  settings_get_float(STG_TWO_DDRW_HATCHSTEP, f);
  EXPECT_EQ(f, 2.5f);
}

}  // namespace

}  // namespace drawing2d_drawing2d_values_test
