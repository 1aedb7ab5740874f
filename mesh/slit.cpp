#include "mesh/slit.h"

#include <cstdio>

#include "mesh/cap.h"

namespace {

constexpr int kAlongZ = 2;

}  // namespace

int meshslit_prepare(PolygonNode** polygons, int with_edges, int* err, MeshContext* ctx) {
  for (PolygonNode* n = *polygons; n; n = n->next)
    if (n->polygon && !plg_remove_duplicate_points(n->polygon, with_edges, err, ctx)) return 0;
  if (!plg_list_join(polygons, with_edges)) {
    if (err) *err = 1;
    return 0;
  }
  return 1;
}

int meshslit_close(PolygonNode** polygons, int, MeshContext*) {
  for (PolygonNode* n = *polygons; n; n = n->next) {
    IntersectionPolygon* p = n->polygon;
    if (!p || p->count == 0 || plg_is_closed(p)) continue;
    const float first[3] = {p->points[0].pos[0], p->points[0].pos[1], p->points[0].pos[2]};
    if (!plg_add_point(p, first, nullptr, 1)) return 0;
  }
  return 1;
}

int meshslit(PolygonNode** polygons, TriCell** triangles, int* err, MeshContext* ctx) {
  if (!meshslit_prepare(polygons, 0, err, ctx)) return 0;
  int refused = 0, tri_err = 0;
  if (!triangulate_plg_list(kAlongZ, *polygons, triangles, &refused, &tri_err, ctx)) {
    if (!refused) {
      if (err) *err = 1;
      return 0;
    }
    std::fprintf(stderr,
                 "meshslit(WARNING): polygon triangulation error, possible holes in the cut "
                 "plane.\n");
    std::fprintf(stderr, "meshslit(WARNING): check the original model with meshmend.\n");
  }
  return meshslit_close(polygons, 0, ctx);
}
