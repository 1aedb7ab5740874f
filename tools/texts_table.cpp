#include "tools/texts_table.h"

#include <charconv>
#include <set>
#include <system_error>

#include "tools/cpp_literal.h"
#include "tools/tsv_rows.h"
#include "platform/whole_file.h"

namespace texts {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Why a key cannot be used, or null.
const char* key_fault(std::string_view key) {
  if (key.empty()) return "empty key";
  for (const char c : key) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7f)
      return "a key holds no blank, control character or double quote";
  }
  // These would end a block, a dialog, or be read as a comment.
  if (starts_with(key, "ENDSET") || starts_with(key, "ENDDIALOG") || starts_with(key, "//"))
    return "a key must not begin with ENDSET, ENDDIALOG or //";
  return nullptr;
}

void put_rows(std::string& out, const char* name, const std::vector<TextRow>& rows) {
  out += "constexpr BuiltinText ";
  out += name;
  out += "[] = {\n";
  for (const TextRow& r : rows) {
    out += "    {" + std::to_string(r.id) + ", " + tsv::cpp_literal(r.key) + ", " + tsv::cpp_literal(r.text) +
           "},\n";
  }
  out += "    {-1, nullptr, nullptr}};\n\n";
}

// The text as a language file writes it, or false when it cannot carry it.
bool lng_text(std::string_view text, std::string& out) {
  out.clear();
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"':
      case '\\': return false;
      default: out.push_back(c);
    }
  }
  return true;
}

void put_lng_rows(std::string& out, const std::vector<TextRow>& rows) {
  std::string text;
  for (const TextRow& r : rows) {
    if (!lng_text(r.text, text)) continue;
    out += r.key + " \"" + text + "\"\n";
  }
}

}  // namespace

bool parse_text_table(std::string_view text, TextTables& out, std::string& error) {
  out = TextTables{};
  std::set<std::string> menu_keys, command_keys, message_keys, dialog_keys, item_keys;
  std::set<int32_t> dialog_ids;
  tsv::Rows reader(text);
  std::string_view line;
  std::string cell_text;
  while (reader.next(line)) {
    const std::string where = "line " + std::to_string(reader.line_no()) + ": ";
    const std::vector<std::string_view> cells = tsv::split_tabs(line);
    if (cells.size() != 4) {
      error = where + "a row has four cells: kind, id, key, text";
      return false;
    }
    const std::string_view kind = cells[0];
    int32_t id = -1;
    const std::string_view num = cells[1];
    const auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), id);
    if (ec != std::errc() || ptr != num.data() + num.size() || id < 0) {
      error = where + "the id must be 0 to 2147483647";
      return false;
    }
    const std::string key(cells[2]);
    if (const char* why = key_fault(key)) {
      error = where + why;
      return false;
    }
    if (!tsv::unescape(cells[3], cell_text, true)) {
      error = where + "bad escape in the text of " + key;
      return false;
    }
    TextRow row{id, key, cell_text};

    std::vector<TextRow>* rows = nullptr;
    std::set<std::string>* keys = nullptr;
    if (kind == "menu") {
      rows = &out.menu;
      keys = &menu_keys;
    } else if (kind == "command") {
      rows = &out.command;
      keys = &command_keys;
    } else if (kind == "message") {
      rows = &out.message;
      keys = &message_keys;
    } else if (kind == "dialog") {
      if (!dialog_keys.insert(key).second || !dialog_ids.insert(id).second) {
        error = where + "dialog " + key + " (" + std::to_string(id) + ") given twice";
        return false;
      }
      item_keys = {key};
      out.dialogs.push_back(DialogRows{id, key, {std::move(row)}});
      continue;
    } else if (kind == "item") {
      if (out.dialogs.empty()) {
        error = where + "an item row needs a dialog row above it";
        return false;
      }
      rows = &out.dialogs.back().items;
      keys = &item_keys;
    } else {
      error = where + "unknown kind \"" + std::string(kind) + "\"";
      return false;
    }
    if (!keys->insert(key).second) {
      error = where + "key " + key + " given twice";
      return false;
    }
    rows->push_back(std::move(row));
  }
  return true;
}

std::string build_cpp_rows(const TextTables& tables) {
  std::string out = "// Generated from data/texts.tsv by tools/texts_build. Do not edit.\n\n";
  put_rows(out, "kMenuTexts", tables.menu);
  put_rows(out, "kCommandTexts", tables.command);
  put_rows(out, "kMessageTexts", tables.message);
  std::vector<TextRow> items;
  std::string dialogs;
  for (const DialogRows& d : tables.dialogs) {
    dialogs += "    {" + std::to_string(d.id) + ", " + tsv::cpp_literal(d.key) + ", " +
               std::to_string(items.size()) + ", " + std::to_string(d.items.size()) + "},\n";
    items.insert(items.end(), d.items.begin(), d.items.end());
  }
  put_rows(out, "kDialogItemTexts", items);
  out += "constexpr BuiltinDialog kDialogTexts[] = {\n" + dialogs + "    {-1, nullptr, 0, 0}};\n";
  return out;
}

std::string build_language_file(const TextTables& tables, std::string_view code,
                                std::string_view name) {
  std::string out = "RVLANGUAGE 5.2 " + std::string(code) + " " + std::string(name) + "\n";
  out += "// Generated from data/texts.tsv by tools/texts_build. Do not edit.\n";
  out += "SET MENUSTRINGS\n";
  put_lng_rows(out, tables.menu);
  out += "ENDSET\nSET COMMANDSTRINGS\n";
  put_lng_rows(out, tables.command);
  out += "ENDSET\nSET DIALOGSTRINGS\n";
  for (const DialogRows& d : tables.dialogs) {
    out += "DIALOG " + d.key + "\n";
    put_lng_rows(out, d.items);
    out += "ENDDIALOG\n";
  }
  out += "ENDSET\nSET MESSAGESTRINGS\n";
  put_lng_rows(out, tables.message);
  out += "ENDSET\n";
  return out;
}

bool write_file(const std::filesystem::path& target, const std::string& bytes,
                std::string& error) {
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  return replace_whole_file(target, bytes, error);
}

}  // namespace texts
