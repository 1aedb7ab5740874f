#include "prefs/preferences_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/display_colors.h"
#include "app/language.h"
#include "app/macros.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "app/shell_values.h"
#include "app/undo_history.h"
#include "core/edition.h"
#include "core/operation_status.h"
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
    // The history as a new process has it: off, its steps gone.
    undo_history().SetOptions(0, 20);
    shell_values().undo_enabled = ShellValues{}.undo_enabled;
    shell_values().undo_max_level = ShellValues{}.undo_max_level;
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

TEST_F(Preferences, ProductEditionPresetsSetLevelCoefficientAndShell) {
  PreferenceValues v = read_preference_values();
  v.repair_type = 2;
  preferences_filter_mode(v, true);
  EXPECT_EQ(v.error_filter, 4);
  EXPECT_EQ(v.error_filter_coeff, 1000);
  EXPECT_EQ(v.repair_type, 1);
  v.repair_type = 2;
  preferences_filter_mode(v, false);
  EXPECT_EQ(v.error_filter, 2);
  EXPECT_EQ(v.error_filter_coeff, 100);
  EXPECT_EQ(v.repair_type, 1);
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

TEST_F(Preferences, OkGivesTheUndoHistoryItsLimitInUse) {
  struct Case {
    int enabled, level, limit;
  };
  for (const Case c : {Case{1, 3, 5}, Case{1, 0, 0}, Case{1, 50, 50}, Case{1, 5, 5}}) {
    SCOPED_TRACE(c.level);
    PreferenceValues v = read_preference_values();
    v.undo_enabled = c.enabled;
    v.undo_max_level = c.level;
    apply_preference_values(v);
    EXPECT_TRUE(undo_history().enabled());
    EXPECT_EQ(undo_history().limit(), c.limit);
    EXPECT_EQ(shell_values().undo_max_level, c.level) << "the setting keeps the level entered";
  }
  PreferenceValues v = read_preference_values();
  v.undo_enabled = 0;
  apply_preference_values(v);
  EXPECT_FALSE(undo_history().enabled());
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_EQ(shell_values().undo_enabled, 0);
}

TEST_F(Preferences, DisabledWhileRecordingOrBusy) {
  EXPECT_TRUE(preferences_command_enabled());
  macro_recording = 1;
  EXPECT_FALSE(preferences_command_enabled());
  macro_recording = 0;
  SetOperationStatus(kOperationBusy, "busy");
  EXPECT_FALSE(preferences_command_enabled());
  SetOperationStatus(0, nullptr);
  EXPECT_TRUE(preferences_command_enabled());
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

TEST_F(Preferences, NoLanguagesFolderListsNoneAndOkKeepsTheLanguage) {
  PreferenceValues v = read_preference_values();
  fill_preference_languages(v, "/nonexistent-languages-folder");
  EXPECT_TRUE(v.language_names.empty());
  EXPECT_EQ(chosen_language(v), language_strings().GetLanguage());
  v.language_pick = 0;  // a stale pick without a row keeps it too
  EXPECT_EQ(chosen_language(v), language_strings().GetLanguage());
  int stored = -7;
  settings_set_int(1670, stored);
  apply_preference_values(v);
  settings_get_int(1670, stored);
  EXPECT_EQ(stored, -7);
}

TEST_F(Preferences, LanguageRowsCarryTheFilesIds) {
  const auto dir = std::filesystem::temp_directory_path() / "prefs_language_rows_test";
  std::filesystem::create_directories(dir);
  for (const char* name : {"english0409.lng", "german0407.LNG"}) std::ofstream(dir / name) << "x";
  PreferenceValues v = read_preference_values();
  fill_preference_languages(v, dir);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(v.language_ids.size(), 2u);
  EXPECT_EQ(v.language_ids[0], 1033);
  EXPECT_EQ(v.language_ids[1], 1031);
  EXPECT_FALSE(v.language_names[1].empty());
  v.language_pick = 1;
  EXPECT_EQ(chosen_language(v), 1031);
}

TEST_F(Preferences, FolderFieldsOverTheLimitAreRefused) {
  PreferenceValues v = read_preference_values();
  EXPECT_EQ(overlong_folder(v), -1);
  v.folders[3] = std::string(kPreferenceFolderMax, 'p');
  EXPECT_EQ(overlong_folder(v), -1);
  v.folders[3] += "q";
  EXPECT_EQ(overlong_folder(v), 3);
}

TEST_F(Preferences, CancelAfterANewBackgroundPutsTheStoredOneBack) {
  settings_set_string(stg::STG_DPY_BACKGROUND, "0.1 0.2 0.3");
  display_values().background() = {1.0f, 1.0f, 0.0f};  // picked with the colour button
  load_display_colors();                                // what Cancel does
  EXPECT_EQ(display_values().background(), (RgbColour{0.1f, 0.2f, 0.3f}));
}

}  // namespace prefs_preferences_dialog_test
