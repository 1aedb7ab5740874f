// Arbitrary bytes as a support parameter file: read into the record and
// written, and the written text read again; the second writing must give
// the same text as the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mesh/slice/support_params.h"

namespace {

// The record read from bytes and written as the writer writes it.
std::string read_and_write(const void* data, std::size_t size) {
  std::FILE* f = size ? ::fmemopen(const_cast<void*>(data), size, "rb") : std::tmpfile();
  if (!f) return {};
  SupportParams rec;
  int err = 0;
  supp_params_read(f, &rec, &err, nullptr);
  std::fclose(f);
  std::string text;
  for (int i = 0; i < SUPP_PARAM_COUNT; ++i) text += supp_param_line(i, &rec);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string once = read_and_write(data, size);
  if (once.empty()) return 0;
  if (read_and_write(once.data(), once.size()) != once) std::abort();
  return 0;
}
