#include "mesh/output_beside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.h"

namespace fs = std::filesystem;

mode_t output_mode(const fs::path& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return new_file_mode();
}

int open_beside(const fs::path& target, std::string* tmp) {
  struct stat st{};
  const bool replaces = ::stat(target.c_str(), &st) == 0;
  if (replaces && !S_ISREG(st.st_mode)) {
    errno = not_regular_error(st.st_mode);
    return -1;
  }
  remove_stale_temporaries(target.has_parent_path() ? target.parent_path() : fs::path("."));
  const int fd = create_temporary_beside(target, tmp);
  if (fd < 0) return -1;
  if (::fchmod(fd, replaces ? st.st_mode & 07777 : new_file_mode()) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp->c_str());
    tmp->clear();
    errno = e;
    return -1;
  }
  return fd;
}
