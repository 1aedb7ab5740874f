#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
