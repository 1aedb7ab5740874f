#include "app/shell_app.h"

#include <gtest/gtest.h>

#include "app/editions.h"
#include "core/core_state.h"
#include "core/shell.h"

namespace app_shell_app_test {

namespace {

class ShellAppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    core_state_reset();
    g_switches = CommandSwitches{};
  }
};

TEST_F(ShellAppTest, MorvelProTitles) {
  CShellApp app;
  app.SetModulePath("/usr/lib/morvel/morvelpro");
  EXPECT_EQ(app.ParseOwnCommandLine(""), 1);
  EXPECT_EQ(edition_number(), 2);
  EXPECT_EQ(IsMvpEdition(), 1);
  EXPECT_EQ(settings_file_name(), "settingsMVP80.rvp");
  app.BuildTitles();
  EXPECT_EQ(app.product_name(), "Morvel Pro");
  EXPECT_EQ(app.untitled_text(), "Untitled");
  EXPECT_EQ(app.window_title(), "Morvel Pro - Untitled");
  EXPECT_EQ(app.app_name(), "Morvel Pro");

  app.SetDocumentTitle("ring.stl");
  EXPECT_EQ(app.window_title(), "Morvel Pro - ring.stl");
  EXPECT_EQ(app.app_name(), "Morvel Pro - ring.stl");
  EXPECT_EQ(app.product_name(), "Morvel Pro");
}

TEST_F(ShellAppTest, QuietTitleAndSwitchValues) {
  CShellApp app;
  app.SetModulePath("rv");
  app.ParseOwnCommandLine("-zp3 -zi9 -znGear$$$1 -zp4 -xr640x480 -xwblk");
  EXPECT_EQ(edition_number(), 1);
  EXPECT_EQ(g_switches.remote_width, 640);
  EXPECT_EQ(g_switches.remote_height, 480);
  EXPECT_EQ(app.caller().caller_number, 9);
  EXPECT_EQ(app.caller().caller_window_number, 4);
  EXPECT_EQ(app.caller().caller_model_name, "Gear 1 ");
  app.BuildTitles();
  EXPECT_EQ(app.window_title(), "Tarvolund blk");
  EXPECT_EQ(app.app_name(), "Tarvolund Ostrel Veltra");
}

TEST_F(ShellAppTest, UntitledFromLanguageTexts) {
  ShellServices s = shell_services_headless();
  s.get_lang_text = [](int id) { return std::string(id == 41085 ? "Nimetön" : ""); };
  shell_services_install(s);
  CShellApp app;
  app.SetModulePath("MorvelPro");
  app.ParseOwnCommandLine("-as");
  app.BuildTitles();
  EXPECT_EQ(app.window_title(), "Sizvet Veltra - Nimetön");
}

TEST_F(ShellAppTest, ParsingAgainReplacesAllValues) {
  CShellApp app;
  app.SetModulePath("rv");
  app.ParseOwnCommandLine("-i -nt -zfa.stl");
  app.ParseOwnCommandLine("-v");
  EXPECT_EQ(g_edition, (EditionValues{1, 0, 0, 0}));
  EXPECT_TRUE(g_switches == CommandSwitches{});
  EXPECT_TRUE(app.caller() == CallerValues{});
}

}  // namespace

}  // namespace app_shell_app_test
