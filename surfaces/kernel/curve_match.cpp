#include "surfaces/kernel/curve_match.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/curve_blend_frame.h"
#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/fan_termination.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"

namespace {

double last_param(const KernelUVCurve* c) { return c->params ? c->params[c->n] : c->n; }

void point_at(const KernelUVCurve* c, double t, double* p) {
  double uv[3];
  INQ_UVCURVE(c, t, 0, uv);
  INQ_SURF(c->surface, uv[0], uv[1], 0, p);
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void sub(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// A unit vector; a zero one is kernel error 1.
void unit(double* v) {
  const double l = std::sqrt(dot(v, v));
  if (!(l > 1e-14)) kernel_memory_error(1);
  for (int i = 0; i < 3; ++i) v[i] /= l;
}

double cosine(const double* a, const double* b) {
  const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b));
  return la > 0 && lb > 0 ? dot(a, b) / (la * lb) : 0.0;
}

void tangent_at(const KernelUVCurve* c, double t, double* out) {
  double uv[6], e[12];
  INQ_UVCURVE(c, t, 1, uv);
  INQ_SURF(c->surface, uv[0], uv[1], 1, e);
  for (int i = 0; i < 3; ++i) out[i] = uv[3] * e[6 + i] + uv[4] * e[3 + i];
}

}  // namespace

void curve_point_at_fraction(const KernelUVCurve* c, double f, double* p) { point_at(c, f * last_param(c), p); }

void curve_centroid(const KernelUVCurve* c, double* out) {
  const int k = 3 * c->n;
  const double l = last_param(c);
  double prev[3], cur[3], sum[3] = {0, 0, 0}, weight = 0, previous_len = 0;
  point_at(c, 0, prev);
  for (int i = 0; i <= k; ++i) {
    double len = 0;
    if (i < k) {
      point_at(c, (i + 1) * l / k, cur);
      double d[3];
      sub(cur, prev, d);
      len = std::sqrt(dot(d, d));
    }
    double p[3];
    point_at(c, i * l / k, p);
    const double w = previous_len + len;
    for (int j = 0; j < 3; ++j) sum[j] += w * p[j];
    weight += w;
    previous_len = len;
    if (i < k)
      for (int j = 0; j < 3; ++j) prev[j] = cur[j];
  }
  if (!(weight > 0)) kernel_memory_error(1);
  for (int j = 0; j < 3; ++j) out[j] = sum[j] / weight;
  debug_mark_point(out);
}

void invert_par_point(const KernelUVCurve* c1, const KernelUVCurve* c2, const double* p, const double* q, double f,
                      double* out, double e) {
  double x[3], a[3], r[3], n[3];
  curve_point_at_fraction(c1, f, x);
  sub(q, p, a);
  unit(a);
  sub(x, p, r);
  const double along = dot(r, a);
  for (int i = 0; i < 3; ++i) r[i] -= along * a[i];
  unit(r);
  n[0] = r[1] * a[2] - r[2] * a[1];
  n[1] = r[2] * a[0] - r[0] * a[2];
  n[2] = r[0] * a[1] - r[1] * a[0];
  const int m = c2->n;
  const double l2 = last_param(c2);
  double best = HUGE_VAL, bt = 0, bu = 0, bv = 0;
  for (int j = 0; j < 2 * m; ++j) {
    const double t = j * l2 / (2 * m);
    double uv[3], y[3], d[3];
    INQ_UVCURVE(c2, t, 0, uv);
    INQ_SURF(c2->surface, uv[0], uv[1], 0, y);
    sub(y, p, d);
    if (dot(d, r) <= 0) continue;
    const double off = std::fabs(dot(d, n));
    if (off < best) {
      best = off;
      bt = t;
      bu = uv[0];
      bv = uv[1];
    }
  }
  double t = 0, u = 0, v = 0;
  if (best == HUGE_VAL ||
      solve_plane_curve(c2->surface, c2, e * e * 0.001 * 0.001 / 10, e / 1000, p, n, bt, bu, bv, &t, &u, &v) != 0) {
    std::printf("invert_par_point failed\n");
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  double fr = t / l2;
  while (fr < 0) fr += 1;
  while (fr > 1) fr -= 1;
  *out = fr;
}

void match_closed_curve_range(const KernelUVCurve* c1, double a, double b, int, int k, const KernelUVCurve* c2,
                              double* low, double* high, int* reversed, int* dir, double e) {
  double p[3], q[3];
  curve_centroid(c1, p);
  curve_centroid(c2, q);
  double ta = 0, tb = 0;
  invert_par_point(c1, c2, p, q, a, &ta, e);
  if (a == 0 && b == 1) {
    tb = ta;
    *low = *high = ta;
  } else {
    invert_par_point(c1, c2, p, q, b, &tb, e);
    *low = std::fmin(ta, tb);
    *high = std::fmax(ta, tb);
  }
  *reversed = tb < ta ? 1 : 0;
  double t1[3], t2[3];
  tangent_at(c1, a * last_param(c1), t1);
  tangent_at(c2, ta * last_param(c2), t2);
  *dir = dot(t1, t2) > 0 ? k : 1 - k;
}

void match_open_curve_ends(const KernelUVCurve* c1, const KernelUVCurve* c2, double* low, double* high,
                           int* reversed, int* dir) {
  double a0[3], a1[3], b0[3], b1[3];
  point_at(c1, 0, a0);
  point_at(c1, last_param(c1), a1);
  point_at(c2, 0, b0);
  point_at(c2, last_param(c2), b1);
  double d0[3], d1[3], x0[3], x1[3];
  sub(b0, a0, d0);
  sub(b1, a1, d1);
  sub(b0, a1, x0);
  sub(b1, a0, x1);
  const double s = cosine(d0, d1), x = cosine(x0, x1);
  *reversed = x > s || (s <= 0 && x <= 0 && s == x) ? 1 : 0;
  *low = 0;
  *high = 1;
  *dir = 0;
}

int curve_pair_match_driver(PatchNet* s1, const UVCurveDesc* c1, double a, double b, int unused, int k,
                            PatchNet* s2, const UVCurveDesc* c2, double* low, double* high, int* reversed,
                            int* dir, double tolerance) {
  return run_curve_blend_driver("\n*** ERROR IN BLENDING: %d\n", {{s1, 1}, {s2, 1}}, {{c1, 0}, {c2, 1}}, tolerance,
                                [&](KernelSurface* const*, KernelUVCurve* const* c) {
                                  match_closed_curve_range(c[0], a, b, unused, k, c[1], low, high, reversed, dir,
                                                           tolerance);
                                });
}

int curve_pair_orient_driver(PatchNet* s1, const UVCurveDesc* c1, PatchNet* s2, const UVCurveDesc* c2, double* low,
                             double* high, int* dir, int* flag, double tolerance) {
  *flag = 0;
  return run_curve_blend_driver("\n*** ERROR IN BLENDING: %d\n", {{s1, 1}, {s2, 1}}, {{c1, 0}, {c2, 1}}, tolerance,
                                [&](KernelSurface* const*, KernelUVCurve* const* c) {
                                  int unused_dir = 0;
                                  match_open_curve_ends(c[0], c[1], low, high, dir, &unused_dir);
                                });
}
