#include "app/file_settings_cmd.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/input_lock.h"
#include "core/operation_status.h"
#include "model/file_input.h"
#include "view/display_values.h"

namespace {

// A stand-in for the macro registry: it keeps the registered parameters and
// replays a line of "key=value," pairs the way the registry reads them (a
// missing key or a value out of range gives the default).
struct MacroDouble {
  struct IntParam {
    int32_t* value;
    int32_t def, min, max;
  };
  struct FloatParam {
    float* value;
    float def, min, max;
  };
  struct Param {
    std::string key;
    std::variant<IntParam, FloatParam> p;
  };

  static inline int playing = 0;
  static inline int recording = 0;
  static inline int ask_params = 0;
  static inline std::string line;
  static inline std::vector<Param> params;
  static inline std::vector<int> recorded;
  static inline int sheet_answer = 1;
  static inline int sheet_shown = 0;
  static inline std::vector<std::string> redraws;
  static inline int background_set = 0;

  static void reset_all() {
    playing = recording = ask_params = 0;
    line.clear();
    params.clear();
    recorded.clear();
    sheet_answer = 1;
    sheet_shown = 0;
    redraws.clear();
    background_set = 0;
  }

  // The value text of the key, or false.
  static bool find(const std::string& key, std::string& value) {
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t eq = line.find('=', at);
      if (eq == std::string::npos) return false;
      const std::size_t comma = line.find(',', eq);
      const std::size_t end = comma == std::string::npos ? line.size() : comma;
      if (line.compare(at, eq - at, key) == 0) {
        value = line.substr(eq + 1, end - eq - 1);
        return true;
      }
      at = end + 1;
    }
    return false;
  }

  static FileSettingsHooks hooks() {
    FileSettingsHooks h;
    h.macro_playing = [] { return playing; };
    h.macro_ask_params = [] { return ask_params; };
    h.macro_reset = [] {
      if (playing || recording) params.clear();
    };
    h.macro_add_int = [](int32_t* v, const char* key, int32_t def, int32_t min, int32_t max) {
      if (playing || recording) params.push_back({key, IntParam{v, def, min, max}});
    };
    h.macro_add_float = [](float* v, const char* key, float def, float min, float max) {
      if (playing || recording) params.push_back({key, FloatParam{v, def, min, max}});
    };
    h.macro_replay = [] {
      if (!playing) return;
      for (Param& p : params) {
        std::string text;
        const bool found = find(p.key, text);
        if (auto* i = std::get_if<IntParam>(&p.p)) {
          const int32_t v = found ? static_cast<int32_t>(std::atoi(text.c_str())) : i->def;
          *i->value = found && v >= i->min && v <= i->max ? v : i->def;
        } else {
          auto& f = std::get<FloatParam>(p.p);
          double d = 0;
          if (found) std::from_chars(text.data(), text.data() + text.size(), d);
          const float v = static_cast<float>(d);
          *f.value = found && v >= f.min && v <= f.max ? v : f.def;
        }
      }
    };
    h.macro_record_line = [](int command) {
      if (recording) recorded.push_back(command);
    };
    h.show_sheet = [] {
      ++sheet_shown;
      // The sheet changes a display value before it answers.
      display_values().model_wireframe = 1;
      display_values().background = {1.0f, 1.0f, 1.0f};
      return sheet_answer;
    };
    h.set_background_colour = [] { ++background_set; };
    h.redraw_all_views = [](const char* reason) { redraws.emplace_back(reason); };
    return h;
  }
};

class FileSettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    MacroDouble::reset_all();
    file_settings_hooks() = MacroDouble::hooks();
    saved_settings_ = surface_input_settings;
    saved_display_ = display_values();
    saved_switches_ = g_switches;
    // Stored values other than every default.
    surface_input_settings = {0.01f, 1, 1, 0, 0};
  }
  void TearDown() override {
    file_settings_hooks() = {};
    surface_input_settings = saved_settings_;
    display_values() = saved_display_;
    g_switches = saved_switches_;
    std::fill(std::begin(file_input_ask_flags), std::end(file_input_ask_flags), 0);
  }

  SurfaceInputSettings saved_settings_;
  DisplayValues saved_display_;
  CommandSwitches saved_switches_;
};

struct PlaybackCase {
  const char* line;
  float tolerance;
  int units, recompute, check, vdasets;
};

class PlaybackWithoutAsking : public FileSettingsCommand,
                              public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackWithoutAsking, TakesTheLineWithoutTheSheet) {
  const PlaybackCase& c = GetParam();
  MacroDouble::playing = 1;
  MacroDouble::line = c.line;
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(MacroDouble::sheet_shown, 0);
  EXPECT_EQ(file_settings_confirmed, 1);
  const SurfaceInputSettings& s = surface_input_settings;
  EXPECT_FLOAT_EQ(s.tolerance, c.tolerance);
  EXPECT_EQ(s.units, c.units);
  EXPECT_EQ(s.recompute, c.recompute);
  EXPECT_EQ(s.check, c.check);
  EXPECT_EQ(s.vdasets, c.vdasets);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlaybackWithoutAsking,
    ::testing::Values(
        // A missing FileSettingsUnits gives 2; a tolerance of -2 gives 0.5.
        PlaybackCase{"FileSettingsInpTol=-2.0000000,FileSettingsRedoTc=1,FileSettingsCheck=0,"
                     "FileSettingsSepVda=1",
                     0.5f, 2, 1, 0, 1},
        // The recorded line of the command itself.
        PlaybackCase{"FileSettingsInpTol=0.2500000,FileSettingsUnits=1,FileSettingsRedoTc=0,"
                     "FileSettingsCheck=1,FileSettingsSepVda=0",
                     0.25f, 1, 0, 1, 0},
        // The lowest tolerance is kept.
        PlaybackCase{"FileSettingsInpTol=-1.0000000,FileSettingsUnits=0", -1.0f, 0, 0, 1, 0},
        // Empty: every default.
        PlaybackCase{"", 0.5f, 2, 0, 1, 0},
        // Keys are case-sensitive; out of range gives the default.
        PlaybackCase{"fileSettingsUnits=1,FileSettingsCheck=7", 0.5f, 2, 0, 1, 0}));

TEST_F(FileSettingsCommand, PlaybackWithAskShowsTheSheet) {
  MacroDouble::playing = 1;
  MacroDouble::ask_params = 1;
  MacroDouble::line = "FileSettingsUnits=0";
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(MacroDouble::sheet_shown, 1);
  EXPECT_EQ(surface_input_settings.units, 0);
}

TEST_F(FileSettingsCommand, OkWhileRecordingWritesTheLine) {
  MacroDouble::recording = 1;
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(MacroDouble::sheet_shown, 1);
  ASSERT_EQ(MacroDouble::params.size(), 5u);
  const char* keys[] = {kFileSettingsInpTol, kFileSettingsUnits, kFileSettingsRedoTc,
                        kFileSettingsCheck, kFileSettingsSepVda};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(MacroDouble::params[i].key, keys[i]);
  EXPECT_EQ(MacroDouble::recorded, std::vector<int>{ID_FILE_CUSTOMIZE});
  // Not playing: the stored values stand.
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
  EXPECT_EQ(surface_input_settings.units, 1);
}

TEST_F(FileSettingsCommand, CancelPutsTheDisplayValuesBack) {
  MacroDouble::recording = 1;
  MacroDouble::sheet_answer = 0;
  display_values().model_wireframe = 0;
  display_values().background = {0.0f, 0.0f, 0.5f};
  EXPECT_EQ(OnFileCustomize(1), 0);
  EXPECT_EQ(file_settings_confirmed, 0);
  EXPECT_EQ(display_values().model_wireframe, 0);
  EXPECT_EQ(display_values().background, (RgbColour{0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(MacroDouble::background_set, 1);
  EXPECT_EQ(MacroDouble::redraws, std::vector<std::string>{"OnFileCustomize Cancel"});
  EXPECT_TRUE(MacroDouble::recorded.empty());
}

TEST_F(FileSettingsCommand, OkKeepsWhatTheSheetChanged) {
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(display_values().model_wireframe, 1);
  EXPECT_TRUE(MacroDouble::redraws.empty());
}

TEST_F(FileSettingsCommand, WithoutSheetRunsOnTheStoredValues) {
  file_settings_hooks().show_sheet = nullptr;
  MacroDouble::recording = 1;
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_EQ(file_settings_confirmed, 1);
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
  EXPECT_EQ(surface_input_settings.units, 1);
  EXPECT_EQ(MacroDouble::recorded, std::vector<int>{ID_FILE_CUSTOMIZE});
}

TEST_F(FileSettingsCommand, WithoutMacroHooksNothingIsRegistered) {
  file_settings_hooks() = {};
  EXPECT_EQ(OnFileCustomize(1), 1);
  EXPECT_FLOAT_EQ(surface_input_settings.tolerance, 0.01f);
}

struct AskCase {
  int quiet, playing, ask_params, type_flag, sheet_answer;
  int result, shown;
};

class AskBeforeInput : public FileSettingsCommand,
                       public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskBeforeInput, ShowsTheSheetOnlyWhenAsked) {
  const AskCase& c = GetParam();
  constexpr int kType = 7;
  g_switches.quiet_mode_flag = c.quiet;
  MacroDouble::playing = c.playing;
  MacroDouble::ask_params = c.ask_params;
  MacroDouble::sheet_answer = c.sheet_answer;
  file_input_ask_flags[kType] = c.type_flag;
  file_settings_page_type = 0;
  EXPECT_EQ(ask_file_settings_before_input(kType), c.result);
  EXPECT_EQ(MacroDouble::sheet_shown, c.shown);
  EXPECT_EQ(file_settings_page_type, c.shown ? kType : 0);
  // The file input registers nothing with the macro registry.
  EXPECT_TRUE(MacroDouble::params.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskBeforeInput,
    ::testing::Values(AskCase{0, 0, 0, 1, 1, 1, 1},   // the type asks: OK
                      AskCase{0, 0, 0, 1, 0, 0, 1},   // the type asks: Cancel
                      AskCase{0, 0, 0, 0, 1, 1, 0},   // the type does not ask
                      AskCase{0, 1, 1, 0, 0, 0, 1},   // playback asking: Cancel
                      AskCase{0, 1, 0, 1, 1, 1, 0},   // playback without asking
                      AskCase{1, 0, 0, 1, 0, 1, 0},   // quiet mode
                      AskCase{1, 1, 1, 1, 0, 1, 0})); // quiet mode during playback

TEST_F(FileSettingsCommand, TypesOutsideTheListNeverAsk) {
  EXPECT_EQ(ask_file_settings_before_input(-1), 1);
  EXPECT_EQ(ask_file_settings_before_input(kFileInputTypes), 1);
  EXPECT_EQ(MacroDouble::sheet_shown, 0);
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
