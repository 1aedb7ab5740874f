#include "view/dimension_display.h"

#include <gtest/gtest.h>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "model/dimension_records.h"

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

}  // namespace

}  // namespace view_dimension_display_test
