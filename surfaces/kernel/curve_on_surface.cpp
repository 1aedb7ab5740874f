#include "surfaces/kernel/curve_on_surface.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"

namespace {

bool whole(double x) { return std::floor(x) == x; }

int floor_index(double x) {
  const double f = std::floor(x);
  if (!(f > -1e9)) return -1000000000;
  if (f > 1e9) return 1000000000;
  return static_cast<int>(f);
}

// The 3D derivative of the curve at `param` of `segment` (patch window on).
// On a patch border the surface is evaluated in the patch the curve comes
// from (probed at `probe`), across the seam of a periodic surface too.
void joint_tangent(KernelSurface* s, KernelUVCurve* c, int segment, double param, double probe,
                   double t[3]) {
  c->window_segment = segment;
  double uv[6];
  INQ_UVCURVE(c, param, 1, uv);
  double u = uv[0], v = uv[1];
  double e[12];
  if (whole(u) || whole(v)) {
    double q[3];
    INQ_UVCURVE(c, probe, 0, q);
    s->window_u = floor_index(q[0]);
    s->window_v = floor_index(q[1]);
    if (whole(u) && s->window_u != u && (s->closed == 1 || s->closed == 3)) {
      if (s->window_u > u + 1)
        u = s->n;
      else if (s->window_u < u - 1)
        u = 0;
    }
    if (whole(v) && s->window_v != v && (s->closed == 2 || s->closed == 3)) {
      if (s->window_v > v + 1)
        v = s->m;
      else if (s->window_v < v - 1)
        v = 0;
    }
    INQ_SURF(s, u, v, 1, e);
    s->window_u = 0;
    s->window_v = 0;
  } else {
    set_patch_window(0);
    INQ_SURF(s, u, v, 1, e);
    set_patch_window(1);
  }
  const double* su = e + 6;
  const double* sv = e + 3;
  for (int x = 0; x < 3; ++x) t[x] = uv[3] * su[x] + uv[4] * sv[x];
}

double speed_ratio(const double left[3], const double right[3]) {
  const double ll = kvec3_dot(left, left);
  if (!(ll > 0)) kernel_memory_error(1);  // the curve stands still
  return kvec3_dot(left, right) / ll;
}

}  // namespace

void set_curve_closed_flag(KernelSurface* s, KernelUVCurve* c, double d) {
  double a[3], b[3], pa[3], pb[3];
  INQ_UVCURVE(c, c->params[0], 0, a);
  INQ_UVCURVE(c, c->params[c->n], 0, b);
  INQ_SURF(s, a[0], a[1], 0, pa);
  INQ_SURF(s, b[0], b[1], 0, pb);
  double dd = 0;
  for (int x = 0; x < 3; ++x) dd += (pa[x] - pb[x]) * (pa[x] - pb[x]);
  c->closed = (dd < d / 10) ? 1 : 0;
}

double joint_speed_ratio(KernelSurface* s, KernelUVCurve* c, int i) {
  const int previous = set_patch_window(1);
  double left[3], right[3];
  joint_tangent(s, c, i - 1, i, i - 0.01, left);
  joint_tangent(s, c, i, i, i + 0.01, right);
  set_patch_window(previous);
  c->window_segment = 0;
  return speed_ratio(left, right);
}

double seam_speed_ratio(KernelSurface* s, KernelUVCurve* c) {
  const int previous = set_patch_window(1);
  double left[3], right[3];
  joint_tangent(s, c, 0, 0, 0.01, right);
  joint_tangent(s, c, c->n - 1, c->n, c->n - 0.01, left);
  set_patch_window(previous);
  c->window_segment = 0;
  return speed_ratio(left, right);
}

void make_curve_on_surface(KernelSurface* s, KernelUVCurve* c, CurveOnSurface* out, double a,
                           double b, int reverse, int other_arc) {
  if (!(0 <= a && a <= b && b <= 1)) {
    std::printf("Curve parameters %lf,%lf are out of range\n", a, b);
    std::fflush(stdout);
    kernel_memory_error(1);
  }
  *out = CurveOnSurface{};
  out->closed = c->closed;
  if (!c->closed) {
    if (other_arc == 1) {
      std::printf("Warning: direction flag is ignored\n");
      std::fflush(stdout);
    }
    out->start = reverse ? b : a;
    out->end = reverse ? a : b;
    if (a == b) out->end += 1;
  } else if (!reverse) {
    out->start = a;
    out->end = other_arc ? b - 1 : (a == b ? b + 1 : b);
  } else {
    out->start = b;
    out->end = other_arc ? a : a + 1;
  }
  const int n = c->n;
  const double* r = c->params;
  double* ratio = static_cast<double*>(kernel_calloc(static_cast<size_t>(n) + 1, sizeof(double)));
  for (int i = 1; i < n; ++i) ratio[i] = joint_speed_ratio(s, c, i);
  double* p = static_cast<double*>(kernel_calloc(static_cast<size_t>(n) + 1, sizeof(double)));
  p[0] = 0;
  p[1] = 1;
  double L = 1;
  for (int i = 2; i <= n; ++i) {
    L = L * ratio[i - 1] * (r[i] - r[i - 1]) / (r[i - 1] - r[i - 2]);
    if (!(L > 0) || !std::isfinite(L)) kernel_memory_error(1);  // reverses at a joint
    p[i] = p[i - 1] + L;
  }
  const double total = p[n];
  for (int i = 0; i <= n; ++i) p[i] /= total;
  p[n] = 1;
  if (c->closed) {
    const double lambda = seam_speed_ratio(s, c);
    const double h = (p[n] - p[n - 1]) * lambda * (r[1] - r[0]) / ((r[n] - r[n - 1]) * p[1]);
    if (!(h > 0) || !std::isfinite(h)) kernel_memory_error(1);  // reverses at the seam
    out->f = 2 / (h + 1);
    out->g = (h - 1) / (h + 1);
  }
  kernel_free(ratio);
  out->curve = c;
  out->surface = s;
  out->n = n;
  out->breakpoints = p;
}

void free_curve_on_surface(CurveOnSurface* r) {
  if (r && r->breakpoints) {
    kernel_free(r->breakpoints);
    r->breakpoints = nullptr;
  }
}

void surface_normal_derivatives(int side, int k, const double* d, double* out) {
  if (k > 2) k = 2;
  auto at = [&](int a, int b) { return out + 3 * ((k + 1) * a + b); };
  double M[6][3];
  cross_normal_partials(d, k, M);
  const double len = kvec3_length(M[0]);
  if (!(len > 0) || !std::isfinite(len)) kernel_memory_error(1);
  const double c = 1 / len;
  double* n = at(0, 0);
  for (int x = 0; x < 3; ++x) n[x] = c * M[0][x];
  if (k >= 1) {
    const double *Mu = M[1], *Mv = M[2];
    const double du = kvec3_dot(n, Mu), dv = kvec3_dot(n, Mv);
    double* nu = at(1, 0);
    double* nv = at(0, 1);
    for (int x = 0; x < 3; ++x) {
      nu[x] = c * Mu[x] - c * du * n[x];
      nv[x] = c * Mv[x] - c * dv * n[x];
    }
    if (k >= 2) {
      const double *Muu = M[3], *Muv = M[4], *Mvv = M[5];
      const double euu = kvec3_dot(n, Muu) + kvec3_dot(nu, Mu);
      const double euv = kvec3_dot(n, Muv) + kvec3_dot(nv, Mu);
      const double evv = kvec3_dot(n, Mvv) + kvec3_dot(nv, Mv);
      double* nuu = at(2, 0);
      double* nuv = at(1, 1);
      double* nvv = at(0, 2);
      for (int x = 0; x < 3; ++x) {
        nuu[x] = c * Muu[x] - 2 * c * du * nu[x] - c * euu * n[x];
        nuv[x] = c * Muv[x] - c * du * nv[x] - c * dv * nu[x] - c * euv * n[x];
        nvv[x] = c * Mvv[x] - 2 * c * dv * nv[x] - c * evv * n[x];
      }
    }
  }
  if (side != 1) {
    for (int a = 0; a <= k; ++a)
      for (int b = 0; a + b <= k; ++b)
        for (int x = 0; x < 3; ++x) at(a, b)[x] = -at(a, b)[x];
  }
}

void INQ_CCRV(const CurveOnSurface* r, double xp, int k, double* point, double* normal, double* u,
              double* v) {
  if (k > 3) {
    std::printf("INQ_CCRV WARNING: order is too high (%d)\n", k);
    std::fflush(stdout);
    k = 3;
  }
  if (k < 0) k = 0;
  double s = r->start + (r->end - r->start) * xp;
  if (r->closed) {
    s -= std::floor(s);
    if (!(s < 1)) s = 0;  // rounding up from just below 0, or NaN
  }
  const double w = s * (r->g * s + r->f);
  const int n = r->n;
  const double* p = r->breakpoints;
  const double* rr = r->curve->params;
  int j;
  if (get_patch_window()) {
    j = r->window_segment + 1;
    if (j < 1) j = 1;
    if (j > n) j = n;
  } else {
    j = n;
    for (int i = 1; i <= n; ++i)
      if (w < p[i]) {
        j = i;
        break;
      }
  }
  const double span = p[j] - p[j - 1];
  const double alpha = (rr[j] - rr[j - 1]) / span;
  const double beta = (rr[j - 1] * p[j] - rr[j] * p[j - 1]) / span;
  const double phi = alpha * w + beta;
  double c[12];
  INQ_UVCURVE(r->curve, phi, k, c);
  const int cs = (k + 1 > 3) ? 3 : k + 1;
  const int kn = (k > 2) ? 2 : k;
  double D[48], Nd[27];
  INQ_SURF(r->surface, c[0], c[1], cs, D);
  surface_normal_derivatives(r->surface->side, kn, D, Nd);
  *u = c[0];
  *v = c[1];
  const double delta = r->end - r->start;
  const double ps = alpha * (2 * r->g * s + r->f);
  const double pss = 2 * alpha * r->g;
  const double u1 = c[3], v1 = c[4];
  const double u2 = k >= 2 ? c[6] : 0, v2 = k >= 2 ? c[7] : 0;
  const double u3 = k >= 3 ? c[9] : 0, v3 = k >= 3 ? c[10] : 0;
  // The chain rule over one table of partials: of the surface, then of the normal.
  auto compose = [&](const double* T, int order, int have, double* o) {
    auto at = [&](int a, int b) { return T + 3 * ((order + 1) * a + b); };
    std::memcpy(o, at(0, 0), 3 * sizeof(double));
    for (int q = 1; q <= k; ++q) std::memset(o + 3 * q, 0, 3 * sizeof(double));
    if (k >= 1 && have >= 1) {
      const double *Su = at(1, 0), *Sv = at(0, 1);
      for (int x = 0; x < 3; ++x) o[3 + x] = delta * ps * (u1 * Su[x] + v1 * Sv[x]);
      if (k >= 2 && have >= 2) {
        const double *Suu = at(2, 0), *Suv = at(1, 1), *Svv = at(0, 2);
        for (int x = 0; x < 3; ++x) {
          const double second = u1 * u1 * Suu[x] + 2 * u1 * v1 * Suv[x] + v1 * v1 * Svv[x] +
                                u2 * Su[x] + v2 * Sv[x];
          const double first = u1 * Su[x] + v1 * Sv[x];
          o[6 + x] = delta * delta * (ps * ps * second + pss * first);
        }
        if (k >= 3 && have >= 3) {
          const double *Suuu = at(3, 0), *Suuv = at(2, 1), *Suvv = at(1, 2), *Svvv = at(0, 3);
          for (int x = 0; x < 3; ++x) {
            const double third = u1 * u1 * u1 * Suuu[x] + 3 * u1 * u1 * v1 * Suuv[x] +
                                 3 * u1 * v1 * v1 * Suvv[x] + v1 * v1 * v1 * Svvv[x] +
                                 3 * u1 * u2 * Suu[x] + 3 * (u2 * v1 + u1 * v2) * Suv[x] +
                                 3 * v1 * v2 * Svv[x] + u3 * Su[x] + v3 * Sv[x];
            const double second = u1 * u1 * Suu[x] + 2 * u1 * v1 * Suv[x] + v1 * v1 * Svv[x] +
                                  u2 * Su[x] + v2 * Sv[x];
            o[9 + x] = delta * delta * delta * (ps * ps * ps * third + 3 * ps * pss * second);
          }
        }
      }
    }
  };
  compose(D, cs, cs, point);
  compose(Nd, kn, kn, normal);
}
