#include "surfaces/kernel/dcurve.h"

#include <algorithm>
#include <cstdio>

#include "surfaces/kernel/debug_draw.h"
#include "surfaces/kernel/general_curve.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_memory.h"

void S_CURVE(const SCurveRef* ref, double t, int k, double* out) {
  switch (ref->type) {
    case kSCurveBezier:
      pol_compute_bezier(static_cast<BezierDerivTable*>(ref->curve), k, t, out);
      return;
    case kSCurveRational:
      bezier_hodograph_eval(static_cast<BezierHodograph*>(ref->curve), k, t, out);
      return;
    case kSCurveGeneral:
      inquire_gcurve_any(static_cast<GeneralCurve*>(ref->curve), t, k, out);
      return;
    case kSCurveBSpline: {
      auto* curve = static_cast<KernelBSplineCurve*>(ref->curve);
      eval_kernel_bspline_curve(curve, t, k);
      std::copy(curve->result, curve->result + 3 * (k + 1), out);
      return;
    }
    default:
      std::printf("S_CURVE type %d is not implemented\n", ref->type);
      kernel_memory_error(1);
  }
}

void hermite_basis(int order, double t, double* h) {
  const double s = t * t, c = s * t;
  h[0] = 1 - 3 * s + 2 * c;
  h[4] = 3 * s - 2 * c;
  h[8] = t - 2 * s + c;
  h[12] = c - s;
  if (order < 1) return;
  h[1] = 6 * s - 6 * t;
  h[5] = 6 * t - 6 * s;
  h[9] = 1 - 4 * t + 3 * s;
  h[13] = 3 * s - 2 * t;
  if (order < 2) return;
  h[2] = 12 * t - 6;
  h[6] = 6 - 12 * t;
  h[10] = 6 * t - 4;
  h[14] = 6 * t - 2;
  if (order < 3) return;
  h[3] = 12;
  h[7] = -12;
  h[11] = 6;
  h[15] = 6;
}

namespace {

// k + 2 vectors for each curve: on the stack for small k, else from the
// kernel chain. The heap block is released after a finished evaluation; a
// kernel error takes it with the chain.
class CurveWork {
 public:
  explicit CurveWork(int k) {
    if (k >= 4) heap_ = static_cast<double*>(kernel_calloc(6 * (k + 2), sizeof(double)));
    s1_ = heap_ ? heap_ : local_;
    s2_ = heap_ ? heap_ + 3 * (k + 2) : local_ + 18;
  }
  CurveWork(const CurveWork&) = delete;
  CurveWork& operator=(const CurveWork&) = delete;
  double* s1() { return s1_; }
  double* s2() { return s2_; }
  void release() {
    if (heap_) kernel_free(heap_);
    heap_ = nullptr;
  }

 private:
  double local_[36] = {};
  double* heap_ = nullptr;
  double* s1_;
  double* s2_;
};

void dcurve_values(const DCurve* d, double t, int k, double* s1, double* s2, double* out);

}  // namespace

void D_CURVE(const DCurve* d, double t, int k, double* out) {
  if (d->kind < 0 || d->kind > 2) {
    std::printf("D_CURVE type %d is not implemented\n", d->kind);
    kernel_memory_error(1);
  }
  CurveWork work(k);
  dcurve_values(d, t, k, work.s1(), work.s2(), out);
  work.release();
}

namespace {

void dcurve_values(const DCurve* d, double t, int k, double* s1, double* s2, double* out) {
  if (d->kind == 2) {
    S_CURVE(&d->s1, t, k, s1);
    std::copy(s1, s1 + 3 * (k + 1), out);
    return;
  }
  if (d->kind == 0) {
    S_CURVE(&d->s1, t, k, s1);
    S_CURVE(&d->s2, t, k, s2);
    for (int j = 0; j <= k; ++j)
      for (int c = 0; c < 3; ++c) {
        double v = (1 - t) * s1[3 * j + c] + t * s2[3 * j + c];
        if (j >= 1) v += j * (s2[3 * (j - 1) + c] - s1[3 * (j - 1) + c]);
        out[3 * j + c] = v;
      }
    return;
  }
  S_CURVE(&d->s1, t, k + 1, s1);
  S_CURVE(&d->s2, t, k + 1, s2);
  double h[16] = {};
  hermite_basis(std::min(k, 3), t, h);
  for (int j = 0; j <= k; ++j)
    for (int c = 0; c < 3; ++c) {
      double v = h[0] * s1[3 * j + c] + h[4] * s2[3 * j + c] + h[8] * s1[3 * (j + 1) + c] +
                 h[12] * s2[3 * (j + 1) + c];
      double binom = 1;
      for (int m = 1; m <= std::min(j, 3); ++m) {
        binom = binom * (j + 1 - m) / m;
        v += binom * (h[m] * s1[3 * (j - m) + c] + h[4 + m] * s2[3 * (j - m) + c] +
                      h[8 + m] * s1[3 * (j - m + 1) + c] + h[12 + m] * s2[3 * (j - m + 1) + c]);
      }
      out[3 * j + c] = v;
    }
}

}  // namespace

void trace_dcurve(const DCurve* d, double t0, double t1, int colour) {
  set_debug_draw_colour(colour);
  if (t1 <= t0) kernel_memory_error(1);
  const double step = (t1 - t0) / 100;
  double p[3];
  D_CURVE(d, t0, 0, p);
  debug_move_to(p);
  for (double t = t0 + step; t < t1; t += step) {
    D_CURVE(d, t, 0, p);
    debug_line_to(p);
  }
}
