// Prompted and expert mode on a fake frame, the hidden message boxes shown
// again and the tutorial pages' URLs.
#include "commands/fix_mode_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "commands/tests/command_file_test.h"

namespace commands_fix_mode_commands_test {

namespace {

namespace fs = std::filesystem;

int g_mode = 2;
int g_bar = 0;
std::vector<std::string> g_urls;

class FixModes : public CommandFileTest {
 protected:
  FixModes() : CommandFileTest("fix_mode_commands_test", {}) {}
  void SetUp() override {
    CommandFileTest::SetUp();
    fix_mode_commands_reset();
    g_mode = 2;
    g_bar = 0;
    g_urls.clear();
    FixModeFrame& f = fix_mode_frame();
    f.mode = [] { return g_mode; };
    f.set_mode = [](int m) { g_mode = m; };
    f.bar_visible = [] { return g_bar; };
    f.show_bar = [] { g_bar = 1; };
    f.hide_bar = [] { g_bar = 0; };
    set_url_opener([](const std::string& url) { g_urls.push_back(url); });
  }
  void TearDown() override {
    fix_mode_commands_reset();
    CommandFileTest::TearDown();
  }
};

TEST_F(FixModes, ThePromptedNoteShowsOncePerRun) {
  OnPromptedMode();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("The system is set into Prompted mode.", 0), 0u) << g_boxes[0];
  EXPECT_EQ(g_mode, 1);
  EXPECT_EQ(g_bar, 1);
  OnPromptedMode();
  EXPECT_EQ(g_mode, 2);
  EXPECT_EQ(g_bar, 0);
  OnPromptedMode();
  OnExpertMode();
  OnPromptedMode();
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_mode, 1);
  EXPECT_EQ(g_bar, 1);
}

TEST_F(FixModes, AFixHelpBarClosedByHandMeansExpertAtTheNextUpdate) {
  OnPromptedMode();
  ASSERT_EQ(g_mode, 1);
  EXPECT_TRUE(prompted_mode_checked());
  g_bar = 0;  // the user closed the bar
  EXPECT_TRUE(prompted_mode_enabled());
  EXPECT_FALSE(prompted_mode_checked());
  EXPECT_TRUE(expert_mode_checked());
}

TEST_F(FixModes, ShowHiddenMessageBoxesClearsEveryHideSetting) {
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  int hides = 0;
  for (const SettingsEntry& e : settings_table())
    if (e.set_name == "MBOXHIDE") {
      settings_set_int(e.id, 1);
      ++hides;
    }
  ASSERT_GT(hides, 1);
  OnShowHiddenMessageBoxes();
  for (const SettingsEntry& e : settings_table()) {
    if (e.set_name == "MBOXHIDE") {
      EXPECT_EQ(e.int_value, 0) << e.key;
    }
  }
  EXPECT_EQ(g_boxes, std::vector<std::string>{"All message box hide flags have been reset."});
}

TEST_F(FixModes, TutorialUrlsArePercentEncodedFileUrlsOfShippedPages) {
  struct Case {
    const char* folder;
    bool full;
    const char* url;
  };
  for (const Case& c : {
           Case{"/opt/Morvel Pro/help", true, "file:///opt/Morvel%20Pro/help/Tutorials/MVPTutorials.htm"},
           Case{"/opt/mp/help", false, "file:///opt/mp/help/tutorials/RVTutorials.htm"},
           Case{"/home/a#b/100%/help", false, "file:///home/a%23b/100%25/help/tutorials/RVTutorials.htm"},
       })
    EXPECT_EQ(tutorial_url(c.folder, c.full), c.url);
  // Both pages ship under exactly these names.
  const fs::path help = fs::path(__FILE__).parent_path() / "../../data/help";
  EXPECT_TRUE(fs::is_regular_file(help / "Tutorials/MVPTutorials.htm"));
  EXPECT_TRUE(fs::is_regular_file(help / "tutorials/RVTutorials.htm"));
  OnShowTutorials();
  ASSERT_EQ(g_urls.size(), 1u);
  EXPECT_EQ(g_urls[0].rfind("file:///", 0), 0u);
  EXPECT_NE(g_urls[0].find("/help/"), std::string::npos);
}

}  // namespace

}  // namespace commands_fix_mode_commands_test
