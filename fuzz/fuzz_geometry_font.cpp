// libFuzzer target: arbitrary bytes as the 2D drawing's geometry font file.
// A font that loads then draws a text of every character code, turned, and an
// annotation is started, moved and placed with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/geometry_font.h"
#include "fuzz/fuzz_util.h"

namespace {

fuzz::MemoryFile g_file;

std::string every_code() {
  std::string s;
  for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_file_target();
  return g_file.create("geometry_font") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  geometry_font_reset();
  drawing_texts_reset();
  if (!g_file.fill(data, size)) return 0;
  if (load_geometry_font_file(g_file.path()) != 1) return 0;
  static const std::string text = every_code();
  const float anchor[2] = {1.0f, 2.0f};
  add_drawing_text(anchor, 30.0f, text.c_str(), 0);
  add_drawing_text(anchor, 0.0f, text.c_str(), 1);
  start_annotation("A\nB 12.5\xb0 \xd8" "3");
  const float to[2] = {3.0f, 4.0f};
  move_annotation_to(to);
  place_annotation_at(to);
  return 0;
}
