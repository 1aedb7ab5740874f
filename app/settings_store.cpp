#include "app/settings_store.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include "app/settings_catalogue.h"
#include "core/file_io.h"

namespace fs = std::filesystem;

namespace {

struct Store {
  std::vector<SettingsEntry> table;
  const SettingsDefaultSet* sets = nullptr;
  bool built = false;
  fs::path path;
  fs::path app_data_dir;
};

Store& store() {
  static Store s;
  return s;
}

constexpr std::string_view kBlankSeparators = " \r\n\t";
constexpr std::string_view kStringSeparators = "\"\r\n";

// The next token of a line from pos, taken as strtok takes it: separators
// before it are skipped, the one after it is consumed.
std::optional<std::string_view> next_token(std::string_view line, std::size_t& pos,
                                           std::string_view separators) {
  const std::size_t begin = line.find_first_not_of(separators, pos);
  if (begin == std::string_view::npos) {
    pos = line.size();
    return std::nullopt;
  }
  const std::size_t end = line.find_first_of(separators, begin);
  if (end == std::string_view::npos) {
    pos = line.size();
    return line.substr(begin);
  }
  pos = end + 1;
  return line.substr(begin, end - begin);
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A number at the start of a token, in the C locale; none when there is
// none, it does not fit or it is not finite.
template <class T>
std::optional<T> leading_number(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  T v{};
  const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
  if (r.ec != std::errc()) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return v;
}

template <class T>
void append_number(std::string& out, T v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  out.append(buf, r.ptr);
}

void append_int(std::string& out, int32_t v) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The part of a string value that the file can hold: the reader ends a
// value at a double quote or a line end, so the rest is not written.
std::string_view storable(std::string_view value) {
  return value.substr(0, value.find_first_of(std::string_view("\"\r\n\0", 4)));
}

// The catalogue row of an entry; null when the table was built without it.
const SettingsDefaultRow* default_row(int32_t id) {
  for (const SettingsDefaultSet* set = store().sets; set && set->rows; ++set)
    for (const SettingsDefaultRow* r = set->rows; r->id != -1; ++r)
      if (r->id == id) return r;
  return nullptr;
}

// One read of a file: its name for the notes, the current set, and the
// entries whose value was refused (each named once).
struct FileRead {
  std::string name;
  std::string current_set;
  std::set<int32_t> refused;
};

// A value that is no number, or not a finite one, takes the entry's default;
// the first such value of each entry is named on the error stream.
template <class T>
void take_number(FileRead& read, SettingsEntry& e, std::string_view token, T& slot,
                 T SettingsDefaultRow::* default_value) {
  if (const std::optional<T> v = leading_number<T>(token)) {
    slot = *v;
    return;
  }
  const SettingsDefaultRow* row = default_row(e.id);
  slot = row ? row->*default_value : T{};
  if (!read.refused.insert(e.id).second) return;
  // At most 40 bytes of it, control bytes shown as '?'.
  std::string shown(token.substr(0, 40));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  std::fprintf(stderr, "%s: %s \"%s\" is no number in range; the default is used\n",
               read.name.c_str(), e.key.c_str(), shown.c_str());
}

void apply_value(FileRead& read, SettingsEntry& e, std::string_view line, std::size_t pos) {
  const auto value =
      next_token(line, pos, e.type == kSettingString ? kStringSeparators : kBlankSeparators);
  if (!value) return;
  switch (e.type) {
    case kSettingString:
      if (value->size() <= kSettingsStringMaxBytes) {
        e.string_value.assign(*value);
        break;
      }
      if (const SettingsDefaultRow* row = default_row(e.id))
        e.string_value = row->string_default ? row->string_default : "";
      if (read.refused.insert(e.id).second)
        std::fprintf(stderr, "%s: %s is longer than %zu bytes; the default is used\n",
                     read.name.c_str(), e.key.c_str(), kSettingsStringMaxBytes);
      break;
    case kSettingBool:
      e.int_value = equals_ignoring_case(*value, "TRUE") ? 1 : 0;
      break;
    case kSettingInt:
      take_number(read, e, *value, e.int_value, &SettingsDefaultRow::int_default);
      break;
    case kSettingFloat:
      take_number(read, e, *value, e.float_value, &SettingsDefaultRow::float_default);
      break;
    case kSettingDouble:
      take_number(read, e, *value, e.double_value, &SettingsDefaultRow::double_default);
      break;
    default:
      break;
  }
}

void read_line(FileRead& read, std::string_view line) {
  std::string& current_set = read.current_set;
  std::size_t pos = 0;
  const auto first = next_token(line, pos, kBlankSeparators);
  if (!first) return;
  if (starts_with(*first, "RVSETTINGS")) return;  // the version changes nothing
  if (starts_with(*first, "SET")) {
    if (const auto name = next_token(line, pos, kBlankSeparators)) current_set.assign(*name);
    return;
  }
  if (starts_with(*first, "ENDSET")) {
    current_set.clear();
    return;
  }
  if (current_set.empty()) return;
  const int i = settings_find_key(*first);
  if (i < 0) return;
  SettingsEntry& e = store().table[static_cast<std::size_t>(i)];
  if (e.set_name != current_set) return;
  apply_value(read, e, line, pos);
}

// Whether the text keeps to the bounds of a settings file; else names the
// file and the bound on the error stream.
bool within_bounds(const std::string& name, std::string_view text) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end - at > kSettingsLineMaxBytes) {
      std::fprintf(stderr, "%s: line %zu is longer than %zu bytes; the file is not read\n",
                   name.c_str(), lines + 1, kSettingsLineMaxBytes);
      return false;
    }
    if (++lines > kSettingsMaxLines) {
      std::fprintf(stderr, "%s: more than %zu lines; the file is not read\n", name.c_str(),
                   kSettingsMaxLines);
      return false;
    }
    at = end + 1;
  }
  return true;
}

SettingsEntry* entry(int32_t id) {
  const int i = settings_find_id(id);
  return i < 0 ? nullptr : &store().table[static_cast<std::size_t>(i)];
}

}  // namespace

int settings_fill_defaults(std::vector<SettingsEntry>& table, const SettingsDefaultSet* sets) {
  const std::size_t count = settings_count(sets);
  table.clear();
  table.reserve(count);
  for (const SettingsDefaultSet* s = sets; s && s->rows; ++s) {
    for (const SettingsDefaultRow* r = s->rows; r->id != -1 && table.size() < count; ++r) {
      SettingsEntry e;
      e.id = r->id;
      e.key = r->key ? r->key : "";
      e.set_name = s->name ? s->name : "";
      e.type = r->type;
      e.int_value = r->int_default;
      e.float_value = r->float_default;
      e.double_value = r->double_default;
      e.string_value = r->string_default ? r->string_default : "";
      table.push_back(std::move(e));
    }
  }
  return 1;
}

int settings_build(const SettingsDefaultSet* sets) {
  Store& s = store();
  s.built = false;
  s.sets = nullptr;
  try {
    std::vector<SettingsEntry> table;
    settings_fill_defaults(table, sets);
    s.table = std::move(table);
  } catch (const std::bad_alloc&) {
    s.table.clear();
    return 0;
  }
  s.sets = sets;
  s.built = true;
  return 1;
}

bool settings_table_built() { return store().built; }

const std::vector<SettingsEntry>& settings_table() { return store().table; }

int settings_init(const std::string& file_name) {
  if (!settings_build(settings_catalogue())) return 0;
  settings_make_path(file_name);
  return settings_read();
}

int settings_make_path(const std::string& file_name) {
  Store& s = store();
  s.path.clear();
  s.app_data_dir.clear();
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0]) {
    config = fs::path(home) / ".config";
  }
  if (config.empty()) return 1;
  const fs::path maker = config / "Tarvolund";
  std::error_code ec;
  fs::create_directories(maker, ec);
  if (fs::is_directory(maker, ec)) s.app_data_dir = maker;
  s.path = maker / file_name;
  return 1;
}

int settings_get_path(fs::path* out) {
  if (!out) return 0;
  *out = store().path;
  return 1;
}

fs::path settings_get_app_data_dir() { return store().app_data_dir; }

int settings_read_file(const fs::path& path) {
  std::uint64_t size = 0;
  const UniqueFd fd = open_regular_file(path, &size);
  if (!fd.valid()) return 0;
  FileRead read;
  read.name = path.filename().string();
  if (size > kSettingsFileMaxBytes) {
    std::fprintf(stderr, "%s: %llu bytes, more than %llu; the file is not read\n",
                 read.name.c_str(), static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(kSettingsFileMaxBytes));
    return 0;
  }
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    return 0;
  }
  if (size && !read_full_at(fd.get(), text.data(), text.size(), 0)) return 0;
  if (!within_bounds(read.name, text)) return 0;

  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    read_line(read, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 1;
}

int settings_read() {
  const Store& s = store();
  if (s.path.empty()) return 0;
  return settings_read_file(s.path);
}

std::string settings_file_text() {
  const Store& s = store();
  std::string out = "RVSETTINGS 1.0\n";
  for (const SettingsDefaultSet* set = s.sets; set && set->rows; ++set) {
    const std::string_view name = set->name ? set->name : "";
    out += "SET ";
    out += name;
    out += '\n';
    for (const SettingsEntry& e : s.table) {
      if (e.set_name != name) continue;
      switch (e.type) {
        case kSettingString:
          out += e.key;
          out += " \"";
          out += storable(e.string_value);
          out += "\"\n";
          break;
        case kSettingBool:
          out += e.key;
          out += e.int_value ? " TRUE\n" : " FALSE\n";
          break;
        case kSettingInt:
          out += e.key;
          out += ' ';
          append_int(out, e.int_value);
          out += '\n';
          break;
        case kSettingFloat:
          out += e.key;
          out += ' ';
          append_number(out, e.float_value, 9);
          out += '\n';
          break;
        case kSettingDouble:
          out += e.key;
          out += ' ';
          append_number(out, e.double_value, 17);
          out += '\n';
          break;
        default:
          break;
      }
    }
    out += "ENDSET\n";
  }
  return out;
}

int settings_write_file(const fs::path& path) {
  std::string text;
  try {
    text = settings_file_text();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ReplacementFile file(path, ReplacementFile::kPrivate);
  if (!file.is_open()) return 0;
  if (!file.write(text.data(), text.size())) return 0;
  return file.commit() ? 1 : 0;
}

int settings_write() {
  const Store& s = store();
  if (!s.built || s.path.empty()) return 0;
  std::error_code ec;
  fs::create_directories(s.path.parent_path(), ec);
  return settings_write_file(s.path);
}

int settings_clear_message_box_hides() {
  for (SettingsEntry& e : store().table)
    if (e.set_name == "MBOXHIDE") e.int_value = 0;
  return 1;
}

int settings_find_id(int32_t id) {
  const auto& t = store().table;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].id == id) return static_cast<int>(i);
  return -1;
}

int settings_find_key(std::string_view key) {
  const auto& t = store().table;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].key == key) return static_cast<int>(i);
  return -1;
}

int settings_get_string(int32_t id, std::string& out) {
  const SettingsEntry* e = entry(id);
  if (!e) return 0;
  out = e->string_value;
  return 1;
}

int settings_set_string(int32_t id, std::string_view text) {
  SettingsEntry* e = entry(id);
  if (!e) return 0;
  e->string_value.assign(text);
  return 1;
}

int settings_get_bool(int32_t id, int& out) { return settings_get_int(id, out); }
int settings_set_bool(int32_t id, int value) { return settings_set_int(id, value); }

int settings_get_int(int32_t id, int& out) {
  const SettingsEntry* e = entry(id);
  if (!e) return 0;
  out = e->int_value;
  return 1;
}

int settings_set_int(int32_t id, int value) {
  SettingsEntry* e = entry(id);
  if (!e) return 0;
  e->int_value = value;
  return 1;
}

int settings_get_float(int32_t id, float& out) {
  const SettingsEntry* e = entry(id);
  if (!e) return 0;
  out = e->float_value;
  return 1;
}

int settings_get_positive_float(int32_t id, float& out) {
  const SettingsEntry* e = entry(id);
  if (!e) return 0;
  if (e->float_value > 0.0f) out = e->float_value;
  return 1;
}

int settings_set_float(int32_t id, float value) {
  SettingsEntry* e = entry(id);
  if (!e) return 0;
  e->float_value = value;
  return 1;
}

int settings_get_double(int32_t id, double& out) {
  const SettingsEntry* e = entry(id);
  if (!e) return 0;
  out = e->double_value;
  return 1;
}

int settings_set_double(int32_t id, double value) {
  SettingsEntry* e = entry(id);
  if (!e) return 0;
  e->double_value = value;
  return 1;
}
