#include <gtest/gtest.h>

#include <vector>

#include "app/core_values.h"
#include "app/viewing_dialog.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "render/render_values.h"
#include "view/clip_curve_view.h"

namespace render_clip_curve_hooks_test {

namespace {

class ClipCurveHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_memory_reset();
    model_block_init();
    clip_curve_hooks() = ClipCurveHooks{};
    render_values_reset();
    render_values_install();
  }
  void TearDown() override {
    free_all_clip_curves();
    clip_curve_hooks() = ClipCurveHooks{};
    set_clip_curves_shown_source(nullptr);
    core_values_uninstall_all();
    core_memory_reset();
  }

  // A shown group holding the facet set of the unit cube's four side walls.
  static void add_walls() {
    std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)), 0);
    init_record(group.data(), NODE, GROUP);
    int32_t* g = lastinsert(nullptr, model_buffer, group.data());
    ASSERT_NE(g, nullptr);
    entity_set_draw_flags(g, 0, DRAW_VISIBLE | DRAW_SHADED);
    std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)), 0);
    init_record(set.data(), NODE, POLYHD);
    const float walls[8][9] = {{0, 0, 0, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1, 0, 0, 1},
                               {1, 0, 0, 1, 1, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 1, 1, 0, 1},
                               {1, 1, 0, 0, 1, 0, 0, 1, 1}, {1, 1, 0, 0, 1, 1, 1, 1, 1},
                               {0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1, 0, 1, 1}};
    for (const auto& w : walls) {
      std::vector<int32_t> f(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
      init_record(f.data(), POLYG3, PDATA);
      for (float v : w) f.push_back(float_word(v));
      f[W_DATALEN] = 9;
      set.insert(set.end(), f.begin(), f.end());
      set[W_DATALEN] += static_cast<int32_t>(f.size());
    }
    int32_t* s = lastinsert(get_last_child(model_buffer), model_buffer, set.data());
    ASSERT_NE(s, nullptr);
    entity_set_draw_flags(s, 0, DRAW_VISIBLE | DRAW_SHADED);
  }
};

TEST_F(ClipCurveHooksTest, ThePageMakesAndFreesTheViewsSlots) {
  const ClipCurveHooks& h = clip_curve_hooks();
  ASSERT_TRUE(h.make_clip_curves && h.free_clip_curves && h.free_section_cache);
  add_walls();
  ASSERT_EQ(h.make_clip_curves(0, 2, 0.5), 1);
  ASSERT_EQ(h.make_clip_curves(clip_curve_axis_slot(2, 1), 2, 0.75), 1);
  EXPECT_EQ(clip_curves_segment_count(clip_curve_slot(0)), 4u);
  EXPECT_EQ(clip_curves_segment_count(clip_curve_slot(6)), 4u);
  EXPECT_STREQ(clip_curve_slot_suffix(6), "+Z");
  EXPECT_EQ(clip_curve_slot_suffix(0), nullptr);
  EXPECT_TRUE(clip_curves_present());
  // Shown as the switch says.
  set_show_clip_curves(0);
  EXPECT_FALSE(clip_curves_shown());
  set_show_clip_curves(1);
  EXPECT_TRUE(clip_curves_shown());
  h.free_clip_curves();
  EXPECT_FALSE(clip_curves_present());
  h.free_section_cache();
}

}  // namespace

}  // namespace render_clip_curve_hooks_test
