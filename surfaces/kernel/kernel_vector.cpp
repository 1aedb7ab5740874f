#include "surfaces/kernel/kernel_vector.h"

#include <cmath>
#include <cstdio>
#include <utility>

void kvec2_copy(double* dst, const double* src) {
  dst[0] = src[0];
  dst[1] = src[1];
}

double kvec2_dist(const double* p, const double* q) { return std::hypot(q[0] - p[0], q[1] - p[1]); }

void kvec2_normalize(double* dst, const double* src) {
  const double len = std::hypot(src[0], src[1]);
  if (len < 1e-8) {
    dst[0] = dst[1] = 0;
    return;
  }
  dst[0] = src[0] / len;
  dst[1] = src[1] / len;
}

void kvec2_sub(double* dst, const double* a, const double* b) {
  dst[0] = a[0] - b[0];
  dst[1] = a[1] - b[1];
}

double kvec2_dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

void kvec3_scale(double* dst, const double* v, double s) {
  for (int i = 0; i < 3; ++i) dst[i] = s * v[i];
}

void dvec3_assign(double* dst, const double* src) {
  for (int i = 0; i < 3; ++i) dst[i] = src[i];
}

double kvec3_length(const double* v) { return std::hypot(std::hypot(v[0], v[1]), v[2]); }

void kvec3_normalize(double* dst, const double* src) {
  const double len = kvec3_length(src);
  if (len < 1e-8) {
    dst[0] = dst[1] = dst[2] = 0;
    return;
  }
  kvec3_scale(dst, src, 1 / len);
}

void kmat3_copy(double* dst, const double* src) {
  for (int i = 0; i < 9; ++i) dst[i] = src[i];
}

void kmat3_mul(double* dst, const double* a, const double* b) {
  double t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  kmat3_copy(dst, t);
}

void kmat3_transform_row(double* dst, const double* m, const double* v) {
  double t[3];
  for (int i = 0; i < 3; ++i) t[i] = v[0] * m[i] + v[1] * m[3 + i] + v[2] * m[6 + i];
  dvec3_assign(dst, t);
}

void kmat4_transform_point(double* dst, const double* m, const double* p) {
  kmat4_transform_vector(dst, m, p);
  for (int i = 0; i < 3; ++i) dst[i] += m[12 + i];
}

void kmat4_transform_vector(double* dst, const double* m, const double* v) {
  double t[3];
  for (int i = 0; i < 3; ++i) t[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i];
  dvec3_assign(dst, t);
}

void kmat4_project_point(double* dst, const double* m, const double* p) {
  double t[4];
  for (int i = 0; i < 4; ++i) t[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
  const double w = t[3] < 1e-8 ? 1e-8 : t[3];
  for (int i = 0; i < 3; ++i) dst[i] = t[i] / w;
}

void kmat4_transform_vec4(double* dst, const double* m, const double* v) {
  double t[4];
  for (int i = 0; i < 4; ++i) t[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i] + v[3] * m[12 + i];
  for (int i = 0; i < 4; ++i) dst[i] = t[i];
}

void kmat4_copy(double* dst, const double* src) {
  for (int i = 0; i < 16; ++i) dst[i] = src[i];
}

void kmat4_mul(double* dst, const double* a, const double* b) {
  double t[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      t[4 * i + j] = s;
    }
  kmat4_copy(dst, t);
}

int kmat4_invert(double* dst, const double* m) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[4 * i + j];
      a[i][4 + j] = i == j ? 1 : 0;
    }
  for (int p = 0; p < 4; ++p) {
    int q = p;
    for (int r = p + 1; r < 4; ++r)
      if (std::fabs(a[r][p]) > std::fabs(a[q][p])) q = r;
    if (q != p)
      for (int j = p; j < 8; ++j) std::swap(a[p][j], a[q][j]);
    const double pivot = a[p][p];
    if (std::fabs(pivot) < 1e-8) {
      std::printf("Singular !!!\n");
      return 0;
    }
    for (int j = p + 1; j < 8; ++j) a[p][j] /= pivot;
    for (int r = 0; r < 4; ++r) {
      if (r == p) continue;
      const double f = a[r][p];
      for (int j = p + 1; j < 8; ++j) a[r][j] -= f * a[p][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) dst[4 * i + j] = a[i][4 + j];
  return 1;
}

double* dvec3_zero(double* v) {
  v[0] = v[1] = v[2] = 0;
  return v;
}

double dvec3_length(const double* v) { return std::sqrt(dvec3_length2(v)); }

double dvec3_length2(const double* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

double dvec3_dist2(const double* a, const double* b) {
  const double dx = (a[0] - b[0]) * (a[0] - b[0]);
  const double dy = (a[1] - b[1]) * (a[1] - b[1]);
  const double dz = (a[2] - b[2]) * (a[2] - b[2]);
  return dx + dy + dz;
}

void dvec3_midpoint(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = (a[i] + b[i]) / 2;
}

int dvec3_decompose(const double* p, const double* q, const double* r, double* x, double* y) {
  const double a = dvec3_dot(q, q), b = dvec3_dot(r, r), c = dvec3_dot(q, r);
  const double d = dvec3_dot(p, q), e = dvec3_dot(p, r);
  const double f = a * b - c * c;
  if (f >= 1e-6) {
    *x = (b * d - c * e) / f;
    *y = (a * e - c * d) / f;
  } else if (a < b) {
    if (b < 1e-6) return 1;
    *x = 0;
    *y = e / b;
  } else {
    if (a < 1e-6) return 1;
    *x = d / a;
    *y = 0;
  }
  return 0;
}

void dvec3_copy(const double* src, double* dst) { dvec3_assign(dst, src); }

void dvec3_scale(double s, const double* v, double* out) { kvec3_scale(out, v, s); }

void dvec3_lincomb2(double a, const double* v, double b, const double* w, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a * v[i] + b * w[i];
}

void dvec3_lincomb3(double a, const double* u, double b, const double* v, double c, const double* w, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a * u[i] + b * v[i] + c * w[i];
}

void dvec3_lincomb4(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a * u[i] + b * v[i] + c * w[i] + d * x[i];
}

void dvec3_lincomb5(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double e, const double* y, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a * u[i] + b * v[i] + c * w[i] + d * x[i] + e * y[i];
}

void dvec3_lincomb6(double a, const double* u, double b, const double* v, double c, const double* w, double d,
                    const double* x, double e, const double* y, double f, const double* z, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a * u[i] + b * v[i] + c * w[i] + d * x[i] + e * y[i] + f * z[i];
}

double dvec3_dot(const double* a, const double* b) { return kvec3_dot(a, b); }

void dvec3_cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double dvec3_triple(const double* a, const double* b, const double* c) {
  double t[3];
  dvec3_cross(b, c, t);
  return dvec3_dot(a, t);
}

void dvec3_add(const double* a, const double* b, double* out) { kvec3_add(out, a, b); }

void dvec3_add_to(const double* v, double* acc) { kvec3_add(acc, acc, v); }

void dvec3_sub(const double* a, const double* b, double* out) { kvec3_sub(out, a, b); }

void dvec3_sub_from(const double* v, double* acc) { kvec3_sub(acc, acc, v); }

void dvec3_normalize(double* v) { dvec3_normalized(v, v); }

void dvec3_normalized(const double* src, double* dst) {
  const double len = dvec3_length(src);
  for (int i = 0; i < 3; ++i) dst[i] = src[i] / len;
}

void dvec3_negate(double* v) { dvec3_negated(v, v); }

void dvec3_negated(const double* src, double* dst) {
  for (int i = 0; i < 3; ++i) dst[i] = -src[i];
}

double dvec3_dist(const double* a, const double* b) { return std::sqrt(dvec3_dist2(a, b)); }

void dvec3_project(const double* p, const double* q, double* out) {
  dvec3_scale(dvec3_dot(p, q) / dvec3_dot(q, q), q, out);
}

void dvec3_reject(const double* p, const double* q, double* out) {
  const double s = dvec3_dot(p, q) / dvec3_dot(q, q);
  for (int i = 0; i < 3; ++i) out[i] -= s * q[i];
}

double dvec3_angle(const double* axis, const double* p, const double* q, double tol) {
  const double lp = dvec3_length(p), lq = dvec3_length(q);
  if (tol > lp || tol > lq) return 0;
  const double x = dvec3_dot(p, q) / (lp * lq);
  if (tol >= 1 - x) return std::sqrt(2 * (1 - x));
  if (tol >= x + 1) return 3.141592654;
  const double alpha = std::acos(x);
  double c[3];
  dvec3_cross(q, axis, c);
  return dvec3_dot(p, c) / (lp * lq) < 0 ? 6.283185308 - alpha : alpha;
}

int dvec3_parallel(const double* p, const double* q, double tol) {
  const double pp = dvec3_length2(p), qq = dvec3_length2(q), t2 = tol * tol;
  if (pp < t2 || qq < t2) return 1;
  double c[3];
  dvec3_cross(p, q, c);
  return dvec3_length2(c) < qq * (t2 * pp) ? 1 : 0;
}

int dvec3_is_short(const double* v, double tol) { return dvec3_length2(v) < tol * tol ? 1 : 0; }

int dvec3_is_zero(const double* v) { return v[0] == 0 && v[1] == 0 && v[2] == 0 ? 1 : 0; }

int dvec3_equal(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 1 : 0; }

int dvec3_near(const double* a, const double* b, double tol) { return dvec3_dist2(a, b) < tol * tol ? 1 : 0; }
