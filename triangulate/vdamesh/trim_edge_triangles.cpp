#include "triangulate/vdamesh/trim_edge_triangles.h"

#include <algorithm>
#include <cmath>

#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_seam.h"

namespace vdm {

using trimk::TrimLoop;
using trimk::TrimUV;
using trimk::TrimVec;
using trimk::TrimVertexList;

namespace {

bool is_trim_point(const GridNode* n) { return n->type >= kNodeCrossU && n->type <= kNodeTrimOnLine; }

void* alloc_context() {
  VdameshRun& run = vdamesh_current_run();
  return run.engine ? static_cast<void*>(run.engine->alloc_context) : nullptr;
}

// Distinct points of a loop (the closing repeat excluded).
int32_t point_count(const TrimVertexList& list) { return list.count - 1; }

SeamSlot& slot_of(TrimLoop* loop, int32_t number) { return loop->list.entries[number - 1].point->seam; }

// One of the other two numbers is next to k[i] along the loop.
bool next_to(const int32_t k[3], int i) {
  if (k[i] == 0) return false;
  for (int j = 0; j < 3; ++j)
    if (j != i && k[j] != 0 && (k[j] == k[i] + 1 || k[j] == k[i] - 1)) return true;
  return false;
}

bool at_loop_end(int32_t k, int32_t n) { return k != 0 && (k == 1 || k == n); }

}  // namespace

int32_t nearest_loop_point(double u, double v, const TrimVertexList& list) {
  const double tol = vdamesh_current_run().parameter_tol;
  int32_t best = 0;
  double best_du = 0, best_dv = 0;
  for (int32_t i = 0; i + 1 < list.count && !(list.entries[i].flags & trimk::kVertexLast); ++i) {
    const TrimUV& q = list.entries[i].point->uv;
    const double du = std::fabs(q.u - u), dv = std::fabs(q.v - v);
    if (!(du < tol && dv < tol)) continue;
    if (best == 0 || (du < best_du && dv < best_dv)) {
      best = i + 1;
      best_du = du;
      best_dv = dv;
    }
  }
  return best;
}

int loop_points_adjacent(const TrimUV uv[3], const TrimLoop* loop, int32_t k[3], int* all) {
  const int32_t n = point_count(loop->list);
  for (int i = 0; i < 3; ++i)  // a number that names no point is found again
    if (k[i] <= 0 || k[i] > n) k[i] = nearest_loop_point(uv[i].u, uv[i].v, loop->list);
  bool adjacent[3];
  for (int i = 0; i < 3; ++i) {
    adjacent[i] = next_to(k, i);
    if (!adjacent[i] && at_loop_end(k[i], n)) {
      for (int j = 0; j < 3; ++j)
        if (j != i && at_loop_end(k[j], n)) adjacent[i] = true;
    }
  }
  *all = adjacent[0] && adjacent[1] && adjacent[2];
  for (int i = 0; i < 3; ++i)
    if (!adjacent[i]) k[i] = 0;
  if (*all && (k[0] == k[1] || k[1] == k[2] || k[0] == k[2])) return 0;
  return 1;
}

int new_split_mark(SeamSlot* slot, int32_t value) {
  SeamMark* mark = seam_mark_new(kSeamEar, alloc_context());
  if (mark == nullptr) {
    vdamesh_current_run().memory_exhausted = true;
    return 0;
  }
  mark->count = value;
  *slot = mark;
  return 1;
}

int mark_loop_ear(const int32_t k[3], TrimLoop* loop) {
  const int32_t n = point_count(loop->list);
  if (n == 3) {
    for (int32_t i = 1; i <= 3; ++i) {
      SeamSlot& slot = slot_of(loop, i);
      seam_mark_release(slot, alloc_context());
      slot = kSeamTriangleLoop;
    }
    return 1;
  }
  int32_t s[3] = {k[0], k[1], k[2]};
  std::sort(s, s + 3);
  const int32_t last = n - 1;
  int32_t first = -1, middle = -1;
  if (s[1] == s[0] + 1 && s[2] == s[1] + 1) {
    first = s[0];
    middle = s[1];
  } else if (s[0] == 0 && s[1] == last - 1 && s[2] == last) {
    first = last - 1;
    middle = last;
  } else if (s[0] == 0 && s[1] == 1 && s[2] == last) {
    first = 0;
    middle = last;
  } else {
    return 1;
  }
  SeamSlot& a = slot_of(loop, first + 1);
  if (!trimk::seam_marked(a) && !new_split_mark(&a, kEarFirst)) return 0;
  SeamSlot& b = slot_of(loop, middle + 1);
  if (!trimk::seam_marked(b) && !new_split_mark(&b, kEarMiddle)) return 0;
  return 1;
}

int trim_edge_triangle(const GridNode* p, TrimLoop* const* loops, const GridNode* a, const GridNode* b,
                       const TrimVec xyz[3], const TrimUV uv[3]) {
  const GridNode* nodes[3] = {p, a, b};
  int32_t g[3], k[3];
  int trims = 0;
  for (int i = 0; i < 3; ++i) {
    const bool trim = is_trim_point(nodes[i]);
    g[i] = trim ? nodes[i]->loop : 0;
    k[i] = trim ? nodes[i]->point : 0;
    trims += trim && g[i] > 0;
  }
  if (trims < 2) return kEdgeTriangleEmit;
  int on[2] = {-1, -1};  // the two corners on the shared loop
  int off = -1;          // the third
  if (g[0] > 0 && g[0] == g[1] && g[1] == g[2]) {
    int all = 0;
    if (loop_points_adjacent(uv, loops[g[0] - 1], k, &all) == 0) return kEdgeTriangleTaken;
    if (all) {
      const int32_t from0[3] = {k[0] - 1, k[1] - 1, k[2] - 1};
      return mark_loop_ear(from0, loops[g[0] - 1]) ? kEdgeTriangleTaken : 0;
    }
    if (k[0] == 0 && k[1] == 0 && k[2] == 0) return kEdgeTriangleEmit;
    off = k[0] && k[1] ? 2 : (k[0] ? 1 : 0);
  } else if (g[0] > 0 && g[0] == g[1]) {
    off = 2;
  } else if (g[0] > 0 && g[0] == g[2]) {
    off = 1;
  } else if (g[1] > 0 && g[1] == g[2]) {
    off = 0;
  } else {
    return kEdgeTriangleEmit;
  }
  for (int i = 0, m = 0; i < 3; ++i)
    if (i != off) on[m++] = i;

  TrimLoop* loop = loops[g[on[0]] - 1];
  const int32_t n = point_count(loop->list);
  const int32_t k0 = nearest_loop_point(uv[on[0]].u, uv[on[0]].v, loop->list);
  const int32_t k1 = nearest_loop_point(uv[on[1]].u, uv[on[1]].v, loop->list);
  if (k0 == 0 || k1 == 0) return kEdgeTriangleEmit;  // not on the loop after all
  const int32_t lo = std::min(k0, k1), hi = std::max(k0, k1);
  int32_t first = 0;
  if (hi == lo + 1) first = lo;
  else if (lo == 1 && hi == n && n > 2) first = n;
  else return kEdgeTriangleEmit;

  // A segment collapsed onto one 3D point bounds no area: nothing to keep.
  const trimk::TrimXYZPoint* x0 = loop->list.entries[k0 - 1].point->xyz;
  if (x0 != nullptr && x0 == loop->list.entries[k1 - 1].point->xyz) return kEdgeTriangleTaken;
  SeamSlot& slot = slot_of(loop, first);
  if (trimk::seam_marked(slot)) return kEdgeTriangleTaken;
  TrimVec apex = xyz[off];
  if (g[off] > 0) {
    const TrimLoop* own = loops[g[off] - 1];
    const int32_t q = nearest_loop_point(uv[off].u, uv[off].v, own->list);
    if (q > 0 && own->list.entries[q - 1].point->xyz) apex = own->list.entries[q - 1].point->xyz->pos;
  }
  SeamMark* mark = seam_mark_new(kSeamApex, alloc_context());
  if (mark == nullptr) {
    vdamesh_current_run().memory_exhausted = true;
    return 0;
  }
  mark->count = 1;
  mark->apex = apex;
  slot = mark;
  return kEdgeTriangleTaken;
}

}  // namespace vdm
