#include "mesh/predicates.h"

#include <cmath>
#include <utility>

#include "mesh/mesh_context.h"
#include "mesh/pool.h"
#include "mesh/tolerance.h"
#include "mesh/triangles.h"
#include "mesh/triquery.h"
#include "mesh/vec3d.h"
#include "mesh/vecbox.h"

int fit_plane_poor = 0;

void fit_plane_state_reset() { fit_plane_poor = 0; }

namespace {

constexpr double kParallel = 1e-6;
constexpr double kDet = 1e-30;
constexpr double kBoundary = static_cast<double>(1e-6f);

using namespace v3d;

inline const float* P(const MeshVertex* v) { return vertex_point(v); }
inline bool has_corners(const TopoTriangle* t) {
  return t && t->v[0] && t->v[1] && t->v[2];
}

void set_err(int* err) {
  if (err) *err = 1;
}

// Coordinates kept when axis is dropped.
void kept_axes(int axis, int* k0, int* k1) {
  switch (axis) {
    case 0: *k0 = 1; *k1 = 2; break;
    case 1: *k0 = 0; *k1 = 2; break;
    default: *k0 = 0; *k1 = 1; break;
  }
}

// Shared body of segment_polygon_hit and line_polygon_hit; pt(i) gives point i.
template <class PointAt>
int polygon_hit(PointAt pt, int n, const float* normal, const float* box, const float* q,
                const float* r, bool segment, float* hit, int* err, int* edge, int* cls,
                double* t_out) {
  *cls = HIT_NONE;
  if (n < 3) return 1;
  float p0[3], e1[3], e2[3], q0[3], dir[3];
  if (!segment_polygon_prepare(pt(0), pt(1), pt(2), q, r, p0, e1, e2, q0, dir)) return 1;
  double t = 0.0;
  if (!ray_plane_param(p0, e1, e2, q0, dir, &t)) return 1;
  if (t_out) *t_out = t;
  if (segment && (t < 0.0 || t > 1.0)) return 1;
  const V3 x = {q0[0] + t * dir[0], q0[1] + t * dir[1], q0[2] + t * dir[2]};
  float xf[3];
  store(x, xf);
  if (hit) store(x, hit);

  float own_box[6];
  if (!box) {
    box_init_empty(own_box);
    for (int i = 0; i < n; ++i) box_add_point(own_box, pt(i));
    box = own_box;
  }
  int axis = normal ? dominant_axis(normal) : -1;
  if (axis < 0) axis = projection_axis(box, normal);
  if (axis < 0 || axis > 2) axis = projection_axis(box, nullptr);
  if (axis < 0 || axis > 2) axis = 0;
  int k0, k1;
  kept_axes(axis, &k0, &k1);

  // Small polygons (every triangle) project into a stack buffer; the memory
  // check stays the same.
  float small[16];
  float* uv = nullptr;
  if (n <= 8) {
    if (!mesh_alloc_permitted()) {
      set_err(err);
      return 0;
    }
    uv = small;
  } else {
    uv = static_cast<float*>(mesh_alloc(sizeof(float) * 2 * static_cast<std::size_t>(n), nullptr));
    if (!uv) {
      set_err(err);
      return 0;
    }
  }
  for (int i = 0; i < n; ++i) {
    uv[2 * i] = pt(i)[k0];
    uv[2 * i + 1] = pt(i)[k1];
  }
  int e = -1;
  int in = point_in_polygon_uv(xf[k0], xf[k1], uv, n, &e);
  if (uv != small) mesh_free(uv, 0, nullptr);
  if (in == 2) {
    *cls = HIT_ON_BOUNDARY;
    if (edge) *edge = e;
  } else if (in == 1) {
    *cls = HIT_INSIDE;
  }
  return 1;
}

}  // namespace

// ---- Planes and polygons ---------------------------------------------------------

int ray_plane_param(const float* p0, const float* e1, const float* e2, const float* q,
                    const float* d, double* t) {
  V3 n = cross(v3(e1), v3(e2));
  const double l = len(n);
  if (!(l > 0.0)) return 0;
  n = {n.x / l, n.y / l, n.z / l};
  const double a = dot(n, v3(d));
  if (std::fabs(a) < kParallel) return 0;
  *t = (dot(n, v3(p0)) - dot(n, v3(q))) / a;
  return 1;
}

int segment_polygon_prepare(const float* p0, const float* p1, const float* p2, const float* q,
                            const float* r, float* out_p0, float* e1, float* e2, float* out_q,
                            float* dir) {
  if (points_equal_tol(p0, p1, 3) || points_equal_tol(p1, p2, 3) || points_equal_tol(p0, p2, 3) ||
      points_equal_tol(q, r, 3))
    return 0;
  vec3_copy(p0, out_p0);
  store(sub(p1, p0), e1);
  store(sub(p2, p1), e2);
  vec3_copy(q, out_q);
  store(sub(r, q), dir);
  return 1;
}

int segment_polygon_hit(const float* pts, int n, const float* normal, const float* box,
                        const float* q, const float* r, float* hit, int* err, int* edge, int* cls,
                        double* t) {
  return polygon_hit([pts](int i) { return pts + 3 * i; }, n, normal, box, q, r, true, hit, err,
                     edge, cls, t);
}

int line_polygon_hit(const float* const* pts, int n, const float* normal, const float* box,
                     const float* q, const float* r, float* hit, int* err, int* edge, int* cls,
                     double* t) {
  return polygon_hit([pts](int i) { return pts[i]; }, n, normal, box, q, r, false, hit, err, edge,
                     cls, t);
}

int line_plane_point(const float* a, const float* b, const float* p0, const float* e1,
                     const float* e2, float* hit, double* t) {
  float d[3];
  store(sub(b, a), d);
  double s = 0.0;
  if (!ray_plane_param(p0, e1, e2, a, d, &s) || s < 0.0 || s > 1.0) return 0;
  if (t) *t = s;
  if (hit) store({a[0] + s * d[0], a[1] + s * d[1], a[2] + s * d[2]}, hit);
  return 1;
}

int segment_plane_point(const float* const pts[3], const float* q, const float* r, float* hit,
                        double* t) {
  if (facet_is_degenerate(pts)) return 0;
  float e1[3], e2[3];
  store(sub(pts[1], pts[0]), e1);
  store(sub(pts[2], pts[0]), e2);
  return line_plane_point(q, r, pts[0], e1, e2, hit, t);
}

int projection_axis(const float* box, const float* normal) {
  if (!box) {
    int a = normal ? dominant_axis(normal) : -1;
    return a < 0 ? 2 : a;
  }
  double e[3], A[3];
  for (int i = 0; i < 3; ++i) e[i] = double(box[i + 3]) - box[i];
  for (int i = 0; i < 3; ++i) {
    if (e[i] <= kEps23) return i;
  }
  for (int i = 0; i < 3; ++i) A[i] = e[(i + 1) % 3] * e[(i + 2) % 3];
  if (!normal) {
    const int m = A[0] > A[1] ? 0 : 1;
    return A[2] < A[m] ? m : 2;
  }
  const double nx = std::fabs(double(normal[0]));
  const double ny = std::fabs(double(normal[1]));
  const double nz = std::fabs(double(normal[2]));
  if (A[1] < A[0] && nx > 0.1) {
    if (A[2] < A[0]) return 0;
    if (nz > 0.1) return 2;
  }
  if (A[2] < A[1] && ny > 0.1) return 1;
  if (nz > 0.1) return 2;
  if (nx > ny && nx > nz) return 0;
  if (ny >= nx && ny > nz) return 1;
  return 2;
}

int point_in_polygon_uv(float u, float v, const float* poly, int n, int* edge) {
  const double pu = u, pv = v;
  auto U = [poly](int i) { return double(poly[2 * i]); };
  auto W = [poly](int i) { return double(poly[2 * i + 1]); };
  auto on_line = [pv](double y) { return std::fabs(y - pv) <= kBoundary; };
  auto boundary = [edge](int e) {
    if (edge) *edge = e;
    return 2;
  };
  if (n < 1) return 0;
  int c = 0, dir = 0, first = 0;
  for (int j = 1; j <= n; ++j) {
    const int ip = j - 1, iq = j % n;
    const double Pu = U(ip), Pv = W(ip), Qu = U(iq), Qv = W(iq);
    const bool p_on = on_line(Pv), q_on = on_line(Qv);
    if (!p_on && !q_on) {
      if ((Pv < pv && pv < Qv) || (Qv < pv && pv < Pv)) {
        double x;
        if ((pu < Pu && pu < Qu) || (pu > Pu && pu > Qu)) {
          x = Pu;
        } else {
          x = (Pv - pv) * (Pu - Qu) / (Qv - Pv) + Pu;
          // A vertical edge holds every v between its ends.
          const double y = Qu == Pu ? pv : (Pu - pu) * (Pv - Qv) / (Qu - Pu) + Pv;
          if (std::fabs(x - pu) <= kBoundary && std::fabs(y - pv) <= kBoundary)
            return boundary(j - 1);
        }
        if (pu < x) ++c;
      }
    } else if (!p_on) {
      dir = Qv > Pv ? 1 : -1;
    } else {
      if (std::fabs(Pu - pu) <= kBoundary) return boundary(j - 1);
      if (!q_on) {
        const int d = Qv > Pv ? 1 : -1;
        if (dir == 0)
          first = d;
        else if (d == dir && pu < Pu)
          ++c;
        dir = 0;
      } else {
        const double lo = Pu < Qu ? Pu : Qu, hi = Pu < Qu ? Qu : Pu;
        if (lo <= pu && pu <= hi) return boundary(j - 1);
      }
    }
  }
  if (dir != 0 && dir == first && pu < U(0)) ++c;
  return c % 2;
}

void box_face_corners(int face, const float* box, float* out) {
  const int a = ((face % 3) + 3) % 3;
  const int b = (a + 1) % 3, c = (a + 2) % 3;
  const float level = face < 3 ? box[a + 3] : box[a];
  static constexpr int kHi[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    float* p = out + 3 * k;
    p[a] = level;
    p[b] = kHi[k][0] ? box[b + 3] : box[b];
    p[c] = kHi[k][1] ? box[c + 3] : box[c];
  }
}

// ---- Segments in the plane --------------------------------------------------------

int segments_may_overlap(const float* a0, const float* a1, const float* b0, const float* b1,
                         int axis) {
  if (axis < 0 || axis > 2) return 1;
  int k[2];
  kept_axes(axis, &k[0], &k[1]);
  for (int i : k) {
    const float amin = a0[i] < a1[i] ? a0[i] : a1[i], amax = a0[i] < a1[i] ? a1[i] : a0[i];
    const float bmin = b0[i] < b1[i] ? b0[i] : b1[i], bmax = b0[i] < b1[i] ? b1[i] : b0[i];
    if (amax < bmin || bmax < amin) return 0;
  }
  return 1;
}

namespace {

// Axis-parallel pairs (a vertical and b horizontal, or the reverse): 1 with
// the crossing and parameters, 0 when the pair is not of that kind.
int axis_parallel_crossing(const float* a0, const float* a1, const float* b0, const float* b1,
                           double* x, double* y, double* s, double* t) {
  const bool a_vert = a0[0] == a1[0], a_horz = a0[1] == a1[1];
  const bool b_vert = b0[0] == b1[0], b_horz = b0[1] == b1[1];
  *s = *t = 0.0;
  if (a_vert && b_horz) {
    *x = a0[0];
    *y = b0[1];
    if (std::fabs(double(a1[1]) - a0[1]) > kParallel) *s = (*y - a0[1]) / (double(a1[1]) - a0[1]);
    if (std::fabs(double(b1[0]) - b0[0]) > kParallel) *t = (*x - b0[0]) / (double(b1[0]) - b0[0]);
    return 1;
  }
  if (a_horz && b_vert) {
    *x = b0[0];
    *y = a0[1];
    if (std::fabs(double(a1[0]) - a0[0]) > kParallel) *s = (*x - a0[0]) / (double(a1[0]) - a0[0]);
    if (std::fabs(double(b1[1]) - b0[1]) > kParallel) *t = (*y - b0[1]) / (double(b1[1]) - b0[1]);
    return 1;
  }
  return 0;
}

int general_crossing(const float* a0, const float* a1, const float* b0, const float* b1,
                     double* x, double* y, double* s, double* t) {
  const double au = double(a1[0]) - a0[0], av = double(a1[1]) - a0[1];
  const double bu = double(b1[0]) - b0[0], bv = double(b1[1]) - b0[1];
  const double D = bu * av - bv * au;
  if (std::fabs(D) < kDet) return 0;
  *s = ((double(a0[1]) - b0[1]) * bu - (double(a0[0]) - b0[0]) * bv) / -D;
  *x = a0[0] + *s * au;
  *y = a0[1] + *s * av;
  *t = ((double(b0[1]) - a0[1]) * au - (double(b0[0]) - a0[0]) * av) / D;
  return 1;
}

bool within(double value, float e0, float e1, double widen) {
  const double lo = e0 < e1 ? e0 : e1, hi = e0 < e1 ? e1 : e0;
  return value >= lo - widen && value <= hi + widen;
}

}  // namespace

int lines2d_intersect(const float* a0, const float* a1, const float* b0, const float* b1,
                      double* x, double* y, double* s, double* t) {
  double xs, ys, ss, ts;
  if (!axis_parallel_crossing(a0, a1, b0, b1, &xs, &ys, &ss, &ts) &&
      !general_crossing(a0, a1, b0, b1, &xs, &ys, &ss, &ts))
    return 0;
  if (x) *x = xs;
  if (y) *y = ys;
  if (s) *s = ss;
  if (t) *t = ts;
  return 1;
}

int segments2d_intersect(int check, const float* a0, const float* a1, const float* b0,
                         const float* b1, double* x, double* y) {
  double xs, ys, ss, ts, widen = 0.0;
  if (!axis_parallel_crossing(a0, a1, b0, b1, &xs, &ys, &ss, &ts)) {
    if (!general_crossing(a0, a1, b0, b1, &xs, &ys, &ss, &ts)) return 0;
    widen = kParallel;
  }
  if (check && !(within(xs, a0[0], a1[0], widen) && within(ys, a0[1], a1[1], widen) &&
                 within(xs, b0[0], b1[0], widen) && within(ys, b0[1], b1[1], widen)))
    return 0;
  if (x) *x = xs;
  if (y) *y = ys;
  return 1;
}

// ---- Rays and distances ---------------------------------------------------------------

void ray_box_exit(const float* box, float* point, const float* d, double* t) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) continue;
    float p0[3] = {box[0], box[1], box[2]};
    p0[i] = d[i] > 0.0f ? box[i + 3] : box[i];
    float e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
    e1[(i + 1) % 3] = 1.0f;
    e2[(i + 2) % 3] = 1.0f;
    double ti;
    if (ray_plane_param(p0, e1, e2, point, d, &ti) && ti < best) best = ti;
  }
  if (best < 0.0) best = 0.0;
  if (t) *t = best;
  for (int i = 0; i < 3; ++i) point[i] = static_cast<float>(point[i] + best * d[i]);
}

double point_segment_distance(const float* a, const float* b, const float* p) {
  V3 u = sub(b, a);
  const double lab = len(u);
  const double da = len(sub(p, a));
  if (!unit(u)) {
    const double db = len(sub(p, b));
    return da < db ? da : db;
  }
  V3 ap = sub(p, a);
  if (!unit(ap)) return da;
  const double cs = dot(ap, u);
  if (cs < kEps23) return da;
  const double proj = da * cs;
  if (proj >= lab) return len(sub(p, b));
  const V3 foot = {a[0] + proj * u.x, a[1] + proj * u.y, a[2] + proj * u.z};
  return len(sub(v3(p), foot));
}

double point_line_closest(const float* a, const float* b, const float* p, float* closest,
                          double* t) {
  V3 u = sub(b, a);
  const double da = len(sub(p, a));
  if (!unit(u)) {
    if (closest) vec3_copy(a, closest);
    if (t) *t = 3.4028234663852886e38;
    const double db = len(sub(p, b));
    return da < db ? da : db;
  }
  V3 ap = sub(p, a);
  if (!unit(ap)) {
    if (closest) vec3_copy(a, closest);
    if (t) *t = 0.0;
    return da;
  }
  const double s = da * dot(ap, u);
  const V3 foot = {a[0] + s * u.x, a[1] + s * u.y, a[2] + s * u.z};
  if (closest) store(foot, closest);
  if (t) *t = s;
  return len(sub(v3(p), foot));
}

int points_near_segment(const float* a, const float* b, double limit, const float* const pts[3],
                        int* flags) {
  int any = 0;
  for (int i = 0; i < 3; ++i) {
    const int near = pts[i] && point_segment_distance(a, b, pts[i]) <= limit;
    if (flags) flags[i] = near;
    any |= near;
  }
  return any;
}

int point_triangle_height(const TopoTriangle* t, const float* p, double* value) {
  if (!has_corners(t) || !p) return 0;
  if (toptri_bit(t, TRI_BIT_DEGENERATE)) {
    double best = point_segment_distance(P(t->v[0]), P(t->v[1]), p);
    for (int i = 1; i < 3; ++i) {
      double d = point_segment_distance(P(t->v[i]), P(t->v[(i + 1) % 3]), p);
      if (d < best) best = d;
    }
    if (value) *value = best;
    return 0;
  }
  for (int i = 0; i < 3; ++i)
    if (points_equal_tol(P(t->v[i]), p, 3)) {
      if (value) *value = len(sub(p, P(t->v[i])));
      return 1;
    }
  if (value) *value = dot(sub(p, P(t->v[0])), v3(t->normal));
  return 1;
}

int point_triangle_distance(const TopoTriangle* t, const float* p, int* inside, double* value) {
  if (!has_corners(t) || !p || toptri_bit(t, TRI_BIT_DEGENERATE)) return 0;
  for (int i = 0; i < 3; ++i)
    if (points_equal_tol(P(t->v[i]), p, 3)) {
      if (inside) *inside = 1;
      if (value) *value = len(sub(p, P(t->v[i])));
      return 1;
    }
  const V3 n = v3(t->normal);
  const double h = dot(sub(p, P(t->v[0])), n);
  if (value) *value = h;
  const V3 foot = {p[0] - h * n.x, p[1] - h * n.y, p[2] - h * n.z};
  float ff[3];
  store(foot, ff);
  for (int i = 0; i < 3; ++i)
    if (points_equal_tol(P(t->v[i]), ff, 3)) {
      if (inside) *inside = 1;
      return 1;
    }
  for (int i = 0; i < 3; ++i) {
    const float* a = P(t->v[i]);
    const float* b = P(t->v[(i + 1) % 3]);
    V3 c = cross(sub(b, a), sub(foot, v3(a)));
    if (!unit(c)) break;
    if (dot(n, c) < 0.0) {
      if (inside) *inside = 0;
      if (value) *value = point_segment_distance(a, b, p);
      return 1;
    }
  }
  if (inside) *inside = 1;
  return 1;
}

void toptri_edge_vector(const TopoTriangle* t, int i, float* out) {
  if (!has_corners(t) || i < 0 || i > 2) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  store(sub(P(t->v[(i + 1) % 3]), P(t->v[i])), out);
}

int toptri_edge_normal(const TopoTriangle* t, int i, float* out) {
  if (!has_corners(t) || i < 0 || i > 2) return 0;
  V3 e = sub(P(t->v[(i + 1) % 3]), P(t->v[i]));
  if (!unit(e)) return 0;
  V3 n = cross(v3(t->normal), e);
  if (!unit(n)) return 0;
  store(n, out);
  return 1;
}

// ---- Plane fitting ------------------------------------------------------------------------

int fit_plane_axis(const float* const pts[3], double* plane) {
  double scale = 0.0;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) scale = std::fmax(scale, std::fabs(double(pts[k][i])));
  if (!(scale > 0.0)) return 0;
  for (int i = 0; i < 3; ++i) {
    const double m = (double(pts[0][i]) + pts[1][i] + pts[2][i]) / 3.0;
    bool agree = true;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(pts[k][i] - m) > 1e-4 * scale) agree = false;
    if (!agree) continue;
    for (int j = 0; j < 3; ++j) plane[j] = j == i ? 1.0 : 0.0;
    plane[3] = -m;
    return 1;
  }
  return 0;
}

double plane_max_residual(const double* plane, const float* const pts[3]) {
  double r = 0.0;
  for (int k = 0; k < 3; ++k) {
    double v = plane[0] * pts[k][0] + plane[1] * pts[k][1] + plane[2] * pts[k][2] + plane[3];
    r = std::fmax(r, std::fabs(v));
  }
  return r;
}

int fit_plane_lsq(const float* const pts[3], double* plane) {
  // Normal equations of a x + b y + c z = -1 over the points.
  double m[3][4] = {};
  for (int k = 0; k < 3; ++k) {
    const double p[3] = {pts[k][0], pts[k][1], pts[k][2]};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += p[i] * p[j];
      m[i][3] -= p[i];
    }
  }
  for (int col = 0; col < 3; ++col) {
    int piv = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[piv][col])) piv = r;
    if (std::fabs(m[piv][col]) < kDet) return 0;
    if (piv != col)
      for (int j = 0; j < 4; ++j) std::swap(m[piv][j], m[col][j]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = m[r][col] / m[col][col];
      for (int j = col; j < 4; ++j) m[r][j] -= f * m[col][j];
    }
  }
  for (int i = 0; i < 3; ++i) plane[i] = m[i][3] / m[i][i];
  plane[3] = 1.0;
  return 1;
}

int fit_plane(const float* const pts[3], double* plane) {
  const V3 n = cross(sub(pts[1], pts[0]), sub(pts[2], pts[0]));
  if (!(len(n) > 0.0)) return 0;
  double d = -dot(n, v3(pts[0]));
  double p[4] = {n.x, n.y, n.z, d};
  if (std::fabs(d) > kEps23)
    for (double& c : p) c /= d;
  double r = plane_max_residual(p, pts);
  if (r > 5e-5) {
    double q[4];
    if (fit_plane_lsq(pts, q)) {
      const double rq = plane_max_residual(q, pts);
      if (rq < r) {
        for (int i = 0; i < 4; ++i) p[i] = q[i];
        r = rq;
      }
    }
  }
  if (r > 1e-4) fit_plane_poor = 1;
  for (int i = 0; i < 4; ++i) plane[i] = p[i];
  return 1;
}

double facet_area(const float* facet) {
  return 0.5 * len(cross(sub(facet + 3, facet), sub(facet + 6, facet)));
}

double facets_area(const float* facets, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += facet_area(facets + 9 * i);
  return s;
}
