#include "model/io/qnr_dump_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "formats/qnr_dumps.h"
#include "model/temp_files.h"

int dump_qnr_blocks(const std::string& name, const int32_t* root, std::filesystem::path* written) {
  const std::filesystem::path dir = get_temp_dir();
  if (dir.empty()) return 0;
  // Reserved with O_EXCL in the private folder; opened again without
  // following a link.
  const std::filesystem::path path = make_numbered_path(dir, name, "txt");
  if (path.empty()) return 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!file) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
  }
  const int ok = write_qnr_dump(file, root);
  if (std::fclose(file) != 0 || !ok) return 0;
  if (written) *written = path;
  return 1;
}
