#include "view/dimension_display.h"

#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "model/dimension_records.h"
#include "view/scene.h"

namespace view_dimension_display_test {

namespace {

class DimensionDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
  }
  void TearDown() override {
    set_markup_display(1);
    set_extra_dimension_source(nullptr);
    set_markup_line_measure(nullptr);
    view_panes_reset();
    core_memory_reset();
    core_hooks_reset();
  }
};

TEST_F(DimensionDisplay, ShownRecordsAndTheExtraSource) {
  EXPECT_EQ(count_drawn_dimension_records(), 0);
  DimPointData d{};
  set_dim_text(d.text, "a\r\nb");
  add_dim_point(nullptr, d, 7);
  add_dim_annotation(nullptr, d, 7);
  add_dim_annotation(nullptr, d, 7);
  set_dimension_visible(rec_children(get_dimensioning_list(0))[1], 0);
  EXPECT_EQ(count_drawn_dimension_records(), 2);
  set_extra_dimension_source([](DimensionVisitor draw) { draw(nullptr); });
  EXPECT_EQ(count_drawn_dimension_records(), 3);
  set_markup_display(0);
  EXPECT_EQ(count_drawn_dimension_records(), 0);
}

TEST_F(DimensionDisplay, TextSizesOfLines) {
  set_markup_line_measure([](std::string_view line) {
    return MarkupTextSize{static_cast<int>(line.size()) * 7, line.empty() ? 0 : 13};
  });
  struct Case {
    const char* text;
    int line_w, line_h, total_w, total_h;
  } cases[] = {{"", 0, 0, 0, 0},
               {"abc", 21, 13, 21, 13},
               {"ab\r\nabcd\r\nx", 28, 13, 28, 39},
               {"a\nb", 21, 13, 21, 13}};  // only CR-LF ends a line
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MarkupTextSize line, total;
    measure_markup_text(c.text, line, total);
    EXPECT_EQ(line.width, c.line_w);
    EXPECT_EQ(line.height, c.line_h);
    EXPECT_EQ(total.width, c.total_w);
    EXPECT_EQ(total.height, c.total_h);
  }
}

TEST_F(DimensionDisplay, TheRecordUnderAPixelIsTheOneWhoseTextCoversIt) {
  set_markup_line_measure([](std::string_view line) {
    return MarkupTextSize{static_cast<int>(line.size()) * 7, 13};
  });
  // Model x, y are window pixels (y upwards) in a 200 x 100 window.
  ViewPanes& v = view_panes();
  v.width = 200;
  v.height = 100;
  v.world_to_window[0] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  DimPointData d{};
  d.vector[0] = 20;
  d.vector[1] = 50;  // client row 50
  set_dim_text(d.text, "mark-up");  // 49 pixels wide
  add_dim_annotation(nullptr, d, 7);
  d.vector[0] = 40;  // overlaps the first, drawn after it
  set_dim_text(d.text, "two\r\nlines");
  add_dim_annotation(nullptr, d, 7);
  const std::vector<int32_t*> r = rec_children(get_dimensioning_list(0));
  struct Case {
    int x, y;
    int index;  // -1 none
  } cases[] = {{25, 45, 0}, {50, 45, 1}, {50, 60, 1}, {25, 60, -1}, {150, 45, -1}, {25, 20, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(dimension_record_at(c.x, c.y), c.index < 0 ? nullptr : r[c.index]);
  }
  set_dimension_visible(r[1], 0);
  EXPECT_EQ(dimension_record_at(50, 45), r[0]);
  set_markup_display(0);
  EXPECT_EQ(dimension_record_at(25, 45), nullptr);
}

}  // namespace

}  // namespace view_dimension_display_test
