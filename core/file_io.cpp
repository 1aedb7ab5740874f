#include "core/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  return ::close(release());
}

int not_regular_error(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kIsFifo;
  if (S_ISCHR(mode)) return kIsCharDevice;
  if (S_ISBLK(mode)) return kIsBlockDevice;
  if (S_ISSOCK(mode)) return kIsSocket;
  return kNotRegularFile;
}

std::string file_error_text(int err) {
  switch (err) {
    case kNotRegularFile: return "Not a regular file";
    case kIsFifo: return "A FIFO is not a regular file";
    case kIsCharDevice: return "A character device is not a regular file";
    case kIsBlockDevice: return "A block device is not a regular file";
    case kIsSocket: return "A socket is not a regular file";
    case kDanglingLink: return "The symbolic link names no existing file";
    default: break;
  }
  const char* text = err > 0 ? ::strerrordesc_np(err) : nullptr;
  return text ? text : "Unknown error " + std::to_string(err);
}

UniqueFd open_regular_file(const std::filesystem::path& path, std::uint64_t* size, int* err) {
  int e = 0;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
    e = errno;
  else if (S_ISDIR(st.st_mode))
    e = EISDIR;
  else if (!S_ISREG(st.st_mode) || st.st_size < 0)
    e = kNotRegularFile;
  if (err) *err = e;
  if (e != 0) return UniqueFd();
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

std::FILE* open_regular_stream(const std::filesystem::path& path, std::uint64_t* size, int* err) {
  UniqueFd fd = open_regular_file(path, size, err);
  if (!fd.valid()) return nullptr;
  std::FILE* f = ::fdopen(fd.get(), "rb");
  if (!f) {
    if (err) *err = errno ? errno : ENOMEM;
    return nullptr;
  }
  fd.release();
  return f;
}

bool read_full_at(int fd, void* buf, std::size_t n, std::uint64_t offset) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t got =
        ::pread(fd, p, std::min<std::size_t>(n, std::size_t{1} << 30), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool write_full(int fd, const void* buf, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    const ssize_t put = ::write(fd, p, std::min<std::size_t>(n, std::size_t{1} << 30));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// ---- Temporary files -----------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// When this program started, by the clock the file system stamps files with.
const timespec g_program_start = [] {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}();

constexpr std::size_t kTemporaryLetters = 6;

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "." NAME "." six letters or digits kTemporarySuffix, NAME not empty.
bool is_temporary_name(const std::string& name) {
  const std::size_t suffix = std::strlen(kTemporarySuffix);
  if (name.size() < 3 + kTemporaryLetters + suffix || name[0] != '.' ||
      name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0)
    return false;
  const std::size_t letters = name.size() - suffix - kTemporaryLetters;
  if (name[letters - 1] != '.') return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(letters),
                     name.begin() + static_cast<std::ptrdiff_t>(letters + kTemporaryLetters),
                     is_letter_or_digit);
}

bool older_than_program(const struct stat& st) {
  return std::tie(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) <
         std::tie(g_program_start.tv_sec, g_program_start.tv_nsec);
}

std::string temporary_stem(const fs::path& target) { return "." + target.filename().string() + "."; }

fs::path folder_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Removes the stale temporary file `name` of the folder dirfd.
void remove_if_stale(int dirfd, const char* name) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  UniqueFd f(::openat(dirfd, name, O_RDONLY | flags));
  if (!f.valid() && errno == EACCES) f = UniqueFd(::openat(dirfd, name, O_WRONLY | flags));
  struct stat st {};
  if (!f.valid() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || !older_than_program(st))
    return;
  // A writer holds its file locked; a file that is still the one opened goes.
  if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat now {};
  if (::fstatat(dirfd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
      now.st_ino != st.st_ino)
    return;
  ::unlinkat(dirfd, name, 0);
}

}  // namespace

mode_t new_file_mode() {
  // /proc keeps the mask readable without changing it (umask() would, for
  // every thread).
  std::FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return 0600;
  char line[256];
  unsigned mask = 077;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
  std::fclose(f);
  return static_cast<mode_t>(0666 & ~mask);
}

int create_temporary_beside(const fs::path& target, std::string* tmp) {
  *tmp = (folder_of(target) /
          (temporary_stem(target) + std::string(kTemporaryLetters, 'X') + kTemporarySuffix))
             .string();
  // mkostemps creates the name with O_CREAT | O_EXCL and mode 0600.
  const int fd = ::mkostemps(tmp->data(), static_cast<int>(std::strlen(kTemporarySuffix)),
                             O_CLOEXEC);
  if (fd < 0) {
    tmp->clear();
    return -1;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
  return fd;
}

void remove_stale_temporaries(const fs::path& folder) {
  static std::mutex mutex;
  static std::set<std::tuple<std::string, dev_t, ino_t>> looked_at;
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return;
  {
    const std::lock_guard<std::mutex> hold(mutex);
    if (!looked_at.emplace(folder.string(), st.st_dev, st.st_ino).second) return;
  }
  const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (const dirent* e = ::readdir(d))
    if (is_temporary_name(e->d_name)) remove_if_stale(dir.get(), e->d_name);
  ::closedir(d);
}

// ---- ReplacementFile ---------------------------------------------------------------

namespace {

// The file a path names once its symbolic links are followed, the last one
// possibly missing; *links counts the links passed. Empty, errno set, for a
// loop.
std::filesystem::path resolve_links(std::filesystem::path path, int* links) {
  *links = 0;
  for (int hops = 0; hops < 40; ++hops, ++*links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return path;  // gone meanwhile: the path itself
    if (static_cast<std::size_t>(n) >= target.size()) {
      errno = ENAMETOOLONG;
      return {};
    }
    target.resize(static_cast<std::size_t>(n));
    const std::filesystem::path t(target);
    path = t.is_absolute() ? t : path.parent_path() / t;
  }
  errno = ELOOP;
  return {};
}

// Whether a descriptor can be named again through /proc (linkat of an O_TMPFILE file).
bool descriptors_have_paths() {
  static const bool yes = ::access("/proc/self/fd", X_OK) == 0;
  return yes;
}

// Six letters or digits, random.
std::string random_letters() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTemporaryLetters] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>((t.tv_nsec >> (5 * i)) ^ (::getpid() >> i));
  }
  std::string out;
  for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
  return out;
}

}  // namespace

std::filesystem::path replacement_target(const std::filesystem::path& path, int* err) {
  int links = 0;
  std::filesystem::path target = resolve_links(path, &links);
  int e = 0;
  struct stat st {};
  if (target.empty())
    e = errno;
  else if (::lstat(target.c_str(), &st) == 0)
    e = not_regular_error(st.st_mode);
  else if (links > 0 && errno == ENOENT)
    e = kDanglingLink;
  if (err) *err = e;
  if (e != 0) target.clear();
  return target;
}

bool replace_with_temporary(const std::string& tmp, const std::filesystem::path& target) {
  int err = 0;
  const std::filesystem::path to = replacement_target(target, &err);
  if (err == 0 && ::rename(tmp.c_str(), to.c_str()) == 0) return true;
  if (err != 0) errno = err;
  const int e = errno;
  ::unlink(tmp.c_str());
  errno = e;
  return false;
}

ReplacementFile::ReplacementFile(const std::filesystem::path& path, Access access) {
  // A symbolic link stays: its target is what gets replaced; a link to
  // nothing and what is no regular file are refused.
  path_ = replacement_target(path, &error_);
  if (path_.empty()) return;
  // Only a regular file is replaced, keeping its permissions; one that could
  // not be written in place is refused. A new file gets the umask's mode.
  struct stat st {};
  const bool replaces = ::stat(path_.c_str(), &st) == 0;
  if (replaces && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;
  }
  dir_ = folder_of(path_);
  remove_stale_temporaries(dir_);
  if (descriptors_have_paths()) {
    fd_ = UniqueFd(::open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    unnamed_ = fd_.valid();
    if (unnamed_) ::flock(fd_.get(), LOCK_EX | LOCK_NB);  // for the moment it has a name
  }
  if (!unnamed_) fd_ = UniqueFd(create_temporary_beside(path_, &tmp_));
  if (!fd_.valid()) {
    error_ = errno;
    return;
  }
  // The lock goes with the last descriptor of the file: this one stays open
  // until the rename.
  lock_ = UniqueFd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  const mode_t mode =
      replaces ? st.st_mode & 07777 : access == kPrivate ? mode_t{0600} : new_file_mode();
  if (!lock_.valid() || ((mode & 07777) != 0600 && ::fchmod(fd_.get(), mode) != 0)) {
    error_ = errno;
    discard();
  }
}

bool ReplacementFile::fail() {
  error_ = errno;
  return false;
}

// Gives the unnamed file a temporary name beside the target.
bool ReplacementFile::link_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name =
        (dir_ / (temporary_stem(path_) + random_letters() + kTemporarySuffix)).string();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tmp_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplacementFile::write(const void* data, std::size_t n) {
  if (!fd_.valid()) {
    errno = EBADF;
    return fail();
  }
  if (!write_full(fd_.get(), data, n)) return fail();
  written_ += n;
  return true;
}

bool ReplacementFile::commit(bool durable) {
  if (!fd_.valid()) {
    errno = EBADF;
    return fail();
  }
  if (durable && ::fsync(fd_.get()) != 0) return fail();
  // Named only now, and only until the rename, so a killed program leaves nothing.
  if (unnamed_ && !link_unnamed()) return fail();
  if (fd_.close() != 0) return fail();
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail();
  committed_ = true;
  tmp_.clear();
  lock_.close();
  if (!durable) return true;
  UniqueFd d(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.valid()) ::fsync(d.get());  // the rename is done; a failure here loses nothing
  return true;
}

void ReplacementFile::discard() {
  if (committed_) return;
  fd_.close();
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  lock_.close();
}
