#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <climits>

CommandSwitches g_switches;

namespace {

constexpr std::size_t kRemoteValueLimit = 29;  // -xr and -xw values

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The decimal number at the start of a text as atoi reads it (leading blanks,
// a sign, digits); 0 without digits or when it does not fit an int.
int leading_int(std::string_view s) {
  std::size_t i = s.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  long long value = 0;
  const char* first = s.data() + i;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  if (ec != std::errc() || end == first) return 0;
  if (negative) value = -value;
  return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

// Every "$$$" becomes one blank and every double quote goes.
std::string unescape_name(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size();) {
    if (v.compare(i, 3, "$$$") == 0) {
      out += ' ';
      i += 3;
    } else {
      if (v[i] != '"') out += v[i];
      ++i;
    }
  }
  return out;
}

void set_remote_size(std::string_view value, CommandSwitches& sw) {
  value = value.substr(0, std::min(value.find(' '), kRemoteValueLimit));
  const std::size_t x = value.find('x');
  if (x == std::string_view::npos) return;
  const int w = leading_int(value.substr(0, x));
  const int h = leading_int(value.substr(x + 1));
  if (w > 0 && w < 2000 && h > 0 && h < 2000) {
    sw.remote_size_flag = 1;
    sw.remote_width = w;
    sw.remote_height = h;
  }
}

// One switch: letter and sub-letter ('\0' at the end of the line), and its
// value, the rest of the line from the third character after the minus.
void apply_switch(char letter, char sub, std::string_view value, ParsedCommandLine& r,
                  std::string_view& xr_value, std::string_view& xw_value) {
  EditionValues& e = r.edition;
  CommandSwitches& sw = r.switches;
  CallerValues& c = r.caller;
  switch (letter) {
    case 'a':
      if (sub == 'p') e.mvp_flag = 1;
      if (sub == 's') {
        e.sizvet_flag = 1;
        e.edition = 2;
      }
      if (sub == 'z') e.prinzo_flag = 1;
      break;
    case 'c':
      if (sub == 'd')
        sw.start_file = std::string(value);
      else if (sub == 'p')
        sw.start_folder = std::string(value);
      else
        e.edition = 5;
      break;
    case 'd':
      e.edition = 2;
      e.mvp_flag = 0;
      if (sub == 't') sw.draft_pages_flag = 1;
      break;
    case 'e':
      if (sub == 'c') sw.classic_lighting_flag = 1;
      if (sub == 'd') sw.image_draw_bitmap = 1;
      if (sub == 'o') sw.image_draw_opengl = 1;
      break;
    case 'i':
      e.edition = 4;
      break;
    case 'j':
      sw.jewelry_flag = 1;
      e.edition = sub == 'b' ? 3 : 4;
      if (sub == 'b' || sub == 'd')
        sw.jewelry_model_folder = std::string(value);
      else if (sub != '\0')  // the sub-letter starts the folder
        sw.jewelry_model_folder = sub + std::string(value);
      else
        sw.jewelry_model_folder.clear();
      break;
    case 'm':
      sw.digitizer_arm_flag = 1;
      break;
    case 'n':
      if (sub == 'c') sw.error_console_flag = 1;
      if (sub == 't') sw.toolbar_layout_flag = 0;
      break;
    case 'r':
      e.edition = 3;
      break;
    case 's':
      if (sub == 'g') sw.no_image_restore_flag = 1;
      if (sub == 'm') sw.groove_tools_flag = 1;
      if (sub == 'r') sw.ring_cnc_flag = 1;
      break;
    case 'v':
      e.edition = 1;
      break;
    case 'x':
      if (sub == 'r') xr_value = value.substr(0, kRemoteValueLimit);
      if (sub == 'w') xw_value = value.substr(0, kRemoteValueLimit);
      break;
    case 'z':
      if (sub == '2') sw.callback_mode = 2;
      if (sub == 'f') {
        c.start_file_text = unescape_name(value);
        sw.start_file = c.start_file_text;
        sw.start_flag = 1;
      }
      if (sub == 'i') c.caller_number = leading_int(value);
      if (sub == 'n') {
        std::string name = unescape_name(value);
        const std::size_t next = name.find(" -z");
        if (next != std::string::npos && next > 0) name.resize(next + 1);
        c.caller_model_name = std::move(name);
      }
      if (sub == 'p') c.caller_window_number = leading_int(value);
      break;
    default:
      break;
  }
}

// The values before any switch: the edition by the module's name.
ParsedCommandLine start_values(const std::filesystem::path& module) {
  ParsedCommandLine r;
  r.edition.edition = 1;
  if (same_ignoring_case(module.stem().string(), "MorvelPro")) {
    r.edition.edition = 2;
    r.edition.mvp_flag = 1;
  }
  return r;
}

void apply_remote_values(std::string_view xr_value, std::string_view xw_value,
                         ParsedCommandLine& r) {
  if (!xw_value.empty()) {
    r.switches.quiet_mode_flag = 1;
    r.switches.shared_image_block_name = std::string(xw_value);
  }
  if (!xr_value.empty()) set_remote_size(xr_value, r.switches);
}

// Switches whose value follows the letter and sub-letter in the same argument.
bool takes_value(char letter, char sub) {
  switch (letter) {
    case 'c': return sub == 'd' || sub == 'p';
    case 'j': return true;  // the sub-letter starts the folder unless b or d
    case 'x': return sub == 'r' || sub == 'w';
    case 'z': return sub == 'f' || sub == 'i' || sub == 'n' || sub == 'p';
    default: return false;
  }
}

// An argument is a switch when it is a minus with at most two characters
// after it (unknown ones do nothing), or a switch with a value.
bool is_switch_argument(std::string_view a) {
  if (a.empty() || a[0] != '-') return false;
  if (a.size() <= 3) return true;
  return a[1] >= 'a' && a[1] <= 'z' && takes_value(a[1], a[2]);
}

}  // namespace

ParsedCommandLine parse_command_args(const std::filesystem::path& module,
                                     const std::vector<std::string>& args) {
  ParsedCommandLine r = start_values(module);
  std::string_view xr_value, xw_value;
  // "--" ends the switches: every argument after it is a file name.
  const auto dashes = std::find(args.begin(), args.end(), std::string("--"));
  const std::size_t switches_end = static_cast<std::size_t>(dashes - args.begin());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a.empty() || i == switches_end) continue;
    if (i > switches_end || !is_switch_argument(a)) {
      r.switches.start_file = std::string(a);
      r.switches.start_flag = 1;
      continue;
    }
    if (a.size() < 2 || a[1] < 'a' || a[1] > 'z') continue;
    const char sub = a.size() > 2 ? a[2] : '\0';
    std::string_view value = a.size() > 3 ? a.substr(3) : std::string_view();
    // The hand-off values of a printing program run to the end of the line.
    std::string rest;
    if (a[1] == 'z' && (sub == 'f' || sub == 'n')) {
      rest = std::string(value);
      for (std::size_t k = i + 1; k < switches_end; ++k) rest += ' ' + args[k];
      value = rest;
    }
    apply_switch(a[1], sub, value, r, xr_value, xw_value);
  }
  apply_remote_values(xr_value, xw_value, r);
  return r;
}

ParsedCommandLine parse_command_tail(const std::filesystem::path& module, std::string_view tail) {
  ParsedCommandLine r = start_values(module);
  std::string_view xr_value, xw_value;
  std::size_t i = 0;
  const std::size_t n = tail.size();
  bool switches_ended = false;
  while (i < n) {
    const char ch = tail[i];
    if (ch == '-' && !switches_ended && tail.compare(i, 2, "--") == 0 &&
        (i + 2 == n || tail[i + 2] == ' ')) {
      switches_ended = true;  // "--" ends the switches
      i += 2;
    } else if (ch == '-' && !switches_ended) {
      if (i + 1 < n && tail[i + 1] >= 'a' && tail[i + 1] <= 'z') {
        const char sub = i + 2 < n ? tail[i + 2] : '\0';
        const std::string_view value = i + 3 < n ? tail.substr(i + 3) : std::string_view();
        apply_switch(tail[i + 1], sub, value, r, xr_value, xw_value);
      }
      i = tail.find(' ', i);
      i = i == std::string_view::npos ? n : i + 1;
    } else if (ch == ' ') {
      ++i;
    } else if (ch == '"') {
      const std::size_t close = tail.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? n : close;
      r.switches.start_file = std::string(tail.substr(i + 1, end - i - 1));
      r.switches.start_flag = 1;
      i = close == std::string_view::npos ? n : close + 1;
    } else {
      std::size_t end = tail.find(' ', i);
      if (end == std::string_view::npos) end = n;
      r.switches.start_file = std::string(tail.substr(i, end - i));
      r.switches.start_flag = 1;
      i = end;
    }
  }
  apply_remote_values(xr_value, xw_value, r);
  return r;
}
