// Interface texts: the plain text source of the program's four built-in text
// tables (menu captions, command prompts, dialog texts, messages), and the
// two files made from it: the C++ rows compiled into the program and the
// English language file.
//
// Table: lines of four tab-separated cells: kind, id, key, text. Lines
// starting with '#' and blank lines are skipped; CR-LF line ends are accepted.
// Kinds: "menu", "command", "message", "dialog" (a dialog: its id, key and
// title) and "item" (a control of the dialog above: its id, key and text).
// Ids are 0 to 2147483647. Keys hold no blank, control character or double
// quote; within one table (and within one dialog) each key appears once.
// Texts are UTF-8 and may use the escapes \n, \r, \t and \\.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace texts {

struct TextRow {
  int32_t id = 0;
  std::string key;
  std::string text;
};

// A dialog's rows: the first carries the dialog's id and key and its title.
struct DialogRows {
  int32_t id = 0;
  std::string key;
  std::vector<TextRow> items;
};

struct TextTables {
  std::vector<TextRow> menu;
  std::vector<TextRow> command;
  std::vector<DialogRows> dialogs;
  std::vector<TextRow> message;
};

// Parses a table. On failure answers false with "line N: reason" in error.
bool parse_text_table(std::string_view text, TextTables& out, std::string& error);

// Appends a menu row {id, symbol, menu text} for every command with a menu
// text whose symbol the menu table does not hold yet, in the given order.
template <typename CommandRows>
void add_command_menu_rows(const CommandRows& rows, TextTables& tables) {
  for (const auto& r : rows) {
    if (r.menu.empty()) continue;
    bool present = false;
    for (const TextRow& m : tables.menu) present = present || m.key == r.symbol;
    if (!present) tables.menu.push_back(TextRow{r.id, r.symbol, r.menu});
  }
}

// C++ rows of the four tables, each ended by a row with id -1, for the
// program's built-in text tables.
std::string build_cpp_rows(const TextTables& tables);

// Language file with every text of the tables under the given code and name.
// A text that a language file cannot carry (one holding a double quote or a
// backslash) is left out; the built-in text is used for it.
std::string build_language_file(const TextTables& tables, std::string_view code,
                                std::string_view name);

// Writes bytes to target (its folder created when missing) through a
// temporary file that replaces the old one only when fully written.
bool write_file(const std::filesystem::path& target, const std::string& bytes,
                std::string& error);

}  // namespace texts
