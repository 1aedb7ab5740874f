// Arbitrary bytes as a batch control file: parsed from memory, then read
// from the batch folder as a runner's file (opened, locked, parsed), its
// fields asked for and the record rewritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "model/batch_control.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("fuzz_batch_control-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  ::setenv("RYLBATCHDIR", home.c_str(), 1);
  rylbatch_set_retry(1, 0, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RylBatchValues fields;
  rylbatch_parse_text(bytes, fields);

  if (!rylbatch_init(kRylBatchWrite)) return 0;
  const std::filesystem::path file = rylbatch_folder() / "1.ctl";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const int h = rylbatch_init(kRylBatchWrite);
  if (h && rylbatch_read_next(h)) {
    for (int n = 0; n <= kRylBatchFields + 1; ++n) {
      (void)rylbatch_get_field(h, n);
      (void)rylbatch_get_int(h, n);
    }
    const int id = rylbatch_get_int(h, kRylId);
    if (id > 0) rylbatch_rewrite(h, id);
  }
  rylbatch_free(h);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(rylbatch_folder(), ec)) std::filesystem::remove(e.path(), ec);
  return 0;
}
