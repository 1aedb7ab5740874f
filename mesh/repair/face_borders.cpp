// Border polygons of the separation tool's faces and the smoothing of their
// borders.
#include <cmath>
#include <cstring>

#include "mesh/repair/chains.h"
#include "mesh/repair/face_groups.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

int32_t border_face = 0;

namespace {

inline double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

inline bool assigned(const TopoTriangle* t) { return toptri_bit(t, FACE_BIT_ASSIGNED); }

// ---- Tracer rules: only the face's own triangles count as linked ----

int face_edge_linked(const TopoTriangle* t, int e, void*) {
  const TopoTriangle* n = t->nb[e];
  return n && assigned(n) && n->group == t->group;
}

int face_tri_member(const TopoTriangle* t, void*) { return t->group == border_face; }

int face_linked_count(const TopoTriangle* t, void*) {
  return face_edge_linked(t, 0, nullptr) + face_edge_linked(t, 1, nullptr) +
         face_edge_linked(t, 2, nullptr);
}

int face_start_filter(const TriRecord* rec, const MeshContext* ctx, void*) {
  if (!rec->topo || rec->topo->group != border_face || rec->stamp == ctx->visit_stamp) return 0;
  const int n = face_linked_count(rec->topo, nullptr);
  return n == 1 || n == 2;
}

int face_corner_on_border(const TopoTriangle* t, int k, void*) {
  return face_edge_linked(t, k, nullptr) != face_edge_linked(t, (k + 2) % 3, nullptr);
}

const ChainHooks kFaceHooks = {face_edge_linked,  face_tri_member, face_start_filter,
                               face_corner_on_border, face_linked_count, nullptr,
                               nullptr,           nullptr,         nullptr};

// Sets border_face for its lifetime.
class BorderFaceScope {
 public:
  explicit BorderFaceScope(int32_t number) : saved_(border_face) { border_face = number; }
  ~BorderFaceScope() { border_face = saved_; }
  BorderFaceScope(const BorderFaceScope&) = delete;
  BorderFaceScope& operator=(const BorderFaceScope&) = delete;

 private:
  int32_t saved_;
};

// A temporary polygon list, freed on every way out.
struct PolygonListGuard {
  PolygonNode* list = nullptr;
  ~PolygonListGuard() { plg_list_free(&list); }
};

// ---- Corners of a closed border ----

// Index of the point before b (the point before point 0 of a closed border
// is point count - 2).
inline int32_t prev_index(const IntersectionPolygon* plg, int32_t b) {
  return b == 0 ? plg->count - 2 : b - 1;
}

inline const float* pos(const IntersectionPolygon* plg, int32_t i) { return plg->points[i].pos; }

TopoTriangle* segment_tri(const IntersectionPolygon* plg, int32_t s) {
  if (!plg->edges || s < 0 || s >= plg->edge_count || !plg->edges[s].tri) return nullptr;
  return plg->edges[s].tri->topo;
}

bool unit_from(const float* from, const float* to, float* out) {
  vec3_sub(to, from, out);
  return vec3_normalize_checked(out) != 0;
}

MeshFace* face_of(MeshFaceSet* set, const TopoTriangle* t) {
  const int32_t n = t->group;
  return n >= 1 && n <= set->count ? &set->faces[n - 1] : nullptr;
}

// Thinness of a triangle: the altitude toptri_shape gives (0 when it has none).
double thinness(const TopoTriangle* t) {
  double c = 0.0, h = 0.0;
  int e = 0;
  return toptri_shape(t, &c, &h, &e) ? h : 0.0;
}

bool edge_joining(const TopoTriangle* t, const float* a, const float* b, int* e) {
  return t && toptri_find_edge(a, b, t, e) != 0;
}

}  // namespace

bool border_corner_sharp(const IntersectionPolygon* plg, int32_t b) {
  float u[3], w[3];
  if (!unit_from(pos(plg, b), pos(plg, prev_index(plg, b)), u) ||
      !unit_from(pos(plg, b), pos(plg, b + 1), w))
    return false;
  return dot3(u, w) > sharp_corner_cos;
}

int corner_turn(const IntersectionPolygon* plg, int32_t b, const float* normal) {
  float u[3], w[3], x[3];
  vec3_sub(pos(plg, prev_index(plg, b)), pos(plg, b), u);
  vec3_sub(pos(plg, b + 1), pos(plg, b), w);
  vec3_cross(u, w, x);
  if (!vec3_normalize_checked(x)) return 0;
  const double s = dot3(x, normal);
  constexpr double kTurnTol = 1.1920929e-7;
  if (s < -kTurnTol) return 1;
  if (s > kTurnTol) return -1;
  return 0;
}

bool corner_same_triangle(const IntersectionPolygon* plg, int32_t b) {
  const TopoTriangle* before = segment_tri(plg, prev_index(plg, b));
  return before && before == segment_tri(plg, b);
}

TopoTriangle* corner_notch_triangle(const IntersectionPolygon* plg, int32_t b) {
  const int32_t p = prev_index(plg, b), q = b + 1;
  const TopoTriangle* tp = segment_tri(plg, p);
  const TopoTriangle* tq = segment_tri(plg, b);
  int ep = 0, eq = 0;
  if (!edge_joining(tp, pos(plg, p), pos(plg, b), &ep) ||
      !edge_joining(tq, pos(plg, b), pos(plg, q), &eq))
    return nullptr;
  TopoTriangle* u = tp->nb[ep];
  return u && u == tq->nb[eq] ? u : nullptr;
}

MeshFace* spike_target_face(int e, const TopoTriangle* t, const SeparationParams* params,
                            MeshFaceSet* set) {
  if (toptri_neighbour_count(t) < 3) return nullptr;
  MeshFace* last = nullptr;
  MeshFace* best = nullptr;
  double best_cos = -1.0;
  for (int i = 0; i < 3; ++i) {
    if (i == e) continue;
    const TopoTriangle* s = t->nb[i];
    if (s->group == t->group) continue;
    MeshFace* c = face_of(set, s);
    if (!c) continue;
    last = c;
    const double cs = dot3(c->normal, t->normal);
    if (cs >= params->area_cos - join_cos_margin && cs >= best_cos) {
      best = c;
      best_cos = cs;
    }
  }
  if (best) return best;
  return thinness(t) < thin_limit ? last : nullptr;
}

MeshFace* notch_may_join(const MeshFace* face, MeshFaceSet* set, const TopoTriangle* u,
                         const SeparationParams* params) {
  const double c = dot3(face->normal, u->normal);
  if (c >= params->area_cos - join_cos_margin || thinness(u) < thin_limit) return face_of(set, u);
  return nullptr;
}

void face_move_triangle(MeshFace* from, MeshFace* to, TopoTriangle* t) {
  TriCell* before = nullptr;
  TriCell* cell = from->tris;
  while (cell && !(cell->tri && cell->tri->topo == t)) {
    before = cell;
    cell = cell->next;
  }
  if (!cell) return;
  TriCell* from_tail = face_tris_tail(from);
  (before ? before->next : from->tris) = cell->next;
  if (cell == from_tail) from->tris_tail = before;
  --from->tri_count;
  cell->next = nullptr;
  if (TriCell* to_tail = face_tris_tail(to))
    to_tail->next = cell;
  else
    to->tris = cell;
  to->tris_tail = cell;
  ++to->tri_count;
  t->group = to->number;
  for (const MeshVertex* v : t->v) box_add_point(to->box, vertex_point(v));
}

bool tri_is_island(const TopoTriangle* u, const MeshFace* face) {
  for (const TopoTriangle* n : u->nb)
    if (!n || n->group != face->number) return false;
  return true;
}

int32_t island_remove_index(int32_t b, const IntersectionPolygon* plg, const TopoTriangle* u,
                            int32_t prev, int32_t next) {
  if (plg->count == 4) return 0;
  auto touches = [u](const TopoTriangle* t) {
    return t && (t->nb[0] == u || t->nb[1] == u || t->nb[2] == u);
  };
  const int32_t after = next < plg->edge_count ? next : 0;
  if (touches(segment_tri(plg, prev)) && touches(segment_tri(plg, b)) &&
      touches(segment_tri(plg, after)))
    return prev;
  return prev - 1;
}

int plg_smooth_face_border(PolygonNode* list, int*, SeparationParams* params, MeshFaceSet* set,
                           MeshFace* face) {
  // face points into the set's array, which does not grow here.
  for (PolygonNode* node = list; node; node = node->next) {
    IntersectionPolygon* plg = node->polygon;
    int32_t b = 0;
    while (plg->count > 0 && b < plg->count - 1) {
      const int32_t p = prev_index(plg, b), q = b + 1;
      if (p < 0 || !border_corner_sharp(plg, b)) {
        ++b;
        continue;
      }
      const int turn = corner_turn(plg, b, face->normal);
      if (corner_same_triangle(plg, b) && turn == 1) {
        TopoTriangle* t = segment_tri(plg, b);
        int e = 0;
        MeshFace* g = nullptr;
        if (edge_joining(t, pos(plg, p), pos(plg, q), &e))
          g = spike_target_face(e, t, params, set);
        if (g && g->kind == FACE_KIND_OK) {
          plg_remove_point(plg, b, t->nb[e]->rec);
          face_move_triangle(face, g, t);
          continue;
        }
        ++b;
        continue;
      }
      TopoTriangle* u = corner_notch_triangle(plg, b);
      int eu = 0;
      MeshFace* g = nullptr;
      if (u && turn == -1 && edge_joining(u, pos(plg, p), pos(plg, q), &eu))
        g = notch_may_join(face, set, u, params);
      // A triangle already in the face changes nothing.
      if (!g || g == face || g->kind != FACE_KIND_OK) {
        ++b;
        continue;
      }
      if (tri_is_island(u, face)) {
        const int32_t before = plg->count;
        if (plg->count == 4 || q < plg->edge_count || p > 0) {
          const int32_t at = island_remove_index(b, plg, u, p, q);
          for (int k = 0; k < 3; ++k)
            if (plg->count > 0) plg_remove_point(plg, at, nullptr);
        }
        // Nothing removed: the corner is passed.
        if (plg->count == before) ++b;
      } else {
        plg_remove_point(plg, b, u->rec);
      }
      face_move_triangle(g, face, u);
    }
  }
  return 1;
}

int face_border_polygons(MeshFace* face, PolygonNode** out, int32_t* count, int* err,
                         MeshContext* ctx) {
  BorderFaceScope scope(face->number);
  ++ctx->visit_stamp;
  int e = 0;
  int ok = 1;
  if (face->tri_count == 1 && face->tris && face->tris->tri)
    ok = trace_single_triangle(face->tris->tri, out, count, &e);
  else
    ok = trace_leaf(face->tris, out, count, &e, &kFaceHooks, ctx);
  if (ok) ok = plg_list_split_touching(out, count, &e);
  if (e && err) *err = e;
  return ok;
}

int faces_border_polygons(SeparationParams*, MeshFaceSet* set, int* err, MeshContext* ctx) {
  // Tracing changes neither the tree nor its points: the big leaves' corner
  // indexes serve every face.
  ChainIndexScope indexes;
  for (int32_t i = 0; i < set->count; ++i) {
    MeshFace& f = set->faces[i];
    if (!face_border_polygons(&f, &f.plgs, &f.plg_count, err, ctx)) return 0;
  }
  return 1;
}

int faces_smooth_borders(MeshFaceSet* set, SeparationParams* params, int* err, MeshContext* ctx) {
  for (int32_t i = 0; i < set->count; ++i) {
    if (set->faces[i].kind != FACE_KIND_OK) continue;
    PolygonListGuard tmp;
    int32_t n = 0;
    if (!face_border_polygons(&set->faces[i], &tmp.list, &n, err, ctx)) return 0;
    if (!plg_smooth_face_border(tmp.list, err, params, set, &set->faces[i])) return 0;
  }
  return 1;
}
