#include "prefs/display_pages.h"

#include <gtest/gtest.h>

#include "app/number_fields.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/alloc.h"
#include "core/core_state.h"
#include "model/model_list.h"
#include "view/display_values.h"

namespace prefs_display_pages_test {

namespace {

struct DisplayPage : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    display_values_reset();
    number_fields_reset();
  }
  void TearDown() override {
    display_values_reset();
    number_fields_reset();
  }
};

}  // namespace

TEST_F(DisplayPage, DefaultInAnyCaseIsMinusOneAndLeavesTheList) {
  for (const char* text : {"Default", "DEFAULT", "not Restricted", "all"}) {
    EXPECT_EQ(take_highlight_text(text), 0) << text;
    EXPECT_EQ(display_values().selection_highlight, -1.0f) << text;
    EXPECT_FLOAT_EQ(get_highlight_factor(), 0.3f) << text;
  }
  EXPECT_EQ(field_recent_values(stg::STG_VIEW_SELHIGHLIGHT).count, 0);
}

TEST_F(DisplayPage, TheSameNumberTwiceIsOneEntry) {
  EXPECT_EQ(take_highlight_text("40"), 1);
  EXPECT_EQ(take_highlight_text("40"), 0);
  EXPECT_EQ(field_recent_values(stg::STG_VIEW_SELHIGHLIGHT).count, 1);
  EXPECT_EQ(display_values().selection_highlight, 40.0f);
  EXPECT_EQ(take_highlight_text("12.5"), 1);
  EXPECT_EQ(field_recent_values(stg::STG_VIEW_SELHIGHLIGHT).count, 2);
}

TEST_F(DisplayPage, HighlightTexts) {
  EXPECT_EQ(highlight_text(-1.0f), "default");
  EXPECT_EQ(highlight_text(40.0f), "40");
  EXPECT_EQ(highlight_text(12.5f), "12.5");
}

TEST_F(DisplayPage, NoModelShadingChangeRebuildsNothing) {
  ModelNode* const head = model_list_head;
  model_list_head = nullptr;
  EXPECT_EQ(display_store_shading_accuracy(2), 0);
  int stored = -1;
  settings_get_int(stg::STG_VIEW_SHADINGACCURACY, stored);
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(display_values().shading_accuracy, 2);
  model_list_head = head;
}

TEST_F(DisplayPage, ModeRadioSetsBothFlags) {
  struct Case {
    int radio, shaded, wireframe;
  };
  for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 1, 1}}) {
    display_store_mode_radio(c.radio);
    EXPECT_EQ(display_values().model_shaded, c.shaded);
    EXPECT_EQ(display_values().model_wireframe, c.wireframe);
    EXPECT_EQ(display_mode_radio(), c.radio);
  }
}

}  // namespace prefs_display_pages_test
