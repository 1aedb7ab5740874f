#include "surfaces/kernel/fan_termination.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/march_shared.h"
#include "surfaces/kernel/newton_refine.h"

namespace {

constexpr int kSamples = 300;
constexpr double kFanTol = 1e-6;
constexpr double kFanResidual = 1e-10;  // (1e-5)^2
constexpr double kSvThreshold = 1e-6;
constexpr double kParallel = 0.001;

FanPointState& state() { return kernel_context().fan_point; }

// The solver's workspace for one solve, released however it ends.
class Workspace {
 public:
  Workspace(int n) : n_(n) { refine_sol(n, n, 1, &ws_); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { refine_sol(n_, n_, 0, &ws_); }
  RefineWorkspace** get() { return &ws_; }

 private:
  int n_;
  RefineWorkspace* ws_ = nullptr;
};

// The residual fell below its tolerance, whether or not the last step was
// small and the point inside the bounds.
bool residual_met(int code) {
  if (code == 771) return true;
  const int c = (code < 0 ? -code : code) & ~256;
  return code >= 0 ? (c == 0 || c == 2) : (c == 4 || c == 6);
}

double wrapped_difference(double a, double b, bool closed, double period) {
  return closed ? periodic_difference(a, b, period) : a - b;
}

// The bound of a surface parameter: open in a closed direction, else the range.
RefineBound range_bound(const KernelSurface* s, int direction, double tol) {
  if (surface_closed_in(s, direction)) return {-HUGE_VAL, HUGE_VAL, tol};
  const double* q = direction == 0 ? s->u_params : s->v_params;
  return {q[0], q[direction == 0 ? s->n : s->m], tol};
}

// x = (u, v, t, r): the centre on the normal line of the second surface at
// (u, v), (u, v) the curve's point at t.
void fan_system(const double* x, double* f, double** j) {
  const FanPointState& st = state();
  const KernelSurface* s = st.second;
  SurfaceJet jet;
  surface_jet(s, x[1], x[2], j ? 2 : 1, &jet);
  double c[9];
  INQ_UVCURVE(st.curve, x[3], j ? 1 : 0, c);
  double centre[3], d[3];
  dvec3_lincomb2(1.0, st.p, x[4], st.n, centre);
  dvec3_sub(jet.at(0, 0), centre, d);  // S - centre = -D
  double rows[2], dj[2][2];
  surface_foot_rows(jet, d, rows, j ? dj : nullptr, nullptr);
  f[1] = -rows[0];
  f[2] = -rows[1];
  f[3] = wrapped_difference(c[0], x[1], surface_closed_in(s, 0), s->u_params[s->n]);
  f[4] = wrapped_difference(c[1], x[2], surface_closed_in(s, 1), s->v_params[s->m]);
  if (!j) return;
  const double* su = jet.at(1, 0);
  const double* sv = jet.at(0, 1);
  j[1][1] = -dj[0][0];
  j[1][2] = -dj[0][1];
  j[1][3] = 0;
  j[1][4] = kvec3_dot(st.n, su);
  j[2][1] = -dj[1][0];
  j[2][2] = -dj[1][1];
  j[2][3] = 0;
  j[2][4] = kvec3_dot(st.n, sv);
  j[3][1] = -1;
  j[3][2] = 0;
  j[3][3] = c[3];
  j[3][4] = 0;
  j[4][1] = 0;
  j[4][2] = -1;
  j[4][3] = c[4];
  j[4][4] = 0;
}

void fan_residual(const double* x, double* f, void*) { fan_system(x, f, nullptr); }

void fan_jacobian(const double* x, double* f, double** j, void*) { fan_system(x, f, j); }

void flip_side(KernelSurface* s) { s->side = s->side == 1 ? -1 : 1; }

// The oriented unit normal of s at (u, v) and its point.
void oriented_normal(const KernelSurface* s, double u, double v, double* point, double* normal) {
  SurfaceJet jet;
  surface_jet(s, u, v, 1, &jet);
  dvec3_copy(jet.at(0, 0), point);
  dvec3_cross(jet.at(1, 0), jet.at(0, 1), normal);
  dvec3_normalize(normal);
  if (s->side != 1) dvec3_scale(-1.0, normal, normal);
}

struct Sample {
  double u, v, t;
  double point[3];
  double chord;
};

// The search behind fan_termination_point; found: x = (., u, v, t, r).
bool fan_search_start(double* found) {
  const FanPointState& st = state();
  const KernelUVCurve* curve = st.curve;
  const double t0 = curve->params[0], t1 = curve->params[curve->n];
  std::vector<Sample> table(kSamples + 1);
  double total = 0;
  for (int k = 0; k <= kSamples; ++k) {
    Sample& e = table[static_cast<size_t>(k)];
    e.t = t0 + k * (t1 - t0) / kSamples;
    double c[3];
    INQ_UVCURVE(curve, e.t, 0, c);
    e.u = c[0];
    e.v = c[1];
    INQ_SURF(st.second, e.u, e.v, 0, e.point);
    e.chord = k == 0 ? 0.0 : std::sqrt(dvec3_dist2(e.point, table[static_cast<size_t>(k) - 1].point));
    total += e.chord;
  }
  const KernelSurface* s = st.second;
  const RefineBound bounds[5] = {{0, 0, 0},
                                 range_bound(s, 0, kFanTol),
                                 range_bound(s, 1, kFanTol),
                                 {-HUGE_VAL, HUGE_VAL, kFanTol},
                                 {-HUGE_VAL, HUGE_VAL, kFanTol}};
  const double spacing = total / 32;
  Workspace ws(4);
  double best = HUGE_VAL;
  bool any = false;
  int index = 0;
  while (index < kSamples) {
    const Sample& e = table[static_cast<size_t>(index)];
    double point[3], normal[3], r0 = 0;
    oriented_normal(s, e.u, e.v, point, normal);
    if (normal_lines_meet(st.p, st.n, point, normal, &r0)) {
      const double x[5] = {0, e.u, e.v, e.t, r0};
      double out[5], residual = 0;
      const int code = solve_refine(4, 4, x, fan_residual, fan_jacobian, bounds, kFanResidual, kSvThreshold,
                                    nullptr, out, &residual, ws.get());
      if (residual_met(code)) {
        double c[3], contact[3];
        INQ_UVCURVE(curve, out[3], 0, c);
        INQ_SURF(s, c[0], c[1], 0, contact);
        const double d2 = dvec3_dist2(contact, st.p);
        if (d2 < best) {
          best = d2;
          for (int i = 1; i <= 4; ++i) found[i] = out[i];
          any = true;
        }
      }
    }
    // On by the spacing's worth of chords, and by one sample at least.
    double left = spacing;
    do {
      left -= table[static_cast<size_t>(index)].chord;
      ++index;
    } while (left > 0 && index < kSamples);
  }
  return any;
}

// x = (u, v, t) of the plane crossing.
void plane_system(const double* x, double* f, double** j) {
  const FanPointState& st = state();
  SurfaceJet jet;
  surface_jet(st.plane_surface, x[1], x[2], 1, &jet);
  double c[6];
  INQ_UVCURVE(st.plane_curve, x[3], 1, c);
  f[1] = x[1] - c[0];
  f[2] = x[2] - c[1];
  f[3] = kvec3_dot(st.plane_normal, jet.at(0, 0)) - st.plane_offset;
  if (!j) return;
  j[1][1] = 1;
  j[1][2] = 0;
  j[1][3] = -c[3];
  j[2][1] = 0;
  j[2][2] = 1;
  j[2][3] = -c[4];
  j[3][1] = kvec3_dot(st.plane_normal, jet.at(1, 0));
  j[3][2] = kvec3_dot(st.plane_normal, jet.at(0, 1));
  j[3][3] = 0;
}

void plane_residual(const double* x, double* f, void*) { plane_system(x, f, nullptr); }

void plane_jacobian(const double* x, double* f, double** j, void*) { plane_system(x, f, j); }

void mark_surface_point(const KernelSurface* s, const KernelUVCurve* curve, double t, int colour) {
  if (!debug_draw_enabled()) return;
  double c[3], p[3];
  INQ_UVCURVE(curve, t, 0, c);
  INQ_SURF(s, c[0], c[1], 0, p);
  set_debug_draw_colour(colour);
  debug_mark_point(p);
}

}  // namespace

int normal_lines_meet(const double* p1, const double* n1, const double* p2, const double* n2, double* s_out) {
  double w[3];
  dvec3_sub(p2, p1, w);
  const double a = kvec3_dot(w, n1), b = kvec3_dot(w, n2), c = kvec3_dot(n1, n2);
  const double den = 1 - c * c;
  if (den < kParallel) {
    std::printf("Paralel normals at FAN termination point!\n");
    return 0;
  }
  const double s = (a - c * b) / den, s2 = (c * a - b) / den;
  if (s >= 0 && s2 >= 0) {
    *s_out = s;
    return 1;
  }
  if (s <= 0 && s2 <= 0) {
    *s_out = -s;
    return 1;
  }
  return 0;
}

int fan_termination_point(KernelSurface* second, KernelSurface* first, const KernelUVCurve* curve,
                          const double* p, const double* n, double* result) {
  FanPointState& st = state();
  st.first = first;
  st.second = second;
  st.curve = curve;
  dvec3_copy(p, st.p);
  dvec3_copy(n, st.n);
  double x[5];
  if (!fan_search_start(x)) return 1;
  double point[3], normal[3], centre[3], d[3];
  oriented_normal(second, x[1], x[2], point, normal);
  dvec3_lincomb2(1.0, st.p, x[4], st.n, centre);
  dvec3_sub(centre, point, d);
  if (kvec3_dot(d, normal) < 0) flip_side(second);
  if (x[4] < 0) {
    flip_side(first);
    x[4] = -x[4];
    dvec3_scale(-1.0, st.n, st.n);
  }
  result[2] = x[1];
  result[3] = x[2];
  dvec3_lincomb2(1.0, st.p, x[4], st.n, result + 4);
  const double length = curve->params[curve->n] - curve->params[0];
  result[8] = std::fmin(std::fmax(x[3], 0.0), length);
  return 0;
}

int solve_plane_curve(const KernelSurface* surface, const KernelUVCurve* curve, double eps, double tol,
                      const double* p, const double* n, double t_start, double u_start, double v_start,
                      double* t_out, double* u_out, double* v_out) {
  FanPointState& st = state();
  st.plane_surface = surface;
  st.plane_curve = curve;
  dvec3_copy(n, st.plane_normal);
  st.plane_offset = kvec3_dot(p, n);
  const RefineBound t_bound = curve->closed == 1 ? RefineBound{-HUGE_VAL, HUGE_VAL, tol}
                                                 : RefineBound{curve->params[0], curve->params[curve->n], tol};
  const RefineBound bounds[4] = {{0, 0, 0}, range_bound(surface, 0, tol), range_bound(surface, 1, tol), t_bound};
  if (debug_draw_enabled()) {
    double q[3];
    INQ_SURF(surface, u_start, v_start, 0, q);
    set_debug_draw_colour(22);
    debug_mark_point(q);
  }
  const double x[4] = {0, u_start, v_start, t_start};
  double out[4], residual = 0;
  int code;
  {
    Workspace ws(3);
    code = solve_refine(3, 3, x, plane_residual, plane_jacobian, bounds, eps, kSvThreshold, nullptr, out,
                        &residual, ws.get());
  }
  mark_surface_point(surface, curve, out[3], 24);
  if (code < 0) code = -code;
  if (code > 3) {
    std::printf("solve_plane_curve failed, refine_sol code: %d\n", code);
    return code;
  }
  *u_out = out[1];
  *v_out = out[2];
  *t_out = out[3];
  return 0;
}
