#include "mesh/open_edge_walls.h"

namespace {

void set_point(MeshVertex* v, const MeshVertex* p, const float* d) {
  v->x = p->x + (d ? d[0] : 0.0f);
  v->y = p->y + (d ? d[1] : 0.0f);
  v->z = p->z + (d ? d[2] : 0.0f);
}

// One wall triangle through the three points (a point and a shift each).
bool push_wall(const MeshVertex* p[3], const float* const d[3], TriCell** walls, int* count,
               int* err, MeshContext* ctx) {
  TopoTriangle* t = nullptr;
  if (!toptri_new(&t, err)) return false;
  for (int i = 0; i < 3; ++i) set_point(t->v[i], p[i], d[i]);
  if (!trilist_push_topo(t, count, walls, err, ctx)) {
    toptri_release(toptri_addref(t));
    return false;
  }
  return true;
}

}  // namespace

int extrude_open_edges(TriCell* list, const float v[3], TriCell** walls, int* count, int* err,
                       MeshContext* ctx) {
  for (TriCell* c = list; c; c = c->next) {
    TopoTriangle* t = c->tri ? c->tri->topo : nullptr;
    if (!t) continue;
    toptri_set_bit(t, TRI_BIT_EXTRUDED);
    for (int i = 0; i < 3; ++i) {
      if (t->nb[i]) continue;
      // Edge a -> b; the wall runs b -> a, then down to the moved edge.
      const MeshVertex* a = t->v[i];
      const MeshVertex* b = t->v[(i + 1) % 3];
      const MeshVertex* p1[3] = {b, a, a};
      const float* d1[3] = {nullptr, nullptr, v};
      const MeshVertex* p2[3] = {b, a, b};
      const float* d2[3] = {nullptr, v, v};
      if (!push_wall(p1, d1, walls, count, err, ctx) || !push_wall(p2, d2, walls, count, err, ctx))
        return 0;
    }
  }
  return 1;
}
