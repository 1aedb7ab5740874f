// Boxes of twelve triangles written as text STL files, for the tests that
// open them as File > Open does.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace box_stl {

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// The twelve triangles of the box lo..hi, facing out.
inline std::vector<Triangle> box_triangles(Corner lo, Corner hi) {
  auto c = [&](int i) { return Corner{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]}; };
  const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  std::vector<Triangle> out;
  for (const auto& f : faces) out.push_back({c(f[0]), c(f[1]), c(f[2])});
  return out;
}

// The triangles as the text STL file p of the solid `name`.
inline void write_text_stl(const std::filesystem::path& p, const std::vector<Triangle>& tris,
                           const std::string& name) {
  std::ofstream f(p);
  f << "solid " << name << "\n";
  for (const Triangle& t : tris) {
    f << " facet normal 0 0 0\n  outer loop\n";
    for (const Corner& c : t) f << "   vertex " << c[0] << " " << c[1] << " " << c[2] << "\n";
    f << "  endloop\n endfacet\n";
  }
  f << "endsolid " << name << "\n";
}

}  // namespace box_stl
