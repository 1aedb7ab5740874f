#include "formats/exchange_writers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/file_io.h"
#include "core/native_file.h"
#include "formats/iges_export.h"
#include "formats/vdafs_write.h"

namespace {

// The line sets of the records as an IGES file that replaces path whole or
// not at all.
int write_iges_path(const int32_t* records, const std::filesystem::path& path) {
  ReplacementFile file(path);
  if (!file.is_open()) {
    report_create_error(file.error());
    return 0;
  }
  const int fd = dup(file.fd());
  std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!out) {
    const int err = errno;
    if (fd >= 0) close(fd);
    report_write_error(err ? err : EIO);
    return 0;
  }
  const int written = write_iges_file(records, out);
  const int err = errno;
  if (std::fclose(out) != 0 || !written) {
    report_write_error(err ? err : EIO);
    return 0;
  }
  if (!file.commit()) {
    report_write_error(file.error() ? file.error() : EIO);
    return 0;
  }
  return 1;
}

}  // namespace

int write_iges_vda_file(const int32_t* records, const char* creator,
                        const std::filesystem::path& path, int iges) {
  if (iges) return write_iges_path(records, path);
  return write_vdafs_file(records, creator ? creator : "", path);
}

int replace_outside_loop_by_domain_boundary(int32_t**, RecordBuffer*, const int32_t*) { return 0; }
