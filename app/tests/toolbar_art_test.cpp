// The toolbar buttons' pictures, tips and prompts, over every command that
// stands on a bar of any edition.
#include "app/toolbar_art.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/status_texts.h"
#include "view/shortcuts.h"

namespace app_toolbar_art_test {

namespace {

TEST(ToolbarCommands, EveryOneHasAPictureATipAndAPrompt) {
  const std::vector<int> commands = toolbar_commands();
  ASSERT_GT(commands.size(), 80u);
  std::map<std::string, int> by_picture;
  std::map<std::string, int> by_svg;
  for (const int command : commands) {
    const char* symbol = command_symbol_by_id(command);
    SCOPED_TRACE(symbol ? symbol : std::to_string(command));
    const ToolPicture* p = tool_picture(command);
    ASSERT_NE(p, nullptr);
    // The built-in picture exists even where the desktop theme gives one.
    const char* svg = builtin_picture_svg(p->picture);
    ASSERT_NE(svg, nullptr) << p->picture;
    EXPECT_NE(std::string(svg).find("<svg"), std::string::npos);
    EXPECT_NE(std::string(svg).find("viewBox=\"0 0 16 16\""), std::string::npos);
    // No two commands share a picture, named or drawn.
    EXPECT_TRUE(by_picture.emplace(p->picture, command).second) << p->picture;
    EXPECT_TRUE(by_svg.emplace(svg, command).second) << p->picture;
    if (*p->theme_name) {
      EXPECT_TRUE(by_picture.emplace(p->theme_name, command).second) << p->theme_name;
    }

    const std::string tip = toolbar_tip(command);
    EXPECT_FALSE(tip.empty());
    EXPECT_EQ(tip.find('&'), std::string::npos) << tip;
    EXPECT_EQ(tip.find('\t'), std::string::npos) << tip;
    EXPECT_FALSE(toolbar_prompt(command).empty());
  }
}

TEST(ToolbarCommands, TheTipsOfTheBarsDiffer) {
  // Buttons for different commands never read the same.
  std::map<std::string, int> seen;
  for (const int command : toolbar_commands()) {
    const std::string tip = toolbar_tip(command);
    const auto [it, fresh] = seen.emplace(tip, command);
    EXPECT_TRUE(fresh || it->second == command) << tip;
  }
}

TEST(ToolbarCommands, AnUnknownCommandHasNoPicture) {
  EXPECT_EQ(tool_picture(123456), nullptr);
  EXPECT_FALSE(toolbar_picture(123456, wxSize(16, 16)).IsOk());
  EXPECT_EQ(builtin_picture_svg("no_such_picture"), nullptr);
  EXPECT_EQ(toolbar_tip(123456), "");
}

TEST(MenuCaption, WithoutMnemonicAcceleratorAndDots) {
  const struct {
    int command;
    const char* caption;
  } cases[] = {
      {ID_FILE_OPEN, "Open"},                  // "&Open...\tCtrl+O"
      {ID_EDIT_CUT, "Cut"},                    // "Cu&t\tCtrl+X"
      {ID_VIEW_DISPLAY_GAPS, "Gaps"},          // no mnemonic
      {ID_VIEWDIRECTIONS_DEFAULT, "Perspective (3D)"},
      {ID_HELP_FINDER, "Help Topics"},         // "&Help Topics\tF1"
  };
  for (const auto& c : cases) EXPECT_EQ(menu_caption_text(c.command), c.caption) << c.caption;
}

TEST(MenuCaption, StandsInForAMissingTip) {
  // Help Topics has a menu caption and no command text.
  std::string tip;
  ASSERT_EQ(GetToolTipText(ID_HELP_FINDER, tip), 0);
  EXPECT_EQ(toolbar_tip(ID_HELP_FINDER), "Help Topics");
  EXPECT_EQ(toolbar_prompt(ID_HELP_FINDER), "Help Topics");
  // A command text wins over the caption.
  EXPECT_EQ(toolbar_tip(ID_VIEW_TB_X), "Look from X axis (front)");
  EXPECT_EQ(toolbar_prompt(ID_FILE_OPEN), "Open a model file");
}

}  // namespace

}  // namespace app_toolbar_art_test
