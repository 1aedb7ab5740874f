#include "model/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/shell.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

TempFilesState g_state;

std::string private_name() { return "morvel-" + std::to_string(::getuid()); }

// The private subfolder of base (base itself when it already is one).
fs::path private_folder_of(const fs::path& base) {
  fs::path b = base;
  if (!b.empty() && b.filename().empty()) b = b.parent_path();  // trailing "/"
  if (b.filename() == private_name()) return b;
  return b / private_name();
}

void export_folder() {
  const std::string f = g_state.folder.string();
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) ::setenv(name, f.c_str(), 1);
}

int use_folder(const fs::path& base) {
  const fs::path dir = private_folder_of(base);
  std::string why;
  if (!make_private_folder(dir, &why)) {
    MsgBoxWarn(("The temporary folder cannot be used: " + why).c_str());
    return 0;
  }
  g_state.folder = dir;
  export_folder();
  return 1;
}

bool writable_folder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

TempFilesState& temp_files_state() { return g_state; }

void temp_files_reset() {
  syslog_close();
  g_state = TempFilesState{};
}

int temp_dir_init() {
  if (!g_state.folder.empty()) {
    export_folder();
    return 1;
  }
  fs::path base = "/tmp";
  for (const char* name : {"TMP", "TEMP", "TEMPDIR", "TMPDIR"})
    if (const char* v = std::getenv(name); v && *v) {
      base = v;
      break;
    }
  return use_folder(base);
}

int temp_dir_set(const fs::path& folder) {
  if (folder.empty()) return 0;
  return use_folder(folder);
}

const fs::path& get_temp_dir() { return g_state.folder; }

fs::path make_numbered_path(const fs::path& folder, const std::string& name,
                            const std::string& extension) {
  const fs::path dir = writable_folder(folder) ? folder : g_state.folder;
  if (dir.empty()) return {};
  for (int i = 0; i < 1000; ++i) {
    char digits[12];  // room for any int, as the format check wants at every -O level
    std::snprintf(digits, sizeof digits, "%03d", i);
    std::string file = name + digits;
    if (!extension.empty()) file += "." + extension;
    const fs::path p = dir / file;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string tool_path_escape_blanks(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

int syslog_open() {
  syslog_close();
  const std::string home = get_home_dir();
  if (home.empty()) return 0;
  g_state.log = std::fopen((fs::path(home) / "RVsystem.log").c_str(), "w");
  return g_state.log ? 1 : 0;
}

void syslog_close() {
  if (g_state.log) std::fclose(g_state.log);
  g_state.log = nullptr;
}

int syslog_write_text(const char* text) {
  if (!g_state.log || !text) return 0;
  std::fputs(text, g_state.log);
  std::fflush(g_state.log);
  return 1;
}

int syslog_write(const char* text) {
  if (!g_state.log || !text) return 0;
  std::fputs(text, g_state.log);
  std::fputc('\n', g_state.log);
  std::fflush(g_state.log);
  return 1;
}
