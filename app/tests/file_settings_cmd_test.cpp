#include "app/file_settings_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/input_lock.h"
#include "app/macros.h"
#include "core/operation_status.h"
#include "model/io/file_input.h"
#include "view/display_values.h"

namespace app_file_settings_cmd_test {

namespace {

// The sheet and the views, as the command sees them.
struct SheetDouble {
  static inline int answer = 1;
  static inline int shown = 0;
  static inline std::vector<std::string> redraws;
  static inline int background_set = 0;

  static void reset_all() {
    answer = 1;
    shown = 0;
    redraws.clear();
    background_set = 0;
  }

  static FileSettingsHooks hooks() {
    FileSettingsHooks h;
    h.show_sheet = [] {
      ++shown;
      // The sheet changes display values before it answers.
      display_values().model_wireframe = 1;
      display_values().background() = {1.0f, 1.0f, 1.0f};
      return answer;
    };
    h.set_background_colour = [] { ++background_set; };
    h.redraw_all_views = [](const char* reason) { redraws.emplace_back(reason); };
    return h;
  }
};

class FileSettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    SheetDouble::reset_all();
    macro_state_reset();
    macro_services().write_line = [this](std::string_view line) { lines_.emplace_back(line); };
    file_settings_hooks() = SheetDouble::hooks();
    saved_settings_ = surface_input_settings;
    saved_display_ = display_values();
    saved_switches_ = g_switches;
    // Stored values other than every default.
    surface_input_settings = {
        .tolerance = 0.01f, .units = 1, .recompute = 1, .read_vdasets_as_groups = 0, .check = 0};
  }
  void TearDown() override {
    macro_state_reset();
    file_settings_hooks() = {};
    surface_input_settings = saved_settings_;
    display_values() = saved_display_;
    g_switches = saved_switches_;
    std::fill(std::begin(file_input_ask_flags), std::end(file_input_ask_flags), 0);
  }

  // Plays a macro line with these parameters.
  static void play(const std::string& parameters, int ask) {
    macro_playing = 1;
    macro_ask_params = ask;
    current_macro_line().command = ID_FILE_CUSTOMIZE;
    current_macro_line().parameters = parameters;
  }

  std::vector<std::string> lines_;
  SurfaceInputSettings saved_settings_;
  DisplayValues saved_display_;
  CommandSwitches saved_switches_;
};

struct PlaybackCase {
  const char* name;
  const char* line;
  float tolerance;
  int units, recompute, check, vdasets;
};

// Names the case in test names (the default prints the record's bytes, its
// pointer and padding included, which change from build to build).
void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

class PlaybackWithoutAsking : public FileSettingsCommand,
                              public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackWithoutAsking, TakesTheLineWithoutTheSheet) {
  const PlaybackCase& c = GetParam();
  play(c.line, 0);
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(SheetDouble::shown, 0);
  EXPECT_EQ(file_settings_confirmed, 1);
  const SurfaceInputSettings& s = surface_input_settings;
  EXPECT_FLOAT_EQ(s.tolerance, c.tolerance);
  EXPECT_EQ(s.units, c.units);
  EXPECT_EQ(s.recompute, c.recompute);
  EXPECT_EQ(s.check, c.check);
  EXPECT_EQ(s.read_vdasets_as_groups, c.vdasets);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlaybackWithoutAsking,
    ::testing::Values(
        // A missing FileSettingsUnits gives 2; a tolerance of -2 gives 0.5.
        PlaybackCase{"no-units",
                     "FileSettingsInpTol=-2.0000000,FileSettingsRedoTc=1,FileSettingsCheck=0,"
                     "FileSettingsSepVda=1",
                     0.5f, 2, 1, 0, 1},
        // The recorded line of the command itself.
        PlaybackCase{"recorded",
                     "FileSettingsInpTol=0.2500000,FileSettingsUnits=1,FileSettingsRedoTc=0,"
                     "FileSettingsCheck=1,FileSettingsSepVda=0",
                     0.25f, 1, 0, 1, 0},
        // The lowest tolerance is kept.
        PlaybackCase{"lowest-tolerance", "FileSettingsInpTol=-1.0000000,FileSettingsUnits=0",
                     -1.0f, 0, 0, 1, 0},
        // Empty: every default.
        PlaybackCase{"empty", "", 0.5f, 2, 0, 1, 0},
        // Keys are case-sensitive; out of range gives the default.
        PlaybackCase{"case-and-range", "fileSettingsUnits=1,FileSettingsCheck=7", 0.5f, 2, 0, 1,
                     0}));

TEST_F(FileSettingsCommand, PlaybackWithAskShowsTheSheet) {
  play("FileSettingsUnits=0", 1);
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(SheetDouble::shown, 1);
  EXPECT_EQ(surface_input_settings.units, 0);
}

TEST_F(FileSettingsCommand, OkWhileRecordingWritesTheLine) {
  macro_recording = 1;
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(SheetDouble::shown, 1);
  // Not playing: the stored values stand, and the line holds them.
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
  EXPECT_EQ(surface_input_settings.units, 1);
  ASSERT_EQ(lines_.size(), 1u);
  // The command's symbol and menu text come from the command table.
  EXPECT_EQ(lines_[0],
            "ID_FILE_CUSTOMIZE,File Settings...:FileSettingsInpTol=0.0100000,FileSettingsUnits=1,"
            "FileSettingsRedoTc=1,FileSettingsCheck=0,FileSettingsSepVda=0,;\n");
}

TEST_F(FileSettingsCommand, RecordedLineReplaysTheSameValues) {
  macro_recording = 1;
  surface_input_settings = {
      .tolerance = 0.25f, .units = 0, .recompute = 1, .read_vdasets_as_groups = 1, .check = 0};
  OnFileCustomize(1);
  ASSERT_EQ(lines_.size(), 1u);
  macro_recording = 0;
  const std::string& line = lines_[0];
  const std::size_t colon = line.find(':');
  play(line.substr(colon + 1, line.size() - colon - 3), 0);
  surface_input_settings = {
      .tolerance = 0.01f, .units = 2, .recompute = 0, .read_vdasets_as_groups = 0, .check = 1};
  EXPECT_EQ(OnFileCustomize(1), 1);
  const SurfaceInputSettings& s = surface_input_settings;
  EXPECT_FLOAT_EQ(s.tolerance, 0.25f);
  EXPECT_EQ(s.units, 0);
  EXPECT_EQ(s.recompute, 1);
  EXPECT_EQ(s.check, 0);
  EXPECT_EQ(s.read_vdasets_as_groups, 1);
}

TEST_F(FileSettingsCommand, CancelPutsTheDisplayValuesBack) {
  macro_recording = 1;
  SheetDouble::answer = 0;
  display_values().model_wireframe = 0;
  display_values().background() = {0.0f, 0.0f, 0.5f};
  EXPECT_EQ(OnFileCustomize(1), 0);
  EXPECT_EQ(file_settings_confirmed, 0);
  EXPECT_EQ(display_values().model_wireframe, 0);
  EXPECT_EQ(display_values().background(), (RgbColour{0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(SheetDouble::background_set, 1);
  EXPECT_EQ(SheetDouble::redraws, std::vector<std::string>{"OnFileCustomize Cancel"});
  EXPECT_TRUE(lines_.empty());
}

TEST_F(FileSettingsCommand, OkKeepsWhatTheSheetChanged) {
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(display_values().model_wireframe, 1);
  EXPECT_TRUE(SheetDouble::redraws.empty());
}

TEST_F(FileSettingsCommand, WithoutSheetRunsOnTheStoredValues) {
  file_settings_hooks().show_sheet = nullptr;
  macro_recording = 1;
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(file_settings_confirmed, 1);
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
  EXPECT_EQ(surface_input_settings.units, 1);
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(FileSettingsCommand, OutsideMacrosNothingIsRegistered) {
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(macro_params().count(), 0);
  EXPECT_TRUE(lines_.empty());
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
}

struct AskCase {
  int quiet, playing, ask_params, type_flag, sheet_answer;
  int result, shown;
};

class AskBeforeInput : public FileSettingsCommand, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskBeforeInput, ShowsTheSheetOnlyWhenAsked) {
  const AskCase& c = GetParam();
  constexpr int kType = 7;
  g_switches.quiet_mode_flag = c.quiet;
  macro_playing = c.playing;
  macro_ask_params = c.ask_params;
  SheetDouble::answer = c.sheet_answer;
  file_input_ask_flags[kType] = c.type_flag;
  file_settings_page_type = 0;
  EXPECT_EQ(ask_file_settings_before_input(kType), c.result);
  EXPECT_EQ(SheetDouble::shown, c.shown);
  EXPECT_EQ(file_settings_page_type, c.shown ? kType : 0);
  // The file input registers nothing with the macro registry.
  EXPECT_EQ(macro_params().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AskBeforeInput,
                         ::testing::Values(AskCase{0, 0, 0, 1, 1, 1, 1},  // the type asks: OK
                                           AskCase{0, 0, 0, 1, 0, 0, 1},  // the type asks: Cancel
                                           AskCase{0, 0, 0, 0, 1, 1, 0},  // the type does not ask
                                           AskCase{0, 1, 1, 0, 0, 0, 1},  // playback asking: Cancel
                                           AskCase{0, 1, 0, 1, 1, 1, 0},  // playback without asking
                                           AskCase{1, 0, 0, 1, 0, 1, 0},  // quiet mode
                                           AskCase{1, 1, 1, 1, 0, 1,
                                                   0}));  // quiet mode during playback

TEST_F(FileSettingsCommand, TypesOutsideTheListNeverAsk) {
  EXPECT_EQ(ask_file_settings_before_input(-1), 1);
  EXPECT_EQ(ask_file_settings_before_input(kFileInputTypes), 1);
  EXPECT_EQ(SheetDouble::shown, 0);
}

TEST(InputLock, BusyStatusFollowsTheLock) {
  EXPECT_EQ(EnableUserInput(0), 1);
  EXPECT_EQ(GetOperationStatus(), kOperationBusy);
  SetOperationError("Sorry, repair operation unfinished");
  EXPECT_EQ(EnableUserInput(1), 1);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_NE(GetOperationError(), "Sorry, repair operation unfinished");
  // Without a main frame the bars answer 0.
  EXPECT_EQ(EnableMainFrameBars(0), 0);
  EXPECT_EQ(EnableModelTreeBar(0), 0);
  EXPECT_EQ(EnableOperationModeBar(0), 0);
  EXPECT_EQ(EnableMainView(0), 0);
  EXPECT_EQ(EnableUserInputAndView(0), 1);
  EXPECT_EQ(GetOperationStatus(), kOperationBusy);
  EXPECT_EQ(ResetOperationStatus(1), 1);
  EXPECT_EQ(GetOperationStatus(), 0);
}

}  // namespace

}  // namespace app_file_settings_cmd_test
