// Arbitrary bytes as a printer platform list: read, written back and read
// again; the second writing must give the same text as the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "prefs/platforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = platforms_text(parse_platforms(text));
  const std::string twice = platforms_text(parse_platforms(once));
  if (once != twice) std::abort();
  return 0;
}
