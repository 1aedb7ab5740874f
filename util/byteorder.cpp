#include "util/byteorder.h"

// A short read keeps the bytes it got and leaves the missing ones 0; the callers test the file's end.
int32_t read_int32(std::FILE* f, bool swap) {
  unsigned char b[4] = {};
  [[maybe_unused]] const std::size_t got = std::fread(b, 1, 4, f);
  uint32_t v;
  std::memcpy(&v, b, 4);
  return static_cast<int32_t>(swap_bytes32_if(v, swap));
}

int16_t read_int16(std::FILE* f, bool swap) {
  unsigned char b[2] = {};
  [[maybe_unused]] const std::size_t got = std::fread(b, 1, 2, f);
  uint16_t v;
  std::memcpy(&v, b, 2);
  return static_cast<int16_t>(swap_bytes16_if(v, swap));
}

std::size_t write_int32(int32_t v, std::FILE* f, bool swap) {
  const uint32_t w = swap_bytes32_if(static_cast<uint32_t>(v), swap);
  return std::fwrite(&w, 4, 1, f);
}

std::size_t write_int16(int16_t v, std::FILE* f, bool swap) {
  const uint16_t w = swap_bytes16_if(static_cast<uint16_t>(v), swap);
  return std::fwrite(&w, 2, 1, f);
}
