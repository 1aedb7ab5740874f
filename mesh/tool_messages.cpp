#include "mesh/tool_messages.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_io.h"
#include "mesh/mesh_context.h"

namespace {

ToolMessageState g_state;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string letter_text(const char* format, char letter) {
  std::string s = format;
  const std::size_t at = s.find("%c");
  if (at != std::string::npos) s.replace(at, 2, 1, letter);
  return s;
}

// An error about option -letter: the message, then 0 for the caller to return.
int letter_error(const char* format, char letter) {
  meshmend_message(11, letter_text(format, letter));
  return 0;
}

}  // namespace

ToolMessageState& tool_message_state() { return g_state; }
void tool_message_state_reset() { g_state = ToolMessageState{}; }

std::string tool_message_line(const std::string& name, int verbosity, int level,
                              const std::string& text) {
  if (verbosity == 0 || level < verbosity) return {};
  if (level < 10) return name + "(info): " + text + "\n";
  if (level == 10) return name + "(WARNING): " + text + "\n";
  return name + ": " + text + "\n";
}

std::string tool_format(const char* fmt, double value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

std::string tool_format(const char* fmt, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

std::string merge_distance_bound_text(double merge_tolerance) {
  if (!(std::fabs(merge_tolerance) > FLT_MAX)) return {};
  return tool_format("point merge distance (-m) %g", merge_tolerance) +
         tool_format(" is above the bound of %g.", double{FLT_MAX});
}

void tool_tree_limits(MeshContext* ctx, bool has_level, int level, bool has_leaf, int leaf) {
  if (!ctx) return;
  if (has_level && level > 0) ctx->depth_limit = static_cast<uint32_t>(level > 32 ? 32 : level);
  if (has_leaf && leaf > 0) ctx->bucket_size = static_cast<uint32_t>(leaf);
}

void meshmend_message(int level, const std::string& text) {
  const std::string line = tool_message_line(g_state.program, g_state.verbosity, level, text);
  if (line.empty()) return;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

int meshmend_fail(const std::string& action) {
  meshmend_message(11, "failed to " + action + ".");
  return 0;
}

int meshmend_arg_error(const std::string& argument, char letter) {
  meshmend_message(11, "error in argument \"" + argument + "\" in option -" + letter + ".");
  return 0;
}
int meshmend_tolerance_not_positive(char letter) { return letter_error("tolerance (-%c) must be positive.", letter); }
int meshmend_cosine_out_of_range(char letter) { return letter_error("cosine value (-%c) must be between -1.0 and 1.0.", letter); }
int meshmend_fill_angle_out_of_range(char letter) { return letter_error("illegal fill triangle angle (-%c).", letter); }
int meshmend_correction_out_of_range(char letter) { return letter_error("error correction value (-%c) must be 0, 1 or 2.", letter); }
int meshmend_fill_type_out_of_range(char letter) { return letter_error("fill tolerance type must (-%c) must be 0 or 1.", letter); }
void meshmend_tolerance_too_low(double value, const std::string& unit, char letter) {
  char number[64];
  std::snprintf(number, sizeof number, "%lf", value);
  meshmend_message(10, std::string("tolerance ") + number + unit + " specified with -" + letter +
                           " is too low?");
}
int meshmend_no_memory() {
  meshmend_message(11, "unable to allocate additional memory.");
  return 0;
}
int meshmend_no_access(const std::string& mode, const std::string& name, int error_number) {
  meshmend_message(11, "unable to access (mode:" + mode + ") \"" + name + "\" (" +
                           std::strerror(error_number) + ")");
  return 0;
}

void tool_abort_hook(const char* name) {
  if (const char* alarm = std::getenv("RV_ALARM")) {
    int value = 0;
    if (!parse_int(alarm, &value)) value = 0;
    g_state.alarm = value;
    tool_set_name(nullptr);
    return;
  }
  g_state.alarm = 0;
  tool_set_name(name);
}

bool path_has_extension(const std::string& path, const char* extension) {
  if (!extension) return true;
  if (path == ".") return false;
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot != std::string::npos && last.compare(dot, std::string::npos, extension) == 0;
}

std::string path_add_extension(const std::string& path, const char* extension) {
  return path_has_extension(path, extension) ? path : path + extension;
}

int open_with_extension(const std::string& name, std::FILE** file, const char* mode,
                        const char* extension, std::string* path_used, ToolPrinter printer) {
  if (file) *file = nullptr;
  if (!file || !mode) return 0;
  std::string path = name;
  std::FILE* f = nullptr;
  int e = 0;
  if (mode[0] != 'r') {
    path = path_add_extension(name, extension);
    f = std::fopen(path.c_str(), mode);
    if (!f) e = errno;
  } else {
    // Only regular files are read, opened without waiting on a FIFO.
    f = open_regular_stream(path, nullptr, &e);
    if (!f && e == ENOENT && !path_has_extension(name, extension)) {
      path = path_add_extension(name, extension);
      f = open_regular_stream(path, nullptr, &e);
    }
  }
  if (!f) {
    if (printer)
      printer(11, "unable to access (mode:" + std::string(mode) + ") \"" + name + "\" (" +
                      file_error_text(e) + ")");
    return 0;
  }
  *file = f;
  if (path_used) *path_used = path;
  return 1;
}

int parse_int(const char* text, int* out) {
  if (!text || !out) return 0;
  const char* p = text;
  while (is_blank(*p)) ++p;
  if (*p == '+' && p[1] != '-') ++p;
  const char* end = p + std::strlen(p);
  int value = 0;
  auto [rest, ec] = std::from_chars(p, end, value);
  if (ec == std::errc::invalid_argument) {
    *out = 0;
    return *p == '\0' ? 1 : 0;
  }
  if (ec == std::errc::result_out_of_range) return 0;
  *out = value;
  return *rest == '\0' || is_blank(*rest) ? 1 : 0;
}

int parse_double(const char* text, double* out) {
  if (!text || !out) return 0;
  const char* p = text;
  while (is_blank(*p) || *p == '\n' || *p == '\r') ++p;
  if (*p == '+' && p[1] != '-') ++p;
  double value = 0.0;
  auto [rest, ec] = std::from_chars(p, p + std::strlen(p), value);
  if (ec == std::errc::invalid_argument) return 0;
  if (ec == std::errc::result_out_of_range) return 0;
  *out = value;
  return rest > p ? 1 : 0;
}

int parse_float(const char* text, float* out) {
  double value = 0.0;
  if (!out || !parse_double(text, &value)) return 0;
  *out = static_cast<float>(value);
  return 1;
}

namespace {
// Past leading blanks and a '+' that stands before a number.
const char* number_start(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+' && text[1] != '-') ++text;
  return text;
}
}  // namespace

bool parse_whole_real(const char* text, double* out) {
  if (!text) return false;
  const char* p = number_start(text);
  const char* end = p + std::strlen(p);
  double value = 0.0;
  auto [rest, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec != std::errc() || rest != end || rest == p || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool parse_whole_int(const char* text, int* out) {
  if (!text) return false;
  const char* p = number_start(text);
  const char* end = p + std::strlen(p);
  int value = 0;
  auto [rest, ec] = std::from_chars(p, end, value);
  if (ec != std::errc() || rest != end || rest == p) return false;
  *out = value;
  return true;
}
