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

#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/blend_sections.h"
#include "surfaces/kernel/blend_types.h"
#include "surfaces/kernel/curve_blend_frame.h"
#include "surfaces/kernel/curve_on_surface.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/march_problem.h"
#include "surfaces/kernel/section_chain_fit.h"
#include "surfaces/kernel/segment_chain_fit.h"
#include "surfaces/kernel/segment_march.h"

namespace {

struct RibRun {
  RibFrame frame;
  MarchCurve* traced = nullptr;
  const KernelUVCurve* spine_curve = nullptr;
  double ts = 0.0, tr = 1.0, e = 0.0;
};

// The spine fit's point at its parameter (kept in the point's source).
void spine_fill(FitPoint* point, void* user) {
  const auto* run = static_cast<const RibRun*>(user);
  const double par = run->ts + *static_cast<double*>(point->source) * run->tr;
  double w[6], s[12];
  INQ_UVCURVE(run->spine_curve, par, 1, w);
  INQ_SURF(run->spine_curve->surface, w[0], w[1], 1, s);
  double t[3];
  for (int i = 0; i < 3; ++i) {
    point->point[i] = s[i];
    t[i] = w[3] * s[6 + i] + w[4] * s[3 + i];
  }
  const double l = std::sqrt(dot(t, t));
  for (int i = 0; i < 3; ++i) point->tangent[i] = l > 0 ? t[i] / l : 0.0;
}

void spine_split(FitPoint* point, void* user) {
  auto* par = static_cast<double*>(kernel_alloc(sizeof(double)));
  *par = (*static_cast<double*>(point->source) + *static_cast<double*>(point->next->source)) / 2;
  FitPoint* p = new_fit_point(point, 3, par);
  spine_fill(p, user);
}

double spine_tolerance(void* user) { return static_cast<const RibRun*>(user)->e; }
int spine_dim(void*) { return 3; }

RibRun* rib_run = nullptr;

void rib_fill(MarchPosition* p, BlendSection* s, void*) {
  s->position = p;
  double rib[10], dp[10], dq[10];
  const double x[3] = {p->x[1], p->x[2], p->x[3]};
  compute_rib(rib_run->frame, x, p->tangent_out + 1, p->tangent_in + 1, rib, dp, dq);
  for (int i = 0; i < 4; ++i) {
    s->filler_data[i] = rib[i];
    s->filler_data[4 + i] = dp[i];
    s->filler_data[8 + i] = dp[i];
    s->filler_data[12 + i] = dq[i];
  }
  rib_to_bezier(rib_run->frame, &s->row[0][0], rib, dp);
}

void rib_refill(BlendSection*, BlendSection* s, void*) {
  const MarchPosition* p = s->position;
  double rib[10], dp[10], dq[10];
  const double x[3] = {p->x[1], p->x[2], p->x[3]};
  compute_rib(rib_run->frame, x, p->tangent_out + 1, p->tangent_in + 1, rib, dp, dq);
  rib_to_bezier(rib_run->frame, &s->row[0][0], rib, dq);
}

void rib_insert(BlendSection* s, void*) {
  const int window = set_patch_window(0);
  InPos(s->position, rib_run->traced);
  set_patch_window(window);
}

double rib_gap(void*) { return 2500 * patch_fit_tolerance2(); }
int rib_count(void*) { return 3; }

}  // namespace

SegCell* fit_rib_spine(const KernelUVCurve* spine, double ts, double tr, double e) {
  RibRun run;
  run.spine_curve = spine;
  run.ts = ts;
  run.tr = tr;
  run.e = e;
  FitPoint* first = nullptr;
  FitPoint* last = nullptr;
  double t = 0.0;
  for (int i = 0; i <= 50; ++i) {
    auto* par = static_cast<double*>(kernel_alloc(sizeof(double)));
    *par = i == 50 ? 1.0 : t;
    last = new_fit_point(last, 3, par);
    if (!first) first = last;
    t += 0.02;
  }
  FitHooks hooks;
  hooks.tolerance = spine_tolerance;
  hooks.dim = spine_dim;
  hooks.fill = spine_fill;
  hooks.insert = spine_split;
  hooks.user = &run;
  set_fit_hooks(hooks);
  for (FitPoint* p = first; p; p = p->next) spine_fill(p, &run);
  SegCell* cells = fit_segment_chain(first);
  for (FitPoint* p = first; p; p = p->next) kernel_free(p->source);
  free_fit_points(first);
  return cells;
}

int build_rib_blend(KernelUVCurve* curve1, KernelUVCurve* curve2, KernelUVCurve* spine, double t_start,
                    double t_end, double d, PatchNet* out) {
  const int window = set_patch_window(0);
  RibRun run;
  double s0 = 0, s1 = curve1->n, r0 = 0, r1 = curve2->n, ts = t_start, te = t_end;
  KernelUVCurve* c1 = segment_march(curve1->surface, curve1, &s0, &s1, d / 100);
  KernelUVCurve* c2 = segment_march(curve2->surface, curve2, &r0, &r1, d / 100);
  KernelUVCurve* sp = segment_march(spine->surface, spine, &ts, &te, d / 100);
  c1->surface = curve1->surface;
  c2->surface = curve2->surface;
  sp->surface = spine->surface;
  for (auto [given, split] : {std::pair{curve1, c1}, std::pair{curve2, c2}, std::pair{spine, sp}}) {
    set_curve_closed_flag(given->surface, given, d);
    split->closed = given->closed;
  }
  SccbEndPoint ends[2];
  sccb_end_point(c1, c2, sp, ts, &ends[0], d);
  sccb_end_point(c1, c2, sp, te, &ends[1], d);
  SpineCurve* spine_record = build_spine_curve(fit_rib_spine(sp, ts, te - ts, d / 2));
  run.frame = RibFrame{c1, c2, spine_record};
  double start[kSccbMarchRecordDoubles], end[kSccbMarchRecordDoubles];
  for (int k = 0; k < 2; ++k) {
    const SccbEndPoint& e = ends[k];
    double* r = k == 0 ? start : end;
    const double v[10] = {e.u1, e.v1, e.u2, e.v2, e.X[0], e.X[1], e.X[2], k == 0 ? 0.0 : spine_record->nseg, e.t1, e.t2};
    for (int i = 0; i < 10; ++i) r[i] = v[i];
  }
  MarchCurve* traced = nullptr;
  const int code = SCCB_MARCH(c1, c2, spine_record, start, end, d, &traced);
  if (code != 0) {
    set_patch_window(window);
    return code;
  }
  if (!traced || traced->count == 0) kernel_memory_error(1);
  // One rib is no strip.
  if (traced->count < 2) kernel_memory_error(1);
  run.traced = traced;
  rib_run = &run;
  set_segment_tolerances(traced->m_eps, 10 * traced->m_eps);
  set_segment_hook(nullptr);
  SectionHooks hooks;
  hooks.count = rib_count;
  hooks.gap = rib_gap;
  hooks.fill = rib_fill;
  hooks.refill = rib_refill;
  hooks.insert = rib_insert;
  const SectionHooks previous = set_section_hooks(hooks);
  int count = 0;
  BlendSection* sections = nullptr;
  BlendSection* last_section = nullptr;
  PatchCell* patches = nullptr;
  PatchCell* last_patch = nullptr;
  try {
    build_section_chain(0, traced->first, traced->last, &count, &sections, &last_section, &patches, &last_patch);
  } catch (...) {
    set_section_hooks(previous);
    rib_run = nullptr;
    throw;
  }
  set_section_hooks(previous);
  rib_run = nullptr;
  finish_curve_blend_net(traced, count, patches, out);
  set_patch_window(window);
  return 0;
}

int rib_blend_driver(PatchNet* s1, const UVCurveDesc* c1, PatchNet* s2, const UVCurveDesc* c2, int side2,
                     PatchNet* s3, const UVCurveDesc* c3, int side3, double t_start, double t_end, double tolerance,
                     PatchNet* out) {
  int code = 0;
  const int frame = run_curve_blend_driver("\n*** ERROR IN BLENDING: %d\n", {{s1, 1}, {s2, side2}, {s3, side3}},
                                           {{c1, 0}, {c2, 1}, {c3, 2}}, tolerance,
                                           [&](KernelSurface* const*, KernelUVCurve* const* c) {
                                             code = build_rib_blend(c[0], c[1], c[2], t_start, t_end, tolerance, out);
                                           });
  if (frame != 0) {
    out->net = nullptr;
    out->n = out->m = 0;
  }
  return frame != 0 ? frame : code;
}
