// Face cleanup, ordering and classification of the separation tool.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

inline double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

inline double edge_length(const TopoTriangle* t, int i) {
  return point_distance(vertex_point(t->v[i]), vertex_point(t->v[(i + 1) % 3]), 3);
}

// Runs fn(i) for every face position; faces are independent, so the result
// is the same for any number of threads.
template <class Fn>
void each_face(MeshFaceSet* set, Fn&& fn) {
  const int32_t n = set->count;
  if (n < 64) {
    for (int32_t i = 0; i < n; ++i) fn(i);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<int32_t>(0, n, 16),
                    [&](const tbb::blocked_range<int32_t>& r) {
                      for (int32_t i = r.begin(); i != r.end(); ++i) fn(i);
                    });
}

// The order of the exchange sort: for each position i, every later position
// j in turn is exchanged with i when swap(record i, record j). before(a, b)
// must be the same test seen from the other side (swap(a, b) == before(b, a))
// and a strict order: when it separates every pair, the exchange sort sorts
// by it and std::sort gives the same order; only ties need the exchanges.
template <class Before>
std::vector<int32_t> exchange_order(int32_t n, Before before) {
  std::vector<int32_t> idx(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) idx[std::size_t(i)] = i;
  std::vector<int32_t> sorted = idx;
  std::sort(sorted.begin(), sorted.end(), before);
  bool ties = false;
  for (std::size_t k = 1; k < sorted.size() && !ties; ++k)
    ties = !before(sorted[k - 1], sorted[k]);
  if (!ties) return sorted;
  for (std::size_t i = 0; i + 1 < idx.size(); ++i)
    for (std::size_t j = i + 1; j < idx.size(); ++j)
      if (before(idx[j], idx[i])) std::swap(idx[i], idx[j]);
  return idx;
}

// Puts the records in the given order (each moved once) and renumbers.
void reorder_faces(MeshFaceSet* set, const std::vector<int32_t>& order) {
  std::vector<MeshFace> moved(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) moved[k] = set->faces[order[k]];
  if (!moved.empty()) std::memcpy(set->faces, moved.data(), sizeof(MeshFace) * moved.size());
  face_set_renumber(set);
}

bool face_is_curved_patch(const MeshFace& f) {
  FaceBorderSums s{0.0, 0.0, 0.0};
  for (const TriCell* c = f.tris; c; c = c->next)
    if (c->tri && c->tri->topo) face_border_sums(c->tri->topo, &s);
  constexpr double kPi = 3.1415927, kTwoPi = 6.2831854;
  return double(smooth_border_share) * s.border <= s.smooth &&
         s.border <= kTwoPi * std::sqrt(s.area / kPi) * double(compactness_factor);
}

}  // namespace

void face_border_sums(const TopoTriangle* t, FaceBorderSums* sums) {
  sums->area += toptri_area(t);
  for (int i = 0; i < 3; ++i) {
    const TopoTriangle* n = t->nb[i];
    if (!n || n->group == t->group || toptri_has_error(n)) continue;
    const double l = edge_length(t, i);
    sums->border += l;
    if (dot3(t->normal, n->normal) >= smooth_border_cos) sums->smooth += l;
  }
}

void faces_dissolve_curved(MeshFaceSet* set, MeshContext* ctx) {
  // Whether a face goes does not depend on the faces dissolved before it:
  // their triangles get number 0, which no face has.
  std::vector<char> dissolve(static_cast<std::size_t>(set->count), 0);
  each_face(set, [&](int32_t i) {
    const MeshFace& f = set->faces[i];
    dissolve[std::size_t(i)] = f.kind == FACE_KIND_OK && face_is_curved_patch(f);
  });
  int32_t kept = 0;
  for (int32_t i = 0; i < set->count; ++i) {
    MeshFace& f = set->faces[i];
    if (dissolve[std::size_t(i)]) {
      for (TriCell* c = f.tris; c; c = c->next) {
        if (!c->tri || !c->tri->topo) continue;
        toptri_clear_bit(c->tri->topo, FACE_BIT_ASSIGNED);
        c->tri->topo->group = 0;
      }
      trilist_free(&f.tris, ctx ? ctx : set->context);
      f.tris_tail = nullptr;
      plg_list_free(&f.plgs);
      trilist_free(&f.aux_tris, ctx ? ctx : set->context);
      continue;
    }
    if (kept != i) set->faces[kept] = f;
    ++kept;
  }
  if (kept == set->count) return;
  std::memset(set->faces + kept, 0, sizeof(MeshFace) * std::size_t(set->count - kept));
  set->count = kept;
  face_set_renumber(set);
}

int faces_sort_by_area(MeshFaceSet* set) {
  const MeshFace* f = set->faces;
  reorder_faces(set, exchange_order(set->count, [f](int32_t a, int32_t b) {
                  return f[a].area > f[b].area;
                }));
  return set->count;
}

bool face_height_order(int height_key, const MeshFace* i, const MeshFace* j) {
  const float zi0 = i->box[2], zi1 = i->box[5], zj0 = j->box[2], zj1 = j->box[5];
  if (height_key == 1) return zj1 > zi1 || (zj1 == zi1 && zj0 > zi0);
  return zj0 < zi0 || (zj0 == zi0 && zj1 < zi1);
}

void faces_sort_by_height(MeshFaceSet* set, int height_key) {
  const MeshFace* f = set->faces;
  reorder_faces(set, exchange_order(set->count, [f, height_key](int32_t a, int32_t b) {
                  return face_height_order(height_key, &f[b], &f[a]);
                }));
}

void face_normal_spread(MeshFace* face, int update) {
  double sum[3] = {0.0, 0.0, 0.0};
  double least = 1.0;
  for (const TriCell* c = face->tris; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    const float* n = c->tri->topo->normal;
    for (int k = 0; k < 3; ++k) sum[k] += n[k];
    least = std::min(least, dot3(face->normal, n));
  }
  face->min_normal_cos = least;
  if (!update || face->tri_count <= 1) return;
  float v[3] = {float(sum[0]), float(sum[1]), float(sum[2])};
  float u[3] = {v[0], v[1], v[2]};
  std::memcpy(face->normal, vec3_normalize_checked(u) ? u : v, sizeof face->normal);
}

void faces_normal_spread(MeshFaceSet* set, int update) {
  each_face(set, [&](int32_t i) { face_normal_spread(&set->faces[i], update); });
}

void faces_border_lengths(MeshFaceSet* set) {
  each_face(set, [&](int32_t i) {
    MeshFace& f = set->faces[i];
    double open = 0.0, shared = 0.0;
    for (const TriCell* c = f.tris; c; c = c->next) {
      const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      for (int e = 0; e < 3; ++e) {
        const TopoTriangle* n = t->nb[e];
        if (!n)
          open += edge_length(t, e);
        else if (n->group != t->group)
          shared += edge_length(t, e);
      }
    }
    f.open_border_len = open;
    f.shared_border_len = shared;
  });
}

double trilist_error_area(const TriCell* list) {
  double e = 0.0;
  for (const TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo && toptri_has_error(c->tri->topo)) e += toptri_area(c->tri->topo);
  return e;
}

bool face_error_area_high(const TriCell* list) {
  const double a = trilist_area(list);
  return a > 0.0 && trilist_error_area(list) / a > error_area_share;
}

void face_classify(MeshFace* face) {
  face->kind = FACE_KIND_OK;
  if (face->tri_count == 1 && face->tris && face->tris->tri && face->tris->tri->topo &&
      toptri_bit(face->tris->tri->topo, FACE_BIT_DUPLICATE))
    face->kind = FACE_KIND_DUPLICATE;
  if (face->kind == FACE_KIND_OK && face_error_area_high(face->tris))
    face->kind = FACE_KIND_OVERLAPPING;
}

void faces_classify(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) set->faces[i].kind = FACE_KIND_NONE;
  each_face(set, [&](int32_t i) { face_classify(&set->faces[i]); });
}

int faces_cut_links(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) {
    for (TriCell* c = set->faces[i].tris; c; c = c->next) {
      TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
      if (!t) continue;
      for (int e = 0; e < 3; ++e) {
        TopoTriangle* n = t->nb[e];
        if (!n || n->group == t->group) continue;
        // A link of one side only is cut as well.
        for (int k = 0; k < 3; ++k)
          if (n->nb[k] == t) n->nb[k] = nullptr;
        t->nb[e] = nullptr;
      }
    }
  }
  return 1;
}
