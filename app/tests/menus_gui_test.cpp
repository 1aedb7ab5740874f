// The menu bar in the toolkit's real menus, under an Xvfb of its own.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/language.h"
#include "app/menus.h"
#include "core/edition.h"
#include "core/folder_registry.h"
#include "app/tests/toolkit_in_test.h"
#include "platform/tests/xvfb.h"
#include "view/shortcuts.h"
#include "view/view_settings.h"

// The toolkit's libraries keep caches until the process ends.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" RV_LSAN_SUPP ":print_suppressions=0";
}

namespace app_menus_gui_test {

namespace fs = std::filesystem;

namespace {

class ToolkitMenus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = toolkit_test::start("app_menus_gui_test", xvfb_);
  }
  static void TearDownTestSuite() {
    toolkit_test::stop(started_, xvfb_);
    started_ = false;
  }
  void SetUp() override {
    if (!started_) GTEST_SKIP() << "no X display for the toolkit";
    dir_ = fs::temp_directory_path() / ("rv-menus-gui-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "languages");
    set_system_dir(dir_.c_str());
    g_edition = EditionValues{2, 1, 0, 0};
    shortcuts_init(2, 1);
    frame_ = new wxFrame(nullptr, wxID_ANY, "menus");
  }
  void TearDown() override {
    if (frame_) frame_->Destroy();
    frame_ = nullptr;
    wxTheApp->ProcessIdle();
    set_system_dir(nullptr);
    fs::remove_all(dir_);
    shortcuts_free();
    edition_reset();
  }

  static pid_t xvfb_;
  static bool started_;
  fs::path dir_;
  wxFrame* frame_ = nullptr;
};

pid_t ToolkitMenus::xvfb_ = 0;
bool ToolkitMenus::started_ = false;

TEST_F(ToolkitMenus, TheFrameGetsTheEditionsMenuBar) {
  install_main_menu(frame_);
  wxMenuBar* bar = frame_->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 12u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(11), "&Help");
  EXPECT_EQ(bar->GetLabel(menu_item_id(ID_FILE_OPEN)), "&Open...\tCtrl+O");
  wxMenuItem* tips = bar->FindItem(menu_item_id(ID_SHOW_COMMAND_TIPS));
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(tips->IsCheckable());
  EXPECT_TRUE(tips->IsChecked());
  EXPECT_EQ(command_menu_path(ID_FILE_OPEN), "File->Open...");
  EXPECT_EQ(command_menu_path(ID_VIEWMODE_DRAW_BOX), "View->Zoom->Selection...");
  // Outside this edition's menus: the caption without its mnemonic, else
  // the short command text, never the bare symbol.
  EXPECT_EQ(command_menu_path(CG_ID_VIEW_COMPONENTDLG), "Component Window");
  EXPECT_EQ(command_menu_path(ID_VIEW_BOXMODE), "Boxes while viewing");
}

TEST_F(ToolkitMenus, ItemsWithoutAHandlerAreDisabled) {
  install_main_menu(frame_);
  wxMenu* file = frame_->GetMenuBar()->GetMenu(0);
  auto update = [&](int id, wxObject* source) {
    wxUpdateUIEvent event(id);
    event.SetEventObject(source);
    frame_->ProcessWindowEvent(event);
    return event;
  };
  for (const int id : {ID_FILE_OPEN, ID_ZOOM_HALF}) {
    const wxUpdateUIEvent event = update(menu_item_id(id), file);
    EXPECT_TRUE(event.GetSetEnabled()) << id;
    EXPECT_FALSE(event.GetEnabled()) << id;
  }
  EXPECT_FALSE(update(menu_item_id(ID_APP_EXIT), file).GetSetEnabled());
  EXPECT_FALSE(update(menu_item_id(ID_HELP_FINDER), file).GetSetEnabled());
  // A command with an update handler of its own is left to it.
  frame_->Bind(
      wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_FILE_SAVE);
  const wxUpdateUIEvent save = update(menu_item_id(ID_FILE_SAVE), file);
  EXPECT_TRUE(save.GetSetEnabled());
  EXPECT_TRUE(save.GetEnabled());
  // Only menu items: a toolbar button keeps its state.
  EXPECT_FALSE(update(ID_FILE_OPEN, frame_).GetSetEnabled());
}

TEST_F(ToolkitMenus, OpeningAMenuDisablesItsCommandsWithoutHandlers) {
  install_main_menu(frame_);
  frame_->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_FILE_SAVE);
  wxMenuBar* bar = frame_->GetMenuBar();
  wxMenu* file = bar->GetMenu(0);
  file->UpdateUI(frame_);
  EXPECT_FALSE(bar->IsEnabled(menu_item_id(ID_FILE_OPEN)));
  EXPECT_FALSE(bar->IsEnabled(menu_item_id(ID_DOCUMENT_CLOSE)));
  EXPECT_TRUE(bar->IsEnabled(menu_item_id(ID_FILE_SAVE)));
  EXPECT_TRUE(bar->IsEnabled(menu_item_id(ID_APP_EXIT)));
  wxMenu* help = bar->GetMenu(bar->GetMenuCount() - 1);
  help->UpdateUI(frame_);
  EXPECT_TRUE(bar->IsEnabled(menu_item_id(ID_HELP_FINDER)));
  EXPECT_FALSE(bar->IsEnabled(menu_item_id(ID_APP_ABOUT)));
}

TEST_F(ToolkitMenus, MenuEventsReachTheirCommands) {
  install_main_menu(frame_);
  int saved = 0, zoomed = 0;
  frame_->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++saved; }, ID_FILE_SAVE);
  frame_->Bind(
      wxEVT_MENU, [&](wxCommandEvent&) { ++zoomed; }, ID_ZOOM_HALF);
  for (const int id : {ID_FILE_SAVE, ID_ZOOM_HALF}) {
    wxCommandEvent event(wxEVT_MENU, menu_item_id(id));
    event.SetEventObject(frame_->GetMenuBar()->GetMenu(0));
    frame_->ProcessWindowEvent(event);
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(zoomed, 1);
}

TEST_F(ToolkitMenus, ALanguageChangeRewritesTheMenuBar) {
  install_main_menu(frame_);
  std::ofstream(dir_ / "languages" / "french040c.lng")
      << "RVLANGUAGE 5.2 040c x\nSET MENUSTRINGS\n"
         "MENU_File \"&Fichier\"\nMENU_Zoom \"&Loupe\"\nID_FILE_OPEN \"&Ouvrir...\\tF9\"\n"
         "ENDSET\n";
  ASSERT_EQ(language_strings().LoadLanguage(1036), 1);
  main_menu_language_changed();
  wxMenuBar* bar = frame_->GetMenuBar();
  EXPECT_EQ(bar->GetMenuLabel(0), "&Fichier");
  EXPECT_EQ(bar->GetLabel(menu_item_id(ID_FILE_OPEN)), "&Ouvrir...\tCtrl+O");
  EXPECT_EQ(command_menu_path(ID_FILE_OPEN), "Fichier->Ouvrir...");
  EXPECT_EQ(command_menu_path(ID_VIEWMODE_DRAW_BOX), "View->Loupe->Selection...");

  shortcut_table().clear();
  main_menu_shortcuts_changed();
  EXPECT_EQ(bar->GetLabel(menu_item_id(ID_FILE_OPEN)), "&Ouvrir...");
  language_strings().LoadLanguage(1033);
}

// The recent files fill the File menu's submenu in place of the greyed
// "Recent file" item, which comes back when the list empties; a language
// change leaves their labels alone.
TEST_F(ToolkitMenus, RecentFilesFillTheirSubmenu) {
  install_main_menu(frame_);
  wxMenu* recent = recent_files_menu(frame_);
  ASSERT_NE(recent, nullptr);
  const int placeholder = menu_item_id(ID_FILE_MRU_FILE1);
  RecentFileHistory history(8);
  history.AddFileToHistory("/models/loaded-before.stl");  // as read from the profile
  struct Step {
    const char* name;
    const char* add;  // a file to add, else the first entry goes
    std::vector<std::string> labels;  // the submenu's items; "" the placeholder
  } steps[] = {
      {"the files of the profile", nullptr, {"&1 /models/loaded-before.stl"}},
      {"a new file comes first", "/models/block.stl",
       {"&1 /models/block.stl", "&2 /models/loaded-before.stl"}},
      {"a file again moves up", "/models/loaded-before.stl",
       {"&1 /models/loaded-before.stl", "&2 /models/block.stl"}},
      {"one goes", nullptr, {"&1 /models/block.stl"}},
      {"the last goes", nullptr, {""}},
      {"the first after an empty list", "/models/cut.stl", {"&1 /models/cut.stl"}},
  };
  bool attached = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!attached) {
      show_recent_files(frame_, &history);
      attached = true;
    } else if (step.add) {
      history.AddFileToHistory(step.add);
    } else {
      history.RemoveFileFromHistory(0);
    }
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < recent->GetMenuItemCount(); ++i) {
      const wxMenuItem* item = recent->FindItemByPosition(i);
      if (history.GetCount() == 0) {
        EXPECT_EQ(item->GetId(), placeholder);
        EXPECT_FALSE(item->IsEnabled());
        labels.emplace_back();
      } else {
        EXPECT_EQ(menu_command_id(item->GetId()), ID_FILE_MRU_FILE1 + static_cast<int>(i));
        labels.push_back(item->GetItemLabel().utf8_string());
      }
    }
    EXPECT_EQ(labels, step.labels);
  }
  EXPECT_EQ(recent_files_menu(frame_), recent);
  // Opening the File menu leaves the submenu enabled: it has no command.
  wxMenu* file = frame_->GetMenuBar()->GetMenu(0);
  file->UpdateUI(frame_);
  const wxMenuItem* submenu = nullptr;
  for (const wxMenuItem* item : file->GetMenuItems())
    if (item->GetSubMenu() == recent) submenu = item;
  ASSERT_NE(submenu, nullptr);
  EXPECT_TRUE(submenu->IsEnabled());
  history.AddFileToHistory("/models/block.stl");
  main_menu_language_changed();
  EXPECT_EQ(recent->FindItemByPosition(1)->GetItemLabel(), "&2 /models/cut.stl");
  history.RemoveMenu(recent);
}

}  // namespace

}  // namespace app_menus_gui_test
