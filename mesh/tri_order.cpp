#include "mesh/tri_order.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "mesh/triangles.h"

namespace {

// A float's place in the total order, as an unsigned word.
uint32_t ordered(float f) {
  const uint32_t u = std::bit_cast<uint32_t>(f);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

struct Key {
  std::array<uint32_t, 9> c{};
  int32_t id = 0;
  bool none = true;
  TriRecord* rec = nullptr;
};

Key key_of(const TopoTriangle* t) {
  Key k;
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return k;
  k.none = false;
  k.id = t->id;
  std::array<std::array<uint32_t, 9>, 3> turn{};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 3; ++i) {
      const MeshVertex* v = t->v[(r + i) % 3];
      turn[r][3 * i] = ordered(v->x);
      turn[r][3 * i + 1] = ordered(v->y);
      turn[r][3 * i + 2] = ordered(v->z);
    }
  k.c = std::min({turn[0], turn[1], turn[2]});
  return k;
}

bool key_less(const Key& a, const Key& b) {
  if (a.none != b.none) return b.none;
  if (a.c != b.c) return a.c < b.c;
  return a.id < b.id;
}

}  // namespace

bool tri_geometry_less(const TopoTriangle* a, const TopoTriangle* b) {
  return key_less(key_of(a), key_of(b));
}

void sort_records_by_geometry(std::vector<TriRecord*>& records) {
  std::vector<Key> keys(records.size());
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, records.size(), 4096), [&](const Range& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      keys[i] = key_of(records[i] ? records[i]->topo : nullptr);
      keys[i].rec = records[i];
    }
  });
  tbb::parallel_sort(keys.begin(), keys.end(), key_less);
  for (std::size_t i = 0; i < keys.size(); ++i) records[i] = keys[i].rec;
}
