#include "surfaces/kernel/spine_curve.h"

#include <algorithm>
#include <cmath>

#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/segment_chain_fit.h"

namespace {

constexpr double kClosedGap2 = 1e-8;
constexpr double kCurvatureFloor = 1e-5;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const double* a) { return std::sqrt(dot(a, a)); }
void diff(const double* a, const double* b, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}
// out = p + s v + t w
void move(const double* p, double s, const double* v, double t, const double* w, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = p[c] + s * v[c] + t * w[c];
}
double dist2(const double* a, const double* b) {
  double d[3];
  diff(a, b, d);
  return dot(d, d);
}

// The curvature vector at end e (legs e -> n1 -> n2), up to the degree's
// factor, and the tangent share e of the second leg.
void end_curvature(const double* e, const double* n1, const double* n2, double* k, double* share) {
  double l1[3], l2[3];
  diff(n1, e, l1);
  diff(n2, n1, l2);
  const double a = dot(l1, l1);
  *share = dot(l2, l1) / a;
  for (int c = 0; c < 3; ++c) k[c] = (l2[c] - *share * l1[c]) / a;
}

// Moves n2 into the plane of the tangent (e -> n1) and N.
void into_plane(const double* e, const double* n1, double* n2, double share, const double* N) {
  double l1[3], l2[3];
  diff(n1, e, l1);
  diff(n2, n1, l2);
  move(n1, share, l1, dot(l2, N), N, n2);
}

bool curvatures_agree(const double* ka, const double* kb) {
  return dot(ka, kb) > 0 && std::min(norm(ka), norm(kb)) >= kCurvatureFloor;
}

bool chain_closed(const SpineCell* first) {
  const SpineCell* last = first;
  while (last->next) last = last->next;
  return dist2(first->p[0], last->p[5]) < kClosedGap2;
}

}  // namespace

void raise_degree(int n, const double* in, double* out) {
  for (int c = 0; c < 3; ++c) {
    out[c] = in[c];
    out[3 * (n + 1) + c] = in[3 * n + c];
  }
  for (int i = 1; i <= n; ++i) {
    const double f = static_cast<double>(i) / (n + 1);
    for (int c = 0; c < 3; ++c) out[3 * i + c] = f * in[3 * (i - 1) + c] + (1 - f) * in[3 * i + c];
  }
}

SpineCell* elevate_cells(const SegCell* cells) {
  SpineCell* head = nullptr;
  SpineCell** link = &head;
  for (const SegCell* s = cells; s; s = s->next) {
    auto* cell = static_cast<SpineCell*>(kernel_calloc(1, sizeof(SpineCell)));
    double quartic[15];
    raise_degree(3, s->ctrl, quartic);
    raise_degree(4, quartic, &cell->p[0][0]);
    *link = cell;
    link = &cell->next;
  }
  return head;
}

void free_cell_list(SpineCell* cells) {
  while (cells) {
    SpineCell* next = cells->next;
    kernel_free(cells);
    cells = next;
  }
}

void set_end_curvature(const double* K, double* P0, double* P1, double* P2, double*) {
  double leg[3], second[3], u[3], k[3];
  diff(P1, P0, leg);
  diff(P2, P1, second);
  const double a = dot(leg, leg), len = std::sqrt(a), kappa = norm(K);
  for (int c = 0; c < 3; ++c) {
    u[c] = leg[c] / len;
    k[c] = K[c] / kappa;
  }
  const double b = dot(u, second), cc = dot(k, second);
  if (cc < 0) kernel_memory_error(1);
  if (kappa > cc / a) {
    move(P1, b, u, cc, k, P2);
    move(P0, std::sqrt(cc / kappa), u, 0, u, P1);
  } else {
    move(P1, b, u, a * kappa, k, P2);
  }
}

void straighten_end(double* P0, double* P1, double* P2, double* P3) {
  double leg[3], u0[3], u3[3], second[3];
  diff(P1, P0, leg);
  diff(P3, P2, u3);
  diff(P2, P1, second);
  const double b = norm(leg), l3 = norm(u3);
  for (int c = 0; c < 3; ++c) {
    u0[c] = leg[c] / b;
    u3[c] = u3[c] / l3;
  }
  const double c = dot(u0, u3), d = dot(u0, second), e = dot(u3, second);
  const double g = std::max(0.0, 1 - c * c);
  if (g < kCurvatureFloor) {
    move(P1, d, u0, 0, u0, P2);
    return;
  }
  const double w = (d - e * c) / g;
  if (w > b) {
    move(P1, b + d > w ? w - b : d, u0, 0, u0, P2);
  } else {
    move(P0, b / 2, u0, 0, u0, P1);
    move(P1, b / 2, u0, 0, u0, P2);
  }
}

void smooth_joint(SpineCell* a, SpineCell* b) {
  double (*P)[3] = a->p;
  double (*Q)[3] = b->p;
  double ka[3], kb[3], ea, eb;
  end_curvature(Q[0], Q[1], Q[2], kb, &eb);
  end_curvature(P[5], P[4], P[3], ka, &ea);
  if (curvatures_agree(ka, kb)) {
    const double na = norm(ka), nb = norm(kb);
    double N[3];
    for (int c = 0; c < 3; ++c) N[c] = ka[c] / na + kb[c] / nb;
    const double nn = norm(N);
    for (double& v : N) v /= nn;
    into_plane(Q[0], Q[1], Q[2], eb, N);
    into_plane(P[5], P[4], P[3], ea, N);
    const double kmean = (na + nb) / 2;
    if (kmean >= kCurvatureFloor) {
      end_curvature(Q[0], Q[1], Q[2], kb, &eb);
      end_curvature(P[5], P[4], P[3], ka, &ea);
      if (curvatures_agree(ka, kb)) {
        double K[3];
        for (int c = 0; c < 3; ++c) K[c] = kmean * N[c];
        set_end_curvature(K, Q[0], Q[1], Q[2], Q[3]);
        set_end_curvature(K, P[5], P[4], P[3], P[2]);
        return;
      }
    }
  }
  straighten_end(Q[0], Q[1], Q[2], Q[3]);
  straighten_end(P[5], P[4], P[3], P[2]);
}

void smooth_spine_joints(SpineCell* cells) {
  if (!cells) return;
  SpineCell* last = cells;
  for (; last->next; last = last->next) smooth_joint(last, last->next);
  if (chain_closed(cells)) smooth_joint(last, cells);
}

SpineCurve* join_cells(const SpineCell* cells, int degree) {
  int count = 0;
  for (const SpineCell* c = cells; c; c = c->next) ++count;
  if (count == 0) kernel_memory_error(1);
  auto* spine = static_cast<SpineCurve*>(kernel_calloc(1, sizeof(SpineCurve)));
  spine->degree = degree;
  spine->nseg = count;
  spine->cur_seg = -1;
  spine->cached_seg = -1;
  spine->breaks = static_cast<double*>(kernel_calloc(count + 1, sizeof(double)));
  for (int i = 0; i <= count; ++i) spine->breaks[i] = i;
  spine->ctrl = static_cast<double*>(kernel_calloc(3 * (degree * count + 1), sizeof(double)));
  std::copy(cells->p[0], cells->p[0] + 3, spine->ctrl);
  double* out = spine->ctrl + 3;
  for (const SpineCell* c = cells; c; c = c->next) out = std::copy(c->p[1], c->p[1] + 3 * degree, out);
  spine->closed = chain_closed(cells) ? 1 : 0;
  return spine;
}

SpineCurve* build_spine_curve(SegCell* cells) {
  SpineCell* quintic = elevate_cells(cells);
  free_seg_cells(cells);
  smooth_spine_joints(quintic);
  SpineCurve* spine = join_cells(quintic, 5);
  free_cell_list(quintic);
  return spine;
}

void inquire_spine(SpineCurve* spine, double s, int order, double* out) {
  const int n = spine->nseg;
  int k;
  if (get_patch_window())
    k = spine->cur_seg;
  else if (s >= n - 1)
    k = n - 1;
  else if (s < 0)
    k = 0;
  else
    k = static_cast<int>(s);
  if (k < 0 || k >= n) kernel_memory_error(1);
  if (!spine->cache || spine->cached_seg != k || spine->cache->levels < order) {
    free_bezier_deriv_table(spine->cache);
    spine->cache = new_bezier_deriv_table(spine->degree, order, spine->ctrl + 3 * spine->degree * k);
    spine->cached_seg = k;
  }
  pol_compute_bezier(spine->cache, order, s - k, out);
}

void free_spine_arrays(SpineCurve* spine) {
  free_bezier_deriv_table(spine->cache);
  spine->cache = nullptr;
  spine->cached_seg = -1;
  if (spine->ctrl) kernel_free(spine->ctrl);
  if (spine->breaks) kernel_free(spine->breaks);
  spine->ctrl = nullptr;
  spine->breaks = nullptr;
}
