// libFuzzer target: arbitrary bytes as a native model file.
//
// Input that begins with the protected-file magic is read with the password
// "fuzz" (the seed corpus holds such a file); anything else is read plain. A
// file that reads is upgraded while it is of an older version.
#include <cstddef>
#include <cstdint>

#include "core/alloc.h"
#include "core/native_file.h"
#include "core/old_files.h"
#include "fuzz/fuzz_util.h"

namespace {

fuzz::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  return g_file.create("native_model") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  switch (fuzz::classify_input(data, size)) {
    case fuzz::Input::kProtected:
      native_file_password = "fuzz";
      break;
    case fuzz::Input::kPlain:
      native_file_password.reset();
      break;
  }
  if (!g_file.fill(data, size)) return 0;
  if (read_native_model_file(g_file.path()) == 0) return 0;
  for (int step = 0; step < 4; ++step)
    if (upgrade_old_model_file(&work_buffer, &work_buffer_capacity) != 1) break;
  return 0;
}
