#include "prefs/preferences_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "core/edition.h"
#include "model/operation_values.h"
#include "view/display_values.h"

namespace prefs_preferences_dialog_test {

namespace {

struct Preferences : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    display_values_reset();
    operation_values_reset();
    edition_reset();
    set_lighting_mode(1);
  }
  void TearDown() override {
    display_values_reset();
    operation_values_reset();
    edition_reset();
  }
};

}  // namespace

TEST_F(Preferences, OrvasetForcesShellAndLooseFreesPart) {
  PreferenceValues v = read_preference_values();
  v.repair_type = 2;
  preferences_slider(v, 4);
  EXPECT_FALSE(v.part_enabled);
  EXPECT_EQ(v.repair_type, 1);
  EXPECT_EQ(v.error_filter_coeff, 1000);
  preferences_slider(v, 3);
  EXPECT_TRUE(v.part_enabled);
  EXPECT_EQ(v.error_filter_coeff, 1000);
  preferences_slider(v, 1);
  EXPECT_EQ(v.error_filter_coeff, 10);
}

TEST_F(Preferences, OnlyAChangedModeRadioChangesTheMode) {
  PreferenceValues v = read_preference_values();
  EXPECT_EQ(apply_preference_values(v), 0);
  EXPECT_EQ(get_lighting_mode(), 1);
  v = read_preference_values();
  v.colour_radio = 0;
  EXPECT_EQ(apply_preference_values(v), 1);
  EXPECT_EQ(get_lighting_mode(), 3);
}

TEST_F(Preferences, StoredRenderIsThreeInTheProductEdition) {
  set_lighting_mode(2);
  g_edition.mvp_flag = 1;
  PreferenceValues v = read_preference_values();
  EXPECT_EQ(v.colour_radio, 0);
  apply_preference_values(v);
  EXPECT_EQ(get_lighting_mode(), 3);
}

TEST_F(Preferences, OkStoresTheUndoDepth) {
  PreferenceValues v = read_preference_values();
  v.undo_max_level = 7;
  apply_preference_values(v);
  EXPECT_EQ(shell_values().undo_max_level, 7);
}

TEST_F(Preferences, LanguageFilesMatchAnyCase) {
  EXPECT_TRUE(language_files("/nonexistent-folder").empty());
  const auto dir = std::filesystem::temp_directory_path() / "prefs_languages_test";
  std::filesystem::create_directories(dir);
  for (const char* name : {"German.lng", "FRENCH.LNG", "notes.txt"}) std::ofstream(dir / name) << "x";
  const auto files = language_files(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "FRENCH.LNG");
  std::filesystem::remove_all(dir);
}

}  // namespace prefs_preferences_dialog_test
