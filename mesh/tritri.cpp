#include "mesh/tritri.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/mesh_context.h"
#include "mesh/kernel_values.h"
#include "mesh/predicates.h"
#include "mesh/tolerance.h"
#include "mesh/tri_order.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vecbox.h"

float& error_distance = g_mesh_kernel.error_distance;
double& error_min_size = g_mesh_kernel.error_min_size;

void tritri_state_reset() {
  const MeshKernelState start;
  error_distance = start.error_distance;
  error_min_size = start.error_min_size;
}

namespace {

constexpr double kNormalEps = 1e-6;

inline int nx(int i) { return i == 2 ? 0 : i + 1; }
inline int pv(int i) { return i == 0 ? 2 : i - 1; }

inline const float* P(const TopoTriangle* t, int i) { return vertex_point(t->v[i]); }

// Three corners present.
inline bool whole(const TopoTriangle* t) { return t && t->v[0] && t->v[1] && t->v[2]; }
// No valid normal: status bit 9, or corners missing.
inline bool degenerate(const TopoTriangle* t) {
  return !whole(t) || toptri_bit(t, TRI_BIT_DEGENERATE);
}

inline double dot3(const float* a, const float* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// Smallest altitude of the triangle; 0 when it has no shape.
double triangle_height(const TopoTriangle* t) {
  double c = 0, h = 0;
  int e = 0;
  if (!toptri_shape(t, &c, &h, &e)) return 0;
  return h;
}

// The smaller of the two triangles' heights is below min_size.
bool too_thin(const TopoTriangle* a, const TopoTriangle* b, double min_size) {
  if (!(min_size > 0)) return false;
  return std::min(triangle_height(a), triangle_height(b)) < min_size;
}

inline void project(const float* p, int axis, float* out) {
  switch (axis) {
    case 0: out[0] = p[1]; out[1] = p[2]; break;
    case 1: out[0] = p[0]; out[1] = p[2]; break;
    default: out[0] = p[0]; out[1] = p[1]; break;
  }
}

// Unit vector from a to b; false when it cannot be formed.
bool unit_between(const float* a, const float* b, float* out) {
  vec3_sub(b, a, out);
  return vec3_normalize_checked(out) != 0;
}

bool agree(const float* a, const float* b) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(double(a[k]) - b[k]) <= point_tolerance)) return false;
  return true;
}

int corner_index(const TopoTriangle* t, const MeshVertex* v) {
  for (int i = 0; i < 3; ++i)
    if (t->v[i] == v) return i;
  return -1;
}

// Substantial rule of the overlap tests. v: the inside corner vertex (null when
// the overlap came from a centroid, a crossing or coinciding corners), owned by
// tt and inside uu. near_corner: the coplanar extension.
void overlap_substantial(const TopoTriangle* a, const TopoTriangle* b, const MeshVertex* v,
                         const TopoTriangle* tt, const TopoTriangle* uu, bool near_corner,
                         int* substantial) {
  if (!(dot3(a->normal, b->normal) > 0)) return;
  if (!v || !tt || !uu) {
    *substantial = 1;
    return;
  }
  const float* vp3 = vertex_point(v);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = point_segment_distance(P(uu, k), P(uu, nx(k)), vp3);
  int k = 2;
  if (d[0] < d[1] && d[0] < d[2])
    k = 0;
  else if (d[1] < d[0] && d[1] < d[2])
    k = 1;
  const double ed = error_distance;
  if (!(d[k] < ed)) {
    *substantial = 1;
    return;
  }
  if (near_corner && (d[nx(k)] < ed || d[pv(k)] < ed)) {
    int corner_u = d[nx(k)] < ed ? nx(k) : k;
    int corner_t = corner_index(tt, v);
    if (corner_t >= 0) tripair_vertex_overlap(tt, uu, corner_t, corner_u, 0.0, substantial);
    return;
  }
  float c[3], u1[3], u2[3], w[3];
  toptri_centroid(tt, c);
  if (!unit_between(vp3, c, u1)) return;
  if (!unit_between(P(uu, k), P(uu, nx(k)), u2)) return;
  vec3_cross(u1, u2, w);
  vec3_normalize_checked(w);
  if (!(dot3(uu->normal, w) > point_tolerance)) *substantial = 1;
}

using CornerPlane = TriPlane;

CornerPlane corner_plane(const TopoTriangle* t) {
  CornerPlane pl;
  const float* p0 = P(t, 0);
  const float* p1 = P(t, 1);
  const float* p2 = P(t, 2);
  double e1[3], e2[3], e3[3];
  double m = 0;
  for (int k = 0; k < 3; ++k) {
    pl.o[k] = p0[k];
    e1[k] = double(p1[k]) - p0[k];
    e2[k] = double(p2[k]) - p0[k];
    e3[k] = double(p2[k]) - p1[k];
    m = std::max({m, std::fabs(double(p0[k])), std::fabs(double(p1[k])), std::fabs(double(p2[k]))});
  }
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  auto sq = [](const double* e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
  double longest = std::max({sq(e1), sq(e2), sq(e3)});
  if (!(len > 0) || !std::isfinite(len) || !(longest > 0)) return pl;
  for (int k = 0; k < 3; ++k) pl.n[k] = n[k] / len;
  // len / longest bounds the sine of every corner angle from below.
  pl.tilt = 1e-5 / (len / longest);
  pl.floor = 1e-12 * m + 1e-30;
  pl.usable = std::isfinite(pl.tilt);
  return pl;
}

double plane_distance(const CornerPlane& pl, const float* p) {
  return (double(p[0]) - pl.o[0]) * pl.n[0] + (double(p[1]) - pl.o[1]) * pl.n[1] +
         (double(p[2]) - pl.o[2]) * pl.n[2];
}

double origin_distance(const CornerPlane& pl, const float* p) {
  double dx = double(p[0]) - pl.o[0], dy = double(p[1]) - pl.o[1], dz = double(p[2]) - pl.o[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// a's corners' distances from pl and from its origin corner.
void corners_from_plane(const CornerPlane& pl, const TopoTriangle* a, double dist[3],
                        double reach[3]) {
  for (int k = 0; k < 3; ++k) {
    dist[k] = plane_distance(pl, P(a, k));
    reach[k] = origin_distance(pl, P(a, k));
  }
}

// Whether the edge from corner k to k1 has both ends clearly on one side of
// pl; the margin covers the rounding of the float plane of the exact test.
bool edge_clear_of_plane(const CornerPlane& pl, const double* dist, const double* reach, int k,
                         int k1) {
  const double margin = pl.tilt * std::max(reach[k], reach[k1]) + pl.floor;
  return (dist[k] > margin && dist[k1] > margin) || (dist[k] < -margin && dist[k1] < -margin);
}

// Substantial crossing rule: b lies clearly on both sides of a's plane and the
// piercing edge p-q of a ends clearly away from b's plane.
bool crossing_substantial(const TopoTriangle* a, const TopoTriangle* b, const float* p,
                          const float* q) {
  const double ed = error_distance;
  bool below = false, above = false;
  for (int i = 0; i < 3; ++i) {
    double d = 0;
    if (!point_triangle_height(a, P(b, i), &d)) d = 0;
    if (d <= -ed) below = true;
    if (d >= ed) above = true;
  }
  if (!below || !above) return false;
  double hp = 0, hq = 0;
  if (!point_triangle_height(b, p, &hp)) hp = 0;
  if (!point_triangle_height(b, q, &hq)) hq = 0;
  return std::fabs(hp) >= ed && std::fabs(hq) >= ed;
}

// Every corner of q lies on the outer side of some edge line of p, clear of it
// by more than margin. p and q hold three (u, v) pairs.
bool outside_an_edge(const float* p, const float* q, double margin) {
  const double ux = double(p[2]) - p[0], uy = double(p[3]) - p[1];
  const double vx = double(p[4]) - p[0], vy = double(p[5]) - p[1];
  const double area = ux * vy - uy * vx;
  const double longest = std::max({ux * ux + uy * uy, vx * vx + vy * vy,
                                   (vx - ux) * (vx - ux) + (vy - uy) * (vy - uy)});
  // Too flat for a reliable side.
  if (!(std::fabs(area) > 1e-6 * longest)) return false;
  const double side = area > 0 ? 1.0 : -1.0;
  for (int i = 0; i < 3; ++i) {
    const float* a = p + 2 * i;
    const float* b = p + 2 * nx(i);
    const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
    const double len = std::sqrt(ex * ex + ey * ey);
    if (!(len > 0)) continue;
    bool apart = true;
    for (int j = 0; j < 3 && apart; ++j) {
      const double d = side * (ex * (double(q[2 * j + 1]) - a[1]) - ey * (double(q[2 * j]) - a[0]));
      apart = d < -margin * len;
    }
    if (apart) return true;
  }
  return false;
}

// The projections pa and pb of two triangles (toptri_project_2d) lie clearly
// apart, so that no point of one is strictly inside the other and no edges
// cross. The margin is far above the rounding of the exact tests.
bool projected_apart(const float* pa, const float* pb) {
  double m = 0;
  for (int k = 0; k < 6; ++k) m = std::max({m, std::fabs(double(pa[k])), std::fabs(double(pb[k]))});
  const double margin = 1e-5 * (m + 1);
  return outside_an_edge(pa, pb, margin) || outside_an_edge(pb, pa, margin);
}

// A corner of one triangle on the other's boundary in the projections pa and
// pb: coplanar triangles that touch without covering a common area.
bool corner_on_boundary(const float* pa, const float* pb) {
  for (int k = 0; k < 3; ++k) {
    int edge = 0;
    if (point_in_polygon_uv(pb[2 * k], pb[2 * k + 1], pa, 3, &edge) == 2 ||
        point_in_polygon_uv(pa[2 * k], pa[2 * k + 1], pb, 3, &edge) == 2)
      return true;
  }
  return false;
}

}  // namespace

// ---- Adjacency ---------------------------------------------------------------------

int tripair_shared_edge(const TopoTriangle* a, const TopoTriangle* b, int* edge_a, int* edge_b) {
  if (!whole(a) || !whole(b)) return 0;
  for (int i = 0; i < 3; ++i) {
    const MeshVertex* a0 = a->v[i];
    const MeshVertex* a1 = a->v[nx(i)];
    for (int j = 0; j < 3; ++j) {
      const MeshVertex* b0 = b->v[j];
      const MeshVertex* b1 = b->v[nx(j)];
      if ((b0 == a0 && b1 == a1) || (b0 == a1 && b1 == a0)) {
        if (edge_a) *edge_a = i;
        if (edge_b) *edge_b = j;
        return 1;
      }
    }
  }
  return 0;
}

int tripair_shared_vertex(const TopoTriangle* a, const TopoTriangle* b, int* corner_a,
                          int* corner_b) {
  if (!whole(a) || !whole(b)) return 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (a->v[i] == b->v[j]) {
        if (corner_a) *corner_a = i;
        if (corner_b) *corner_b = j;
        return 1;
      }
  return 0;
}

int tripair_neighbour_slots(const TopoTriangle* a, const TopoTriangle* b, int* slot_b_in_a,
                            int* slot_a_in_b) {
  if (!a || !b) return 0;
  int sa = -1, sb = -1;
  for (int s = 0; s < 3 && sa < 0; ++s)
    if (a->nb[s] == b) sa = s;
  for (int s = 0; s < 3 && sb < 0; ++s)
    if (b->nb[s] == a) sb = s;
  if (sa < 0 || sb < 0) return 0;
  if (slot_b_in_a) *slot_b_in_a = sa;
  if (slot_a_in_b) *slot_a_in_b = sb;
  return 1;
}

int tripair_edge_opposed(const TopoTriangle* a, const TopoTriangle* b, int ea, int eb) {
  if (!whole(a) || !whole(b) || ea < 0 || ea > 2 || eb < 0 || eb > 2) return 0;
  return a->v[ea] == b->v[nx(eb)] && a->v[nx(ea)] == b->v[eb];
}

// ---- Planes and normals -------------------------------------------------------------

int tripair_normals_equal(const TopoTriangle* a, const TopoTriangle* b, float* normal) {
  if (degenerate(a) || degenerate(b)) return 0;
  bool same = true, opposite = true;
  for (int k = 0; k < 3; ++k) {
    if (!(std::fabs(double(a->normal[k]) - b->normal[k]) <= kNormalEps)) same = false;
    if (!(std::fabs(double(a->normal[k]) + b->normal[k]) <= kNormalEps)) opposite = false;
  }
  if (!same && !opposite) return 0;
  if (normal) vec3_copy(a->normal, normal);
  return 1;
}

int tripair_planes_close(const TopoTriangle* a, const TopoTriangle* b, float* normal, int tight) {
  if (degenerate(a) || degenerate(b)) return 0;
  if (!(std::fabs(dot3(a->normal, b->normal)) >= plane_parallel_cos)) return 0;
  if (normal) vec3_copy(a->normal, normal);
  // A shared corner lies at distance 0.
  for (int i = 0; i < 3; ++i)
    if (b->v[i] == a->v[0] || b->v[i] == a->v[1] || b->v[i] == a->v[2]) return 1;
  const double limit = tight ? 2.0 * double(point_tolerance)
                             : plane_distance_factor * double(point_tolerance);
  for (int i = 0; i < 3; ++i) {
    double d = 0;
    if (!point_triangle_height(a, P(b, i), &d)) continue;
    if (std::fabs(d) < limit) return 1;
  }
  return 0;
}

// ---- Projected tests ------------------------------------------------------------------

void toptri_project_2d(const TopoTriangle* t, int axis, float out[8]) {
  for (int i = 0; i < 3; ++i) project(P(t, i), axis, out + 2 * i);
  out[6] = out[0];
  out[7] = out[1];
}

int tripair_corner_coincide(const TopoTriangle* a, const TopoTriangle* b, int i, int j) {
  if (!whole(a) || !whole(b) || i < 0 || i > 2 || j < 0 || j > 2) return 0;
  float a1[3], a2[3], b1[3], b2[3];
  // A vector that cannot be formed leaves the corner collapsed.
  if (!unit_between(P(a, i), P(a, nx(i)), a1) || !unit_between(P(a, i), P(a, pv(i)), a2) ||
      !unit_between(P(b, j), P(b, nx(j)), b1) || !unit_between(P(b, j), P(b, pv(j)), b2))
    return 0;
  if (agree(a1, a2) || agree(b1, b2)) return 0;
  if (agree(a1, b1) && agree(a2, b2)) return 1;
  if (agree(a2, b1) && agree(a1, b2)) return 1;
  return 0;
}

int tripair_vertex_inside(const TopoTriangle* a, const TopoTriangle* b, const float* normal,
                          int corner_a, int corner_b, int mode, MeshVertex** vertex,
                          const TopoTriangle** pair) {
  if (!whole(a) || !whole(b) || !normal) return 0;
  const int axis = dominant_axis(normal);
  if (axis < 0) return 0;
  float pa[8], pb[8];
  toptri_project_2d(a, axis, pa);
  toptri_project_2d(b, axis, pb);
  // b's points against a's polygon, then a's against b's.
  const TopoTriangle* owner[2] = {b, a};
  const TopoTriangle* other[2] = {a, b};
  const float* poly[2] = {pa, pb};
  const int skip[2] = {corner_b, corner_a};
  for (int side = 0; side < 2; ++side) {
    const TopoTriangle* t = owner[side];
    for (int k = 0; k < 4; ++k) {
      if (mode == 2 && k == skip[side]) continue;
      float uv[2];
      if (k < 3) {
        project(P(t, k), axis, uv);
      } else {
        float c[3];
        toptri_centroid(t, c);
        project(c, axis, uv);
      }
      int edge = 0;
      if (point_in_polygon_uv(uv[0], uv[1], poly[side], 3, &edge) != 1) continue;
      if (vertex && pair) {
        *vertex = k < 3 ? t->v[k] : nullptr;
        pair[0] = t;
        pair[1] = other[side];
      }
      return 1;
    }
  }
  return 0;
}

int tr2tr_proj_inters(const TopoTriangle* a, const TopoTriangle* b, const float* normal,
                      int corner_a, int corner_b, int mode) {
  if (!whole(a) || !whole(b) || !normal) return 0;
  const int axis = dominant_axis(normal);
  if (axis < 0) return 0;
  float pa[8], pb[8];
  toptri_project_2d(a, axis, pa);
  toptri_project_2d(b, axis, pb);
  // A crossing within the point tolerance of an end touches that end: the
  // answer must not hang on the last bits of nearly equal corners.
  const double tol = point_tolerance;
  double la[3], lb[3];
  for (int i = 0; i < 3; ++i) {
    la[i] = std::hypot(double(pa[2 * i + 2]) - pa[2 * i], double(pa[2 * i + 3]) - pa[2 * i + 1]);
    lb[i] = std::hypot(double(pb[2 * i + 2]) - pb[2 * i], double(pb[2 * i + 3]) - pb[2 * i + 1]);
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double x = 0, y = 0, s = -1, t = -1;
      if (!lines2d_intersect(pa + 2 * i, pa + 2 * i + 2, pb + 2 * j, pb + 2 * j + 2, &x, &y, &s,
                             &t))
        continue;
      if (!(s > 0 && s < 1 && t > 0 && t < 1)) continue;
      if (!(s * la[i] > tol && (1 - s) * la[i] > tol && t * lb[j] > tol && (1 - t) * lb[j] > tol))
        continue;
      if (mode == 1) return 1;
      if (mode == 2) {
        if (i != corner_a && nx(i) != corner_a && j != corner_b && nx(j) != corner_b) return 1;
        continue;
      }
      std::fputs("tr2tr_proj_inters: ERROR, not valid for edge-to-edge neigbors.\n", stderr);
    }
  }
  return 0;
}

// ---- Overlap ------------------------------------------------------------------------------

int tripair_fold_overlap(const TopoTriangle* a, const TopoTriangle* b, int ea, int eb,
                         double min_size, int* substantial) {
  if (degenerate(a) || degenerate(b)) return 0;
  const double d = dot3(a->normal, b->normal);
  if (!(std::fabs(d) > plane_parallel_cos)) return 0;
  const bool overlap = tripair_edge_opposed(a, b, ea, eb) ? d < -plane_parallel_cos
                                                           : d > plane_parallel_cos;
  if (!overlap) return 0;
  if (too_thin(a, b, min_size)) return 0;
  if (substantial && d > 0) *substantial = 1;
  return 1;
}

int tripair_vertex_overlap(const TopoTriangle* a, const TopoTriangle* b, int i, int j,
                           double min_size, int* substantial) {
  float n[3];
  if (!tripair_normals_equal(a, b, n)) return 0;
  MeshVertex* v = nullptr;
  const TopoTriangle* pair[2] = {nullptr, nullptr};
  const bool overlap = tripair_vertex_inside(a, b, n, i, j, 2, &v, pair) ||
                       tr2tr_proj_inters(a, b, n, i, j, 2) || tripair_corner_coincide(a, b, i, j);
  if (!overlap || too_thin(a, b, min_size)) return 0;
  if (substantial && *substantial == 0)
    overlap_substantial(a, b, v, pair[0], pair[1], false, substantial);
  return 1;
}

int tripair_coplanar_overlap(const TopoTriangle* a, const TopoTriangle* b, double min_size,
                             int tight, int* substantial, int* touching) {
  float n[3];
  if (!tripair_planes_close(a, b, n, tight)) return 0;
  const int axis = dominant_axis(n);
  if (axis < 0) return 0;
  float pa[8], pb[8];
  toptri_project_2d(a, axis, pa);
  toptri_project_2d(b, axis, pb);
  if (projected_apart(pa, pb)) return 0;
  MeshVertex* v = nullptr;
  const TopoTriangle* pair[2] = {nullptr, nullptr};
  bool overlap = tripair_vertex_inside(a, b, n, -1, -1, 1, &v, pair) ||
                 tr2tr_proj_inters(a, b, n, -1, -1, 1);
  if (!overlap) {
    if (touching && corner_on_boundary(pa, pb)) *touching = 1;
    return 0;
  }
  if (too_thin(a, b, min_size)) return 0;
  if (substantial && *substantial == 0)
    overlap_substantial(a, b, v, pair[0], pair[1], true, substantial);
  return 1;
}

int tripair_overlap(const TopoTriangle* a, const TopoTriangle* b, int tight, int* substantial) {
  int ea = 0, eb = 0;
  if (tripair_shared_edge(a, b, &ea, &eb))
    return tripair_fold_overlap(a, b, ea, eb, error_min_size, substantial);
  int ci = 0, cj = 0;
  if (!tripair_shared_vertex(a, b, &ci, &cj))
    return tripair_coplanar_overlap(a, b, error_min_size, tight, substantial);
  return tripair_vertex_overlap(a, b, ci, cj, error_min_size, substantial);
}

// ---- Intersection ---------------------------------------------------------------------

int pierce_clearance(const float* p, const float* q, const float* x, double min_size) {
  if (!(min_size > 0)) return 1;
  return std::min(point_distance_sq(x, p, 3), point_distance_sq(x, q, 3)) >= min_size;
}

namespace {

// Contacts found by one pair's pierce tests: where an edge of one triangle
// meets the other within the boundary tolerance (or just outside it, by
// rounding), or near the edge's end.
struct BoundaryHits {
  int count = 0;
  float point[6][3];
  const TopoTriangle* owner[6];  // the triangle whose edge hit
  const float* edge[6][2];       // that edge's ends
  void add(const float* x, const TopoTriangle* t, const float* p, const float* q) {
    if (count >= 6) return;
    vec3_copy(x, point[count]);
    owner[count] = t;
    edge[count][0] = p;
    edge[count][1] = q;
    ++count;
  }
};

// x lies within rounding of t's boundary: the point tolerance, or eight
// units in the last place of the coordinates.
bool near_boundary(const TopoTriangle* t, const float* x) {
  double m = 0;
  for (int k = 0; k < 3; ++k) m = std::max(m, std::fabs(double(x[k])));
  const double eps = std::max(double(point_tolerance), 8.0 * 1.1920929e-7 * m);
  for (int k = 0; k < 3; ++k)
    if (point_segment_distance(P(t, k), P(t, nx(k)), x) <= eps) return true;
  return false;
}

int edge_pierce(const TopoTriangle* a, const TopoTriangle* b, int i, int mode, double min_size,
                int* err, int* hit, int* substantial, BoundaryHits* bounds,
                bool* touched = nullptr) {
  *hit = 0;
  if (!whole(a) || !whole(b)) return 1;
  float pts[9];
  for (int k = 0; k < 3; ++k) vec3_copy(P(b, k), pts + 3 * k);
  float box[6];
  toptri_box(b, box);
  const float* normal = toptri_bit(b, TRI_BIT_DEGENERATE) ? nullptr : b->normal;
  // Edges with both ends clearly on one side of b's plane cannot reach it.
  const CornerPlane pl = corner_plane(b);
  double dist[3] = {0, 0, 0}, reach[3] = {0, 0, 0};
  if (pl.usable) corners_from_plane(pl, a, dist, reach);
  for (int k = 0; k < 3; ++k) {
    const int k1 = nx(k);
    if (mode == 2 && (k == i || k1 == i)) continue;
    if (pl.usable && edge_clear_of_plane(pl, dist, reach, k, k1)) continue;
    const float* p = P(a, k);
    const float* q = P(a, k1);
    float x[3] = {0, 0, 0};
    int e = 0, edge = 0, cls = HIT_NONE;
    double t = -1;  // written only where the segment crosses b's plane
    if (!segment_polygon_hit(pts, 3, normal, box, p, q, x, &e, &edge, &cls, &t)) {
      if (err) *err = 1;
      return 0;
    }
    if (cls == HIT_ON_BOUNDARY && mode != 2) {
      if (min_size > 0 && min_size <= 1e-6) {
        *hit = 1;
        if (!substantial) return 1;
      }
      if (bounds) bounds->add(x, a, p, q);
      if (touched) *touched = true;
      continue;
    }
    if (cls == HIT_NONE && bounds && t >= 0 && t <= 1 && near_boundary(b, x)) {
      bounds->add(x, a, p, q);  // on b's boundary but for rounding
      continue;
    }
    if (cls != HIT_INSIDE && cls != HIT_ON_BOUNDARY) continue;
    if (!pierce_clearance(p, q, x, min_size)) {
      if (bounds) bounds->add(x, a, p, q);  // a corner touching b
      if (touched) *touched = true;
      continue;
    }
    *hit = 1;
    if (!substantial || *substantial == 1) return 1;
    if (crossing_substantial(a, b, p, q)) *substantial = 1;
    return 1;
  }
  return 1;
}

// Least distance from x to t's edge lines, negative outside t, measured in
// t's own plane; -1 when t has no area.
double inner_clearance(const TopoTriangle* t, const double* x) {
  double c[3][3];
  for (int k = 0; k < 3; ++k)
    for (int m = 0; m < 3; ++m) c[k][m] = P(t, k)[m];
  const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
  const double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(nl > 0)) return -1;
  double least = 0;
  for (int k = 0; k < 3; ++k) {
    const double* p = c[k];
    const double* q = c[nx(k)];
    const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double el = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    if (!(el > 0)) return -1;
    const double r[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    // (e x r) . n / (|e| |n|): distance inside edge k.
    const double d = ((e[1] * r[2] - e[2] * r[1]) * n[0] + (e[2] * r[0] - e[0] * r[2]) * n[1] +
                      (e[0] * r[1] - e[1] * r[0]) * n[2]) /
                     (el * nl);
    least = k == 0 ? d : std::min(least, d);
  }
  return least;
}

// A crossing whose ends are both contacts (on a boundary, or at a corner): the
// two farthest contacts span it, and it is an intersection when its midpoint
// lies inside both triangles by more than min_size (a shared point or a
// grazing edge never is).
bool boundary_crossing(const TopoTriangle* a, const TopoTriangle* b, const BoundaryHits& h,
                       double min_size, int* substantial) {
  if (h.count < 2) return false;
  int s = 0, t = 1;
  double far = -1;
  for (int i = 0; i < h.count; ++i)
    for (int j = i + 1; j < h.count; ++j) {
      const double d = point_distance_sq(h.point[i], h.point[j], 3);
      if (d > far) {
        far = d;
        s = i;
        t = j;
      }
    }
  // Deeper than the pierce clearance (min_size is a squared length there).
  const double inside = std::sqrt(std::max(min_size, 0.0));
  if (!(far > 4 * inside * inside)) return false;
  const double mid[3] = {0.5 * (double(h.point[s][0]) + h.point[t][0]),
                         0.5 * (double(h.point[s][1]) + h.point[t][1]),
                         0.5 * (double(h.point[s][2]) + h.point[t][2])};
  if (!(inner_clearance(a, mid) > inside) || !(inner_clearance(b, mid) > inside)) return false;
  if (substantial && *substantial == 0) {
    const TopoTriangle* owner = h.owner[s];
    const TopoTriangle* other = owner == a ? b : a;
    if (crossing_substantial(owner, other, h.edge[s][0], h.edge[s][1])) *substantial = 1;
  }
  return true;
}

}  // namespace

int tripair_edge_pierce(const TopoTriangle* a, const TopoTriangle* b, int i, int, int mode,
                        double min_size, int* err, int* hit, int* substantial) {
  return edge_pierce(a, b, i, mode, min_size, err, hit, substantial, nullptr);
}

namespace {

// Whether each edge of a that edge_pierce tests against b (all, or those
// away from a's corner i in mode 2) ends clearly on one side of b's plane pl.
bool edges_clear_of(const TopoTriangle* a, const CornerPlane& pl, int i, int mode) {
  if (!pl.usable) return false;
  double dist[3], reach[3];
  corners_from_plane(pl, a, dist, reach);
  for (int k = 0; k < 3; ++k) {
    const int k1 = nx(k);
    if (mode == 2 && (k == i || k1 == i)) continue;
    if (!edge_clear_of_plane(pl, dist, reach, k, k1)) return false;
  }
  return true;
}

}  // namespace

void tripair_plane(const TopoTriangle* t, TriPlane* out) {
  *out = whole(t) ? corner_plane(t) : TriPlane{};
}

int tripair_sides_apart_planes(const TopoTriangle* a, const TopoTriangle* b, const TriPlane& pa,
                               const TriPlane& pb) {
  if (!whole(a) || !whole(b)) return 1;
  if (tripair_shared_edge(a, b, nullptr, nullptr)) return 1;
  if (tripair_planes_close(a, b, nullptr, 1)) return 1;
  int ci = -1, cj = -1;
  const int mode = tripair_shared_vertex(a, b, &ci, &cj) ? 2 : 1;
  return edges_clear_of(a, pb, ci, mode) && edges_clear_of(b, pa, cj, mode) ? 1 : 0;
}

int tripair_apart(const TopoTriangle* a, const TopoTriangle* b, double gap) {
  if (!whole(a) || !whole(b)) return 0;
  double p[3][3], q[3][3], ea[3][3], eb[3][3];
  for (int k = 0; k < 3; ++k)
    for (int m = 0; m < 3; ++m) {
      p[k][m] = P(a, k)[m];
      q[k][m] = P(b, k)[m];
    }
  for (int k = 0; k < 3; ++k)
    for (int m = 0; m < 3; ++m) {
      ea[k][m] = p[nx(k)][m] - p[k][m];
      eb[k][m] = q[nx(k)][m] - q[k][m];
    }
  auto parts = [&](const double* u, const double* w) {
    const double ax[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                          u[0] * w[1] - u[1] * w[0]};
    const double l = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    if (!(l > 0)) return false;
    double plo = 0, phi = 0, qlo = 0, qhi = 0;
    for (int k = 0; k < 3; ++k) {
      const double x = p[k][0] * ax[0] + p[k][1] * ax[1] + p[k][2] * ax[2];
      const double y = q[k][0] * ax[0] + q[k][1] * ax[1] + q[k][2] * ax[2];
      plo = k == 0 ? x : std::min(plo, x);
      phi = k == 0 ? x : std::max(phi, x);
      qlo = k == 0 ? y : std::min(qlo, y);
      qhi = k == 0 ? y : std::max(qhi, y);
    }
    return qlo - phi > gap * l || plo - qhi > gap * l;
  };
  if (parts(ea[0], ea[1]) || parts(eb[0], eb[1])) return 1;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (parts(ea[i], eb[j])) return 1;
  return 0;
}

int tripair_intersect(const TopoTriangle* a0, const TopoTriangle* b0, int* intersecting,
                      int* substantial, int* shallow) {
  *intersecting = 0;
  if (!whole(a0) || !whole(b0)) return 1;
  // Which edge is tried first decides the substantial answer and rounding
  // the borderline ones: the pair and its corners are taken in one order.
  return tripair_intersect_canonical(tri_canonical_copy(*a0), tri_canonical_copy(*b0),
                                     intersecting, substantial, shallow);
}

int tripair_intersect_canonical(const TopoTriangle& ca, const TopoTriangle& cb,
                                int* intersecting, int* substantial, int* shallow) {
  *intersecting = 0;
  const bool swap = tri_canonical_less(cb, ca);
  const TopoTriangle* a = swap ? &cb : &ca;
  const TopoTriangle* b = swap ? &ca : &cb;
  if (tripair_shared_edge(a, b, nullptr, nullptr)) return 1;
  if (tripair_planes_close(a, b, nullptr, 1)) return 1;
  int ci = -1, cj = -1;
  const int mode = tripair_shared_vertex(a, b, &ci, &cj) ? 2 : 1;
  int err = 0, hit = 0;
  bool touched = false;
  BoundaryHits bounds;
  BoundaryHits* b_hits = mode == 1 ? &bounds : nullptr;
  if (!edge_pierce(a, b, ci, mode, error_min_size, &err, &hit, substantial, b_hits, &touched))
    return 0;
  if (!hit &&
      !edge_pierce(b, a, cj, mode, error_min_size, &err, &hit, substantial, b_hits, &touched))
    return 0;
  if (!hit && b_hits && boundary_crossing(a, b, bounds, error_min_size, substantial)) hit = 1;
  if (hit) *intersecting = 1;
  if (!hit && touched && shallow) *shallow = 1;
  return 1;
}

double crossing_min_depth() { return error_min_size > 0 ? std::sqrt(error_min_size) : 0.0; }
