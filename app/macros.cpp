#include "app/macros.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include "app/language_table.h"
#include "model/entity_location.h"

int32_t macro_playing = 0;
int32_t macro_recording = 0;
int32_t macro_ask_params = 0;
int32_t macro_stop_requested = 0;

namespace {

MacroServices g_services;
MacroParams g_params;
MacroLine g_line;

// The menu row of a command id in the built-in texts, or null.
const BuiltinText* menu_row(int32_t id) {
  for (const BuiltinText& t : builtin_menu_texts())
    if (t.id == id) return &t;
  return nullptr;
}

// A menu caption as the command table keeps it: no "&" marks, no shortcut.
std::string caption_text(const char* caption) {
  std::string out;
  for (const char* p = caption; *p && *p != '\t'; ++p) {
    if (*p == '&' && p[1] == '&') {
      out += '&';
      ++p;
    } else if (*p != '&') {
      out += *p;
    }
  }
  return out;
}

std::string command_symbol(int32_t id) {
  if (g_services.command_symbol) return g_services.command_symbol(id);
  const BuiltinText* row = menu_row(id);
  return row ? row->key : "";
}

std::string command_text(int32_t id) {
  if (g_services.command_text) return g_services.command_text(id);
  const BuiltinText* row = menu_row(id);
  return row ? caption_text(row->text) : "";
}

std::string pseudo(std::string (*f)(int32_t), int32_t number) { return f ? f(number) : ""; }

template <typename T>
std::string int_text(T value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string fixed_text(double value, int decimals) {
  char buf[400];  // room for the largest double in fixed notation
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C library's decimal conversion: white space, a sign, leading digits;
// 0 when there are none. Saturates at the long long range.
long long leading_integer(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_c_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int d = s[i] - '0';
    if (v > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

// The C library's floating conversion in the C locale; 0 when there is no
// number.
double leading_double(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_c_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  double v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    v = std::numeric_limits<double>::infinity();  // as strtod gives HUGE_VAL
    for (const char* p = s.data() + i; p < r.ptr; ++p)
      if (*p == 'e' || *p == 'E') {
        if (p + 1 < r.ptr && p[1] == '-') v = 0;  // underflow
        break;
      }
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

// Where a key's value starts in a parameter text, or npos: keys are split at
// "=", values skipped up to the next ",".
std::size_t find_value(std::string_view text, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) return std::string_view::npos;
    if (text.substr(pos, eq - pos) == key) return eq + 1;
    const std::size_t comma = text.find(',', eq + 1);
    if (comma == std::string_view::npos) return std::string_view::npos;
    pos = comma + 1;
  }
  return std::string_view::npos;
}

std::string_view field(std::string_view text, std::size_t start) {
  if (start > text.size()) return {};
  const std::size_t end = text.find(',', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The longest prefix of at most n bytes that does not split a UTF-8 character.
std::size_t utf8_prefix(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool escaped_char(char c) {
  return c == ',' || c == '=' || c == ';' || c == ':' || c == '\r' || c == '\n' || c == '%';
}

}  // namespace

MacroServices& macro_services() { return g_services; }
std::string macro_command_text(int32_t id) { return command_text(id); }
void macro_services_reset() { g_services = MacroServices{}; }

std::string macro_escape(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (escaped_char(c)) {
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string macro_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit(text[i + 1]);
      const int lo = hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        const char c = static_cast<char>(hi * 16 + lo);
        if (escaped_char(c)) {
          out += c;
          i += 2;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

bool MacroParams::Active() const { return macro_playing || macro_recording; }

void MacroParams::Reset() {
  if (!Active()) return;
  entries_.clear();
  results_.clear();
}

void MacroParams::Add(Entry e) {
  if (!Active() || entries_.size() >= kMaxParams) return;
  entries_.push_back(std::move(e));
}

void MacroParams::AddInt(int32_t* value, std::string_view key, int32_t def, int32_t min, int32_t max) {
  if (!value) return;
  Entry e;
  e.kind = kInt;
  e.key = key;
  e.int_value = value;
  e.int_def = def;
  e.int_min = min;
  e.int_max = max;
  Add(std::move(e));
}

void MacroParams::AddFloat(float* value, std::string_view key, float def, float min, float max) {
  if (!value) return;
  Entry e;
  e.kind = kFloat;
  e.key = key;
  e.float_value = value;
  e.float_def = def;
  e.float_min = min;
  e.float_max = max;
  Add(std::move(e));
}

void MacroParams::AddDouble(double* value, std::string_view key, double def, double min, double max) {
  if (!value) return;
  Entry e;
  e.kind = kDouble;
  e.key = key;
  e.double_value = value;
  e.double_def = def;
  e.double_min = min;
  e.double_max = max;
  Add(std::move(e));
}

void MacroParams::AddCharString(char* buffer, std::size_t size, std::string_view key) {
  if (!buffer || size == 0) return;
  Entry e;
  e.kind = kChars;
  e.key = key;
  e.chars = buffer;
  e.chars_size = size;
  Add(std::move(e));
}

void MacroParams::AddString(std::string* value, std::string_view key) {
  if (!value) return;
  Entry e;
  e.kind = kString;
  e.key = key;
  e.string_value = value;
  Add(std::move(e));
}

void MacroParams::AddNodeRef(int32_t* base, int32_t** entity, std::string_view key) {
  if (!entity) return;
  Entry e;
  e.kind = kNodeRef;
  e.key = key;
  e.base = base;
  e.entity = entity;
  Add(std::move(e));
}

int MacroParams::Replay(const MacroLine& line) {
  if (!macro_playing) return 1;
  const std::string_view text = line.parameters;
  results_.assign(entries_.size(), 0);
  for (std::size_t n = 0; n < entries_.size(); ++n) {
    Entry& e = entries_[n];
    const std::size_t at = find_value(text, e.key);
    int& result = results_[n];
    if (at == std::string_view::npos) {
      result = 2;
      switch (e.kind) {
        case kInt: *e.int_value = e.int_def; break;
        case kFloat: *e.float_value = e.float_def; break;
        case kDouble: *e.double_value = e.double_def; break;
        case kChars: e.chars[0] = '\0'; break;
        case kString: e.string_value->clear(); break;
        case kNodeRef: *e.entity = nullptr; break;
      }
      continue;
    }
    const std::string_view value = field(text, at);
    switch (e.kind) {
      case kInt: {
        const long long v = leading_integer(value);
        if (v >= e.int_min && v <= e.int_max) *e.int_value = static_cast<int32_t>(v);
        else {
          *e.int_value = e.int_def;
          result = 1;
        }
        break;
      }
      case kFloat: {
        const auto v = static_cast<float>(leading_double(value));
        if (v >= e.float_min && v <= e.float_max) *e.float_value = v;
        else {
          *e.float_value = e.float_def;
          result = 1;
        }
        break;
      }
      case kDouble: {
        const double v = leading_double(value);
        if (v >= e.double_min && v <= e.double_max) *e.double_value = v;
        else {
          *e.double_value = e.double_def;
          result = 1;
        }
        break;
      }
      case kChars: {
        const std::string s = macro_unescape(value);
        const std::size_t n_copy = utf8_prefix(s, e.chars_size - 1);
        std::memcpy(e.chars, s.data(), n_copy);
        e.chars[n_copy] = '\0';
        break;
      }
      case kString:
        *e.string_value = macro_unescape(value);
        break;
      case kNodeRef: {
        EntityLocation diff;
        std::size_t p = at;
        int32_t* fields[3] = {&diff.group, &diff.object, &diff.sub};
        for (int32_t* f : fields) {
          const std::string_view part = field(text, p);
          const long long v = leading_integer(part);
          *f = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
          p += part.size() + 1;
        }
        int32_t* found = nullptr;
        if (!entity_from_location_diff(e.base, diff, &found)) found = nullptr;
        *e.entity = found;
        break;
      }
    }
  }
  return 1;
}

int MacroParams::RecordLine(int32_t command, MacroLine& line) {
  if (!macro_recording) return 1;
  line.command = command;
  std::string op = command_text(command);
  if (op.empty()) op = command >= 20 ? int_text(command) : pseudo(g_services.pseudo_title, command);
  line.operation = op;
  if (g_services.list_add_row) g_services.list_add_row(line.operation);

  line.parameters.clear();
  for (const Entry& e : entries_) {
    line.parameters += e.key;
    line.parameters += '=';
    switch (e.kind) {
      case kInt: line.parameters += int_text(*e.int_value); break;
      case kFloat: line.parameters += fixed_text(static_cast<double>(*e.float_value), 7); break;
      case kDouble: line.parameters += fixed_text(*e.double_value, 14); break;
      case kChars:
        line.parameters += macro_escape(std::string_view(e.chars, strnlen(e.chars, e.chars_size)));
        break;
      case kString: line.parameters += macro_escape(*e.string_value); break;
      case kNodeRef: {
        EntityLocation diff;
        entity_location_diff(e.base, *e.entity, &diff);
        line.parameters += int_text(diff.group) + "," + int_text(diff.object) + "," + int_text(diff.sub);
        break;
      }
    }
    line.parameters += ',';
  }

  std::string name = command_symbol(command);
  if (name.empty()) name = command >= 20 ? int_text(command) : pseudo(g_services.pseudo_name, command);
  std::string out;
  out.reserve(name.size() + line.operation.size() + line.parameters.size() + 4);
  out += name;
  out += ',';
  out += macro_escape(line.operation);
  out += ':';
  out += line.parameters;
  out += ";\n";
  if (g_services.write_line) g_services.write_line(out);
  return 1;
}

MacroParams& macro_params() { return g_params; }
MacroLine& current_macro_line() { return g_line; }

void macro_state_reset() {
  macro_playing = macro_recording = macro_ask_params = macro_stop_requested = 0;
  g_params = MacroParams{};
  g_line = MacroLine{};
  macro_services_reset();
}

void macro_params_reset() { g_params.Reset(); }
void macro_params_add_int(int32_t* value, const char* key, int32_t def, int32_t min, int32_t max) {
  g_params.AddInt(value, key ? key : "", def, min, max);
}
void macro_params_add_float(float* value, const char* key, float def, float min, float max) {
  g_params.AddFloat(value, key ? key : "", def, min, max);
}
void macro_params_add_double(double* value, const char* key, double def, double min, double max) {
  g_params.AddDouble(value, key ? key : "", def, min, max);
}
void macro_params_add_char_string(char* buffer, std::size_t size, const char* key) {
  g_params.AddCharString(buffer, size, key ? key : "");
}
void macro_params_add_node_ref(int32_t* base, int32_t** entity, const char* key) {
  g_params.AddNodeRef(base, entity, key ? key : "");
}
int macro_params_replay() { return g_params.Replay(g_line); }
int macro_params_record_line(int32_t command) { return g_params.RecordLine(command, g_line); }
