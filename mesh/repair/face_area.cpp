#include "mesh/repair/face_area.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "mesh/tolerance.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

int merge_small_on = 1;
int merge_near_on = 1;
int merge_parallel_on = 1;
int reverse_mark_on = 1;

namespace {

double dot(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

double distance(const float* a, const float* b) {
  const double d[3] = {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

bool boxes_meet(const MeshFace& a, const MeshFace& b) {
  return box_overlaps_inline(a.box, b.box, 3);
}

double summed_area(const MeshFaceSet* set) {
  double s = 0.0;
  for (int32_t i = 0; i < set->count; ++i) s += set->faces[i].area;
  return s;
}

const MeshFace* face_of(const MeshFaceSet* set, const TopoTriangle* t) {
  if (!set || t->group < 1 || t->group > set->count) return nullptr;
  return &set->faces[t->group - 1];
}

// Area grouping and its merges, or the same with the given tests.
int group_and_merge(FaceSeedTest seed, FaceGrowTest grow, SeparationParams* params,
                    MeshFaceSet* set, const VertexFanTable* fans, int* err, MeshContext* ctx) {
  if (!set->context) set->context = ctx;
  FaceTestsScope tests(seed, grow);
  static const int passes[] = {1, 4};
  if (!faces_run_passes(passes, 2, params, set, err, ctx)) return 0;
  faces_sort_by_area(set);
  faces_normal_spread(set, 1);
  faces_border_lengths(set);
  faces_merge_small(params, set);
  faces_merge_near(params, set, fans);
  faces_merge_parallel(params, set);
  return 1;
}

// The edge of t joining points a and b, or -1.
int edge_joining(const TopoTriangle* t, const float* a, const float* b) {
  int k = -1;
  return toptri_find_edge(a, b, t, &k) ? k : -1;
}

}  // namespace

// ---- Grouping runs ---------------------------------------------------------------------

bool area_seed_test(const SeparationParams*, const TopoTriangle* t, int pass) {
  if (pass == 4) return true;
  if (pass != 1) return false;
  for (const float* d : axis_dirs)
    if (dot(t->normal, d) >= axis_cos) return true;
  return false;
}

bool area_grow_test(const SeparationParams* params, const float* face_normal, const float*,
                    const TopoTriangle*, const TopoTriangle* cand, int pass) {
  const double c = dot(face_normal, cand->normal);
  if (pass == 4) return c >= params->area_cos;
  if (pass == 1) return c >= parallel_cos;
  return false;
}

bool accept_all_seed(const SeparationParams*, const TopoTriangle*, int) { return true; }

bool accept_all_grow(const SeparationParams*, const float*, const float*, const TopoTriangle*,
                     const TopoTriangle*, int) {
  return true;
}

int faces_group_area(SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans,
                     int* err, MeshContext* ctx) {
  return group_and_merge(area_seed_test, area_grow_test, params, set, fans, err, ctx);
}

int faces_group_components(SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans,
                           int* err, MeshContext* ctx) {
  return group_and_merge(accept_all_seed, accept_all_grow, params, set, fans, err, ctx);
}

int faces_group_components_sorted(SeparationParams* params, MeshFaceSet* set, int* err,
                                  MeshContext* ctx) {
  if (!set->context) set->context = ctx;
  FaceTestsScope tests(accept_all_seed, accept_all_grow);
  static const int passes[] = {1, 4};
  if (!faces_run_passes(passes, 2, params, set, err, ctx)) return 0;
  faces_sort_by_area(set);
  return 1;
}

// ---- Merging by area -------------------------------------------------------------------

void face_mark_reversed(int32_t position, MeshFaceSet* set) {
  if (!reverse_mark_on) return;
  for (TriCell* c = set->faces[position].tris; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_set_bit(c->tri->topo, FACE_BIT_REVERSED);
}

bool face_is_small(const MeshFace* face, double limit) {
  const double tol = point_tolerance;
  if (face->area < tol) return true;
  const double diagonal = distance(face->box, face->box + 3);
  const double w = face->area / diagonal;
  if (!(w >= tol)) return true;
  return diagonal / w > 10 && w < 0.1 && w < limit;
}

bool trilist_edge_into_face(int32_t face, const TriCell* list, TopoTriangle** tri, int* edge) {
  for (const TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (int j = 0; j < 3; ++j)
      if (t->nb[j] && t->nb[j]->group == face) {
        if (tri) *tri = t;
        if (edge) *edge = j;
        return true;
      }
  }
  return false;
}

double trilist_border_with_face(int32_t face, const TriCell* list) {
  double sum = 0.0;
  for (const TriCell* c = list; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (int j = 0; j < 3; ++j)
      if (t->nb[j] && t->nb[j]->group == face)
        sum += distance(vertex_point(t->v[j]), vertex_point(t->v[(j + 1) % 3]));
  }
  return sum;
}

bool fan_has_faces(const VertexFan* fan, int32_t a, int32_t b) {
  if (!fan) return false;
  bool has_a = false, has_b = false;
  for (const TopoTriangle* t : fan->tris) {
    has_a = has_a || t->group == a;
    has_b = has_b || t->group == b;
  }
  return has_a && has_b;
}

void faces_merge_small(const SeparationParams* params, MeshFaceSet* set) {
  if (!merge_small_on) return;
  const double total = summed_area(set);
  const double share = 1.0 - params->area_cos;
  const double limit = share * params->area_limit;
  for (int32_t i = set->count - 1; i >= 0; --i) {
    if (i >= set->count) continue;
    const MeshFace& f = set->faces[i];
    if (f.area > share * total || !face_is_small(&f, limit)) continue;
    int32_t best = -1;
    double best_len = 0.0;
    for (int32_t j = 0; j < set->count; ++j) {
      if (j == i || !boxes_meet(f, set->faces[j])) continue;
      if (!trilist_edge_into_face(set->faces[j].number, f.tris, nullptr, nullptr)) continue;
      const double len = trilist_border_with_face(set->faces[j].number, f.tris);
      if (best < 0 || len > best_len) best = j, best_len = len;
    }
    if (best < 0) continue;
    if (dot(set->faces[best].normal, f.normal) < 0) face_mark_reversed(i, set);
    face_merge(set, best, i);
  }
}

void face_far_corners(const MeshFace* a, const MeshFace* b, const MeshVertex* r, bool strict,
                      const VertexFanTable* fans, double* deviation, double* reach,
                      bool* fan_test) {
  *deviation = 0.0;
  *reach = 0.0;
  *fan_test = false;
  const float* rp = vertex_point(r);
  for (const TriCell* c = b->tris; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (const MeshVertex* v : t->v) {
      if (v == r) continue;
      float d[3];
      vec3_sub(vertex_point(v), rp, d);
      const double h = std::fabs(dot(a->normal, d));
      const double g = strict ? std::fabs(dot(b->normal, d)) : double(FLT_MAX);
      const bool both = fan_has_faces(vertex_fan(fans, v), a->number, b->number);
      const double m = std::min(h, g);
      if (m > *deviation) {
        *deviation = m;
        *fan_test = both;
      }
      if (!both) *reach = std::max(*reach, vec3_length(d));
    }
  }
}

bool face_may_absorb(const SeparationParams* params, const VertexFanTable* fans, double c,
                     const MeshFaceSet* set, int32_t a, int32_t b) {
  const MeshFace& fa = set->faces[a];
  const MeshFace& fb = set->faces[b];
  TopoTriangle* t = nullptr;
  int e = -1;
  if (!trilist_edge_into_face(fa.number, fb.tris, &t, &e)) return false;
  const double limit = (1.0 - params->area_cos) * params->area_limit;
  const bool small_area = params->area_limit > fb.area && fb.area < 0.1;
  const bool strict = std::fabs(c) > 0.8 && small_area;
  double d = 0.0, reach = 0.0;
  bool fan_test = false;
  face_far_corners(&fa, &fb, t->v[e], strict, fans, &d, &reach, &fan_test);
  if (d <= limit && (reach < params->area_limit || small_area)) return true;
  if (d < params->area_limit && fan_test && reach < params->area_limit) return true;
  return face_is_small(&fb, limit);
}

void faces_merge_near(const SeparationParams* params, MeshFaceSet* set, const VertexFanTable* fans) {
  if (!merge_near_on || set->count < 2) return;
  const double big = (1.0 - params->area_cos) * summed_area(set);
  for (int32_t i = 0; i < set->count; ++i) {
    for (int32_t j = i + 1; j < set->count; ++j) {
      const MeshFace& fj = set->faces[j];
      if (fj.area > big || !boxes_meet(set->faces[i], fj)) continue;
      const double c = dot(set->faces[i].normal, fj.normal);
      if (!face_may_absorb(params, fans, c, set, i, j)) continue;
      if (c < 0) face_mark_reversed(j, set);
      face_merge(set, i, j);
      j = i;  // the scan restarts after i
    }
  }
}

void faces_merge_parallel(const SeparationParams* params, MeshFaceSet* set) {
  if (!merge_parallel_on) return;
  for (int32_t i = 0; i < set->count; ++i) {
    for (int32_t j = i + 1; j < set->count; ++j) {
      MeshFace& fj = set->faces[j];
      if (!boxes_meet(set->faces[i], fj) || dot(set->faces[i].normal, fj.normal) <= params->area_cos)
        continue;
      if (!trilist_edge_into_face(set->faces[i].number, fj.tris, nullptr, nullptr)) continue;
      face_normal_spread(&fj, 0);
      face_merge(set, i, j);
      j = i;
    }
  }
}

// ---- Relinking open borders ----------------------------------------------------------------

bool collected_has_flagged(const std::vector<EdgeUser>& collected) {
  for (const EdgeUser& u : collected) {
    const TopoTriangle* t = u.first;
    if (toptri_bit(t, TRI_BIT_DUPLICATE) || toptri_bit(t, TRI_BIT_DUPLICATE_IN_SHELL) ||
        toptri_bit(t, TRI_BIT_INTERSECT) || toptri_bit(t, TRI_BIT_INTERSECT_IN_SHELL))
      return true;
  }
  return false;
}

bool collected_all_ok(const MeshFaceSet* set, const std::vector<EdgeUser>& collected) {
  for (const EdgeUser& u : collected) {
    const MeshFace* f = face_of(set, u.first);
    if (!f || f->kind != FACE_KIND_OK) return false;
  }
  return true;
}

int edge_relink_openings(const TopoTriangle* t, const std::vector<EdgeUser>& collected, int e) {
  int n = 0;
  for (const EdgeUser& u : collected) {
    if (u.first == t || u.first->nb[u.second]) continue;
    int sign = 0;
    double opening = 0.0;
    n += edge_opening(t, e, u.first, u.second, &sign, &opening) ? 1 : 0;
  }
  return n;
}

bool edge_relink_best(TopoTriangle* t, const std::vector<EdgeUser>& collected, int e) {
  const EdgeUser* minus = nullptr;
  const EdgeUser* plus = nullptr;
  double minus_cos = -1.0, plus_cos = 1.0;
  for (const EdgeUser& u : collected) {
    if (u.first == t || u.first->nb[u.second]) continue;
    int sign = 0;
    double opening = 0.0;
    if (!edge_opening(t, e, u.first, u.second, &sign, &opening)) continue;
    if (sign < 0 && opening > minus_cos) minus = &u, minus_cos = opening;
    if (sign > 0 && opening < plus_cos) plus = &u, plus_cos = opening;
  }
  const EdgeUser* pick = minus ? minus : plus;
  if (!pick) return false;
  t->nb[e] = pick->first;
  pick->first->nb[pick->second] = t;
  return true;
}

bool edge_relink(TopoTriangle* t, const std::vector<EdgeUser>& collected, int e) {
  if (collected_has_flagged(collected)) {
    edge_relink_openings(t, collected, e);
    return false;
  }
  return edge_relink_best(t, collected, e);
}

int plg_relink(MeshFaceSet* set, int mode, const IntersectionPolygon* plg, int* edge, int* err,
               MeshContext* ctx) {
  if (edge) *edge = -1;
  if (!plg || plg->count < 3 || !plg->edges) return 1;
  std::vector<EdgeUser> users;
  try {
    for (int32_t k = 0; k <= plg->count - 3 && k < plg->edge_count; ++k) {
      TriRecord* rec = plg->edges[k].tri;
      TopoTriangle* t = rec ? rec->topo : nullptr;
      if (!t) continue;
      const int e = edge_joining(t, plg->points[k].pos, plg->points[k + 1].pos);
      if (e < 0 || t->nb[e]) continue;
      edge_triangles_collect(t, e, users, ctx);
      bool use = false;
      if (mode == 1)
        use = collected_all_ok(set, users);
      else if (mode == 0 || mode == 2 || mode == 3)
        use = true;
      if (use) edge_relink(t, users, e);
      if (edge) *edge = e;
      edge_collection_release(users);
    }
  } catch (const std::bad_alloc&) {
    edge_collection_release(users);
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int face_relink(MeshFaceSet* set, int mode, int32_t position, int* err, MeshContext* ctx) {
  for (PolygonNode* n = set->faces[position].plgs; n; n = n->next)
    if (!plg_relink(set, mode, n->polygon, nullptr, err, ctx)) return 0;
  return 1;
}

int faces_relink(MeshFaceSet* set, int mode, int* err, MeshContext* ctx) {
  for (int32_t i = 0; i < set->count; ++i) {
    if (mode == 1 && set->faces[i].kind != FACE_KIND_OK) continue;
    if (!face_relink(set, mode, i, err, ctx)) return 0;
  }
  return 1;
}

int faces_relink_open_edges(MeshFaceSet* set, int* err, MeshContext* ctx) {
  return faces_relink(set, 1, err, ctx);
}

// ---- Small helpers ----------------------------------------------------------------------------

bool corner_is_lowest(int coord, const float* const corners[3], int index, double offset) {
  const double c = corners[index][coord] + offset;
  return c < corners[(index + 1) % 3][coord] && c < corners[(index + 2) % 3][coord];
}

void face_apply_normal(MeshFace* face) {
  for (TriCell* c = face->tris; c; c = c->next)
    if (c->tri && c->tri->topo)
      for (int i = 0; i < 3; ++i) c->tri->topo->normal[i] = face->normal[i];
}

void faces_apply_normals(MeshFaceSet* set) {
  for (int32_t i = 0; i < set->count; ++i) face_apply_normal(&set->faces[i]);
}
