// Arbitrary bytes as the profile: its bounds and the toolkit's parse of a
// text within them, written back; that text parsed and written again must
// stay the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::string once = profile_reparsed(text, &why);
  if (!why.empty() && !once.empty()) std::abort();  // a refused text gives an empty profile
  if (!profile_text_within_bounds(once, nullptr)) return 0;
  if (profile_reparsed(once, &why) != once) std::abort();
  return 0;
}
