#include "mesh/repair/face_parting.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool face_is_adjacent(const MeshFace* face, int32_t number) {
  const FaceAdjacency* a = face ? face->neighbours : nullptr;
  if (!a) return false;
  if (number == face->number) return true;
  for (int32_t i = 0; i < a->count; ++i)
    if (a->items[i] == number) return true;
  return false;
}

int face_adjacency_add(MeshFace* face, int32_t number, int* err) {
  auto fail = [&]() {
    if (err) *err = 1;
    return 0;
  };
  if (!face->neighbours) {
    face->neighbours = static_cast<FaceAdjacency*>(std::calloc(1, sizeof(FaceAdjacency)));
    if (!face->neighbours) return fail();
  }
  FaceAdjacency* a = face->neighbours;
  if (a->capacity == a->count) {
    const int32_t grown = a->capacity < 5 ? 10 : 2 * a->capacity;
    auto* items = static_cast<int32_t*>(std::realloc(a->items, sizeof(int32_t) * static_cast<std::size_t>(grown)));
    if (!items) return fail();
    a->items = items;
    a->capacity = grown;
  }
  a->items[a->count++] = number;
  return 1;
}

void face_adjacency_remove_at(MeshFace* face, int32_t index) {
  FaceAdjacency* a = face ? face->neighbours : nullptr;
  if (!a || index < 0 || index >= a->count) return;
  std::memmove(a->items + index, a->items + index + 1,
               sizeof(int32_t) * static_cast<std::size_t>(a->count - index - 1));
  --a->count;
  a->items[a->count] = 0;
}

void faces_adjacency_free(MeshFaceSet* set) {
  for (int32_t i = 0; set && i < set->count; ++i) face_adjacency_free(&set->faces[i]);
}

int face_build_adjacency(MeshFace* face, int* err) {
  for (const TriCell* c = face->tris; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (const TopoTriangle* n : t->nb) {
      if (!n || n->group == t->group || face_is_adjacent(face, n->group)) continue;
      if (!face_adjacency_add(face, n->group, err)) return 0;
    }
  }
  return 1;
}

int faces_build_adjacency(SeparationParams* /*params*/, MeshFaceSet* set, int* err) {
  // A face's list comes from its own triangles only: the faces are worked on
  // all cores, each as alone.
  std::atomic<bool> failed{false};
  using Range = tbb::blocked_range<int32_t>;
  tbb::parallel_for(Range(0, set->count, 1), [&](const Range& r) {
    for (int32_t i = r.begin(); i != r.end(); ++i) {
      if (failed.load(std::memory_order_relaxed)) return;
      int e = 0;
      if (!face_build_adjacency(&set->faces[i], &e)) failed.store(true, std::memory_order_relaxed);
    }
  });
  if (!failed.load()) return 1;
  if (err) *err = 1;
  return 0;
}

bool side_may_join(int32_t r, int32_t p, const MeshFaceSet* set, int not_downward, int pass) {
  const MeshFace& R = set->faces[r];
  const MeshFace& P = set->faces[p];
  if (pass == 0) {
    const bool labelling = not_downward ? (P.kind == FACE_KIND_UP || P.kind == FACE_KIND_SIDE_UP)
                                        : (P.kind == FACE_KIND_DOWN || P.kind == FACE_KIND_SIDE_DOWN);
    return labelling && R.number >= P.number && R.kind == FACE_KIND_SIDE;
  }
  return R.kind == FACE_KIND_SIDE || R.kind == P.kind;
}

void side_relabel(int pass, const MeshFace* p, MeshFace* r) {
  if (pass == 0) {
    if (r->kind == FACE_KIND_SIDE) r->kind = p->kind == FACE_KIND_UP ? FACE_KIND_SIDE_UP : FACE_KIND_SIDE_DOWN;
    return;
  }
  r->kind = p->kind;
}

int faces_propagate_sides(SeparationParams* /*params*/, MeshFaceSet* set, int* err) {
  for (int pass = 0; pass < 2; ++pass) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int32_t x = 0; x < set->count; ++x) {
        MeshFace* P = &set->faces[x];
        if (P->kind == FACE_KIND_SIDE || !P->neighbours) continue;
        const int not_downward = (P->kind == FACE_KIND_DOWN || P->kind == FACE_KIND_SIDE_DOWN) ? 0 : 1;
        // The list may grow during the scan: its count is read anew each step.
        for (int32_t j = 0; P->neighbours && j < P->neighbours->count; ++j) {
          const int32_t y = P->neighbours->items[j];
          if (y == 0) {
            std::fprintf(stderr, "nbor stop at index %1d\n", -1);
            continue;
          }
          if (y < 1 || y > set->count) continue;
          MeshFace* R = &set->faces[y - 1];
          if (!R->neighbours || !side_may_join(y - 1, x, set, not_downward, pass)) continue;
          side_relabel(pass, P, R);
          for (int32_t k = 0; k < R->neighbours->count; ++k) {
            const int32_t n = R->neighbours->items[k];
            if (!face_is_adjacent(P, n) && !face_adjacency_add(P, n, err)) return 0;
          }
          face_adjacency_free(R);
          changed = true;
        }
      }
    }
  }
  return 1;
}
