#include "mesh/repair/refine_marked.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "mesh/refine.h"
#include "mesh/tolerance.h"
#include "mesh/topology.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

namespace {

constexpr int kMarkBit = TRI_BIT_GAP;  // bit 7 of status byte 3

void widen_box(TriRecord* rec) {
  toptri_box(rec->topo, rec->box);
  const double d = point_tolerance;
  for (int a = 0; a < 3; ++a) {
    rec->box[a] = static_cast<float>(rec->box[a] - d);
    rec->box[a + 3] = static_cast<float>(rec->box[a + 3] + d);
  }
}

bool zero_normal(const TopoTriangle* t) {
  return t->normal[0] == 0.0f && t->normal[1] == 0.0f && t->normal[2] == 0.0f;
}

// A new triangle with its own vertices at a, b, c, the parent's status
// bytes, shell and group, turned to the parent's side; pushed with a new
// record on *list.
TopoTriangle* new_child(const TopoTriangle* parent, const float* a, const float* b,
                        const float* c, TriCell** list, MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  int err = 0;
  if (!toptri_new(&t, &err)) return nullptr;
  const float* p[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    t->v[k]->x = p[k][0];
    t->v[k]->y = p[k][1];
    t->v[k]->z = p[k][2];
  }
  toptri_compute_normal(t);
  std::copy(parent->status, parent->status + 8, t->status);
  t->shell = parent->shell;
  t->group = parent->group;
  if (!zero_normal(parent) && vec3_dot(parent->normal, t->normal) < 0) {
    std::swap(t->v[1], t->v[2]);
    for (float& x : t->normal) x = -x;
  }
  TriCell* cell = trilist_push_topo(t, nullptr, list, &err, ctx);
  if (!cell) {
    toptri_addref(t);
    toptri_release(t);
    return nullptr;
  }
  widen_box(cell->tri);
  return t;
}

struct Emit {
  const TopoTriangle* parent;
  TriCell** list;
  MeshContext* ctx;
  bool failed;
};

int emit_child(void* data, const float* facet) {
  auto* e = static_cast<Emit*>(data);
  if (!new_child(e->parent, facet + 3, facet + 6, facet + 9, e->list, e->ctx)) {
    e->failed = true;
    return 0;
  }
  return 1;
}

bool enter_tree(TriRecord* rec, MeshContext* ctx) {
  tri_assign_id(rec, 1, ctx);
  int inserted = 0;
  return tree_insert_triangle(rec, &inserted, ctx) != 0;
}

// Splits the unmarked neighbour n of t across t's edge j into a fan from its
// corner opposite that edge through the points along the edge.
bool split_neighbour(TopoTriangle* t, int j, const std::vector<const float*>& along,
                     PolygonNode* borders, MeshContext* ctx) {
  TopoTriangle* n = t->nb[j];
  int jn = -1;
  for (int k = 0; k < 3; ++k)
    if (n->nb[k] == t) jn = k;
  if (jn < 0) {
    toptri_detach_neighbour(t, j);
    return true;
  }
  if (toptri_bit(n, kMarkBit)) {
    toptri_clear_bit(n, kMarkBit);
    if (n->rec) plg_list_forget_triangle(borders, n->rec);
  }
  const float* apex = vertex_point(n->v[(jn + 2) % 3]);
  TriCell* fan = nullptr;
  std::vector<TopoTriangle*> made;
  try {
    for (std::size_t k = 0; k + 1 < along.size(); ++k) {
      TopoTriangle* f = new_child(n, apex, along[k], along[k + 1], &fan, ctx);
      if (!f) {
        trilist_free(&fan, ctx);
        return false;
      }
      made.push_back(f);
    }
  } catch (const std::bad_alloc&) {
    trilist_free(&fan, ctx);
    return false;
  }
  // The fan lies in list order reversed; made[0] is the first triangle.
  for (int m = 0; m < 3; ++m) {
    if (m == jn || !n->nb[m]) continue;
    TopoTriangle* x = n->nb[m];
    TopoTriangle* holder = made.back();
    int e = -1;
    if (toptri_find_edge(vertex_point(n->v[m]), vertex_point(n->v[(m + 1) % 3]), made.front(), &e))
      holder = made.front();
    else
      toptri_find_edge(vertex_point(n->v[m]), vertex_point(n->v[(m + 1) % 3]), holder, &e);
    for (int s = 0; s < 3; ++s)
      if (x->nb[s] == n) x->nb[s] = holder;
    if (e >= 0) holder->nb[e] = x;
    n->nb[m] = nullptr;
  }
  t->nb[j] = nullptr;
  n->nb[jn] = nullptr;
  if (n->rec) {
    TriRecord* rec = tri_addref(n->rec);
    tree_remove_triangle(rec, ctx);
    tri_release(rec, ctx);
  }
  bool ok = true;
  for (TriCell* c = fan; c && ok; c = c->next) ok = enter_tree(c->tri, ctx);
  trilist_free(&fan, ctx);
  return ok;
}

// Replaces t by its sub-triangles (on *fresh) and makes its neighbours fit.
bool subdivide(TopoTriangle* t, double target, int kind, PolygonNode* borders, TriCell** fresh,
               MeshContext* ctx) {
  float facet[12];
  std::copy(t->normal, t->normal + 3, facet);
  for (int k = 0; k < 3; ++k) std::copy(vertex_point(t->v[k]), vertex_point(t->v[k]) + 3, facet + 3 + 3 * k);
  retri_reset();
  Emit e{t, fresh, ctx, false};
  RetriSettings& s = retri_settings();
  s.target_length = target;
  s.emit_cb = emit_child;
  s.emit_data = &e;
  RingNode* ring = nullptr;
  const int r = retri_triangle(facet, &ring);
  retri_reset();
  if (!r || e.failed) {
    ring_free(ring);
    return false;
  }
  bool ok = true;
  if (ring) {
    // Points of the ring from corner j to corner j + 1.
    std::vector<std::vector<const float*>> sides(3);
    RingNode* n = ring;
    int side = -1;
    do {
      if (n->is_corner) {
        if (side >= 0) sides[std::size_t(side)].push_back(n->point);
        ++side;
        if (side < 3) sides[std::size_t(side)].push_back(n->point);
      } else if (side >= 0 && side < 3) {
        sides[std::size_t(side)].push_back(n->point);
      }
      n = n->next;
    } while (n != ring);
    if (side >= 0 && side < 3) sides[std::size_t(side)].push_back(ring->point);
    for (int j = 0; j < 3 && ok; ++j) {
      if (sides[std::size_t(j)].size() <= 2 || !t->nb[j]) continue;
      if (toptri_matches_kind(t->nb[j], kind))
        toptri_detach_neighbour(t, j);
      else
        ok = split_neighbour(t, j, sides[std::size_t(j)], borders, ctx);
    }
  }
  ring_free(ring);
  if (ok && toptri_bit(t, kMarkBit)) {
    if (t->rec) plg_list_forget_triangle(borders, t->rec);
    toptri_clear_bit(t, kMarkBit);
  }
  return ok;
}

void collect_marked(TreeNode* node, int kind, TriCell** list, int* count, bool* failed,
                    MeshContext* ctx) {
  if (!node || *failed) return;
  if (node->left || node->right) {
    collect_marked(node->left, kind, list, count, failed, ctx);
    collect_marked(node->right, kind, list, count, failed, ctx);
    return;
  }
  for (TriCell* c = node->tris; c; c = c->next) {
    TriRecord* r = c->tri;
    if (!r || !r->topo || r->stamp == ctx->visit_stamp) continue;
    r->stamp = ctx->visit_stamp;
    if (!toptri_matches_kind(r->topo, 3) || !toptri_matches_kind(r->topo, kind)) continue;
    TriCell* cell = trilist_push(list, 0, ctx);
    if (!cell) {
      *failed = true;
      return;
    }
    cell->tri = tri_addref(r);
    ++*count;
  }
}

}  // namespace

double mean_edge_length(const TriCell* list) {
  std::vector<double> edges;
  for (const TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    const TopoTriangle* t = c->tri->topo;
    for (int k = 0; k < 3; ++k)
      edges.push_back(point_distance(vertex_point(t->v[k]), vertex_point(t->v[(k + 1) % 3]), 3));
  }
  if (edges.empty()) return 0.0;
  double sum = 0, lo = edges[0], hi = edges[0];
  for (double e : edges) {
    sum += e;
    lo = std::min(lo, e);
    hi = std::max(hi, e);
  }
  if (edges.size() > 10) return (sum - lo - hi) / double(edges.size() - 2);
  return sum / double(edges.size());
}

int insert_tri_list(TriCell* list, MeshContext* ctx, int* err) {
  for (TriCell* c = list; c; c = c->next) {
    if (!c->tri || !c->tri->topo) continue;
    TriRecord* r = nullptr;
    if (!trirec_new(&r, ctx)) {
      if (err) *err = 1;
      return 0;
    }
    r->topo = toptri_addref(c->tri->topo);
    widen_box(r);
    tri_addref(r);
    const bool ok = enter_tree(r, ctx);
    tri_release(r, ctx);
    if (!ok) {
      if (err) *err = 1;
      return 0;
    }
  }
  return 1;
}

int mesh_refine_triangles(int32_t* collected, const double* target, int mark_kind,
                          PolygonNode* borders, int* err, MeshContext* ctx) {
  TriCell* marked = nullptr;
  TriCell* fresh = nullptr;
  int count = 0;
  bool failed = false;
  ++ctx->visit_stamp;
  collect_marked(ctx->tree, mark_kind, &marked, &count, &failed, ctx);
  if (collected) *collected = count;
  auto fail = [&](bool memory) {
    trilist_free(&fresh, ctx);
    trilist_free(&marked, ctx);
    if (memory && err) *err = 1;
    return 0;
  };
  if (failed) return fail(true);
  const double length = target ? *target : mean_edge_length(marked) / 2;
  for (TriCell* c = marked; c; c = c->next) {
    if (topo_poll_stop()) return fail(false);
    TopoTriangle* t = c->tri->topo;
    if (!toptri_matches_kind(t, mark_kind)) continue;
    if (!subdivide(t, length, mark_kind, borders, &fresh, ctx)) return fail(true);
  }
  for (TriCell* c = fresh; c; c = c->next)
    if (!enter_tree(c->tri, ctx)) return fail(true);
  trilist_free(&fresh, ctx);
  for (TriCell* c = marked; c; c = c->next) tree_remove_triangle(c->tri, ctx);
  trilist_free(&marked, ctx);
  return 1;
}
