// libFuzzer target: arbitrary bytes as a font file read from memory through
// the glyph-outline walk into the text group: a text of capitals, a space,
// accented and non-Latin characters and digits, at two sizes.
#include <cstddef>
#include <cstdint>

#include "surfaces/font_outlines.h"
#include "surfaces/text_outlines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr char32_t kText[] = U"AO gB\u00E9\u20AC\u03A9\U0001F600%0&";
  for (const int em : {64, 1000}) collect_text_outlines(data, size, 0, kText, em);
  text_outlines_reset();
  return 0;
}
