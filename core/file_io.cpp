#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

UniqueFd open_regular_file(const std::filesystem::path& path, std::uint64_t* size) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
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

ReplacementFile::ReplacementFile(const std::filesystem::path& path) : path_(path) {
  dir_ = path.parent_path();
  if (dir_.empty()) dir_ = ".";
  tmp_ = (dir_ / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkostemp creates the name with O_CREAT | O_EXCL.
  fd_ = UniqueFd(::mkostemp(tmp_.data(), O_CLOEXEC));
  if (!fd_.valid()) {
    error_ = errno;
    tmp_.clear();
    return;
  }
  // The replacement keeps the old file's permissions; a new file gets the
  // usual ones (mkostemp makes it 0600).
  struct stat st {};
  mode_t mode = 0;
  if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_.get(), mode);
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

bool ReplacementFile::commit() {
  if (!fd_.valid()) {
    errno = EBADF;
    return fail();
  }
  if (::fsync(fd_.get()) != 0) return fail();
  if (fd_.close() != 0) return fail();
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail();
  committed_ = true;
  tmp_.clear();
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
