#include "model/batch_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeys[kRylBatchFields] = {"ID",  "Job", "Status", "Image", "Cre", "Trig", "Seq",
                                                "Prog", "Wid", "Hei",    "Time",  "Rdy", "Proc"};
constexpr const char* kStatusNames[] = {"Queue", "Spawn", "Ready", "Error", "-Run-"};
constexpr int kHandle = 1;
// A control file is a few hundred bytes; anything past this is not one.
constexpr off_t kMaxControlFile = 1 << 20;

struct State {
  fs::path folder;
  bool folder_found = false;
  std::vector<std::string> names;
  int position = -1;
  int fd = -1;
  std::string text;
  int mode = 0;
  RylBatchValues fields;
  std::string error;
  int attempts = 10;
  int seconds = 10;
  int lock_kind = 0;
  std::function<std::time_t()> clock;
};

State& state() {
  static State s;
  return s;
}

bool valid(int handle) { return handle == kHandle && state().folder_found; }

void close_open_file() {
  State& s = state();
  if (s.fd >= 0) ::close(s.fd);  // the lock goes with the descriptor
  s.fd = -1;
  s.text.clear();
}

int fail(const std::string& text) {
  state().error = text;
  return 0;
}

bool lock_whole(int fd, short kind, bool wait) {
  struct flock l {};
  l.l_type = kind;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  for (;;) {
    if (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &l) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The batch folder checked: ours, a real folder, nobody else may write it.
bool check_folder(const fs::path& dir, std::string& why) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = "Cannot open folder " + dir.string();
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) why = "Cannot open folder " + dir.string();
  return ok;
}

bool find_folder(std::string& why) {
  fs::path home;
  for (const char* var : {"RYLBATCHDIR", "RV_HOMEDIR", "HOME"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      home = v;
      break;
    }
  }
  if (home.empty()) {
    why = "Can't create folder rylbatch.dir";
    return false;
  }
  std::string name = "rylbatch.dir";
  fs::path dir = home / name;
  for (int tries = 0;; ++tries) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0) {
        why = "Can't create folder " + dir.string();
        return false;
      }
      break;
    }
    if (S_ISDIR(st.st_mode)) break;
    if (tries == 2) {
      why = "Can't create folder " + dir.string();
      return false;
    }
    name += "1";
    dir = home / name;
  }
  if (!check_folder(dir, why)) return false;
  state().folder = dir;
  return true;
}

std::time_t now() {
  State& s = state();
  return s.clock ? s.clock() : std::time(nullptr);
}

std::string record_text(const char* line_end, bool last_line_end) {
  const State& s = state();
  std::string text;
  for (int i = 0; i < kRylBatchFields; ++i) {
    text += kKeys[i];
    text += '=';
    text += s.fields[static_cast<std::size_t>(i)];
    if (i + 1 < kRylBatchFields || last_line_end) text += line_end;
  }
  return text;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Creates path exclusively and writes bytes into it under a lock; false (no
// file left) when any step fails, with EEXIST in *clash for a taken name.
bool write_exclusive(const fs::path& path, const std::string& bytes, bool* clash) {
  if (clash) *clash = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (clash) *clash = errno == EEXIST;
    return false;
  }
  bool ok = lock_whole(fd, F_WRLCK, false) && write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

fs::path control_path(int id) { return state().folder / (std::to_string(id) + ".ctl"); }

// Opens, locks and reads the control file at the position; false when the
// reading ends there.
bool open_control(const std::string& name) {
  State& s = state();
  if (s.fd >= 0) return fail("Control file already open");
  const fs::path path = s.folder / name;
  for (int attempt = 0; attempt < std::max(1, s.attempts); ++attempt) {
    if (attempt > 0 && s.seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(s.seconds));
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("Can't open control file");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxControlFile) {
      ::close(fd);
      return fail("Can't open control file");
    }
    if (!lock_whole(fd, F_WRLCK, s.lock_kind == 1)) {
      ::close(fd);
      fail("Can't lock control file");
      continue;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    s.fd = fd;
    s.text = std::move(text);
    return true;
  }
  return false;
}

bool parse_int(std::string_view v, int& out) {
  const char* b = v.data();
  const char* e = b + v.size();
  while (b < e && *b == ' ') ++b;
  if (b < e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr != b;
}

}  // namespace

void rylbatch_parse_text(std::string_view text, RylBatchValues& fields) {
  const std::size_t end = std::min(text.find('\0'), text.size());
  std::size_t at = 0;
  while (at < end) {
    while (at < end && (text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= end) break;
    const std::size_t eq = text.find('=', at);
    if (eq == std::string_view::npos || eq >= end) break;
    const std::string_view key = text.substr(at, eq - at);
    std::size_t stop = eq + 1;
    while (stop < end && text[stop] != '$' && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const std::string_view value = text.substr(eq + 1, stop - eq - 1);
    for (int i = 0; i < kRylBatchFields; ++i)
      if (key == kKeys[i]) fields[static_cast<std::size_t>(i)] = std::string(value);
    // The rest of a line after "$" is not read.
    at = stop;
    while (at < end && text[at] != '\r' && text[at] != '\n') ++at;
  }
}

int rylbatch_init(int mode) {
  State& s = state();
  if (!s.folder_found) {
    std::string why;
    if (!find_folder(why)) return fail(why);
    s.folder_found = true;
  }
  close_open_file();
  s.names.clear();
  std::error_code ec;
  fs::directory_iterator it(s.folder, ec);
  if (ec) return fail("Cannot open folder " + s.folder.string());
  for (const fs::directory_entry& e : it) {
    std::error_code kind_ec;
    if (e.is_regular_file(kind_ec) && !e.is_symlink(kind_ec)) s.names.push_back(e.path().filename().string());
  }
  std::sort(s.names.begin(), s.names.end());
  s.fields = RylBatchValues{};
  s.position = -1;
  s.mode = mode;
  s.error.clear();
  return kHandle;
}

int rylbatch_set_field(int handle, int number, int value) {
  if (!valid(handle) || number < 1 || number > kRylBatchFields) return 0;
  std::string& f = state().fields[static_cast<std::size_t>(number - 1)];
  if (number == kRylStatus) {
    if (value < 1 || value > 5) return 0;
    f = kStatusNames[value - 1];
    return 1;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, number == kRylRdy ? "%05d" : "%d", value);
  f = buf;
  return 1;
}

int rylbatch_set_text(int handle, int number, std::string_view text) {
  if (!valid(handle) || number < 1 || number > kRylBatchFields || text.empty()) return 0;
  // A value ends at a line end or "$" when read back: such text is refused.
  if (text.find_first_of("\r\n$", 0) != std::string_view::npos || text.find('\0') != std::string_view::npos)
    return 0;
  if (number == kRylStatus && std::find(std::begin(kStatusNames), std::end(kStatusNames), text) == std::end(kStatusNames))
    return 0;
  state().fields[static_cast<std::size_t>(number - 1)] = std::string(text);
  return 1;
}

std::string rylbatch_get_field(int handle, int number) {
  if (!valid(handle) || number < 1 || number > kRylBatchFields) return {};
  return state().fields[static_cast<std::size_t>(number - 1)];
}

int rylbatch_get_int(int handle, int number) {
  const std::string f = rylbatch_get_field(handle, number);
  if (f.empty()) return -1;
  if (number == kRylStatus) {
    for (int i = 0; i < 5; ++i)
      if (f == kStatusNames[i]) return i + 1;
    return -1;
  }
  int v = -1;
  return parse_int(f, v) ? v : -1;
}

long long rylbatch_seconds_since_2000(std::time_t t) {
  std::tm base{};
  base.tm_year = 100;
  base.tm_mon = 0;
  base.tm_mday = 1;
  base.tm_isdst = -1;
  const std::time_t start = std::mktime(&base);
  return static_cast<long long>(std::difftime(t, start));
}

std::string rylbatch_time_text(const std::tm& local) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", (local.tm_year + 1900) % 100, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  return buf;
}

int rylbatch_write_new(int handle, int offset) {
  State& s = state();
  if (!valid(handle) || s.mode != kRylBatchWrite) return 0;
  const long long first = rylbatch_seconds_since_2000(now()) + offset;
  // Two jobs in one second: the later one takes the next free number.
  for (long long id = first; id < first + 10000; ++id) {
    if (id <= 0 || id > 0x7fffffff) return fail("Can't create control file");
    s.fields[kRylId - 1] = std::to_string(id);
    bool clash = false;
    if (write_exclusive(control_path(static_cast<int>(id)), record_text("\r\r\n", true) + '\0', &clash))
      return static_cast<int>(id);
    if (!clash) return fail("Can't create control file");
  }
  return fail("Can't create control file");
}

int rylbatch_read_next(int handle) {
  State& s = state();
  if (!valid(handle)) return 0;
  close_open_file();
  const int next = s.position < 0 ? 0 : s.position + 1;
  if (next >= static_cast<int>(s.names.size())) return 0;
  s.position = next;
  if (!open_control(s.names[static_cast<std::size_t>(next)])) return 0;
  if (s.text.empty()) return 0;
  rylbatch_parse_text(s.text, s.fields);
  return next + 1;
}

int rylbatch_find_id(int handle, int id) {
  State& s = state();
  if (!valid(handle)) return 0;
  close_open_file();
  s.position = -1;
  const std::string want = std::to_string(id);
  int found = 0;
  for (;;) {
    s.fields[kRylId - 1].clear();
    const int at = rylbatch_read_next(handle);
    if (at == 0) break;
    if (s.fields[kRylId - 1] == want) {
      found = at;
      break;
    }
  }
  if (!found) close_open_file();
  s.position = -1;
  return found;
}

int rylbatch_rewrite(int handle, int id) {
  State& s = state();
  if (!valid(handle) || s.mode != kRylBatchWrite) return 0;
  const RylBatchValues keep = s.fields;
  const int found = rylbatch_find_id(handle, id);
  s.fields = keep;
  close_open_file();
  if (!found) return fail("Can't open control file");
  s.fields[kRylId - 1] = std::to_string(id);
  // The new text goes beside the old file, then over it at once.
  const fs::path target = control_path(id);
  const fs::path tmp = s.folder / ("." + std::to_string(id) + ".ctl." + std::to_string(::getpid()));
  ::unlink(tmp.c_str());
  if (!write_exclusive(tmp, record_text("\r\r\n", false), nullptr)) return fail("Can't create control file");
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail("Can't create control file");
  }
  return 1;
}

void rylbatch_free(int) {
  State& s = state();
  close_open_file();
  s.names.clear();
  s.names.shrink_to_fit();
}

const std::string& rylbatch_error() { return state().error; }
const fs::path& rylbatch_folder() { return state().folder; }

void rylbatch_set_retry(int attempts, int seconds, int lock_kind) {
  State& s = state();
  s.attempts = std::max(1, attempts);
  s.seconds = std::max(0, seconds);
  s.lock_kind = lock_kind == 1 ? 1 : 0;
}

void rylbatch_set_clock(std::function<std::time_t()> clock) { state().clock = std::move(clock); }

void rylbatch_reset() {
  rylbatch_free(kHandle);
  State& s = state();
  s.folder.clear();
  s.folder_found = false;
  s.fields = RylBatchValues{};
  s.position = -1;
  s.mode = 0;
  s.error.clear();
}
