// libFuzzer target: arbitrary bytes as a native model file.
//
// Input that begins with the protected-file magic is read with the password
// "fuzz" (the seed corpus holds such a file); anything else is read plain. A
// file that reads is upgraded while it is of an older version.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "core/shell.h"

namespace {

int quiet_box(const char*) { return 1; }
int quiet_status(const char*) { return 1; }

int g_fd = -1;
std::string g_path;

constexpr unsigned char kMagic[8] = {'R', 'V', 'E', '-', 'G', 'C', 'M', '1'};
// Protected inputs with a higher key-derivation count are skipped: each would
// cost seconds and teach nothing new.
constexpr uint32_t kMaxFuzzIterations = 4000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = quiet_box;
  s.msg_box_warn = quiet_box;
  s.msg_box_yes_no = quiet_box;
  s.set_status_text = quiet_status;
  shell_services_install(s);
  model_block_init();
  g_fd = ::memfd_create("native_model", MFD_CLOEXEC);
  if (g_fd < 0) return 1;
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool protect = size >= 12 && std::memcmp(data, kMagic, sizeof kMagic) == 0;
  if (protect) {
    const uint32_t n = uint32_t{data[8]} | uint32_t{data[9]} << 8 | uint32_t{data[10]} << 16 |
                       uint32_t{data[11]} << 24;
    if (n > kMaxFuzzIterations) return -1;
    native_file_password = "fuzz";
  } else {
    native_file_password.reset();
  }
  if (::ftruncate(g_fd, 0) != 0) return 0;
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(g_fd, data + done, size - done, static_cast<off_t>(done));
    if (put <= 0) return 0;
    done += static_cast<size_t>(put);
  }
  if (read_native_model_file(g_path) == 0) return 0;
  for (int step = 0; step < 4; ++step)
    if (upgrade_old_model_file(&work_buffer, &work_buffer_capacity) != 1) break;
  return 0;
}
