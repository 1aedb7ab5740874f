// libFuzzer target: arbitrary bytes to each of our own image readers (BMP,
// Sun raster, raw RGB, PCX), whatever the bytes look like.
#include <cstddef>
#include <cstdint>
#include <span>

#include "texture/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool (*decode)(std::span<const std::uint8_t>, ImagePixels*) :
       {decode_bmp, decode_sun_raster, decode_raw_rgb, decode_pcx}) {
    ImagePixels px;
    if (decode(bytes, &px) &&
        px.pixels.size() != std::size_t(px.width) * std::size_t(px.height) * std::size_t(px.channels))
      __builtin_trap();
  }
  return 0;
}
