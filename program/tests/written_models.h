// Models the GUI tests write for themselves: closed binary STL spheres.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace gui_test {

inline void put_float(std::string& out, float f) {
  const auto u = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
}

// A closed binary STL sphere of 2 * segments * (rings - 1) facets, outward.
inline int write_sphere(const std::filesystem::path& file, int segments, int rings) {
  const auto at = [&](int i, int j) {
    const double th = 3.14159265358979 * i / rings, ph = 2 * 3.14159265358979 * j / segments;
    return std::array<float, 3>{static_cast<float>(20 * std::sin(th) * std::cos(ph)),
                                static_cast<float>(20 * std::sin(th) * std::sin(ph)),
                                static_cast<float>(20 * std::cos(th))};
  };
  std::string body;
  int n = 0;
  const auto facet = [&](const std::array<float, 3>& a, const std::array<float, 3>& b,
                         const std::array<float, 3>& c) {
    for (int i = 0; i < 3; ++i) put_float(body, 0.0f);
    for (const auto* v : {&a, &b, &c})
      for (float f : *v) put_float(body, f);
    body += std::string(2, '\0');
    ++n;
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      if (i > 0) facet(at(i, j), at(i + 1, j), at(i, j + 1));
      if (i < rings - 1) facet(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
  std::string head(80, ' ');
  head.replace(0, 6, "sphere");
  for (int i = 0; i < 4; ++i) head += static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xff);
  std::ofstream(file, std::ios::binary) << head << body;
  return n;
}

}  // namespace gui_test
