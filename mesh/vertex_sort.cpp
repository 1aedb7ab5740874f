#include "mesh/vertex_sort.h"

#include <algorithm>

#include "mesh/vecbox.h"

namespace {

int compare_in(const CornerRef* a, const CornerRef* b, int first) {
  const MeshVertex* va = a->tri->v[a->corner];
  const MeshVertex* vb = b->tri->v[b->corner];
  if (va == vb) return 0;
  const float* pa = vertex_point(va);
  const float* pb = vertex_point(vb);
  for (int k = 0; k < 3; ++k) {
    const int c = (first + k) % 3;
    if (pa[c] < pb[c]) return -1;
    if (pa[c] > pb[c]) return 1;
  }
  return 0;
}

template <class Cmp>
void sort_and_rank(CornerRef** refs, std::size_t n, Cmp cmp) {
  std::sort(refs, refs + n, [&](const CornerRef* a, const CornerRef* b) { return cmp(a, b) < 0; });
  for (std::size_t i = 0; i < n; ++i) refs[i]->rank = static_cast<int32_t>(i + 1);
}

}  // namespace

int compare_corners_xyz(const CornerRef* a, const CornerRef* b) { return compare_in(a, b, 0); }

int compare_edges(const CornerRef* a, const CornerRef* b) {
  const int c = compare_in(a, b, 0);
  if (c != 0 || !a->partner || !b->partner) return c;
  return compare_in(a->partner, b->partner, 0);
}

void sort_corners_xyz(CornerRef** refs, std::size_t n) {
  sort_and_rank(refs, n, [](const CornerRef* a, const CornerRef* b) { return compare_in(a, b, 0); });
}

void sort_corners_yzx(CornerRef** refs, std::size_t n) {
  sort_and_rank(refs, n, [](const CornerRef* a, const CornerRef* b) { return compare_in(a, b, 1); });
}

void sort_corners_zxy(CornerRef** refs, std::size_t n) {
  sort_and_rank(refs, n, [](const CornerRef* a, const CornerRef* b) { return compare_in(a, b, 2); });
}

void sort_edges(CornerRef** refs, std::size_t n) { sort_and_rank(refs, n, compare_edges); }
