#include "prefs/pref_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"
#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "core/edition.h"
#include "model/operation_values.h"
#include "view/display_values.h"

namespace prefs_pref_values_test {

using namespace stg;

namespace {

class PrefValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    prefs_values_reset();
    display_values_reset();
    operation_values_reset();
    number_fields_reset();
    edition_reset();
    g_switches = CommandSwitches{};
    core_values_uninstall_all();
    prefs_values_install();
  }
  void TearDown() override {
    core_values_trace(nullptr);
    core_values_uninstall_all();
    edition_reset();
    g_switches = CommandSwitches{};
  }
};

TEST_F(PrefValues, VariantsShowTheFirstPages) {
  struct Case {
    int sizvet, prinzo, shown;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 1}}) {
    g_edition.sizvet_flag = c.sizvet;
    g_edition.prinzo_flag = c.prinzo;
    for (int32_t id : {STG_PP_SHOW_SRF_INPUT, STG_PP_SHOW_STL_VERIFY, STG_PP_SHOW_SRF_VERIFY,
                       STG_PP_SHOW_STL_REPAIR, STG_PP_SHOW_STL_SHELL})
      settings_set_int(id, 0);
    settings_copy_to_core();
    const PropertySheetValues& p = property_sheet_values();
    EXPECT_EQ(p.show_surface_input, c.shown);
    EXPECT_EQ(p.show_stl_verify, c.shown);
    EXPECT_EQ(p.show_surface_verify, c.shown);
    EXPECT_EQ(p.show_stl_repair, c.shown);
    EXPECT_EQ(p.show_stl_shell, 0);
  }
}

TEST_F(PrefValues, ColoursAreReadButNotWrittenBack) {
  settings_set_int(STG_VIEW_SLIDINGBKG, 0);
  settings_set_string(STG_DPY_BACKGROUND, "0.25 0.5 0.75");
  settings_set_string(STG_DPY_FRONTCOLOR, "1 0");  // the third component stays
  settings_set_string(STG_DPY_PROBLEM, "x 0.5 0.5");
  settings_copy_to_core();
  const DisplayValues& d = display_values();
  EXPECT_EQ(d.sliding_background, 0);
  EXPECT_EQ(d.background(), (RgbColour{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(d.front(), (RgbColour{1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(d.problem(), (RgbColour{0.0f, 0.5f, 0.5f}));  // no number reads 0
  EXPECT_EQ(d.quiet_image_background, DisplayValues{}.quiet_image_background);

  g_switches.quiet_mode_flag = 1;
  settings_copy_to_core();
  EXPECT_EQ(d.quiet_image_background, d.background());
  EXPECT_EQ(d.quiet_image_front, d.front());

  std::vector<CoreValueAccess> trace;
  core_values_trace(&trace);
  copy_core_values_to_settings(nullptr);
  core_values_trace(nullptr);
  for (const CoreValueAccess& a : trace)
    EXPECT_NE(a.id, STG_DPY_BACKGROUND);
}

TEST_F(PrefValues, SliceRepairFieldsGetTheirWordsAndValues) {
  settings_set_float(STG_ESL_GAPS, 0.5f);
  settings_set_float(STG_ESL_DIST, -1.0f);
  settings_set_float(STG_ESL_SMOOTHING, 2.0f);
  settings_copy_to_core();
  auto& f = slice_repair_fields();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f[static_cast<std::size_t>(i)].specials.size(), 1u);
  EXPECT_EQ(f[4].specials.size(), 2u);
  EXPECT_EQ(f[0].value, 0.5f);
  EXPECT_EQ(f[0].recent.count, 1);
  EXPECT_EQ(f[1].value, -1.0f);
  EXPECT_EQ(f[1].recent.count, 0);  // "default" is a word, not a recent value
  EXPECT_EQ(f[2].value, 2.0f);
  EXPECT_EQ(f[3].recent.count, 0);
}

TEST_F(PrefValues, ResultFitAndPagesGoBack) {
  settings_set_int(STG_RESULT_FIT, 1);
  settings_set_int(STG_PP_SHOW_EOSLICER, 0);
  settings_copy_to_core();
  EXPECT_EQ(pref_value_a_get(), 1);
  EXPECT_EQ(property_sheet_values().show_slicer, 0);
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  std::vector<CoreValueAccess> trace;
  core_values_trace(&trace);
  copy_core_values_to_settings(nullptr);
  core_values_trace(nullptr);
  int v = -1;
  settings_get_int(STG_RESULT_FIT, v);
  EXPECT_EQ(v, 1);
  settings_get_int(STG_PP_SHOW_EOSLICER, v);
  EXPECT_EQ(v, 0);
  for (const CoreValueAccess& a : trace) {
    const SettingsEntry& e = settings_table()[static_cast<std::size_t>(settings_find_id(a.id))];
    EXPECT_EQ(a.type, e.type) << e.key;
  }
}

}  // namespace

}  // namespace prefs_pref_values_test
