// Writes the primitive model files the program reads from its primitives
// folder: `cobj_cyl`, the cylinder of radius 1 about the Z axis from z = -1 to
// z = 1 (walls and both caps, triangles facing outwards), as a native model
// file holding ROOT > GROUP > POLYHD.
//
// Usage: primitives_build FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/native_file.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

constexpr int kSegments = 32;

void add_face(std::vector<int32_t>& poly, const float (&v)[9]) {
  const std::size_t at = poly.size();
  poly.resize(at + static_cast<std::size_t>(get_header_length_for_subtype(FACE)) + 9);
  init_record(poly.data() + at, POLYG3, FACE);
  int32_t* f = poly.data() + at;
  for (int k = 0; k < 9; ++k) rec_data(f)[k] = float_word(v[k]);
  f[W_DATALEN] = 9;
  poly[W_DATALEN] += rec_totlen(f);
}

std::vector<int32_t> cylinder() {
  std::vector<int32_t> poly(static_cast<std::size_t>(get_header_length_for_subtype(POLYHD)));
  init_record(poly.data(), NODE, POLYHD);
  const double step = 2.0 * 3.14159265358979323846 / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    const float x0 = static_cast<float>(std::cos(step * i)), y0 = static_cast<float>(std::sin(step * i));
    const int j = (i + 1) % kSegments;
    const float x1 = static_cast<float>(std::cos(step * j)), y1 = static_cast<float>(std::sin(step * j));
    add_face(poly, {x0, y0, -1, x1, y1, -1, x1, y1, 1});
    add_face(poly, {x1, y1, 1, x0, y0, 1, x0, y0, -1});
    add_face(poly, {0, 0, 1, x0, y0, 1, x1, y1, 1});
    add_face(poly, {0, 0, -1, x1, y1, -1, x0, y0, -1});
  }
  return poly;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: primitives_build FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::vector<int32_t> poly = cylinder();
  std::vector<int32_t> tree(4 * poly.size() + 1000, 0);
  init_record(tree.data(), NODE, ROOT);
  tree[W_DATALEN] = 0;
  std::vector<int32_t> group(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)));
  init_record(group.data(), NODE, GROUP);
  int32_t* g = lastinsert(tree.data(), tree.data(), group.data());
  if (!g || !lastinsert(g, tree.data(), poly.data())) {
    std::fprintf(stderr, "primitives_build: cannot build the cylinder\n");
    return 1;
  }
  if (write_native_model_file(tree.data(), folder / "cobj_cyl", 0) == 0) {
    std::fprintf(stderr, "primitives_build: cannot write %s\n", (folder / "cobj_cyl").c_str());
    return 1;
  }
  return 0;
}
