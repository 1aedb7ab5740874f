#include "model/polygon_triangles.h"

#include <cmath>

#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "mesh/slice/poly_fill.h"
#include "surfaces/patch_triangulation.h"

std::vector<int32_t> triangulate_polygon(const int32_t* polygon) {
  PatchTriangles t;
  if (!triangulate_closed_polygon_3d_with(polygon, triangulate_loops, &t) || t.count() <= 0)
    return {};
  return facet_set_of_triangles(t, false);
}

namespace {

double polygon_area(const int32_t* polygon) {
  const int n = chain_point_count(polygon, 3);
  double nx = 0, ny = 0, nz = 0;
  for (int i = 1; i <= n; ++i) {
    const int32_t* a = chain_point(polygon, 3, i);
    const int32_t* b = chain_point(polygon, 3, i < n ? i + 1 : 1);
    const double ax = word_float(a[0]), ay = word_float(a[1]), az = word_float(a[2]);
    const double bx = word_float(b[0]), by = word_float(b[1]), bz = word_float(b[2]);
    nx += (ay - by) * (az + bz);
    ny += (az - bz) * (ax + bx);
    nz += (ax - bx) * (ay + by);
  }
  return 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

}  // namespace

int sum_polygon_areas(const int32_t* group, double* area) {
  if (!group || !area) return 0;
  double sum = 0;
  rec_for_each_child(group, [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG3) sum += polygon_area(c);
    return true;
  });
  *area = sum;
  return 1;
}
