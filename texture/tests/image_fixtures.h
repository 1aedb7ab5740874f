// Files of the texture tests: whole files written and read, and bitmaps
// built byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline void put_file(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A BITMAPINFOHEADER bitmap of w x h (negative h: top row first) with `bits`
// per pixel; `extra` (a palette of BGRA quads, or bit-field masks) follows the
// header, then the pixel data as stored.
inline std::vector<uint8_t> bmp_file(int32_t w, int32_t h, uint16_t bits,
                                     const std::vector<uint8_t>& extra,
                                     const std::vector<uint8_t>& data, uint32_t compression = 0) {
  std::vector<uint8_t> f(54, 0);
  const auto le32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + std::size_t(i)] = uint8_t(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  le32(2, uint32_t(54 + extra.size() + data.size()));
  le32(10, uint32_t(54 + extra.size()));
  le32(14, 40);
  le32(18, uint32_t(w));
  le32(22, uint32_t(h));
  f[26] = 1;
  f[28] = uint8_t(bits);
  le32(30, compression);
  if (bits <= 8) le32(46, uint32_t(extra.size() / 4));
  f.insert(f.end(), extra.begin(), extra.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}
