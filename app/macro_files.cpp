#include "app/macro_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "app/language_table.h"
#include "core/shell.h"
#include "mesh/output_beside.h"
#include "view/shortcuts.h"

namespace fs = std::filesystem;

const char* const kMacroHeaderLine1 =
    "\\\\This is automatically generated Tarvolund Veltra Series macro file, do not edit manually.";
const char* const kMacroHeaderLine2 = "Version=0.5;";

namespace {

struct PseudoRow {
  int32_t number;
  const char* name;
  const char* title;
};

const PseudoRow kPseudo[] = {
    {0, "MACRO_DLG_CANCEL", "Macro Cancel"},
    {1, "MACRO_DLG_CURVEPARAMS", "Macro Parameters: Curve"},
    {2, "MACRO_DLG_GRAPH_CIRCLE", "Macro Parameters: Circle"},
    {3, "MACRO_DLG_NUM_CIRCLE", "Macro Parameters: Circle"},
    {4, "MACRO_DLG_NUM_NSIDED", "Macro Parameters: N-sided"},
    {5, "MACRO_DLG_GRAPH_ARC_LINE", "Macro Parameters: Arch"},
    {6, "MACRO_DLG_GRAPH_ARC", "Macro Parameters: Arch"},
    {7, "MACRO_DLG_NUM_ARC", "Macro Parameters: Arch"},
    {8, "MACRO_DLG_NUM_SPIRAL", "Macro Parameters: Spiral"},
    {9, "MACRO_DLG_NUM_OFFSET", "Macro Parameters: Offset"},
    {10, "MACRO_DLG_CURVE_SMOOTH_PTS", "Macro Parameters: Smooth"},
    {11, "MACRO_DLG_CURVE_SMOOTH", "Macro Parameters: Smooth"},
};

const PseudoRow* pseudo_row(int32_t number) {
  for (const PseudoRow& r : kPseudo)
    if (r.number == number) return &r;
  return nullptr;
}

// The open macro file.
struct FileState {
  std::FILE* file = nullptr;
  bool writing = false;
  bool write_failed = false;
  fs::path path;  // the chosen file
  fs::path temp;  // the recording until it ends
  int row = 0;    // the list's next row to select
};

FileState g_file;
MacroListHooks g_list;

void warn(const std::string& text) { MsgBoxWarn(text.c_str()); }

void close_stream() {
  if (g_file.file) std::fclose(g_file.file);
  g_file.file = nullptr;
}

// One line without its line feed and a CR before it; false at the end of
// the file with nothing read. A line longer than the limit is read to its
// end and flagged.
bool read_raw_line(std::FILE* f, std::string& out, bool& too_long) {
  out.clear();
  too_long = false;
  int c;
  bool any = false;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (out.size() < kMacroLineMax + 1) out.push_back(static_cast<char>(c));
    else too_long = true;
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (out.size() > kMacroLineMax) too_long = true;
  return any;
}

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The id a command field names: a command symbol, a pseudo-command, or the
// decimal id the writer uses for commands without a symbol; else -1.
int32_t command_of_field(std::string_view field) {
  const int id = command_id_by_symbol(field);
  if (id >= 0) return id;
  for (const BuiltinText& t : builtin_menu_texts())
    if (t.key && field == t.key) return t.id;
  const int32_t pseudo = macro_dlg_number(field);
  if (pseudo >= 0) return pseudo;
  if (all_digits(field)) {
    int32_t v = 0;
    for (char c : field) v = v * 10 + (c - '0');
    if (v >= 20) return v;
  }
  return -1;
}

// macro_line_read without the playback check. `warned` tells a warning
// from a quiet end.
int read_line(MacroLine& line, bool play, bool* warned) {
  if (warned) *warned = false;
  if (!g_file.file || g_file.writing) return 0;
  std::string text;
  bool too_long = false;
  auto fail = [&](const std::string& message) {
    warn(message);
    close_stream();
    if (warned) *warned = true;
    return 0;
  };
  if (!read_raw_line(g_file.file, text, too_long)) {
    if (std::ferror(g_file.file)) return fail(macro_text_file_read());
    close_stream();
    return 0;
  }
  if (too_long) return fail(macro_text_syntax());

  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return fail(macro_text_syntax());
  const std::string_view field = std::string_view(text).substr(0, comma);
  const int32_t id = command_of_field(field);
  if (id == kMacroDlgCancel) return 0;

  const std::size_t colon = text.find(':', comma + 1);
  if (colon == std::string::npos) return fail(macro_text_syntax());
  const std::size_t semicolon = text.find(';', colon + 1);
  if (semicolon == std::string::npos) return fail(macro_text_syntax());

  line.command = id;
  line.operation = macro_unescape(std::string_view(text).substr(comma + 1, colon - comma - 1));
  line.parameters = text.substr(colon + 1, semicolon - colon - 1);
  if (play) {
    if (g_list.select_row) g_list.select_row(g_file.row);
    ++g_file.row;
  } else if (g_list.add_row) {
    std::string row = line.operation;
    if (id >= 20) {
      row = macro_command_text(id);
      if (row.empty()) row = "Command " + std::to_string(id);
    }
    g_list.add_row(row);
  }
  return 1;
}

void write_to_file(std::string_view text) {
  if (!g_file.file || !g_file.writing || g_file.write_failed) return;
  if (std::fwrite(text.data(), 1, text.size(), g_file.file) != text.size() ||
      std::fflush(g_file.file) != 0) {
    g_file.write_failed = true;
    warn(macro_text_file_write());
  }
}

// Drops a recording that did not end: its temporary file goes.
void drop_recording() {
  close_stream();
  std::error_code ec;
  if (!g_file.temp.empty()) fs::remove(g_file.temp, ec);
  g_file.temp.clear();
  g_file.writing = false;
  macro_services().write_line = nullptr;
}

int open_for_writing(const fs::path& path) {
  drop_recording();
  close_stream();
  std::string tmp;
  const int fd = path.filename().empty() ? -1 : open_beside(path, &tmp);
  if (fd < 0) {
    warn(macro_text_file_open());
    return 0;
  }
  g_file.file = ::fdopen(fd, "wb");
  g_file.temp = tmp;
  if (!g_file.file) {
    ::close(fd);
    drop_recording();
    warn(macro_text_file_open());
    return 0;
  }
  g_file.writing = true;
  g_file.write_failed = false;
  g_file.path = path;
  g_file.row = 0;
  write_to_file(std::string(kMacroHeaderLine1) + "\n" + kMacroHeaderLine2 + "\n");
  if (g_file.write_failed) {
    drop_recording();
    return 0;
  }
  macro_services().write_line = [](std::string_view line) { write_to_file(line); };
  if (g_list.show) g_list.show(true, path.filename().string());
  return 1;
}

// Opens the file and reads the two header lines: 1, or 0 after the warning.
int open_past_header(const fs::path& path) {
  close_stream();
  g_file.file = std::fopen(path.c_str(), "rb");
  if (!g_file.file) {
    warn(macro_text_file_open());
    return 0;
  }
  g_file.writing = false;
  std::string text;
  bool too_long = false;
  for (int i = 0; i < 2; ++i)
    if (!read_raw_line(g_file.file, text, too_long)) {
      close_stream();
      warn(macro_text_file_read());
      return 0;
    }
  return 1;
}

int open_for_reading(const fs::path& path) {
  drop_recording();
  if (!open_past_header(path)) return 0;
  g_file.row = 0;
  if (g_list.show) g_list.show(false, path.filename().string());
  MacroLine line;
  bool warned = false;
  while (read_line(line, false, &warned)) {
  }
  close_stream();
  if (warned) {
    if (g_list.close) g_list.close();
    return 0;
  }
  if (g_list.select_row) g_list.select_row(0);
  if (!open_past_header(path)) {
    if (g_list.close) g_list.close();
    return 0;
  }
  g_file.path = path;
  return 1;
}

}  // namespace

const char* macro_dlg_name(int32_t number) {
  const PseudoRow* r = pseudo_row(number);
  return r ? r->name : nullptr;
}

const char* macro_dlg_title(int32_t number) {
  const PseudoRow* r = pseudo_row(number);
  return r ? r->title : nullptr;
}

int32_t macro_dlg_number(std::string_view name) {
  for (const PseudoRow& r : kPseudo)
    if (name == r.name) return r.number;
  return -1;
}

MacroListHooks& macro_list_hooks() { return g_list; }

std::string macro_text_file_open() { return GetLangTextOr(41750, "Macro file open failed."); }
std::string macro_text_file_read() { return GetLangTextOr(41751, "Macro file read failed."); }
std::string macro_text_file_write() { return GetLangTextOr(41752, "Macro file write failed."); }
std::string macro_text_file_close() { return GetLangTextOr(41753, "Macro file close failed."); }
std::string macro_text_syntax() { return GetLangTextOr(41754, "Macro file syntax error."); }
std::string macro_text_name() { return GetLangTextOr(41755, "Macro name not given."); }
std::string macro_text_continue() { return GetLangTextOr(41756, "Continue macro?"); }
std::string macro_text_create() { return GetLangTextOr(41757, "Create Macro"); }
std::string macro_text_close() { return GetLangTextOr(41758, "Macro ready"); }
std::string macro_text_recording() { return GetLangTextOr(41759, "Recording Macro:"); }
std::string macro_text_running() { return GetLangTextOr(41760, "Running Macro"); }
std::string macro_text_close_wnd() { return GetLangTextOr(41761, "Close Wnd"); }
std::string macro_text_repeat() {
  return GetLangTextOr(41762, "Please enter a repeat count from 1 to 1000.");
}
std::string macro_text_delay() {
  return GetLangTextOr(41763, "Please enter a delay of 0 or more whole seconds.");
}

int macro_file_open(const fs::path& path, MacroFileMode mode) {
  return mode == MacroFileMode::kWrite ? open_for_writing(path) : open_for_reading(path);
}

bool macro_file_is_open() { return g_file.file != nullptr; }
const fs::path& macro_file_path() { return g_file.path; }

int macro_line_read(MacroLine& line, bool play) {
  if (!macro_playing) return 1;
  return read_line(line, play, nullptr);
}

int macro_file_close() {
  if (g_list.close) g_list.close();
  if (!g_file.file) {
    macro_stop_requested = 0;
    return 1;
  }
  if (!g_file.writing) {
    const bool closed = std::fclose(g_file.file) == 0;
    g_file.file = nullptr;
    macro_stop_requested = 0;
    if (!closed) {
      warn(macro_text_file_close());
      return 0;
    }
    return 1;
  }
  macro_services().write_line = nullptr;
  const bool wrote = !g_file.write_failed;
  const bool closed = std::fclose(g_file.file) == 0;
  g_file.file = nullptr;
  g_file.writing = false;
  std::error_code ec;
  if (macro_stop_requested) {
    macro_stop_requested = 0;
    fs::remove(g_file.temp, ec);
    g_file.temp.clear();
    return 1;
  }
  if (!closed) warn(macro_text_file_close());
  if (wrote && closed) {
    const bool replaced = replace_with_temporary(g_file.temp.string(), g_file.path);
    g_file.temp.clear();
    if (replaced) return 1;
    warn(macro_text_file_close());
  }
  fs::remove(g_file.temp, ec);
  g_file.temp.clear();
  return 0;
}

void macro_file_stop_reading() {
  if (!g_file.writing) close_stream();
}

void macro_files_install() {
  MacroServices& s = macro_services();
  s.pseudo_name = [](int32_t n) {
    const char* name = macro_dlg_name(n);
    return std::string(name ? name : "");
  };
  s.pseudo_title = [](int32_t n) {
    const char* title = macro_dlg_title(n);
    return std::string(title ? title : "");
  };
  s.list_add_row = [](const std::string& row) {
    if (g_list.add_row) g_list.add_row(row);
  };
  if (g_file.writing) s.write_line = [](std::string_view line) { write_to_file(line); };
}

void macro_files_reset() {
  drop_recording();
  close_stream();
  g_file = FileState{};
  g_list = MacroListHooks{};
}
