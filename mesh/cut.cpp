#include "mesh/cut.h"

#include <cmath>
#include <cstdio>

#include "mesh/polygon.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"

namespace {

struct EndRef {
  PolygonPoint* point;
  double key;
};

void unit_between(const float* from, const float* to, double* out) {
  double d[3] = {double(to[0]) - from[0], double(to[1]) - from[1], double(to[2]) - from[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int a = 0; a < 3; ++a) out[a] = len > 0.0 ? d[a] / len : 0.0;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void move_vtx_cuts(TriIntersections* entry, int i, int ends) {
  if (ends >= CUT_MAX_VERTEX_ENDS + 1) {
    std::fprintf(stderr, "move_vtx_cuts: internal error, too many cuts in one tr vtx: %1d\n", ends);
    return;
  }
  const TopoTriangle* t = entry->tri;
  double s[3];
  unit_between(vertex_point(t->v[i]), vertex_point(t->v[(i + 1) % 3]), s);
  // Descending keys; a new key goes before the first entry not greater than it.
  EndRef sorted[CUT_MAX_VERTEX_ENDS];
  int n = 0;
  auto insert = [&](PolygonPoint* p, const float* towards) {
    if (n >= CUT_MAX_VERTEX_ENDS) return;
    double w[3];
    unit_between(p->pos, towards, w);
    const double key = dot3(s, w);
    int at = 0;
    while (at < n && sorted[at].key > key) ++at;
    for (int k = n; k > at; --k) sorted[k] = sorted[k - 1];
    sorted[at] = {p, key};
    ++n;
  };
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    IntersectionPolygon* p = entry->polygons[k];
    if (p && p->count >= 2 && p->points[0].code == i + 3) insert(&p->points[0], p->points[1].pos);
  }
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    IntersectionPolygon* p = entry->polygons[k];
    if (p && p->count >= 2 && p->points[p->count - 1].code == i + 3)
      insert(&p->points[p->count - 1], p->points[p->count - 2].pos);
  }
  double d = point_tolerance / 10.0;
  for (int k = n - 1; k >= 0; --k) {
    d *= 2.0;
    PolygonPoint* p = sorted[k].point;
    for (int a = 0; a < 3; ++a) p->pos[a] = static_cast<float>(p->pos[a] + d * s[a]);
    p->code = i;
  }
}

void spread_vertex_cuts(TriIntersections* entry) {
  int ends[3] = {0, 0, 0};
  for (int32_t k = 0; k < entry->polygon_count; ++k) {
    const IntersectionPolygon* p = entry->polygons[k];
    if (!p || p->count == 0) continue;
    const int32_t a = p->points[0].code, b = p->points[p->count - 1].code;
    if (a >= 3 && a <= 5) ++ends[a - 3];
    if (b >= 3 && b <= 5) ++ends[b - 3];
  }
  if (ends[0] <= 1 && ends[1] <= 1 && ends[2] <= 1) return;
  for (int i = 0; i < 3; ++i)
    if (ends[i] > 1) move_vtx_cuts(entry, i, ends[i]);
}

namespace {

// Pair of a point on the parent: rules corner, edge, interior; false when
// the point is not on the parent.
bool map_point(const TopoTriangle* parent, const float* p, float* uv) {
  const float* c[3] = {vertex_point(parent->v[0]), vertex_point(parent->v[1]),
                       vertex_point(parent->v[2])};
  auto pair = [&](int k, float* out) {
    out[0] = parent->tex ? parent->tex->uv[2 * k] : 0.0f;
    out[1] = parent->tex ? parent->tex->uv[2 * k + 1] : 0.0f;
  };
  for (int k = 0; k < 3; ++k)
    if (points_equal_tol(c[k], p, 3)) {
      pair(k, uv);
      return true;
    }
  const double tol = point_tolerance;
  for (int e = 0; e < 3; ++e) {
    const float* a = c[e];
    const float* b = c[(e + 1) % 3];
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ap[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    const double len2 = dot3(ab, ab);
    if (!(len2 > 0.0)) continue;
    const double t = dot3(ab, ap) / len2;
    if (t < -tol || t > 1.0 + tol) continue;
    const double f[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    if (std::sqrt(dot3(f, f)) > tol) continue;
    float pa[2], pb[2];
    pair(e, pa);
    pair((e + 1) % 3, pb);
    uv[0] = static_cast<float>(pa[0] + t * (pb[0] - pa[0]));
    uv[1] = static_cast<float>(pa[1] + t * (pb[1] - pa[1]));
    return true;
  }
  // Inside: barycentric weights from the sub-triangle areas.
  const double e1[3] = {double(c[1][0]) - c[0][0], double(c[1][1]) - c[0][1],
                        double(c[1][2]) - c[0][2]};
  const double e2[3] = {double(c[2][0]) - c[0][0], double(c[2][1]) - c[0][1],
                        double(c[2][2]) - c[0][2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = dot3(n, n);
  if (!(nn > 0.0)) return false;
  const double q[3] = {double(p[0]) - c[0][0], double(p[1]) - c[0][1], double(p[2]) - c[0][2]};
  if (std::fabs(dot3(q, n)) / std::sqrt(nn) > tol) return false;
  double w[3];
  for (int k = 0; k < 3; ++k) {
    const float* a = c[(k + 1) % 3];
    const float* b = c[(k + 2) % 3];
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ap[3] = {double(p[0]) - a[0], double(p[1]) - a[1], double(p[2]) - a[2]};
    const double x[3] = {ab[1] * ap[2] - ab[2] * ap[1], ab[2] * ap[0] - ab[0] * ap[2],
                         ab[0] * ap[1] - ab[1] * ap[0]};
    w[k] = dot3(x, n) / nn;
    if (w[k] < -1e-9) return false;
  }
  float pk[3][2];
  for (int k = 0; k < 3; ++k) pair(k, pk[k]);
  uv[0] = static_cast<float>(w[0] * pk[0][0] + w[1] * pk[1][0] + w[2] * pk[2][0]);
  uv[1] = static_cast<float>(w[0] * pk[0][1] + w[1] * pk[1][1] + w[2] * pk[2][1]);
  return true;
}

}  // namespace

int piece_texture_coords(const TopoTriangle* parent, TopoTriangle* piece) {
  if (!piece->tex) {
    piece->tex = pool_new<TexCorners>(POOL_TEX);
    if (!piece->tex) return 0;
  }
  TexCorners* tc = piece->tex;
  tc->texture = -1;
  for (float& x : tc->uv) x = 0.0f;
  bool mapped[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    mapped[k] = map_point(parent, vertex_point(piece->v[k]), &tc->uv[2 * k]);
    count += mapped[k];
  }
  if (count == 3) {
    tc->texture = parent->tex ? parent->tex->texture : -1;
    piece->shell = parent->shell;
    return 1;
  }
  if (count == 1) {
    const int m = mapped[0] ? 0 : mapped[1] ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
      tc->uv[2 * k] = tc->uv[2 * m];
      tc->uv[2 * k + 1] = tc->uv[2 * m + 1];
    }
  } else if (count == 2) {
    const int k = !mapped[0] ? 0 : !mapped[1] ? 1 : 2;
    const int a = (k + 1) % 3 < (k + 2) % 3 ? (k + 1) % 3 : (k + 2) % 3;
    const int b = a == (k + 1) % 3 ? (k + 2) % 3 : (k + 1) % 3;
    const float* p = vertex_point(piece->v[k]);
    const double da = point_distance(p, vertex_point(parent->v[a]), 3);
    const double db = point_distance(p, vertex_point(parent->v[b]), 3);
    const int near = da < db ? a : b;  // the later corner on equal distances
    tc->uv[2 * k] = parent->tex ? parent->tex->uv[2 * near] : 0.0f;
    tc->uv[2 * k + 1] = parent->tex ? parent->tex->uv[2 * near + 1] : 0.0f;
  }
  return 1;
}

int pieces_texture_coords(const TopoTriangle* parent, TriCell* pieces) {
  if (!parent->tex || parent->tex->texture == -1) return 1;
  for (TriCell* c = pieces; c; c = c->next)
    if (c->tri && c->tri->topo) piece_texture_coords(parent, c->tri->topo);
  return 1;
}

void pieces_copy_colours(const TopoTriangle* parent, TriCell* pieces) {
  for (TriCell* c = pieces; c; c = c->next)
    if (c->tri && c->tri->topo)
      for (int k = 0; k < 3; ++k) c->tri->topo->corner_rgb[k] = parent->corner_rgb[k];
}
