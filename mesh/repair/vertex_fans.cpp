#include "mesh/repair/vertex_fans.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "mesh/shells.h"
#include "mesh/tree_walk.h"
#include "mesh/vecbox.h"

namespace {

constexpr double kTiny = 1.0 / 8388608.0;  // 2^-23

bool degenerate(const TopoTriangle* t) { return toptri_bit(t, TRI_BIT_DEGENERATE); }

double dot(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// Unit direction from corner i to corner i + 1 of t; false when it has no
// length.
bool edge_direction(const TopoTriangle* t, int i, float* d) {
  vec3_sub(vertex_point(t->v[(i + 1) % 3]), vertex_point(t->v[i % 3]), d);
  return vec3_normalize_checked(d) != 0;
}

int slot_of(const TopoTriangle* t, const TopoTriangle* n) {
  for (int j = 0; j < 3; ++j)
    if (t->nb[j] == n) return j;
  return -1;
}

// Whether t has an edge at v whose neighbour is n.
bool neighbour_at(const TopoTriangle* t, const MeshVertex* v, const TopoTriangle* n) {
  for (int j = 0; j < 3; ++j)
    if (t->nb[j] == n && (t->v[j] == v || t->v[(j + 1) % 3] == v)) return true;
  return false;
}

const MeshFace* face_of(const MeshFaceSet* set, const TopoTriangle* t) {
  if (!set || t->group < 1 || t->group > set->count) return nullptr;
  return &set->faces[t->group - 1];
}

template <class Convex>
TopoTriangle* transitions(const VertexFan* fan, int* concave, int* convex, Convex&& is_convex) {
  *concave = *convex = 0;
  if (!fan || fan->tris.empty()) return nullptr;
  const std::size_t n = fan->tris.size();
  for (std::size_t i = 0; i < n; ++i) {
    TopoTriangle* p = fan->tris[i == 0 ? n - 1 : i - 1];
    TopoTriangle* q = fan->tris[i];
    const int sp = slot_of(p, q), sq = slot_of(q, p);
    if (sp < 0 || sq < 0 || !edge_leaves_face(p, sp) || !edge_leaves_face(q, sq)) continue;
    if (is_convex(q, p, sp) || is_convex(p, q, sq))
      ++*convex;
    else
      ++*concave;
  }
  return fan->tris[n - 1];
}

int32_t record_group(const MeshVertex* v, const VertexRecordTable* table) {
  if (!table || v->mark < 1 || static_cast<std::size_t>(v->mark) > table->count) return 0;
  return table->entries[v->mark - 1].group;
}

const VertexMarkEntry* record_of(const MeshVertex* v, const VertexRecordTable* table) {
  if (!table || v->mark < 1 || static_cast<std::size_t>(v->mark) > table->count) return nullptr;
  return &table->entries[v->mark - 1];
}

}  // namespace

void vertex_fans_build(MeshContext* ctx, VertexFanTable* out) {
  out->clear();
  tree_for_each_triangle(ctx->tree, ctx, [&](TopoTriangle* t) {
    for (MeshVertex* v : t->v) {
      std::vector<TopoTriangle*>& f = (*out)[v].tris;
      if (std::find(f.begin(), f.end(), t) == f.end()) f.push_back(t);
    }
    return true;
  });
  std::vector<TopoTriangle*> ordered;
  for (auto& [v, fan] : *out) {
    std::vector<TopoTriangle*>& f = fan.tris;
    ordered.clear();
    std::vector<bool> taken(f.size(), false);
    for (std::size_t start = 0; start < f.size(); ++start) {
      if (taken[start]) continue;
      std::size_t at = start;
      taken[at] = true;
      ordered.push_back(f[at]);
      for (;;) {
        std::size_t next = f.size();
        for (std::size_t k = 0; k < f.size() && next == f.size(); ++k)
          if (!taken[k] && neighbour_at(f[at], v, f[k])) next = k;
        if (next == f.size()) break;
        taken[next] = true;
        ordered.push_back(f[next]);
        at = next;
      }
    }
    f.swap(ordered);
  }
}

const VertexFan* vertex_fan(const VertexFanTable* table, const MeshVertex* v) {
  if (!table) return nullptr;
  auto it = table->find(v);
  return it == table->end() ? nullptr : &it->second;
}

bool gen_tr_vtx_avg(double distance, OffsetPoint** out, const TopoTriangle* a, int corner,
                    const TopoTriangle* b, int* err) {
  OffsetPoint* p = new (std::nothrow) OffsetPoint{};
  *out = p;
  if (!p) {
    if (err) *err = 1;
    return false;
  }
  float d[3];
  const bool da = degenerate(a), db = degenerate(b);
  if (da && db) return true;
  if (!da && !db) {
    for (int i = 0; i < 3; ++i) d[i] = (a->normal[i] + b->normal[i]) / 2;
    if (!vec3_normalize_checked(d))
      std::fprintf(stderr, "gen_tr_vtx_avg: normalized vector not found\n");
  } else {
    const float* n = da ? b->normal : a->normal;
    for (int i = 0; i < 3; ++i) d[i] = n[i];
  }
  offset_point(nullptr, d, distance, vertex_point(a->v[corner % 3]), p->p);
  return true;
}

void offset_point(OffsetMarker* marker, const float* direction, double distance,
                  const float* base, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(base[i] + distance * direction[i]);
  if (marker && (marker->kind == 2 || marker->kind == 4) && (marker->flags & 0x02) &&
      !(marker->flags & 0x04))
    marker->flags2 = static_cast<uint8_t>(marker->flags2 | 0x01);
}

void point_box(const float* p, double distance, float* box) {
  for (int i = 0; i < 3; ++i) {
    box[i] = static_cast<float>(p[i] - 2 * distance);
    box[i + 3] = static_cast<float>(p[i] + 2 * distance);
  }
}

bool points_apart(const float* p, const float* q, double x) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(double(p[i]) - q[i]) > x) return true;
  return false;
}

void fan_faces(const VertexFan* fan, int32_t* numbers, int* count) {
  *count = 0;
  if (!fan) return;
  for (const TopoTriangle* t : fan->tris) {
    if (*count >= 100) return;
    if (std::find(numbers, numbers + *count, t->group) == numbers + *count)
      numbers[(*count)++] = t->group;
  }
}

bool fan_face_pair(const VertexFan* fan, int32_t a, int32_t b, TopoTriangle** of_a,
                   TopoTriangle** of_b) {
  if (!fan || fan->tris.empty()) return false;
  const std::size_t n = fan->tris.size();
  for (std::size_t i = 0; i < n; ++i) {
    TopoTriangle* p = fan->tris[i == 0 ? n - 1 : i - 1];
    TopoTriangle* q = fan->tris[i];
    if (p->group == a && q->group == b) {
      *of_a = p, *of_b = q;
      return true;
    }
    if (p->group == b && q->group == a) {
      *of_a = q, *of_b = p;
      return true;
    }
  }
  return false;
}

bool fan_is_mixed(const VertexFan* fan, int32_t face) {
  if (!fan || fan->tris.empty()) return false;
  if (face == 0) face = fan->tris[0]->group;
  for (const TopoTriangle* t : fan->tris)
    if (t->group != face) return true;
  return false;
}

TopoTriangle* fan_transitions(const VertexFan* fan, int* concave, int* convex) {
  const double one = 1.0;
  return transitions(fan, concave, convex, [&](const TopoTriangle* a, const TopoTriangle* b, int e) {
    return tri_edge_convex(a, b, e, &one, nullptr);
  });
}

TopoTriangle* fan_face_transitions(const MeshFaceSet* set, const VertexFan* fan, int* concave,
                                   int* convex) {
  const double one = 1.0;
  return transitions(fan, concave, convex, [&](const TopoTriangle* a, const TopoTriangle* b, int e) {
    return face_edge_convex(set, a, b, e, &one, nullptr);
  });
}

bool edge_leaves_face(const TopoTriangle* t, int slot) {
  const TopoTriangle* n = t->nb[slot];
  return !n || n->group != t->group;
}

namespace {

bool edge_convex_with(const float* normal, const TopoTriangle* a, const TopoTriangle* b, int e,
                      const double* threshold, double* cosine) {
  if (degenerate(a) || degenerate(b)) return false;
  float d[3];
  if (!edge_direction(b, e + 1, d)) {
    edge_direction(b, e + 2, d);
    for (float& x : d) x = -x;
  }
  if (dot(normal, d) >= -kTiny) return true;
  if (!threshold) return false;
  const double c = dot(normal, b->normal);
  if (cosine) *cosine = c;
  return c > *threshold;
}

}  // namespace

bool tri_edge_convex(const TopoTriangle* a, const TopoTriangle* b, int e, const double* threshold,
                     double* cosine) {
  return edge_convex_with(a->normal, a, b, e, threshold, cosine);
}

bool face_edge_convex(const MeshFaceSet* set, const TopoTriangle* a, const TopoTriangle* b, int e,
                      const double* threshold, double* cosine) {
  const MeshFace* f = face_of(set, b);
  if (!f) return false;
  return edge_convex_with(f->normal, a, b, e, threshold, cosine);
}

bool tri_edge_visible(const float* n, bool is_degenerate, const TopoTriangle* b, int e,
                      double threshold) {
  if (is_degenerate || degenerate(b)) return true;
  float u[3], w[3];
  edge_direction(b, e, u);
  edge_direction(b, e + 2, w);
  for (float& x : w) x = -x;
  if (dot(n, u) >= -kTiny && dot(n, w) >= -kTiny) return true;
  return dot(n, b->normal) > threshold;
}

bool corners_share_group(const TopoTriangle* t, const VertexRecordTable* table) {
  const int32_t g0 = record_group(t->v[0], table), g1 = record_group(t->v[1], table),
                g2 = record_group(t->v[2], table);
  return g0 == g1 || g1 == g2 || g0 == g2;
}

bool corners_one_group(const TopoTriangle* t, const VertexRecordTable* table) {
  const int32_t g0 = record_group(t->v[0], table);
  return g0 == record_group(t->v[1], table) && g0 == record_group(t->v[2], table);
}

bool vertex_group_in_triangles(const VertexMarkEntry* record, const VertexRecordTable* table) {
  if (record->flags & 0x01) return true;
  for (const TriCell* c = record->tris; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    int n = 0;
    for (const MeshVertex* v : t->v) n += record_group(v, table) == record->group;
    if (n >= 2) return true;
  }
  return false;
}

bool tri_free_of_flagged(const TopoTriangle* t, const VertexRecordTable* table) {
  for (const MeshVertex* v : t->v) {
    const VertexMarkEntry* r = record_of(v, table);
    if (r && (r->flags & (0x04 | 0x10 | 0x20 | 0x40))) return false;
  }
  return true;
}

bool tree_collect_flagged(TreeNode* node, const VertexRecordTable* table, TriCell** out, int* count,
                          int* err, MeshContext* ctx) {
  return tree_walk_leaves(node, nullptr, 3, [&](TreeNode* n) {
    for (TriCell* c = n->tris; c; c = c->next) {
      TriRecord* r = c->tri;
      if (!r || !r->topo || r->stamp == ctx->visit_stamp) continue;
      if (toptri_bit(r->topo, TRI_BIT_LOADED) || tri_free_of_flagged(r->topo, table)) continue;
      TriCell* cell = trilist_push(out, 0, ctx);
      if (!cell) {
        if (err) *err = 1;
        return false;
      }
      cell->tri = tri_addref(r);
      if (count) ++*count;
      r->stamp = ctx->visit_stamp;
    }
    return true;
  });
}

bool vertex_normal_range(VertexOffsetRecord* record, TriCell** negative, bool* all_ahead, int* err,
                         MeshContext* ctx) {
  bool any = false;
  for (TriCell* c = record->tris; c; c = c->next) {
    const TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t || degenerate(t)) continue;
    const double v = dot(t->normal, record->direction);
    if (!any || v < record->min_dot) record->min_dot = v;
    if (!any || v > record->max_dot) record->max_dot = v;
    any = true;
    if (v < 0 && negative) {
      TriCell* cell = trilist_push(negative, 0, ctx);
      if (!cell) {
        if (err) *err = 1;
        return false;
      }
      cell->tri = tri_addref(c->tri);
    }
  }
  if (all_ahead) *all_ahead = !(record->min_dot < 0);
  return true;
}

bool vertex_direction(VertexOffsetRecord* record) {
  float d[3];
  vec3_sub(record->b, record->a, d);
  if (!vec3_normalize_checked(d)) return false;
  for (int i = 0; i < 3; ++i) record->direction[i] = d[i];
  return true;
}

bool replace_vertex_refs(VertexOffsetRecord* record, MeshVertex* old_vertex,
                         MeshVertex* new_vertex) {
  auto swap = [&](MeshVertex*& ref) {
    if (ref != old_vertex || !old_vertex) return;
    ref = vertex_addref(new_vertex);
    vertex_release(old_vertex);
  };
  swap(record->vertex);
  for (VertexOffsetItem& item : record->items) {
    for (MeshVertex*& c : item.corners) swap(c);
    swap(item.vertex);
  }
  return true;
}

bool vertex_offset_copy(VertexOffsetRecord* record, double distance, int* err) {
  float p[3];
  offset_point(nullptr, record->direction, distance, record->source, p);
  MeshVertex* v = nullptr;
  if (!vertex_new_at(&v, p)) {
    if (err) *err = 1;
    return false;
  }
  record->copy = vertex_addref(v);
  return true;
}
