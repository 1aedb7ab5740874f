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
  int err = 0;
  const fs::path to = replacement_target(target, &err);
  if (to.empty()) {
    errno = err;
    return -1;
  }
  remove_stale_temporaries(to.has_parent_path() ? to.parent_path() : fs::path("."));
  const int fd = create_temporary_beside(to, tmp);
  if (fd < 0) return -1;
  if (::fchmod(fd, output_mode(to)) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp->c_str());
    tmp->clear();
    errno = e;
    return -1;
  }
  return fd;
}
