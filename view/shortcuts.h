// The command table and the keyboard shortcut table.
//
// The command table holds every command id of the program (generated from
// data/commands.tsv): its symbol, English menu text, the shortcut sets it
// belongs to and its key in the built-in sets, plus the menu path the main
// frame stores for it. The shortcut table is the user's list of key
// bindings; shortcuts_init (view_settings.h) fills it from the user's
// shortcut file, else with the edition's built-in set. From it come the
// frame's accelerator table and the accelerator labels of the menus.
//
// The shortcut file is a text file in the user's home folder, one per
// shortcut set ("rvshortcuts6.txt"): a first line "RVSHORTCUTS 1", one line
// "key-code ctrl shift alt COMMAND_SYMBOL" per binding (the key's virtual-key
// code, 0 or 1 for each modifier, the command by its symbol, never by a
// translated name), and a last line "END". A file without its first or last
// line (not ours, or cut short) is refused whole; a binding line that names
// an unknown key or command, or keys bound already, is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class wxAcceleratorTable;

// One row of the command table. `sets` has bit s-1 for shortcut set s (1 to
// 5 the editions' sets, 6 the Morvel Pro set); `key` is the command's key
// in the built-in sets ("Ctrl+N"), empty for none.
struct CommandTableRow {
  int32_t id;
  const char* symbol;
  const char* menu_text;
  int32_t sets;
  const char* key;
};

// The rows in table order; two symbols may share an id, the first row is
// the command's.
std::span<const CommandTableRow> command_table();
// The command's row, or null.
const CommandTableRow* command_row(int id);
// The command's symbol ("ID_FILE_OPEN"), or null.
const char* command_symbol_by_id(int id);
// The id of a symbol (exact, case-sensitive), or -1.
int command_id_by_symbol(std::string_view symbol);
// The command's built-in name: its menu text without the first "&" and the
// accelerator label, else its symbol; empty for an id not in the table.
std::string command_default_name(int id);

// The menu path the main frame stores for a command ("File->Open..."); empty
// when none was stored.
void set_command_menu_path(int id, const std::string& path);
std::string command_menu_path(int id);
// The command's name in the running language: the menu path stored for it;
// empty for none.
std::string command_translated_name(int id);
// The first command of the table with that translated (or built-in) name,
// exactly; -1 for none or an empty name.
int command_id_by_translated_name(std::string_view name);
int command_id_by_default_name(std::string_view name);

// A key of the shortcut table: Windows virtual-key code, the name shown in
// labels ("N", "F2", "Del") and the toolkit's key code.
struct ShortcutKey {
  int code;
  const char* name;
  int wx_code;
};
// The key with that code or name, or null.
const ShortcutKey* shortcut_key_by_code(int code);
const ShortcutKey* shortcut_key_by_name(std::string_view name);
// Parses "Ctrl+Shift+Alt+Name" (any of the modifiers, in any order) into the
// key code and modifier flags; false when the text names no known key.
bool parse_shortcut_text(std::string_view text, int& code, int& ctrl, int& shift, int& alt);

// One binding of the shortcut table.
struct ShortcutEntry {
  int key_code = -1;
  std::string key_name;
  int ctrl = 0;
  int shift = 0;
  int alt = 0;
  int command_id = -1;
  std::string command_symbol;
  std::string command_name;
  std::string description;  // at most 100 characters
};

// The shortcut table in its order.
std::vector<ShortcutEntry>& shortcut_table();
// Empties the table and fills it with built-in set 1 to 6: the key of every
// command of the table that belongs to the set. 0 for any other set.
int shortcut_load_builtin_set(int set);
// Frees the shortcut table.
void shortcuts_free();

// The user's shortcut file of a set: its name in the home folder
// (get_home_dir of core/shell.h); empty without a home folder.
std::filesystem::path shortcut_file_path(int set);
// Fills the table from a shortcut file: 1, or 0 with the table unchanged
// when the file does not open, is larger than kShortcutFileMaxBytes, lacks
// its first or last line, or has binding lines of which none was taken.
inline constexpr std::uintmax_t kShortcutFileMaxBytes = 1u << 20;
int read_shortcut_file(const std::filesystem::path& path);
// Writes the table to a shortcut file through a temporary file renamed over
// it: 1, or 0 with *why (may be null) telling the reason and the old file
// whole.
int write_shortcut_file(const std::filesystem::path& path, std::string* why = nullptr);

// The entries are values in a vector: an entry pointer holds until the next
// add, delete, restore or load.
// The first entry, or null for an empty table.
ShortcutEntry* shortcut_first();
// The entry with exactly these keys, or null; null for a key code of 0 or
// less. By name: the key looked up in the key table first.
ShortcutEntry* shortcut_find(int key_code, int ctrl, int shift, int alt);
ShortcutEntry* shortcut_find_by_key_name(std::string_view key_name, int ctrl, int shift, int alt);
// 1 and the bound command's name (at most 100 characters) when the keys are
// bound, else 0 and an empty name.
int shortcut_lookup_command(int key_code, int ctrl, int shift, int alt, std::string& command_name);
// Appends an entry with the key's name and the command's symbol and name
// (translated, else built-in); null when the key or the command is unknown.
ShortcutEntry* shortcut_add(int key_code, int ctrl, int shift, int alt, int command_id);
// Rewrites the entry the same way; 0 (the entry unchanged) when the key or
// the command is unknown.
int shortcut_update(ShortcutEntry* entry, int key_code, int ctrl, int shift, int alt, int command_id);
// Removes the entry from the table; 0 for null or an entry not in it.
int shortcut_delete(const ShortcutEntry* entry);
// A copy of the whole table kept aside: discard frees it, restore puts it
// back in place of the table (nothing without a copy).
void shortcut_backup();
void shortcut_backup_discard();
void shortcut_backup_restore();
// The names of the presets shortcut_load_preset knows.
std::span<const char* const> shortcut_preset_names();
// Empties the table and fills it from the named preset: "default" is the
// built-in set chosen for the running edition (shortcuts_init). 1, or 0 for
// any other name (the table unchanged).
int shortcut_load_preset(std::string_view name);

// The label of the command's first binding whose key has a name: "Ctrl",
// "Shift", "Alt" as held, joined by "+", then "+" and the key's name ("F2"
// alone without modifiers). 1 with the label, or 0 with an empty text when
// the command has no such binding or the id is negative.
int GetShortcutLabel(int command_id, std::string& label);

// Every entry's description becomes its command's menu path, else the
// command's built-in name, else the text of 40992 ("unknown cmd"); at most
// 100 characters, cut at a character boundary.
void RefreshShortcutDescriptions();

// An accelerator table with one entry per binding of the shortcut table
// (its key, command and modifiers); the table built before is destroyed
// first. Null when the shortcut table is empty. The table stays owned here.
wxAcceleratorTable* BuildShortcutAccelerators();
// Destroys the table built last and forgets it.
void DestroyShortcutAccelerators();
