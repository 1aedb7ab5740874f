// Status bar texts: prompts and tooltips of command texts, the state pane
// and the texts kept for the info and location panes.
#include "app/status_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/frame_commands.h"
#include "app/language.h"
#include "core/shell.h"

namespace app_status_texts_test {

namespace {

struct SplitCase {
  const char* name;
  const char* text;
  const char* prompt;
  const char* tip;
};

class PromptAndTip : public testing::TestWithParam<SplitCase> {};

TEST_P(PromptAndTip, Split) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(command_prompt(c.text), c.prompt);
  EXPECT_EQ(command_tip(c.text), c.tip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptAndTip,
    testing::Values(
        SplitCase{"BackslashN", "Toggle quad view\\nQuad view", "Toggle quad view", "Quad view"},
        SplitCase{"Newline", "Toggle quad view\nQuad view", "Toggle quad view", "Quad view"},
        SplitCase{"NoBreak", "Display all", "Display all", "Display all"},
        SplitCase{"Empty", "", "", ""},
        SplitCase{"NewlineThenBackslashN", "Prompt\nTip\\nMore", "Prompt", "More"},
        SplitCase{"BreakAtEnd", "Prompt only\n", "Prompt only", ""},
        SplitCase{"LoneBackslash", "a\\b", "a\\b", "a\\b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutAtCharacters, NeverSplitsACharacter) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA4";  // a-umlaut, two bytes
  const std::string cut = cut_at_characters(text, kToolTipMaxChars);
  EXPECT_EQ(cut.size(), 2 * kToolTipMaxChars);
  EXPECT_EQ(cut_at_characters("short", kToolTipMaxChars), "short");
  const std::string euro = "\xE2\x82\xAC";
  EXPECT_EQ(cut_at_characters("ab" + euro + "cd", 3), "ab" + euro);
  EXPECT_EQ(cut_at_characters("abc", 0), "");
}

TEST(CommandTexts, PromptAndTipFromTheCommandTable) {
  std::string prompt, tip;
  ASSERT_TRUE(GetCommandPrompt(frame_ids::ID_VIEW_PROJECTIONS, prompt));
  EXPECT_EQ(prompt, "Toggle quad view");
  ASSERT_EQ(GetToolTipText(frame_ids::ID_VIEW_PROJECTIONS, tip), 1);
  EXPECT_EQ(tip, "Quad view");
  tip = "kept";
  EXPECT_FALSE(GetCommandPrompt(123456, prompt));
  EXPECT_EQ(GetToolTipText(123456, tip), 0);
  EXPECT_EQ(tip, "kept");
}

TEST(CommandTexts, TranslatedRowGivesTheTranslation) {
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / "status_texts_french.lng";
  std::ofstream(file)
      << "RVLANGUAGE 5.2 040c French\nSET COMMANDSTRINGS\n"
         "ID_VIEW_PROJECTIONS \"Basculer la vue quadruple\\nVue quadruple\"\n"
         "ENDSET\n";
  CLanguageStrings& strings = language_strings();
  ASSERT_EQ(strings.ReadLanguageFile(file, "040c"), 1);
  std::string prompt, tip;
  ASSERT_TRUE(GetCommandPrompt(frame_ids::ID_VIEW_PROJECTIONS, prompt));
  EXPECT_EQ(prompt, "Basculer la vue quadruple");
  ASSERT_EQ(GetToolTipText(frame_ids::ID_VIEW_PROJECTIONS, tip), 1);
  EXPECT_EQ(tip, "Vue quadruple");
  std::filesystem::remove(file);
}

TEST(StatePane, ViewingShowsTheMouseMode) {
  const std::map<int, std::string> cases = {
      {0x12, "Viewing rb-zoom"}, {0x14, "Viewing rb-pan"}, {0x11, "Viewing rb-rotate"},
      {0x02, "Viewing zoom"},    {0x07, "Viewing rotate"}, {0x06, "Viewing pan"},
      {0x00, "Viewing "},
  };
  for (const auto& [mode, text] : cases)
    EXPECT_EQ(state_pane_text(frame_ids::IDS_STATE_VIEWING, mode), text);
  EXPECT_EQ(state_pane_text(frame_ids::IDS_STATE_CURVEEDIT, 0x12), "Curve edit");
  EXPECT_EQ(state_pane_text(frame_ids::IDS_STATE_SELECT, 0), "Select");
}

class RecordingSink : public StatusBarSink {
 public:
  int SetPaneText(int pane, const std::string& text) override {
    panes[pane] = text;
    return 7;
  }
  std::map<int, std::string> panes;
};

TEST(StatusTexts, StoredBeforeTheFrameAndShownOnceItExists) {
  status_texts_reset();
  set_status_bar_sink(nullptr);
  ShellServices saved = shell_services();
  install_status_text_service();
  EXPECT_EQ(SetStatusText("nobody shows this"), 0);
  SetStatusInfoText("12 objects");
  SetStatusLocationText("x 1.0");
  EXPECT_EQ(GetStatusInfoText(), "12 objects");
  EXPECT_EQ(GetStatusLocationText(), "x 1.0");

  RecordingSink sink;
  set_status_bar_sink(&sink);
  EXPECT_EQ(SetStatusText("Ready"), 7);
  SetStatusInfoText("3 objects");
  SetStatusLocationText(nullptr);
  EXPECT_EQ(sink.panes[kStatusPaneMessage], "Ready");
  EXPECT_EQ(sink.panes[kStatusPaneInfo], "3 objects");
  EXPECT_EQ(sink.panes[kStatusPaneLocation], "");
  EXPECT_EQ(GetStatusLocationText(), "");
  set_status_bar_sink(nullptr);
  status_texts_reset();
  shell_services_install(saved);
}

}  // namespace

}  // namespace app_status_texts_test
