#include "view/shortcuts.h"

#include <gtest/gtest.h>
#include <wx/accel.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <string>

#include "core/folder_registry.h"
#include "core/shell.h"
#include "view/view_settings.h"

namespace view_shortcuts_test {

namespace {

namespace fs = std::filesystem;

class Shortcuts : public ::testing::Test {
 protected:
  // A home folder of the test's own: no user's shortcut file comes in.
  void SetUp() override {
    home_ = fs::path(::testing::TempDir()) / ("shortcuts_test." + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    set_home_dir(home_.c_str());
  }
  void TearDown() override {
    DestroyShortcutAccelerators();
    shortcuts_free();
    set_home_dir("");
    fs::remove_all(home_);
  }
  void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  fs::path home_;
  static ShortcutEntry entry(int code, int ctrl, int shift, int alt, int command) {
    ShortcutEntry e;
    e.key_code = code;
    e.key_name = shortcut_key_by_code(code) ? shortcut_key_by_code(code)->name : "";
    e.ctrl = ctrl;
    e.shift = shift;
    e.alt = alt;
    e.command_id = command;
    return e;
  }
};

TEST(CommandTable, LookupsBySymbolAndId) {
  EXPECT_EQ(command_id_by_symbol("ID_FILE_OPEN"), 57601);
  EXPECT_EQ(command_id_by_symbol("id_file_open"), -1);
  EXPECT_STREQ(command_symbol_by_id(20098), "ID_VERIFY");
  EXPECT_EQ(command_symbol_by_id(-5), nullptr);
  EXPECT_EQ(command_default_name(57601), "Open...");
  EXPECT_EQ(command_default_name(20053), "ID_VIEW_BOXMODE");  // no menu text
  EXPECT_EQ(command_default_name(-1), "");
  // Two symbols of one id: the first row is the command's.
  EXPECT_STREQ(command_symbol_by_id(20357), "ID_FIT_TO_CURVES");
  EXPECT_EQ(command_id_by_symbol("ID_SOLID_FITSURFACE"), 20357);
}

TEST(CommandTable, EveryKeyOfTheTableIsKnown) {
  std::set<std::string> symbols;
  for (const CommandTableRow& r : command_table()) {
    EXPECT_TRUE(symbols.insert(r.symbol).second) << r.symbol;
    if (!*r.key) continue;
    int code, ctrl, shift, alt;
    EXPECT_TRUE(parse_shortcut_text(r.key, code, ctrl, shift, alt)) << r.symbol << " " << r.key;
  }
}

TEST(ShortcutKeys, TextsParse) {
  struct Case {
    const char* text;
    bool ok;
    int code, ctrl, shift, alt;
  };
  const Case cases[] = {
      {"Ctrl+N", true, 'N', 1, 0, 0},       {"F2", true, 0x71, 0, 0, 0},
      {"Alt+F12", true, 0x7b, 0, 0, 1},     {"Ctrl+Shift+F8", true, 0x77, 1, 1, 0},
      {"Del", true, 0x2e, 0, 0, 0},         {"Ctrl+Num +", true, 0x6b, 1, 0, 0},
      {"Shift+right", true, 0x27, 0, 1, 0}, {"Hyper+N", false, -1, 0, 0, 0},
      {"Ctrl+", false, -1, 1, 0, 0},        {"", false, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int code, ctrl, shift, alt;
    EXPECT_EQ(parse_shortcut_text(c.text, code, ctrl, shift, alt), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(ctrl, c.ctrl) << c.text;
    EXPECT_EQ(shift, c.shift) << c.text;
    EXPECT_EQ(alt, c.alt) << c.text;
  }
}

TEST_F(Shortcuts, BuiltInSetsFollowTheEdition) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  std::string label;
  EXPECT_EQ(GetShortcutLabel(57601, label), 1);
  EXPECT_EQ(label, "Ctrl+O");
  EXPECT_EQ(GetShortcutLabel(20649, label), 1);  // Curve Edit of Create Geometry
  EXPECT_EQ(label, "Ctrl+E");
  EXPECT_EQ(GetShortcutLabel(20353, label), 0);  // the Curve menu's Edit: editions 4, 5
  EXPECT_EQ(label, "");
  EXPECT_EQ(GetShortcutLabel(20359, label), 0);  // Duplicate is not in Morvel Pro's menus

  ASSERT_EQ(shortcuts_init(4, 0), 1);
  EXPECT_EQ(GetShortcutLabel(20353, label), 1);
  EXPECT_EQ(label, "Ctrl+E");
  EXPECT_EQ(GetShortcutLabel(20393, label), 1);
  EXPECT_EQ(label, "Alt+F12");
  EXPECT_EQ(GetShortcutLabel(10575, label), 1);
  EXPECT_EQ(label, "Ctrl+F8");

  EXPECT_EQ(shortcut_load_builtin_set(0), 0);
  EXPECT_EQ(shortcut_load_builtin_set(7), 0);
  EXPECT_FALSE(shortcut_table().empty()) << "a refused set leaves the table";
}

TEST_F(Shortcuts, LabelsNameTheHeldModifiersInOrder) {
  auto& table = shortcut_table();
  table = {entry('A', 1, 1, 1, 1), entry('B', 0, 1, 1, 2), entry(0x71, 0, 0, 1, 3),
           entry(0x71, 0, 0, 0, 4), entry('C', 0, 1, 0, 5)};
  table.push_back(entry('D', 1, 0, 0, 6));
  table.back().key_name.clear();  // a key without a name is passed over
  table.push_back(entry('E', 1, 0, 0, 6));
  struct Case {
    int command;
    const char* label;
  };
  for (const Case& c : {Case{1, "Ctrl+Shift+Alt+A"}, Case{2, "Shift+Alt+B"}, Case{3, "Alt+F2"},
                        Case{4, "F2"}, Case{5, "Shift+C"}, Case{6, "Ctrl+E"}}) {
    std::string label = "old";
    EXPECT_EQ(GetShortcutLabel(c.command, label), 1) << c.command;
    EXPECT_EQ(label, c.label);
  }
  std::string label = "old";
  EXPECT_EQ(GetShortcutLabel(-1, label), 0);
  EXPECT_EQ(label, "");
}

TEST_F(Shortcuts, DescriptionsTakeThePathTheNameOrTheUnknownText) {
  auto& table = shortcut_table();
  table = {entry('N', 1, 0, 0, 57600), entry('O', 1, 0, 0, 57601), entry('Q', 1, 0, 0, 99999)};
  set_command_menu_path(57600, "File->New");
  set_command_menu_path(57601, "");
  set_command_menu_path(20098, std::string(150, 'x'));
  RefreshShortcutDescriptions();
  EXPECT_EQ(table[0].description, "File->New");
  EXPECT_EQ(table[1].description, "Open...");
  EXPECT_EQ(table[2].description, GetLangText(40992));

  table = {entry('V', 1, 0, 0, 20098)};
  RefreshShortcutDescriptions();
  EXPECT_EQ(table[0].description.size(), 100u);
  // A path of two-byte characters is cut between characters.
  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "\xc3\xa4";
  set_command_menu_path(20098, "x" + umlauts);
  RefreshShortcutDescriptions();
  EXPECT_EQ(table[0].description.size(), 99u);
  set_command_menu_path(20098, "");
}

TEST_F(Shortcuts, AcceleratorsHoldEveryBinding) {
  shortcut_table().clear();
  EXPECT_EQ(BuildShortcutAccelerators(), nullptr);
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  wxAcceleratorTable* table = BuildShortcutAccelerators();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->IsOk());
  // A second build replaces the first.
  EXPECT_NE(BuildShortcutAccelerators(), nullptr);
  DestroyShortcutAccelerators();
}

TEST_F(Shortcuts, AddUpdateFindAndDelete) {
  shortcut_table().clear();
  EXPECT_EQ(shortcut_first(), nullptr);
  EXPECT_EQ(shortcut_add('Q', 1, 0, 0, -7), nullptr);        // no such command
  EXPECT_EQ(shortcut_add(0x99, 1, 0, 0, 20098), nullptr);    // no such key
  ShortcutEntry* e = shortcut_add('Q', 1, 1, 0, 20098);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key_name, "Q");
  EXPECT_EQ(e->command_symbol, "ID_VERIFY");
  EXPECT_EQ(e->command_name, command_default_name(20098));
  ASSERT_NE(shortcut_add(0x71, 0, 0, 1, 57601), nullptr);
  EXPECT_EQ(shortcut_first()->key_code, 'Q');

  EXPECT_EQ(shortcut_find('Q', 1, 0, 0), nullptr);  // the modifiers count
  EXPECT_EQ(shortcut_find(0, 0, 0, 0), nullptr);
  EXPECT_EQ(shortcut_find_by_key_name("f2", 0, 0, 1), &shortcut_table()[1]);
  std::string name = "stale";
  EXPECT_EQ(shortcut_lookup_command('Q', 1, 1, 0, name), 1);
  EXPECT_EQ(name, command_default_name(20098));
  EXPECT_EQ(shortcut_lookup_command('Q', 0, 0, 0, name), 0);
  EXPECT_EQ(name, "");

  // The translated name is the stored menu path.
  set_command_menu_path(57601, "File->Open...");
  ShortcutEntry* f2 = shortcut_find(0x71, 0, 0, 1);
  EXPECT_EQ(shortcut_update(f2, 'W', 0, 1, 0, 99999), 0);
  EXPECT_EQ(f2->key_code, 0x71);
  EXPECT_EQ(shortcut_update(f2, 'W', 0, 1, 0, 57601), 1);
  EXPECT_EQ(f2->key_name, "W");
  EXPECT_EQ(f2->command_name, "File->Open...");
  EXPECT_EQ(command_id_by_translated_name("File->Open..."), 57601);
  EXPECT_EQ(command_id_by_default_name("Open..."), 57601);
  EXPECT_EQ(command_id_by_translated_name(""), -1);
  set_command_menu_path(57601, "");

  ShortcutEntry outside;
  EXPECT_EQ(shortcut_delete(&outside), 0);
  EXPECT_EQ(shortcut_delete(nullptr), 0);
  EXPECT_EQ(shortcut_delete(shortcut_first()), 1);
  ASSERT_EQ(shortcut_table().size(), 1u);
  EXPECT_EQ(shortcut_first()->key_name, "W");
}

TEST_F(Shortcuts, RestoringTheBackupPutsTheTableBackExactly) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  const std::vector<ShortcutEntry> before = shortcut_table();
  ASSERT_FALSE(before.empty());
  shortcut_backup();
  ASSERT_NE(shortcut_add(0x7b, 1, 1, 1, 20098), nullptr);
  ASSERT_EQ(shortcut_delete(shortcut_first()), 1);
  shortcut_backup_restore();
  ASSERT_EQ(shortcut_table().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(shortcut_table()[i].key_code, before[i].key_code);
    EXPECT_EQ(shortcut_table()[i].command_id, before[i].command_id);
    EXPECT_EQ(shortcut_table()[i].ctrl + 2 * shortcut_table()[i].shift + 4 * shortcut_table()[i].alt,
              before[i].ctrl + 2 * before[i].shift + 4 * before[i].alt);
  }
  // Without a copy, restoring changes nothing; a discarded copy is gone.
  shortcut_backup();
  shortcut_table().clear();
  shortcut_backup_discard();
  shortcut_backup_restore();
  EXPECT_TRUE(shortcut_table().empty());
}

TEST_F(Shortcuts, ThePresetIsTheEditionsSet) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  const std::size_t n = shortcut_table().size();
  shortcut_table().clear();
  EXPECT_EQ(shortcut_load_preset("classic"), 0);
  EXPECT_TRUE(shortcut_table().empty());
  EXPECT_EQ(shortcut_load_preset("default"), 1);
  EXPECT_EQ(shortcut_table().size(), n);
}

TEST_F(Shortcuts, TheFileWrittenIsTheTableReadAtTheNextStart) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  const std::size_t builtin = shortcut_table().size();
  ASSERT_NE(shortcut_add('Q', 1, 1, 1, 20098), nullptr);
  ASSERT_EQ(shortcut_delete(shortcut_first()), 1);
  const std::vector<ShortcutEntry> before = shortcut_table();
  const fs::path file = shortcut_file_path(6);
  EXPECT_EQ(file, home_ / "rvshortcuts6.txt");
  std::string why;
  ASSERT_EQ(write_shortcut_file(file, &why), 1) << why;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  shortcuts_free();
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  ASSERT_EQ(shortcut_table().size(), before.size());
  EXPECT_EQ(before.size(), builtin);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const ShortcutEntry& a = shortcut_table()[i];
    const ShortcutEntry& b = before[i];
    EXPECT_EQ(a.key_code, b.key_code);
    EXPECT_EQ(a.key_name, b.key_name);
    EXPECT_EQ(a.ctrl * 1 + a.shift * 2 + a.alt * 4, b.ctrl * 1 + b.shift * 2 + b.alt * 4);
    EXPECT_EQ(a.command_id, b.command_id);
    EXPECT_EQ(a.command_symbol, b.command_symbol);
  }
  std::string label;
  ASSERT_EQ(GetShortcutLabel(20098, label), 1);
  EXPECT_EQ(label, "Ctrl+Shift+Alt+Q");

  // Another set's file is another file: edition 4 keeps its built-in set.
  shortcuts_free();
  ASSERT_EQ(shortcuts_init(4, 0), 1);
  EXPECT_EQ(shortcut_find('Q', 1, 1, 1), nullptr);

  // An emptied table is kept empty.
  shortcut_table().clear();
  ASSERT_EQ(write_shortcut_file(shortcut_file_path(4)), 1);
  ASSERT_EQ(shortcuts_init(4, 0), 1);
  EXPECT_TRUE(shortcut_table().empty());
}

TEST_F(Shortcuts, AFileThatDoesNotReadGivesTheBuiltInSet) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  const std::vector<ShortcutEntry> builtin = shortcut_table();
  const fs::path file = shortcut_file_path(6);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not ours", "hello\nEND\n"},
      {"cut short", "RVSHORTCUTS 1\n81 1 1 1 ID_VERIFY\n82 1 0 0 ID_FILE"},
      {"only unknown commands", "RVSHORTCUTS 1\n81 1 1 1 ID_NO_SUCH_COMMAND\nEND\n"},
      {"only unknown keys", "RVSHORTCUTS 1\n999 1 0 0 ID_VERIFY\n-1 0 0 0 ID_VERIFY\nEND\n"},
      {"bad modifiers", "RVSHORTCUTS 1\n81 2 0 0 ID_VERIFY\n81 1 0 ID_VERIFY\nEND\n"},
      {"a folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    if (std::string(c.what) == "a folder") fs::create_directories(file);
    else write(file, c.text);
    shortcut_table().clear();
    EXPECT_EQ(read_shortcut_file(file), 0);
    EXPECT_TRUE(shortcut_table().empty()) << "a refused file leaves the table";
    ASSERT_EQ(shortcuts_init(2, 1), 1);
    ASSERT_EQ(shortcut_table().size(), builtin.size());
    for (std::size_t i = 0; i < builtin.size(); ++i)
      EXPECT_EQ(shortcut_table()[i].command_id, builtin[i].command_id);
  }
  fs::remove_all(file);
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  EXPECT_EQ(shortcut_table().size(), builtin.size()) << "no file";
}

TEST_F(Shortcuts, UnknownLinesAreSkipped) {
  const fs::path file = home_ / "keys.txt";
  write(file,
        "RVSHORTCUTS 1\r\n"
        "# a comment\r\n"
        "81 1 1 1 ID_VERIFY\r\n"
        "82 0 0 0 ID_NO_SUCH_COMMAND\r\n"
        "83 0 0 0 ID_VERIFY extra\r\n"
        "81 1 1 1 ID_FILE_OPEN\r\n"  // keys bound already
        "\r\n"
        "113 0 0 1 ID_FILE_OPEN\r\n"
        "END\r\n");
  ASSERT_EQ(read_shortcut_file(file), 1);
  ASSERT_EQ(shortcut_table().size(), 2u);
  EXPECT_EQ(shortcut_table()[0].command_id, 20098);
  EXPECT_EQ(shortcut_table()[0].key_name, "Q");
  EXPECT_EQ(shortcut_table()[1].command_id, 57601);
  EXPECT_EQ(shortcut_table()[1].key_name, "F2");
  EXPECT_EQ(shortcut_table()[1].alt, 1);
}

TEST_F(Shortcuts, AFailedWriteLeavesTheOldFile) {
  ASSERT_EQ(shortcuts_init(2, 1), 1);
  const fs::path file = shortcut_file_path(6);
  ASSERT_EQ(write_shortcut_file(file), 1);
  const std::string old = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  shortcut_table().clear();
  std::string why;
  EXPECT_EQ(write_shortcut_file(home_ / "no-such-folder" / "keys.txt", &why), 0);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(write_shortcut_file({}, &why), 0);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
}

}  // namespace

}  // namespace view_shortcuts_test
