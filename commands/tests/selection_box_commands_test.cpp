// Show bounding box flips its display preference and takes part in macros
// with a line of its own that carries no keys.
#include "commands/selection_box_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/command_ids.h"
#include "app/macro_commands.h"
#include "app/macro_files.h"
#include "app/macros.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "model/model_list.h"
#include "transform/transform_values.h"
#include "view/view_hooks.h"

namespace commands_selection_box_commands_test {

namespace fs = std::filesystem;

namespace {

class SelectionBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    macro_state_reset();
    macro_commands_reset();
    macro_files_install();
    set_show_selection_box(1);
    dir_ = fs::temp_directory_path() / ("rv-selection-box-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    macro_commands_reset();
    macro_state_reset();
    view_hooks().show_display_page_values = nullptr;
    set_show_selection_box(1);
    current_node = nullptr;
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

int g_page_shown = 0;

}  // namespace

TEST_F(SelectionBox, FlipsStoresAndShowsTheOpenPage) {
  view_hooks().show_display_page_values = [] { ++g_page_shown; };
  g_page_shown = 0;
  EXPECT_TRUE(show_sel_bbox_checked());
  OnShowSelBbox();
  EXPECT_FALSE(show_sel_bbox_checked());
  int stored = -1;
  settings_get_int(stg::STG_DPY_SHOWSELBOX, stored);
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(g_page_shown, 1);
  OnShowSelBbox();
  EXPECT_EQ(transform_values().show_selection_box, 1);
  settings_get_int(stg::STG_DPY_SHOWSELBOX, stored);
  EXPECT_EQ(stored, 1);
}

TEST_F(SelectionBox, EnabledWithACurrentNodeAlsoWhileRecording) {
  EXPECT_FALSE(show_sel_bbox_enabled());
  ModelNode node;
  current_node = &node;
  EXPECT_TRUE(show_sel_bbox_enabled());
  macro_recording = 1;
  EXPECT_TRUE(show_sel_bbox_enabled());
  // Invert Selection is not recordable: off while recording (and without a view).
  EXPECT_FALSE(invert_selection_enabled());
  macro_recording = 0;
}

TEST_F(SelectionBox, RecordedAsALineWithoutKeysAndPlayable) {
  const fs::path path = dir_ / "box.rvm";
  ASSERT_TRUE(macro_file_open(path, MacroFileMode::kWrite));
  macro_recording = 1;
  OnShowSelBbox();
  macro_recording = 0;
  ASSERT_TRUE(macro_file_close());
  EXPECT_EQ(transform_values().show_selection_box, 0);

  macro_playing = 1;
  ASSERT_TRUE(macro_file_open(path, MacroFileMode::kRead));
  MacroLine line;
  ASSERT_TRUE(macro_line_read(line, true));
  EXPECT_EQ(line.command, ID_SHOW_SEL_BBOX);
  EXPECT_EQ(line.parameters, "");
  EXPECT_FALSE(macro_line_read(line, true)) << "one line";
  macro_playing = 0;
  EXPECT_TRUE(macro_command_recordable(line.command));
}

}  // namespace commands_selection_box_commands_test
