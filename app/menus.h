// The main frame's menu bar: the menu template (File, Edit, View, Help)
// pruned for the edition, the up to fourteen edition menus inserted between
// View and Help, the menu paths of commands, the translation of captions,
// the accelerator labels from the shortcut table and the help commands.
//
// The menus are put together as a plain tree (MenuEntry), on which every
// step runs as it would on the toolkit's menus; install_main_menu turns the
// finished tree into the frame's menu bar and keeps the two in step when
// captions change later.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <wx/filehistory.h>

class CLanguageStrings;
class wxConfigBase;
class wxFrame;
class wxMenuBar;

// One menu item: a command (plain or with a check mark), a separator or a
// submenu. The menu bar is a menu whose items are the popups.
struct MenuEntry {
  enum Kind { kCommand, kCheck, kSeparator, kSubmenu };
  Kind kind = kCommand;
  int id = -1;  // the command; -1 for separators and submenus
  std::string text;
  bool checked = false;
  bool grayed = false;
  std::vector<MenuEntry> sub;  // a submenu's items
};
using Menu = std::vector<MenuEntry>;

// What decides the menus: the edition with its variant flags and the
// feature flags of the command line.
struct MenuEdition {
  int edition = 2;
  int sizvet = 0;
  int prinzo = 0;
  int mvp = 0;
  int jewelry = 0;
  int digitizer_arm = 0;
  int ring_cnc = 0;
  int groove_tools = 0;
};
// The running program's.
MenuEdition current_menu_edition();

// Where the printing programs are; empty until the Faceted menu is built.
extern std::string ObjetStudioExePath;
extern std::string OrvasetExePath;
extern std::string DesignPrintExePath;
extern std::string StratasysInstallDir;
extern std::string StratasysCatalystDir;

// A text value of the profile: the entry `value` of the group `key` (the
// parts of a registry-style path, separated by '\' or '/'), or, failing that,
// of the groups below it, depth-first in the profile's order; the first
// non-empty one wins; a value found in the group itself ends the search even
// when it is empty. Empty when none.
std::string QueryRegistryValue(wxConfigBase& profile, const std::string& key,
                               const std::string& value);
// The same on the program's profile (empty without one).
std::string QueryRegistryValue(const std::string& key, const std::string& value);

// Reads a profile value for the Faceted menu's printing programs.
using ProfileLookup = std::function<std::string(const std::string& key, const std::string& value)>;

// Menu template 10122 with the English captions.
Menu menu_template();

// Removes the first item with the command, depth-first; 1 when one went.
int delete_menu_command(Menu& popup, int id);
// Removes the entry at the position (a submenu with its items); 1 when one went.
int delete_menu_position(Menu& popup, int position);

// Deletes from the template's popups what the edition does not offer.
void prune_menu_template(Menu& bar, const MenuEdition& ed);

// The fourteen builders, in their order of insertion. Each inserts its popup
// into the bar at the position and answers 1, or answers 0 and changes
// nothing when the edition has none. The Faceted builder looks the printing
// programs up through `lookup` and stores what it finds in the texts above.
int BuildCurveMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildSurfaceMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildCombineMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildFacetedMenu(Menu& bar, int position, const MenuEdition& ed, const ProfileLookup& lookup);
int BuildDimensionsMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildTransformMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildJewelryMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildCreateGeometryMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildModifySurfacesMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildRenderMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildFixModelMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildModifyFacetedMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildColorAndTextureMenu(Menu& bar, int position, const MenuEdition& ed);
int BuildPrintPreparationMenu(Menu& bar, int position, const MenuEdition& ed);

// The pruned template with the edition's menus inserted before Help.
Menu build_main_menu(const MenuEdition& ed, const ProfileLookup& lookup);

// The menu path of the first item carrying the command ("File->Open..."),
// searched down to level 3; else the command's text of the menu table.
std::string GetCommandMenuPath(const Menu& bar, int id);
// The recursive search: the level (0 to 3) at which the item was found, or
// -1; paths[L] holds the path down to the item examined at level L.
int FindMenuPath(const Menu& menu, int id, int level, std::array<int, 5>& positions,
                 std::array<std::string, 4>& paths);

// "MENU_" follows: the caption without its first "&", with every ".", " "
// and "/" made "_".
std::string menu_caption_to_key(const std::string& caption);

// A recorded submenu: its MENU_ key and the positions leading to it.
struct PopupPosition {
  std::string key;
  std::array<int, 4> path{-1, -1, -1, -1};
};
std::vector<PopupPosition>& PopupPositionList();
extern int PopupPositionsRecorded;

// Gives the first item of every command with a translated menu row its
// translation.
void TranslateMenuCommands(Menu& bar, const CLanguageStrings& strings);
// record 1: records the submenus' keys and positions anew; record 0: gives
// every recorded submenu the text of its key's row (translated, else default).
void TranslatePopupCaptions(Menu& bar, int record, const CLanguageStrings& strings);
// Rewrites every command item's accelerator label from the shortcut table:
// the text up to its first tab, then a tab and the label of the command's
// key, or nothing when it has none.
void UpdateShortcutLabels(Menu& bar);

// The frame's menu bar -------------------------------------------------

// The toolkit takes menu item ids below 0x7fff only. Command ids from
// 0xE000 on (the framework's standard commands, 57600 and up) sit on item
// ids from 0x7000 on; the others are their own item ids. The frame relays
// the menu and update events of such items to their commands.
int menu_item_id(int command_id);
// The command of a menu item id.
int menu_command_id(int item_id);

// The menu bar the tree describes.
wxMenuBar* make_menu_bar(const Menu& bar);
// Builds the edition's menus with translated captions and labels, gives the
// frame the menu bar, stores every command's menu path in the command table,
// binds the help commands and installs the update rule for commands without
// a handler.
void install_main_menu(wxFrame* frame);
// After another language was loaded: translates the captions again,
// rewrites the labels and the menu paths, and updates the frame's menu bar.
void main_menu_language_changed();
// After the shortcut table changed: rewrites the labels.
void main_menu_shortcuts_changed();
// The tree of the installed menu bar.
const Menu& main_menu();
// The text of the installed menu bar's item of the command; empty when the
// bar has none.
std::string main_menu_command_text(int id);

// The recent-file list of the File menu: the history's files, numbered and
// with their whole paths, in the "Open Recently Used Files" submenu; while
// the list is empty the submenu shows the menu template's greyed "Recent
// file" item.
class RecentFileHistory : public wxFileHistory {
 public:
  // The entries take the template's recent-file command ids, so that the
  // frame's rules for those commands see them.
  explicit RecentFileHistory(size_t max_files);
  void UseMenu(wxMenu* menu) override;
  void AddFileToHistory(const wxString& file) override;
  void RemoveFileFromHistory(size_t i) override;

 private:
  void ShowPlaceholder(bool show);
};
// The submenu of the frame's installed menu bar that holds the recent files
// (the template's "Recent file" item), or null.
wxMenu* recent_files_menu(wxFrame* frame);
// Puts the history's files into the frame's recent-file submenu; the history
// keeps it up to date from then on.
void show_recent_files(wxFrame* frame, wxFileHistory* history);

// Commands that have a handler. An enabled menu item whose command has no
// handler and no update handler is disabled by the update rule.
void note_command_handler(int id);
bool has_command_handler(int id);

// Opens the help's contents page in the default browser.
void OpenHelpTopic();
// Opens the help page of the topic ("verify", "whats_new") in the default
// browser: the desktop's opener (xdg-open), else $BROWSER, else the
// toolkit's; a topic without a page of its own opens the contents page.
void OpenHelpPage(std::string_view topic);
// The page of the topic: help/<topic>.htm in the program folder when that
// file exists, else the contents page help/index.htm.
std::string help_page_path(std::string_view topic);
// The same for the program folder given.
std::string help_page_in(const std::filesystem::path& program, std::string_view topic);
// The contents page.
std::string help_file_path();
