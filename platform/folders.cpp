#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return 0;
}

}  // namespace

int make_private_folder(const std::filesystem::path& dir, std::string* why) {
  if (dir.empty()) return refuse(why, "no folder given");
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return refuse(why, dir.string() + ": " + std::strerror(errno));
  // Opened without following a symlink, then checked on the open folder.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return refuse(why, dir.string() + " is a symbolic link");
    return refuse(why, dir.string() + ": " + std::strerror(e));
  }
  struct stat st {};
  int ok = 1;
  if (::fstat(fd, &st) != 0) {
    ok = refuse(why, dir.string() + ": " + std::strerror(errno));
  } else if (!S_ISDIR(st.st_mode)) {
    ok = refuse(why, dir.string() + " is not a folder");
  } else if (st.st_uid != ::geteuid()) {
    ok = refuse(why, dir.string() + " belongs to another user");
  } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    ok = refuse(why, dir.string() + ": " + std::strerror(errno));
  }
  ::close(fd);
  return ok;
}
