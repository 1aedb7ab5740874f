#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

std::string file_error_text(int err) {
  if (err == kNotRegularFile) return "Not a regular file";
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

// ---- ReplacementFile ---------------------------------------------------------------

namespace {

// The file a path names once its symbolic links are followed, the last one
// possibly missing (a save creates it). Empty, errno set, for a loop.
std::filesystem::path resolve_links(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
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

}  // namespace

ReplacementFile::ReplacementFile(const std::filesystem::path& path) {
  // A symbolic link stays: its target is what gets replaced.
  path_ = resolve_links(path);
  if (path_.empty()) {
    error_ = errno;
    return;
  }
  // The replacement keeps the old file's permissions; an existing file that
  // could not be written in place is refused. A new file gets 0600 (mkostemp's).
  struct stat st {};
  const bool replaces = ::stat(path_.c_str(), &st) == 0;
  if (replaces && S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return;
  }
  if (replaces && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return;
  }
  dir_ = path_.parent_path();
  if (dir_.empty()) dir_ = ".";
  tmp_ = (dir_ / ("." + path_.filename().string() + ".XXXXXX")).string();
  // mkostemp creates the name with O_CREAT | O_EXCL and mode 0600.
  fd_ = UniqueFd(::mkostemp(tmp_.data(), O_CLOEXEC));
  if (!fd_.valid()) {
    error_ = errno;
    tmp_.clear();
    return;
  }
  if (replaces && S_ISREG(st.st_mode) && ::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
    error_ = errno;
    discard();
  }
}

bool ReplacementFile::fail() {
  error_ = errno;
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
  if (fd_.close() != 0) return fail();
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail();
  committed_ = true;
  tmp_.clear();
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
}
