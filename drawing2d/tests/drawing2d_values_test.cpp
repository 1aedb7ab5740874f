#include "drawing2d/sheet/drawing2d_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "drawing2d/drawing2d_settings.h"

namespace drawing2d_drawing2d_values_test {

using namespace stg;

namespace {

std::array<double, 4> sheet_edges() {
  std::array<double, 4> e{};
  EXPECT_EQ(get_sheet_edges(&e[0], &e[1], &e[2], &e[3]), 1);
  return e;
}
std::array<double, 4> sheet_area() {
  std::array<double, 4> a{};
  EXPECT_EQ(get_sheet_area(&a[0], &a[1], &a[2], &a[3]), 1);
  return a;
}
std::array<double, 4> view_area() {
  std::array<double, 4> a{};
  EXPECT_EQ(get_view_area(&a[0], &a[1], &a[2], &a[3]), 1);
  return a;
}
std::string header_text(int row, int column) {
  const char* t = get_header_text(row, column);
  return t ? t : "(none)";
}

TEST(Drawing2dSettingsState, StartValues) {
  drawing2d_values_reset();
  const Drawing2dValues& d = drawing2d_values();
  EXPECT_EQ(get_paper_size(), 4);
  EXPECT_EQ(sheet_edges(), (std::array<double, 4>{-148.5, 148.5, -105, 105}));
  EXPECT_EQ(get_line_width(kLineVisible), 2.0);
  EXPECT_EQ(get_show_hatch(), 1);
  EXPECT_EQ(get_drawing_scale(), 1.0);
  EXPECT_EQ(d.active_views, (std::array<int, 7>{1, 0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(get_show_knot_points(), 0);
  EXPECT_EQ(get_show_fix_point(), 1);
  double w = 0, h = 0;
  EXPECT_EQ(get_header_size(&w, &h), 1);
  EXPECT_EQ(w, 180.0);
  EXPECT_EQ(h, 30.0);
  EXPECT_EQ(get_header_size(&w, nullptr), 0);
  double x = 0;
  EXPECT_EQ(get_sheet_edges(&x, &x, &x, nullptr), 0);
  EXPECT_EQ(get_sheet_area(nullptr, &x, &x, &x), 0);
  EXPECT_EQ(get_view_area(&x, nullptr, &x, &x), 0);
}

TEST(Drawing2dSettingsState, PaperSizes) {
  struct Case {
    int size;
    double width, height;
    const char* label;
  };
  // Each after A2: a size outside 0-4 is kept but leaves the sheet as it was.
  const Case cases[] = {{0, 1189, 841, "Size: A0"}, {1, 841, 594, "Size: A1"},
                        {2, 594, 420, "Size: A2"},  {3, 420, 297, "Size: A3"},
                        {4, 297, 210, "Size: A4"},  {7, 594, 420, "Size: "},
                        {-1, 594, 420, "Size: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    drawing2d_values_reset();
    set_paper_size(2);
    set_paper_size(c.size);
    const Drawing2dValues& d = drawing2d_values();
    EXPECT_EQ(get_paper_size(), c.size);
    EXPECT_EQ(d.paper_width, c.width);
    EXPECT_EQ(d.paper_height, c.height);
    EXPECT_EQ(sheet_edges(),
              (std::array<double, 4>{-c.width / 2, c.width / 2, -c.height / 2, c.height / 2}));
    update_size_label();
    EXPECT_EQ(header_text(1, 0), c.label);
  }
}

TEST(Drawing2dSettingsState, ScaleFactorsAndLabels) {
  struct Case {
    int type, enlarge, reduce;
    double numeric, scale;
    const char* label;
  };
  const Case cases[] = {
      {0, 0, 5, 9.0, 2.0, "Scale: 2 : 1"},     {0, 8, 0, 9.0, 10.0, "Scale: 10 : 1"},
      {0, 9, 0, 9.0, 1.0, "Scale: "},          {0, -1, 0, 9.0, 1.0, "Scale: "},
      {1, 4, 4, 2.5, 1.0, "Scale: 1 : 1"},     {2, 5, 0, 9.0, 0.5, "Scale: 1 : 2"},
      {2, 0, 8, 9.0, 0.1, "Scale: 1 : 10"},    {2, 0, 9, 9.0, 1.0, "Scale: "},
      // Numeric "1 : N" reduces by N; below 1 it enlarges by 1 / N.
      {3, 4, 4, 2.5, 0.4, "Scale: 1 : 2.5"},   {3, 4, 4, 0.25, 4.0, "Scale: 4 : 1"},
      {3, 0, 0, 1.0, 1.0, "Scale: 1 : 1"},     {3, 0, 0, 3.0, 1.0 / 3, "Scale: 1 : 3"},
      {3, 0, 0, 0.3, 1.0 / 0.3, "Scale: 3.333 : 1"},
      {7, 4, 4, 2.5, 1.0, "Scale: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.enlarge << " " << c.reduce << " "
                                    << c.numeric);
    drawing2d_values_reset();
    set_scale_type(c.type);
    set_scale_enlarge_index(c.enlarge);
    set_scale_reduce_index(c.reduce);
    set_scale_numeric(c.numeric);
    compute_drawing_scale();
    EXPECT_DOUBLE_EQ(get_drawing_scale(), c.scale);
    update_scale_label();
    EXPECT_EQ(header_text(0, 0), c.label);
  }
  EXPECT_EQ(get_enlarge_factor(3), 5.0);
  EXPECT_EQ(get_reduce_factor(3), 0.2);
  EXPECT_EQ(get_enlarge_factor(9), 1.0);
  EXPECT_EQ(get_reduce_factor(-1), 1.0);
}

TEST(Drawing2dSettingsState, UnusableNumericScaleLoadsAsOne) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double n : {0.0, -2.0, inf, -inf, std::nan(""), 1e-310}) {
    SCOPED_TRACE(n);
    drawing2d_values_reset();
    set_scale_numeric(4.0);
    set_scale_numeric(n);
    set_scale_type(3);
    compute_drawing_scale();
    EXPECT_EQ(get_scale_numeric(), 1.0);
    EXPECT_EQ(get_drawing_scale(), 1.0);
  }
}

TEST(Drawing2dSettingsState, ScaleNumberText) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "2.5"},     {1.25, "1.25"}, {3.0, "3"},  {0.3333, "0.333"},
      {1.0005, "1.001"}, {10.05, "10.05"}, {0.0004, "0"}, {1e20, "100000000000000000000"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(scale_number_text(value), text) << value;
  // Past the thousandths' range: the whole number, digit by digit.
  EXPECT_EQ(scale_number_text(1e306).size(), 307u);
}

TEST(Drawing2dSettingsState, SheetAndViewAreas) {
  struct Case {
    int paper;
    double mx, my;
    std::array<double, 4> sheet, view;
  };
  const Case cases[] = {
      {4, 10, 10, {-138.5, 138.5, -95, 95}, {-138.5, 138.5, -65, 95}},
      // Crossing margins: swapped (-1.5, 1.5) then widened by 5 each side.
      {4, 150, 10, {-6.5, 6.5, -95, 95}, {-6.5, 6.5, -65, 95}},
      // A sheet area lower than the header block keeps its y0.
      {4, 10, 91, {-138.5, 138.5, -14, 14}, {-138.5, 138.5, -14, 14}},
      {0, 0, 0, {-594.5, 594.5, -420.5, 420.5}, {-594.5, 594.5, -390.5, 420.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << " " << c.mx << " " << c.my);
    drawing2d_values_reset();
    set_paper_size(c.paper);
    set_margin_x(c.mx);
    set_margin_y(c.my);
    EXPECT_EQ(sheet_area(), c.sheet);
    EXPECT_EQ(view_area(), c.view);
  }
}

TEST(Drawing2dSettingsState, PensOutsideTheirRange) {
  drawing2d_values_reset();
  set_line_width(0, 3.0);
  set_line_width(9, 3.0);
  set_line_width(kLineHeaderFace, 3.0);
  EXPECT_EQ(get_line_width(9), 1.0);
  EXPECT_EQ(get_line_width(0), 1.0);
  EXPECT_EQ(get_line_width(kLineHeaderFace), 3.0);
  struct Case {
    int kind;
    double r, g, b;
  };
  const Case cases[] = {{1, 0, 0, 0},       {2, 0.3, 0.3, 0.3}, {4, 0.5, 0.5, 0.5},
                        {5, 0.8, 0.8, 0.8}, {8, 0, 0, 0},       {9, 0, 0, 0}};
  for (const Case& c : cases) {
    double r = -1, g = -1, b = -1;
    get_line_colour(c.kind, &r, &g, &b);
    EXPECT_EQ((std::array<double, 3>{r, g, b}), (std::array<double, 3>{c.r, c.g, c.b})) << c.kind;
  }
}

TEST(Drawing2dSettingsState, ViewSetChoosesTheMadeViews) {
  const std::array<int, 7> standard{1, 0, 1, 0, 1, 0, 1};
  const std::array<int, 7> custom{0, 1, 1, 0, 0, 1, 0};
  const std::array<int, 7> none{};
  struct Case {
    int set;
    std::array<int, 7> flags, want;
  };
  const Case cases[] = {{0, custom, standard}, {1, none, standard}, {2, custom, custom},
                        {-1, custom, custom},  {2, none, none}};
  for (const Case& c : cases) {
    drawing2d_values_reset();
    for (int i = 0; i < 7; ++i) set_custom_view(i, c.flags[static_cast<std::size_t>(i)]);
    set_custom_view(7, 1);
    set_custom_view(-1, 1);
    set_view_set(c.set);
    apply_view_set();
    EXPECT_EQ(drawing2d_values().active_views, c.want) << c.set;
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(get_active_view_flag(i), c.want[static_cast<std::size_t>(i)]);
    EXPECT_EQ(get_active_view_flag(7), 0);
    EXPECT_EQ(get_custom_view(7), 0);
  }
  set_show_grid(0);
  toggle_show_grid();
  EXPECT_EQ(get_show_grid(), 1);
  toggle_show_grid();
  EXPECT_EQ(get_show_grid(), 0);
}

TEST(Drawing2dSettingsState, HeaderCells) {
  drawing2d_values_reset();
  EXPECT_EQ(get_header_text(0, 0), nullptr);
  EXPECT_EQ(set_header_text(4, 4, "Drawn"), 1);
  EXPECT_EQ(header_text(4, 4), "Drawn");
  EXPECT_EQ(set_header_text(4, 4, ""), 1);  // an empty text is a text
  EXPECT_EQ(header_text(4, 4), "");
  EXPECT_EQ(clear_header_text(4, 4), 1);
  EXPECT_EQ(get_header_text(4, 4), nullptr);
  for (auto [r, c] : {std::pair{5, 0}, std::pair{0, 5}, std::pair{-1, 0}, std::pair{0, -1}}) {
    EXPECT_EQ(set_header_text(r, c, "x"), 0);
    EXPECT_EQ(get_header_text(r, c), nullptr);
    EXPECT_EQ(clear_header_text(r, c), 0);
    EXPECT_EQ(set_header_position(r, c, 1, 2), 0);
  }
  EXPECT_EQ(set_header_position(2, 3, 7.5, -4), 1);
  set_header_text(2, 3, "Part");
  clear_header_texts();
  const HeaderCell& cell = drawing2d_values().header_cells[2][3];
  EXPECT_EQ(cell.x, 7.5);
  EXPECT_EQ(cell.y, -4);
  EXPECT_FALSE(cell.text);
  set_header_text(2, 3, "Part");
  clear_header_positions();
  EXPECT_EQ(cell.x, 0);
  EXPECT_EQ(cell.y, 0);
  EXPECT_FALSE(cell.text);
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

TEST_F(Drawing2dSettings, HeaderTextsFromTheSettings) {
  settings_set_string(STG_TWO_DDRW_HEADER_1_2, "Title");
  settings_set_string(STG_TWO_DDRW_HEADER_3_1, "Drawn by");
  settings_set_string(STG_TWO_DDRW_HEADER_5_5, "Sheet 1");
  set_header_text(0, 0, "Scale: 1 : 1");
  set_header_text(4, 3, "kept");
  load_header_texts();
  EXPECT_EQ(header_text(0, 0), "Scale: 1 : 1");
  EXPECT_EQ(header_text(0, 1), "Title");
  EXPECT_EQ(header_text(2, 0), "Drawn by");
  EXPECT_EQ(header_text(4, 4), "Sheet 1");
  EXPECT_EQ(header_text(4, 3), "kept");  // an empty setting leaves the cell
  EXPECT_EQ(get_header_text(3, 3), nullptr);
}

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
  EXPECT_EQ(d.sheet_right, 420.5);
  EXPECT_DOUBLE_EQ(get_drawing_scale(), 0.25);
  EXPECT_EQ(get_line_width(kLineVisible), 0.35);
  EXPECT_EQ(get_hatch_step(), 2.5);
  EXPECT_EQ(get_show_hatch(), 0);  // the setting's default replaces the start value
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

TEST_F(Drawing2dSettings, NumericScaleFromTheSettings) {
  struct Case {
    double setting, kept, scale;
  };
  // The settings keep N; one that cannot be divided by comes back as 1.
  const Case cases[] = {{2.5, 2.5, 0.4}, {0.25, 0.25, 4.0}, {0.0, 1.0, 1.0}, {-3.0, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    drawing2d_values_reset();
    settings_set_int(STG_TWO_DDRW_SCALE_TYPE, 3);
    settings_set_double(STG_TWO_DDRW_SCALE_NUMERIC, c.setting);
    settings_copy_to_core();
    EXPECT_DOUBLE_EQ(get_drawing_scale(), c.scale);
    copy_core_values_to_settings(nullptr);
    double n = 0;
    settings_get_double(STG_TWO_DDRW_SCALE_NUMERIC, n);
    EXPECT_EQ(n, c.kept);
  }
}

}  // namespace

}  // namespace drawing2d_drawing2d_values_test
