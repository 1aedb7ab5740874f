// Byte order of binary files: swaps of 16- and 32-bit integers, reads and
// writes of them on a C file in either order, and little-endian field access
// on byte buffers for the formats we write ourselves.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// True on a machine whose order differs from little-endian files.
inline constexpr bool kSwapForLittleEndian = std::endian::native != std::endian::little;

constexpr uint16_t swap_bytes16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

constexpr uint32_t swap_bytes32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

constexpr uint64_t swap_bytes64(uint64_t v) {
  return (static_cast<uint64_t>(swap_bytes32(static_cast<uint32_t>(v))) << 32) |
         swap_bytes32(static_cast<uint32_t>(v >> 32));
}

constexpr uint16_t swap_bytes16_if(uint16_t v, bool swap) { return swap ? swap_bytes16(v) : v; }
constexpr uint32_t swap_bytes32_if(uint32_t v, bool swap) { return swap ? swap_bytes32(v) : v; }

// Four bytes of `f` as one integer in the machine's order, reversed when
// `swap` is on. A short read is not reported (missing bytes read as 0); the
// caller tests the file's end.
int32_t read_int32(std::FILE* f, bool swap);
// Two bytes, as read_int32.
int16_t read_int16(std::FILE* f, bool swap);
// Write the value, reversed first when `swap` is on; the number of items
// written, 1 or 0.
std::size_t write_int32(int32_t v, std::FILE* f, bool swap);
std::size_t write_int16(int16_t v, std::FILE* f, bool swap);

// ---- Little-endian fields in byte buffers ---------------------------------------

inline void put_le16(unsigned char* p, uint16_t v) {
  v = swap_bytes16_if(v, kSwapForLittleEndian);
  std::memcpy(p, &v, 2);
}
inline void put_le32(unsigned char* p, uint32_t v) {
  v = swap_bytes32_if(v, kSwapForLittleEndian);
  std::memcpy(p, &v, 4);
}
inline void put_le64(unsigned char* p, uint64_t v) {
  if (kSwapForLittleEndian) v = swap_bytes64(v);
  std::memcpy(p, &v, 8);
}
inline void put_le_i32(unsigned char* p, int32_t v) { put_le32(p, static_cast<uint32_t>(v)); }
inline void put_le_f32(unsigned char* p, float v) { put_le32(p, std::bit_cast<uint32_t>(v)); }
inline void put_le_f64(unsigned char* p, double v) { put_le64(p, std::bit_cast<uint64_t>(v)); }

inline uint16_t get_le16(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return swap_bytes16_if(v, kSwapForLittleEndian);
}
inline uint32_t get_le32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap_bytes32_if(v, kSwapForLittleEndian);
}
inline uint64_t get_le64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return kSwapForLittleEndian ? swap_bytes64(v) : v;
}
inline int32_t get_le_i32(const unsigned char* p) { return static_cast<int32_t>(get_le32(p)); }
inline float get_le_f32(const unsigned char* p) { return std::bit_cast<float>(get_le32(p)); }
inline double get_le_f64(const unsigned char* p) { return std::bit_cast<double>(get_le64(p)); }
