#include "surfaces/kernel/planar_vector.h"

#include <cmath>

#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/march_shared.h"

namespace {

constexpr double kClosestFloor = 1e-6;

// Segment index and local parameter of chain parameter t.
int chain_segment(double t, double* s) {
  int k;
  if (t > 0) {
    const double whole = std::trunc(t);
    k = static_cast<int>(whole);
    if (t == whole) --k;
  } else {
    k = static_cast<int>(std::trunc(t));
  }
  *s = t - k;
  return k;
}

}  // namespace

void bezier2_point(const double* p0, const double* p1, const double* p2, const double* p3, double t,
                   double* out) {
  double b[4];
  bernstein3(t, b);
  dvec2_lincomb4(b[0], p0, b[1], p1, b[2], p2, b[3], p3, out);
}

void bezier2_derivative(const double* p0, const double* p1, const double* p2, const double* p3, double t,
                        double* out) {
  const double r = 1 - t;
  dvec2_lincomb4(-3 * r * r, p0, 3 * r * (1 - 3 * t), p1, 3 * t * (2 - 3 * t), p2, 3 * t * t, p3, out);
}

void uv_bezier_point(const double* segment, double s, double* out) {
  bezier2_point(segment, segment + 2, segment + 4, segment + 6, s, out);
}

void uv_bezier_point_deriv(const double* segment, double s, double* point, double* derivative) {
  bezier2_point(segment, segment + 2, segment + 4, segment + 6, s, point);
  bezier2_derivative(segment, segment + 2, segment + 4, segment + 6, s, derivative);
}

void uv_chain_point(const UvBezierChain* chain, double t, double* u, double* v) {
  double s;
  const int k = chain_segment(t, &s);
  double p[2];
  uv_bezier_point(chain->points + 8 * k, s, p);
  *u = p[0];
  *v = p[1];
}

void uv_chain_point_deriv(const UvBezierChain* chain, double t, double* u, double* v, double* du,
                          double* dv) {
  double s;
  const int k = chain_segment(t, &s);
  double p[2], d[2];
  uv_bezier_point_deriv(chain->points + 8 * k, s, p, d);
  *u = p[0];
  *v = p[1];
  *du = d[0];
  *dv = d[1];
}

void uv_chain_surface_point(const KernelSurface* surface, const UvBezierChain* chain, double t, double* out) {
  double u, v;
  uv_chain_point(chain, t, &u, &v);
  INQ_SURF(surface, u, v, 0, out);
}

void dvec2_scale(double s, const double* v, double* out) {
  out[0] = s * v[0];
  out[1] = s * v[1];
}

void dvec2_lincomb2(double a, const double* v, double b, const double* w, double* out) {
  const double x = a * v[0] + b * w[0], y = a * v[1] + b * w[1];
  out[0] = x;
  out[1] = y;
}

void dvec2_lincomb3(double a, const double* u, double b, const double* v, double c, const double* w,
                    double* out) {
  const double x = a * u[0] + b * v[0] + c * w[0], y = a * u[1] + b * v[1] + c * w[1];
  out[0] = x;
  out[1] = y;
}

void dvec2_lincomb4(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double* out) {
  const double r0 = a * u[0] + b * v[0] + c * w[0] + d * x[0];
  const double r1 = a * u[1] + b * v[1] + c * w[1] + d * x[1];
  out[0] = r0;
  out[1] = r1;
}

void dvec2_lincomb5(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double e, const double* y, double* out) {
  const double r0 = a * u[0] + b * v[0] + c * w[0] + d * x[0] + e * y[0];
  const double r1 = a * u[1] + b * v[1] + c * w[1] + d * x[1] + e * y[1];
  out[0] = r0;
  out[1] = r1;
}

void dvec2_lincomb6(double a, const double* u, double b, const double* v, double c, const double* w,
                    double d, const double* x, double e, const double* y, double f, const double* z,
                    double* out) {
  const double r0 = a * u[0] + b * v[0] + c * w[0] + d * x[0] + e * y[0] + f * z[0];
  const double r1 = a * u[1] + b * v[1] + c * w[1] + d * x[1] + e * y[1] + f * z[1];
  out[0] = r0;
  out[1] = r1;
}

void dvec2_zero(double* v) { v[0] = v[1] = 0.0; }

void dvec2_copy(const double* v, double* out) {
  out[0] = v[0];
  out[1] = v[1];
}

void dvec2_add(const double* v, const double* w, double* out) {
  out[0] = v[0] + w[0];
  out[1] = v[1] + w[1];
}

void dvec2_add_to(const double* v, double* w) {
  w[0] += v[0];
  w[1] += v[1];
}

void dvec2_sub(const double* v, const double* w, double* out) {
  out[0] = v[0] - w[0];
  out[1] = v[1] - w[1];
}

void dvec2_sub_from(const double* v, double* w) {
  w[0] -= v[0];
  w[1] -= v[1];
}

void dvec2_negate(double* v) {
  v[0] = -v[0];
  v[1] = -v[1];
}

void dvec2_negated(const double* v, double* out) {
  out[0] = -v[0];
  out[1] = -v[1];
}

double dvec2_dot(const double* v, const double* w) { return v[0] * w[0] + v[1] * w[1]; }

double dvec2_length(const double* v) { return std::sqrt(dvec2_length2(v)); }

double dvec2_length2(const double* v) { return dvec2_dot(v, v); }

double dvec2_dist(const double* p, const double* q) { return std::sqrt(dvec2_dist2(p, q)); }

double dvec2_dist2(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1];
  return dx * dx + dy * dy;
}

double dvec2_dist_l1(const double* p, const double* q) { return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]); }

void dvec2_mid(const double* p, const double* q, double* out) {
  out[0] = (p[0] + q[0]) / 2;
  out[1] = (p[1] + q[1]) / 2;
}

void dvec2_normalize(double* v) { dvec2_unit(v, v); }

void dvec2_unit(const double* v, double* out) { dvec2_scale(1.0 / dvec2_length(v), v, out); }

void dvec2_project(const double* v, const double* d, double* out) {
  dvec2_scale(dvec2_dot(v, d) / dvec2_dot(d, d), d, out);
}

void dvec2_reject(const double* v, const double* d, double* out) {
  const double f = dvec2_dot(v, d) / dvec2_dot(d, d);
  dvec2_lincomb2(1.0, v, -f, d, out);
}

int dvec2_shorter_than(const double* v, double len) { return dvec2_dot(v, v) < len * len; }

int dvec2_within(const double* p, const double* q, double dist) { return dvec2_dist2(p, q) < dist * dist; }

int dvec2_is_zero(const double* v) { return v[0] == 0.0 && v[1] == 0.0; }

int dvec2_equal(const double* v, const double* w) { return v[0] == w[0] && v[1] == w[1]; }

int dvec2_closest_params(const double* p, const double* a, const double* b, double* s, double* t) {
  const double aa = dvec2_dot(a, a), bb = dvec2_dot(b, b), ab = dvec2_dot(a, b);
  const double pa = dvec2_dot(p, a), pb = dvec2_dot(p, b);
  const double det = aa * bb - ab * ab;
  if (det >= kClosestFloor) {
    *s = (bb * pa - ab * pb) / det;
    *t = (aa * pb - ab * pa) / det;
  } else if (aa < bb) {
    if (bb < kClosestFloor) return 1;
    *s = 0.0;
    *t = pb / bb;
  } else {
    if (aa < kClosestFloor) return 1;
    *s = pa / aa;
    *t = 0.0;
  }
  return 0;
}
