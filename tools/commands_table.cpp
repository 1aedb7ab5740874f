#include "tools/commands_table.h"

#include <charconv>
#include <set>
#include <system_error>
#include <utility>

#include "tools/cpp_literal.h"
#include "tools/tsv_rows.h"

namespace commands {

namespace {

bool valid_symbol(std::string_view s) {
  if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
  for (const char c : s) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool parse_sets(std::string_view cell, int32_t& mask) {
  if (cell.empty() || cell == "*") {
    mask = kAllSets;
    return true;
  }
  mask = 0;
  for (const char c : cell) {
    if (c < '1' || c > '6') return false;
    mask |= 1 << (c - '1');
  }
  return true;
}

// Level words written together ("shell", "rootshell"); false for anything else.
bool parse_levels(std::string_view text, int32_t& out) {
  static constexpr std::pair<std::string_view, int32_t> kWords[] = {
      {"root", kLevelRoot}, {"shell", kLevelShell}, {"surface", kLevelSurface}, {"gap", kLevelGap}};
  out = 0;
  while (!text.empty()) {
    bool found = false;
    for (const auto& [word, bit] : kWords)
      if (text.starts_with(word)) {
        out |= bit;
        text.remove_prefix(word.size());
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool parse_command_table(std::string_view text, std::vector<CommandRow>& out, std::string& error) {
  out.clear();
  tsv::Rows rows(text);
  std::string_view line;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(rows.line_no()) + ": " + why;
    out.clear();
    return false;
  };
  if (!rows.next(line)) {
    error = "no column names";
    return false;
  }
  int col_id = -1, col_symbol = -1, col_sets = -1, col_key = -1, col_menu = -1;
  int col_no_pick = -1, col_pick_level = -1, col_selection_level = -1, col_macro = -1;
  const std::vector<std::string_view> names = tsv::split_tabs(line);
  std::set<std::string_view> seen_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    if (!seen_names.insert(n).second) return fail("column \"" + std::string(n) + "\" named twice");
    const int c = static_cast<int>(i);
    if (n == "id") col_id = c;
    else if (n == "symbol") col_symbol = c;
    else if (n == "sets") col_sets = c;
    else if (n == "key") col_key = c;
    else if (n == "menu") col_menu = c;
    else if (n == "no_pick") col_no_pick = c;
    else if (n == "pick_level") col_pick_level = c;
    else if (n == "selection_level") col_selection_level = c;
    else if (n == "macro") col_macro = c;
  }
  if (col_id < 0 || col_symbol < 0) return fail("the columns id and symbol are required");

  std::set<std::string> symbols;
  while (rows.next(line)) {
    const std::vector<std::string_view> cells = tsv::split_tabs(line);
    if (cells.size() > names.size()) return fail("more cells than columns");
    auto cell = [&](int c) -> std::string_view {
      return c >= 0 && static_cast<std::size_t>(c) < cells.size()
                 ? cells[static_cast<std::size_t>(c)]
                 : std::string_view{};
    };
    CommandRow row;
    const std::string_view id = cell(col_id);
    const auto r = std::from_chars(id.data(), id.data() + id.size(), row.id);
    if (id.empty() || r.ec != std::errc() || r.ptr != id.data() + id.size() || row.id < 0)
      return fail("bad id \"" + std::string(id) + "\"");
    row.symbol = cell(col_symbol);
    if (!valid_symbol(row.symbol)) return fail("bad symbol \"" + row.symbol + "\"");
    if (!symbols.insert(row.symbol).second) return fail("symbol " + row.symbol + " given twice");
    if (!parse_sets(cell(col_sets), row.sets))
      return fail("bad sets \"" + std::string(cell(col_sets)) + "\"");
    row.key = cell(col_key);
    for (const char c : row.key)
      if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\')
        return fail("bad key \"" + row.key + "\"");
    if (!tsv::unescape(cell(col_menu), row.menu, false)) return fail("bad escape in the menu text");
    const std::string_view no_pick = cell(col_no_pick);
    if (!no_pick.empty() && no_pick != "x") return fail("bad no_pick \"" + std::string(no_pick) + "\"");
    row.no_pick = no_pick == "x";
    const std::string_view macro = cell(col_macro);
    if (!macro.empty() && macro != "x") return fail("bad macro \"" + std::string(macro) + "\"");
    row.macro = macro == "x";
    if (!parse_levels(cell(col_pick_level), row.pick_levels))
      return fail("bad pick_level \"" + std::string(cell(col_pick_level)) + "\"");
    if (!parse_levels(cell(col_selection_level), row.selection_levels))
      return fail("bad selection_level \"" + std::string(cell(col_selection_level)) + "\"");
    out.push_back(std::move(row));
  }
  return true;
}

std::string build_symbols_header(const std::vector<CommandRow>& rows) {
  std::string out =
      "// Generated from data/commands.tsv by commands_build: do not edit.\n"
      "#pragma once\n\n";
  for (const CommandRow& r : rows)
    out += "constexpr int " + r.symbol + " = " + std::to_string(r.id) + ";\n";
  // Arrays never empty, so that a table without the columns still compiles.
  out += "\n// Commands that run without the target pick.\ninline constexpr int kNoPickCommands[] = {";
  for (const CommandRow& r : rows)
    if (r.no_pick) out += r.symbol + ", ";
  out += "-1};\n";
  out += "\n// Commands that write a macro line: the only ones a macro plays.\n"
         "inline constexpr int kMacroCommands[] = {";
  for (const CommandRow& r : rows)
    if (r.macro) out += r.symbol + ", ";
  out += "-1};\n";
  out += "\n// {command, levels}: root 1, shell 2, surface 4, gap curve 8.\n"
         "struct CommandLevelRow {\n  int command;\n  int levels;\n};\n";
  const auto levels = [&](const char* name, int32_t CommandRow::*field) {
    out += "inline constexpr CommandLevelRow " + std::string(name) + "[] = {\n";
    for (const CommandRow& r : rows)
      if (r.*field) out += "    {" + r.symbol + ", " + std::to_string(r.*field) + "},\n";
    out += "    {-1, 0}};\n";
  };
  out += "// The levels a command's target pick offers.\n";
  levels("kPickLevelRows", &CommandRow::pick_levels);
  out += "// The selection level a command sets before it runs.\n";
  levels("kSelectionLevelRows", &CommandRow::selection_levels);
  return out;
}

std::string build_cpp_rows(const std::vector<CommandRow>& rows) {
  std::string out = "// Generated from data/commands.tsv by commands_build: do not edit.\n";
  out += "constexpr CommandTableRow kCommandRows[] = {\n";
  for (const CommandRow& r : rows) {
    out += "    {" + std::to_string(r.id) + ", " + tsv::cpp_literal(r.symbol) + ", " +
           tsv::cpp_literal(r.menu) + ", " + std::to_string(r.sets) + ", " + tsv::cpp_literal(r.key) + "},\n";
  }
  out += "    {-1, nullptr, nullptr, 0, nullptr}};\n";
  return out;
}

}  // namespace commands
