#include "surfaces/kernel/rib_section.h"

#include <cmath>
#include <cstdio>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/spine_curve.h"
#include "surfaces/kernel/spine_section_march.h"

namespace {

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double dist2(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot(d, d);
}

// Order-2 evaluation: S, Su, Sv, Suu, Suv, Svv.
struct Eval2 {
  double s[3], su[3], sv[3], suu[3], suv[3], svv[3];
};

Eval2 eval2(const KernelSurface* surface, double u, double v) {
  double e[27];
  INQ_SURF(surface, u, v, 2, e);
  Eval2 r;
  for (int i = 0; i < 3; ++i) {
    r.s[i] = e[i];
    r.sv[i] = e[3 + i];
    r.svv[i] = e[6 + i];
    r.su[i] = e[9 + i];
    r.suv[i] = e[12 + i];
    r.suu[i] = e[18 + i];
  }
  return r;
}

// dN along the curve for N = Su x Sv.
void normal_rate(const Eval2& e, double du, double dv, double* out) {
  double a[3], b[3], c1[3], c2[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = du * e.suu[i] + dv * e.suv[i];
    b[i] = du * e.suv[i] + dv * e.svv[i];
  }
  cross(a, e.sv, c1);
  cross(e.su, b, c2);
  for (int i = 0; i < 3; ++i) out[i] = c1[i] + c2[i];
}

void unit_normal(const KernelSurface* s, double u, double v, double* n) {
  double e[12];
  INQ_SURF(s, u, v, 1, e);
  cross(e + 6, e + 3, n);
  const double l = std::sqrt(dot(n, n));
  const double k = (l > 0 ? 1 / l : 0) * (s->side == 1 ? 1 : -1);
  for (int i = 0; i < 3; ++i) n[i] *= k;
}

}  // namespace

void compute_rib(const RibFrame& frame, const double* x, const double* p, const double* q, double* rib, double* dp,
                 double* dq) {
  double c[9];
  inquire_spine(frame.spine, x[0], 2, c);
  const double* c0 = c;
  const double* c1 = c + 3;
  const double* c2 = c + 6;
  double w1[6], w2[6];
  INQ_UVCURVE(frame.curve1, x[1], 1, w1);
  INQ_UVCURVE(frame.curve2, x[2], 1, w2);
  const Eval2 s1 = eval2(frame.curve1->surface, w1[0], w1[1]);
  const Eval2 s2 = eval2(frame.curve2->surface, w2[0], w2[1]);
  double n1[3], n2[3];
  cross(s1.su, s1.sv, n1);
  cross(s2.su, s2.sv, n2);
  double Q[3];
  solve3_lu(n1, n2, c1, dot(n1, s1.s), dot(n2, s2.s), dot(c1, c0), Q);
  double dn1[3], dn2[3];
  normal_rate(s1, w1[3], w1[4], dn1);
  normal_rate(s2, w2[3], w2[4], dn2);
  const double d1[3] = {Q[0] - s1.s[0], Q[1] - s1.s[1], Q[2] - s1.s[2]};
  const double d2[3] = {Q[0] - s2.s[0], Q[1] - s2.s[1], Q[2] - s2.s[2]};
  const double d0[3] = {c0[0] - Q[0], c0[1] - Q[1], c0[2] - Q[2]};
  const double a1 = -dot(d1, dn1), a2 = -dot(d2, dn2), a0 = dot(c1, c1) + dot(d0, c2);
  const double rib_values[10] = {w1[0], w1[1], w2[0], w2[1], Q[0], Q[1], Q[2], x[0], x[1], x[2]};
  for (int i = 0; i < 10; ++i) rib[i] = rib_values[i];
  for (int k = 0; k < 2; ++k) {
    const double* speed = k == 0 ? p : q;
    double* out = k == 0 ? dp : dq;
    if (!out) continue;
    double dQ[3];
    solve3_lu(n1, n2, c1, a1 * speed[1], a2 * speed[2], a0 * speed[0], dQ);
    const double values[10] = {w1[3] * speed[1], w1[4] * speed[1], w2[3] * speed[2], w2[4] * speed[2],
                               dQ[0], dQ[1], dQ[2], speed[0], speed[1], speed[2]};
    for (int i = 0; i < 10; ++i) out[i] = values[i];
  }
  debug_mark_point(Q);
}

void check_rib(const double* b) {
  const double a = dist2(b, b + 9);
  const double l1 = dist2(b, b + 3);
  const double l2 = dist2(b + 6, b + 9);
  if (16 * a < l1 || 16 * a < l2) {
    std::printf("Degenerated RIB\n");
    std::fflush(stdout);
    kernel_memory_error(8);
  }
}

void rib_to_bezier(const RibFrame& frame, double* b, const double* rib, const double* d) {
  const KernelSurface* f1 = frame.curve1->surface;
  const KernelSurface* f2 = frame.curve2->surface;
  double e1[12], e2[12];
  INQ_SURF(f1, rib[0], rib[1], 1, e1);
  INQ_SURF(f2, rib[2], rib[3], 1, e2);
  const double* Q = rib + 4;
  double dp1[3], dp2[3];
  for (int i = 0; i < 3; ++i) {
    dp1[i] = d[0] * e1[6 + i] + d[1] * e1[3 + i];
    dp2[i] = d[2] * e2[6 + i] + d[3] * e2[3 + i];
    b[i] = e1[i];
    b[3 + i] = e1[i] / 3 + 2 * Q[i] / 3;
    b[6 + i] = 2 * Q[i] / 3 + e2[i] / 3;
    b[9 + i] = e2[i];
    b[12 + i] = dp1[i];
    b[15 + i] = dp1[i] / 3 + 2 * d[4 + i] / 3;
    b[18 + i] = 2 * d[4 + i] / 3 + dp2[i] / 3;
    b[21 + i] = dp2[i];
  }
  unit_normal(f1, rib[0], rib[1], b + 24);
  unit_normal(f2, rib[2], rib[3], b + 27);
  check_rib(b);
  double len = 0;
  for (int i = 12; i < 24; ++i) len += b[i] * b[i];
  len = std::sqrt(len);
  if (len > 0)
    for (int i = 12; i < 24; ++i) b[i] /= len;
}
