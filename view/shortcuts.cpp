#include "view/shortcuts.h"

#include <wx/accel.h>
#include <wx/defs.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "core/file_io.h"
#include "core/shell.h"
#include "view/view_settings.h"

namespace {

#include "command_rows.inc"

constexpr int kUnknownCommandText = 40992;  // IDS_UNKNOWN_CMD
constexpr std::size_t kDescriptionMax = 100;

struct KeyTable {
  std::vector<ShortcutKey> keys;
  KeyTable() {
    static const std::array<std::string, 36> kNames = [] {
      std::array<std::string, 36> n;
      for (int i = 0; i < 26; ++i) n[static_cast<std::size_t>(i)] = std::string(1, char('A' + i));
      for (int i = 0; i < 10; ++i)
        n[static_cast<std::size_t>(26 + i)] = std::string(1, char('0' + i));
      return n;
    }();
    for (int i = 0; i < 26; ++i)
      keys.push_back({'A' + i, kNames[static_cast<std::size_t>(i)].c_str(), 'A' + i});
    for (int i = 0; i < 10; ++i)
      keys.push_back({'0' + i, kNames[static_cast<std::size_t>(26 + i)].c_str(), '0' + i});
    static const char* const kF[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 24; ++i) keys.push_back({0x70 + i, kF[i], WXK_F1 + i});
    const ShortcutKey others[] = {
        {0x08, "Backspace", WXK_BACK},
        {0x09, "Tab", WXK_TAB},
        {0x0d, "Enter", WXK_RETURN},
        {0x1b, "Esc", WXK_ESCAPE},
        {0x20, "Space", WXK_SPACE},
        {0x21, "PgUp", WXK_PAGEUP},
        {0x22, "PgDn", WXK_PAGEDOWN},
        {0x23, "End", WXK_END},
        {0x24, "Home", WXK_HOME},
        {0x25, "Left", WXK_LEFT},
        {0x26, "Up", WXK_UP},
        {0x27, "Right", WXK_RIGHT},
        {0x28, "Down", WXK_DOWN},
        {0x2d, "Ins", WXK_INSERT},
        {0x2e, "Del", WXK_DELETE},
        {0x6a, "Num *", WXK_NUMPAD_MULTIPLY},
        {0x6b, "Num +", WXK_NUMPAD_ADD},
        {0x6d, "Num -", WXK_NUMPAD_SUBTRACT},
        {0x6f, "Num /", WXK_NUMPAD_DIVIDE},
    };
    for (const ShortcutKey& k : others) keys.push_back(k);
  }
};

const KeyTable& key_table() {
  static const KeyTable t;
  return t;
}

std::vector<ShortcutEntry> g_shortcuts;
std::unique_ptr<std::vector<ShortcutEntry>> g_backup;
std::map<int, std::string> g_menu_paths;
std::unique_ptr<wxAcceleratorTable> g_accelerators;

// At most `max` bytes of a UTF-8 text, not splitting a character.
std::string cut_utf8(const std::string& s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
  return s.substr(0, n);
}

bool equals_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::span<const CommandTableRow> command_table() {
  return {kCommandRows, std::size(kCommandRows) - 1};
}

const CommandTableRow* command_row(int id) {
  for (const CommandTableRow& r : command_table())
    if (r.id == id) return &r;
  return nullptr;
}

const char* command_symbol_by_id(int id) {
  const CommandTableRow* r = command_row(id);
  return r ? r->symbol : nullptr;
}

int command_id_by_symbol(std::string_view symbol) {
  for (const CommandTableRow& r : command_table())
    if (symbol == r.symbol) return r.id;
  return -1;
}

std::string command_default_name(int id) {
  const CommandTableRow* r = command_row(id);
  if (!r) return {};
  std::string text = r->menu_text;
  if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
  if (const std::size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
  return text.empty() ? std::string(r->symbol) : text;
}

void set_command_menu_path(int id, const std::string& path) { g_menu_paths[id] = path; }

std::string command_menu_path(int id) {
  const auto it = g_menu_paths.find(id);
  return it == g_menu_paths.end() ? std::string() : it->second;
}

std::string command_translated_name(int id) { return command_menu_path(id); }

int command_id_by_translated_name(std::string_view name) {
  if (name.empty()) return -1;
  for (const CommandTableRow& r : command_table())
    if (command_translated_name(r.id) == name) return r.id;
  return -1;
}

int command_id_by_default_name(std::string_view name) {
  if (name.empty()) return -1;
  for (const CommandTableRow& r : command_table())
    if (command_default_name(r.id) == name) return r.id;
  return -1;
}

const ShortcutKey* shortcut_key_by_code(int code) {
  for (const ShortcutKey& k : key_table().keys)
    if (k.code == code) return &k;
  return nullptr;
}

const ShortcutKey* shortcut_key_by_name(std::string_view name) {
  for (const ShortcutKey& k : key_table().keys)
    if (equals_no_case(name, k.name)) return &k;
  return nullptr;
}

bool parse_shortcut_text(std::string_view text, int& code, int& ctrl, int& shift, int& alt) {
  ctrl = shift = alt = 0;
  code = -1;
  for (;;) {
    const std::size_t plus = text.find('+');
    // A '+' at the end belongs to the key's name ("Num +").
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const std::string_view mod = text.substr(0, plus);
    if (equals_no_case(mod, "Ctrl")) ctrl = 1;
    else if (equals_no_case(mod, "Shift")) shift = 1;
    else if (equals_no_case(mod, "Alt")) alt = 1;
    else return false;
    text.remove_prefix(plus + 1);
  }
  const ShortcutKey* key = shortcut_key_by_name(text);
  if (!key) return false;
  code = key->code;
  return true;
}

std::vector<ShortcutEntry>& shortcut_table() { return g_shortcuts; }

int shortcut_load_builtin_set(int set) {
  if (set < 1 || set > 6) return 0;
  g_shortcuts.clear();
  for (const CommandTableRow& r : command_table()) {
    if (!*r.key || !(r.sets & (1 << (set - 1)))) continue;
    ShortcutEntry e;
    if (!parse_shortcut_text(r.key, e.key_code, e.ctrl, e.shift, e.alt)) continue;
    // A key bound already keeps its first command.
    bool taken = false;
    for (const ShortcutEntry& o : g_shortcuts)
      taken = taken || (o.key_code == e.key_code && o.ctrl == e.ctrl && o.shift == e.shift &&
                        o.alt == e.alt);
    if (taken) continue;
    e.key_name = shortcut_key_by_code(e.key_code)->name;
    e.command_id = r.id;
    e.command_symbol = r.symbol;
    e.command_name = command_default_name(r.id);
    e.description = cut_utf8(e.command_name, kDescriptionMax);
    g_shortcuts.push_back(std::move(e));
  }
  return 1;
}

void shortcuts_free() {
  g_shortcuts.clear();
  g_shortcuts.shrink_to_fit();
  g_backup.reset();
}

ShortcutEntry* shortcut_first() { return g_shortcuts.empty() ? nullptr : &g_shortcuts.front(); }

ShortcutEntry* shortcut_find(int key_code, int ctrl, int shift, int alt) {
  if (key_code <= 0) return nullptr;
  for (ShortcutEntry& e : g_shortcuts)
    if (e.key_code == key_code && e.ctrl == ctrl && e.shift == shift && e.alt == alt) return &e;
  return nullptr;
}

ShortcutEntry* shortcut_find_by_key_name(std::string_view key_name, int ctrl, int shift, int alt) {
  const ShortcutKey* key = shortcut_key_by_name(key_name);
  return key ? shortcut_find(key->code, ctrl, shift, alt) : nullptr;
}

int shortcut_lookup_command(int key_code, int ctrl, int shift, int alt, std::string& command_name) {
  const ShortcutEntry* e = shortcut_find(key_code, ctrl, shift, alt);
  command_name = e ? cut_utf8(e->command_name, kDescriptionMax) : std::string();
  return e ? 1 : 0;
}

namespace {

// The entry for these keys and command; false when either is unknown.
bool fill_entry(ShortcutEntry& e, int key_code, int ctrl, int shift, int alt, int command_id) {
  const ShortcutKey* key = shortcut_key_by_code(key_code);
  const CommandTableRow* row = command_row(command_id);
  if (!key || !row) return false;
  e.key_code = key_code;
  e.key_name = key->name;
  e.ctrl = ctrl ? 1 : 0;
  e.shift = shift ? 1 : 0;
  e.alt = alt ? 1 : 0;
  e.command_id = command_id;
  e.command_symbol = row->symbol;
  std::string name = command_translated_name(command_id);
  if (name.empty()) name = command_default_name(command_id);
  e.command_name = cut_utf8(name, kDescriptionMax);
  e.description = e.command_name;
  return true;
}

}  // namespace

ShortcutEntry* shortcut_add(int key_code, int ctrl, int shift, int alt, int command_id) {
  ShortcutEntry e;
  if (!fill_entry(e, key_code, ctrl, shift, alt, command_id)) return nullptr;
  g_shortcuts.push_back(std::move(e));
  return &g_shortcuts.back();
}

int shortcut_update(ShortcutEntry* entry, int key_code, int ctrl, int shift, int alt, int command_id) {
  if (!entry) return 0;
  ShortcutEntry e;
  if (!fill_entry(e, key_code, ctrl, shift, alt, command_id)) return 0;
  *entry = std::move(e);
  return 1;
}

int shortcut_delete(const ShortcutEntry* entry) {
  if (!entry || g_shortcuts.empty() || entry < g_shortcuts.data() ||
      entry >= g_shortcuts.data() + g_shortcuts.size())
    return 0;
  g_shortcuts.erase(g_shortcuts.begin() + (entry - g_shortcuts.data()));
  return 1;
}

void shortcut_backup() { g_backup = std::make_unique<std::vector<ShortcutEntry>>(g_shortcuts); }

void shortcut_backup_discard() { g_backup.reset(); }

void shortcut_backup_restore() {
  if (!g_backup) return;
  g_shortcuts = std::move(*g_backup);
  g_backup.reset();
}

std::span<const char* const> shortcut_preset_names() {
  static const char* const kNames[] = {"default"};
  return kNames;
}

int shortcut_load_preset(std::string_view name) {
  if (name != "default") return 0;
  return shortcut_load_builtin_set(shortcuts_current_set());
}

int GetShortcutLabel(int command_id, std::string& label) {
  label.clear();
  if (command_id < 0) return 0;
  for (const ShortcutEntry& e : g_shortcuts) {
    if (e.command_id != command_id || e.key_name.empty()) continue;
    if (e.ctrl) label = "Ctrl";
    if (e.shift) label += label.empty() ? "Shift" : "+Shift";
    if (e.alt) label += label.empty() ? "Alt" : "+Alt";
    if (!label.empty()) label += '+';
    label += e.key_name;
    return 1;
  }
  return 0;
}

void RefreshShortcutDescriptions() {
  for (ShortcutEntry& e : g_shortcuts) {
    std::string text = command_menu_path(e.command_id);
    if (text.empty()) text = command_default_name(e.command_id);
    if (text.empty()) text = GetLangText(kUnknownCommandText);
    e.description = cut_utf8(text, kDescriptionMax);
  }
}

wxAcceleratorTable* BuildShortcutAccelerators() {
  DestroyShortcutAccelerators();
  std::vector<wxAcceleratorEntry> entries;
  entries.reserve(g_shortcuts.size());
  for (const ShortcutEntry& e : g_shortcuts) {
    const ShortcutKey* key = shortcut_key_by_code(e.key_code);
    if (!key || e.command_id < 0) continue;
    int flags = wxACCEL_NORMAL;
    if (e.ctrl) flags |= wxACCEL_CTRL;
    if (e.shift) flags |= wxACCEL_SHIFT;
    if (e.alt) flags |= wxACCEL_ALT;
    entries.emplace_back(flags, key->wx_code, e.command_id);
  }
  if (entries.empty()) return nullptr;
  g_accelerators =
      std::make_unique<wxAcceleratorTable>(static_cast<int>(entries.size()), entries.data());
  return g_accelerators.get();
}

void DestroyShortcutAccelerators() { g_accelerators.reset(); }

namespace {

constexpr std::string_view kShortcutFileHeader = "RVSHORTCUTS 1";
constexpr std::string_view kShortcutFileEnd = "END";

// The next blank-separated word of a line; empty at its end.
std::string_view next_word(std::string_view& line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  const std::string_view word = line.substr(i, end - i);
  line.remove_prefix(end);
  return word;
}

bool parse_int(std::string_view word, int& v) {
  const char* end = word.data() + word.size();
  const auto r = std::from_chars(word.data(), end, v);
  return !word.empty() && r.ec == std::errc() && r.ptr == end;
}

bool parse_flag(std::string_view word, int& v) { return parse_int(word, v) && (v == 0 || v == 1); }

// The entry of a binding line; false for a line to skip.
bool parse_binding(std::string_view line, ShortcutEntry& e) {
  int code = 0, ctrl = 0, shift = 0, alt = 0;
  if (!parse_int(next_word(line), code) || !parse_flag(next_word(line), ctrl) ||
      !parse_flag(next_word(line), shift) || !parse_flag(next_word(line), alt))
    return false;
  const std::string_view symbol = next_word(line);
  if (!next_word(line).empty()) return false;
  const int id = command_id_by_symbol(symbol);
  return id >= 0 && fill_entry(e, code, ctrl, shift, alt, id);
}

}  // namespace

std::filesystem::path shortcut_file_path(int set) {
  const std::string home = get_home_dir();
  if (home.empty()) return {};
  return std::filesystem::path(home) / ("rvshortcuts" + std::to_string(set) + ".txt");
}

int read_shortcut_file(const std::filesystem::path& path) {
  std::uint64_t size = 0;
  std::FILE* f = path.empty() ? nullptr : open_regular_stream(path, &size);
  if (!f) return 0;
  std::string text;
  if (size <= kShortcutFileMaxBytes) {
    text.resize(static_cast<std::size_t>(size));
    if (!text.empty() && std::fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
  }
  std::fclose(f);

  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 2 || lines.front() != kShortcutFileHeader || lines.back() != kShortcutFileEnd)
    return 0;

  std::vector<ShortcutEntry> table;
  std::size_t bindings = 0;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view probe = line;
    const std::string_view first = next_word(probe);
    if (first.empty() || first.front() == '#') continue;
    ++bindings;
    ShortcutEntry e;
    if (!parse_binding(line, e)) continue;
    bool taken = false;
    for (const ShortcutEntry& o : table)
      taken = taken || (o.key_code == e.key_code && o.ctrl == e.ctrl && o.shift == e.shift && o.alt == e.alt);
    if (!taken) table.push_back(std::move(e));
  }
  if (bindings > 0 && table.empty()) return 0;
  g_shortcuts = std::move(table);
  return 1;
}

int write_shortcut_file(const std::filesystem::path& path, std::string* why) {
  if (path.empty()) {
    if (why) *why = "no home folder";
    return 0;
  }
  std::string text(kShortcutFileHeader);
  text += '\n';
  for (const ShortcutEntry& e : g_shortcuts) {
    const char* symbol = command_symbol_by_id(e.command_id);
    if (!symbol || !shortcut_key_by_code(e.key_code)) continue;
    text += std::to_string(e.key_code) + ' ' + (e.ctrl ? '1' : '0') + ' ' + (e.shift ? '1' : '0') + ' ' +
            (e.alt ? '1' : '0') + ' ' + symbol + '\n';
  }
  text += kShortcutFileEnd;
  text += '\n';
  ReplacementFile file(path, ReplacementFile::kPrivate);
  if (file.is_open() && file.write(text.data(), text.size()) && file.commit()) return 1;
  if (why) *why = file_error_text(file.error());
  return 0;
}
