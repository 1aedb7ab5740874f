#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int instance_lock_take(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -2;
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return fd;
  const int err = errno;
  ::close(fd);
  errno = err;
  return err == EWOULDBLOCK ? -1 : -2;
}

void instance_lock_release(int fd) {
  // Closing drops the lock once no other descriptor shares the open file
  // (a forked child's copy does not unlock the parent's).
  if (fd >= 0) ::close(fd);
}

namespace {

int flock_retrying(int fd, int op) {
  int r;
  do {
    r = ::flock(fd, op);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

int instance_lock_hold(const std::filesystem::path& file) {
  // A remover unlinks the file while it holds the lock: a lock taken on an
  // unlinked file is taken again on the new one.
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -2;
    struct stat held {}, named {};
    if (flock_retrying(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -2;
    }
    if (::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -2;
}

int instance_lock_held(int dirfd, const char* name) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : 1;
  const int r = flock_retrying(fd, LOCK_SH | LOCK_NB);
  ::close(fd);
  return r == 0 ? 0 : 1;
}

int instance_lock_remove_free(int dirfd, const char* name) {
  const int fd = ::openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat held {}, named {};
  const bool removed = flock_retrying(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                       ::fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                       ::unlinkat(dirfd, name, 0) == 0;
  ::close(fd);
  return removed ? 1 : 0;
}
