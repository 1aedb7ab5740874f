// Arbitrary bytes as a Q(s, m) table file, asked for a few entries.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/economize.h"
#include "util/realarray.h"

namespace {

struct TableFile {
  int fd = ::memfd_create("qsm", MFD_CLOEXEC);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TableFile file;
  if (file.fd < 0 || ::ftruncate(file.fd, 0) != 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (put <= 0) return 0;
    done += static_cast<size_t>(put);
  }
  static const int asks[][2] = {{2, 2}, {2, 3}, {3, 2}, {0, 0}, {5, 7}};
  for (const auto& ask : asks) {
    AutoRealArray q;
    double norm = 0;
    read_qsm_table_entry(ask[0], ask[1], file.path.c_str(), &q, &norm);
  }
  return 0;
}
