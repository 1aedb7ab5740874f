// Arbitrary bytes as a grid of Bezier patches and the trim loops of one
// region, triangulated by the trimmed-patch engine with and without normals.
//
// Byte 0: patch rows n (1..3), byte 1: patches per row m (1..3), byte 2:
// bit 0 raw doubles for the points, bits 1-2 the chord choice, bits 3-4 the
// edge choice; then the points (3 doubles each, raw or a signed byte / 8);
// then a loop count (0..3) and per loop a point count (3..12) and its (v, u)
// pairs, each a byte spread over [-0.25, n + 0.25] or [-0.25, m + 0.25].
// Missing bytes read as 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "triangulate/patchmesh/patchmesh_entry.h"
#include "triangulate/patchmesh/patchmesh_run.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  double raw() {
    uint8_t b[8];
    for (uint8_t& x : b) x = byte();
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
};

void drop(const double*, const double*, const double*, void* data) { ++*static_cast<int*>(data); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  const int n = 1 + r.byte() % 3, m = 1 + r.byte() % 3;
  const uint8_t mode = r.byte();
  static const double chords[4] = {0.05, 0.1, 0.5, 0};
  static const double edges[4] = {0, 1, 5, 1e-6};
  std::vector<double> grid(static_cast<size_t>(n) * static_cast<size_t>(m) * 48);
  for (double& v : grid) v = (mode & 1) ? r.raw() : static_cast<int8_t>(r.byte()) / 8.0;
  PatchLoops loops;
  const int count = r.byte() % 4;
  for (int l = 0; l < count; ++l) {
    const int points = 3 + r.byte() % 10;
    std::vector<std::array<double, 2>> loop;
    for (int k = 0; k < points; ++k) {
      const double v = -0.25 + (m + 0.5) * r.byte() / 255.0;
      const double u = -0.25 + (n + 0.5) * r.byte() / 255.0;
      loop.push_back({v, u});
    }
    loop.push_back(loop.front());
    loops.loops.push_back(std::move(loop));
  }
  const double chord = chords[(mode >> 1) & 3], edge = edges[(mode >> 3) & 3];
  for (int normals = 0; normals < 2; ++normals) {
    pmesh::TriangleArrays2 out;
    pmesh::triangulate_trimmed_patches(grid.data(), n, m, count ? &loops : nullptr, chord, edge, &out, normals);
    pmesh::free_triangles(out.triangles);
    pmesh::free_triangles(out.normals);
  }
  int seen = 0;
  pmesh::ScopedTriangleCallback2 guard(drop, &seen);
  pmesh::TriangleArrays2 out;
  pmesh::triangulate_trimmed_patches(grid.data(), n, m, count ? &loops : nullptr, chord, edge, &out, 0);
  return 0;
}
