// What a picture shows: its pixels that differ from its top-left corner by
// more than a few levels, for the GUI tests that read back written images.
#pragma once

#include <cstdlib>

#include "texture/image_files.h"

namespace gui_test {

inline int drawn_pixels(const ImagePixels& px) {
  if (px.width < 1 || px.height < 1) return 0;
  const std::size_t n = static_cast<std::size_t>(px.channels);
  const uint8_t* corner = px.pixels.data();
  int drawn = 0;
  for (std::size_t i = 0; i + n <= px.pixels.size(); i += n) {
    int d = 0;
    for (std::size_t k = 0; k < 3; ++k) d += std::abs(int(px.pixels[i + k]) - int(corner[k]));
    drawn += d > 24 ? 1 : 0;
  }
  return drawn;
}

}  // namespace gui_test
