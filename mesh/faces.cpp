#include "mesh/faces.h"

#include "mesh/mesh_context.h"
#include "mesh/treequery.h"
#include "mesh/triquery.h"

namespace {

bool edge_ok(int e) { return e >= 0 && e <= 2; }

// Slot of nb that points back to t, or -1.
int back_slot(const TopoTriangle* t, const TopoTriangle* nb) {
  for (int j = 0; j < 3; ++j)
    if (nb->nb[j] == t) return j;
  return -1;
}

}  // namespace

void toptri_clear_border(TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return;
  toptri_clear_bit(t, TRI_BIT_FACE_BORDER_0 + e);
  toptri_clear_bit(t, TRI_BIT_CORNER_START_0 + e);
  toptri_clear_bit(t, TRI_BIT_CORNER_END_0 + e);
}

void toptri_set_border(TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return;
  toptri_set_bit(t, TRI_BIT_FACE_BORDER_0 + e);
}

void toptri_mark_borders(TopoTriangle* t, int revisit) {
  if (!t) return;
  if (!revisit) t->mark = 1;
  for (int i = 0; i < 3; ++i) {
    TopoTriangle* n = t->nb[i];
    if (!n || (!revisit && n->mark != 0)) continue;
    const int j = back_slot(t, n);
    if (toptri_set_id(t) == toptri_set_id(n)) {
      toptri_clear_border(t, i);
      toptri_clear_border(n, j);
    } else {
      toptri_set_border(t, i);
      toptri_set_border(n, j);
    }
  }
}

void trilist_mark_borders(TriCell* list, int revisit) {
  for (TriCell* c = list; c; c = c->next)
    if (c->tri && c->tri->topo) toptri_mark_borders(c->tri->topo, revisit);
}

int toptri_can_cross(const TopoTriangle* t, int e) {
  if (!t || !edge_ok(e)) return 0;
  const TopoTriangle* n = t->nb[e];
  if (!n) return 0;
  const int j = back_slot(t, n);
  if (j < 0) return 0;
  return !toptri_bit(t, TRI_BIT_FACE_BORDER_0 + e) && !toptri_bit(n, TRI_BIT_FACE_BORDER_0 + j);
}

int mesh_mark_corners(TriCell* list, MeshContext* ctx) {
  if (!ctx) return 0;
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v)
      if (v) v->mark = 0;
  }
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    for (MeshVertex* v : t->v) {
      if (!v || v->mark != 0) continue;
      v->mark = 1;
      TriCell* users = nullptr;
      int err = 0;
      ++ctx->visit_stamp;
      if (!tree_collect_vertex_users(ctx->tree, v, &users, nullptr, &err, ctx)) {
        trilist_free(&users, ctx);
        return 0;
      }
      int count = 0;
      for (TriCell* u = users; u; u = u->next) {
        const TopoTriangle* w = u->tri ? u->tri->topo : nullptr;
        if (!w) continue;
        for (int i = 0; i < 3; ++i) {
          if (w->v[i] != v) continue;
          if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + i)) ++count;
          if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + (i + 2) % 3)) ++count;
        }
      }
      if (count > 0) {
        for (TriCell* u = users; u; u = u->next) {
          TopoTriangle* w = u->tri ? u->tri->topo : nullptr;
          if (!w) continue;
          for (int i = 0; i < 3; ++i) {
            if (w->v[i] != v) continue;
            const int a = (i + 2) % 3;
            if (count > 4) {
              if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + i))
                toptri_set_bit(w, TRI_BIT_CORNER_START_0 + i);
              if (toptri_bit(w, TRI_BIT_FACE_BORDER_0 + a))
                toptri_set_bit(w, TRI_BIT_CORNER_END_0 + a);
            } else {
              toptri_clear_bit(w, TRI_BIT_CORNER_START_0 + i);
              toptri_clear_bit(w, TRI_BIT_CORNER_END_0 + a);
            }
          }
        }
      }
      trilist_free(&users, ctx);
    }
  }
  return 1;
}

int mesh_mark_face_corners(MeshContext* ctx) {
  if (!ctx || !ctx->tree) return ctx ? 1 : 0;
  ++ctx->visit_stamp;
  tree_clear_marks(ctx->tree);
  ++ctx->visit_stamp;
  TriCell* all = nullptr;
  if (!tree_collect_all(ctx->tree, &all, nullptr, ctx)) {
    trilist_free(&all, ctx);
    return 0;
  }
  trilist_mark_borders(all, 0);
  tree_clear_vertex_marks(ctx->tree, ctx);
  const int ok = mesh_mark_corners(all, ctx);
  trilist_free(&all, ctx);
  return ok;
}

int faces_build(ShellArray* faces, int* err, MeshContext* ctx) {
  return shells_flood_build(0, 1, faces, err, ctx);
}
