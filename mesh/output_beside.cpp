#include "mesh/output_beside.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

mode_t output_mode(const fs::path& target) {
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int open_beside(const fs::path& target, std::string* tmp) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  *tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmp->data());
  if (fd < 0) return -1;
  ::fchmod(fd, output_mode(target));
  return fd;
}
