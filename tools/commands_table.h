// The command table: the plain text source of every command id of the
// program, and what the build makes from it: the header of the symbols' ids,
// the C++ rows of the command table and the menu rows of the interface texts.
//
// Table: tab-separated rows; lines starting with '#' and blank lines are
// skipped, CR-LF line ends are accepted. The first row names the columns;
// "id" and "symbol" are required, "sets", "key" and "menu" are read when
// present, and columns of other names are passed over, so that a column can
// be added before its reader. Cells:
// - id: 0 to 2147483647; two symbols may share an id (the first row is the
//   command's row for lookups by id);
// - symbol: a letter, then letters, digits and '_'; each symbol once;
// - sets: the shortcut sets the command belongs to, as digits 1 to 6, or "*"
//   (or empty) for all;
// - key: the command's key in the built-in shortcut sets ("Ctrl+N", "F2",
//   "Alt+F12"), or empty;
// - menu: the command's English menu text, the accelerator label after \t;
//   the escapes \t, \n and \\ are read;
// - no_pick: "x" for a command that runs without the target pick;
// - pick_level, selection_level: the levels the command's target pick offers
//   and the selection level the command sets, as any of the words root,
//   shell, surface and gap written together ("shell"), or empty for none;
// - macro: "x" for a command that writes a macro line when recorded, the
//   only commands a macro file may play back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

struct CommandRow {
  int32_t id = 0;
  std::string symbol;
  int32_t sets = 0;  // bit s-1 for set s
  std::string key;
  std::string menu;
  bool no_pick = false;
  bool macro = false;  // recordable: a macro file may play it
  int32_t pick_levels = 0;       // CommandLevelBits
  int32_t selection_levels = 0;  // CommandLevelBits
};

// Levels of the pick and selection columns.
enum CommandLevelBits : int32_t {
  kLevelRoot = 1,
  kLevelShell = 2,
  kLevelSurface = 4,
  kLevelGap = 8,
};

constexpr int32_t kAllSets = 0x3f;

// Parses a table. On failure answers false with "line N: reason" in error.
bool parse_command_table(std::string_view text, std::vector<CommandRow>& out, std::string& error);

// The header of constexpr ints, one per symbol, in table order, then the
// pick-free commands, the recordable commands and the two level tables as
// constexpr arrays.
std::string build_symbols_header(const std::vector<CommandRow>& rows);

// C++ rows {id, symbol, menu text, sets, key} ended by a row with id -1.
std::string build_cpp_rows(const std::vector<CommandRow>& rows);

}  // namespace commands
