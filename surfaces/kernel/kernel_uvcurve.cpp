#include "surfaces/kernel/kernel_uvcurve.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"

KernelUVCurve* new_kernel_uvcurve(const UVCurveDesc* desc, KernelUVCurve** out) {
  if (!desc || desc->n < 1 || !desc->points) kernel_memory_error(1);
  auto* c = static_cast<KernelUVCurve*>(kernel_alloc(sizeof(KernelUVCurve)));
  new (c) KernelUVCurve{};
  c->n = desc->n;
  c->points = desc->points;
  c->pieces = desc->pieces;
  c->piece_offsets = desc->piece_offsets;
  c->params = static_cast<double*>(kernel_calloc(static_cast<size_t>(c->n) + 1, sizeof(double)));
  for (int i = 0; i <= c->n; ++i) c->params[i] = i;
  const double* last = c->points + 2 * (4 * static_cast<size_t>(c->n) - 1);
  c->closed = (c->points[0] == last[0] && c->points[1] == last[1]) ? 1 : 0;
  if (out) *out = c;
  return c;
}

int free_kernel_uvcurve(KernelUVCurve* c) {
  if (!c) return 0;
  kernel_free(c->params);
  return kernel_free(c);
}

void INQ_UVCURVE(const KernelUVCurve* c, double t, int a, double* out) {
  if (a > 3) {
    std::printf("INQ_UVCURVE WARNING: order is too high (%d)\n", a);
    std::fflush(stdout);
    a = 3;
  }
  if (a < 0) return;
  const int n = c->n;
  int k;
  double s;
  if (get_patch_window()) {
    k = c->window_segment < 0 ? 0 : (c->window_segment >= n ? n - 1 : c->window_segment);
    s = t - k;
  } else {
    if (c->closed && (t < 0 || t > n)) {
      // t wrapped into [0, n), or (0, n] from above, as repeated steps of n would.
      const double r = std::fmod(t, static_cast<double>(n));
      if (t < 0)
        t = (r < 0) ? r + n : r;
      else
        t = (r == 0) ? n : r;
    }
    if (!(t >= 0)) {  // below 0, or NaN
      k = 0;
      s = t;
    } else if (t >= n - 1) {
      k = n - 1;
      s = t - (n - 1);
    } else {
      k = static_cast<int>(t);
      s = t - k;
    }
  }
  const double r = 1 - s;
  const double w[4][4] = {
      {r * r * r, 3 * s * r * r, 3 * s * s * r, s * s * s},
      {-3 * r * r, r * (3 - 9 * s), 6 * s - 9 * s * s, 3 * s * s},
      {6 * r, 6 * (3 * s - 2), 6 * (1 - 3 * s), 6 * s},
      {-6, 18, -18, 6},
  };
  const double* p = c->points + 8 * static_cast<size_t>(k);
  std::memset(out, 0, 3 * static_cast<size_t>(a + 1) * sizeof(double));
  for (int d = 0; d <= a; ++d)
    for (int i = 0; i < 4; ++i) {
      out[3 * d] += w[d][i] * p[2 * i];
      out[3 * d + 1] += w[d][i] * p[2 * i + 1];
    }
}

void inq_uvcurve_call(const KernelUVCurve* c, double t, int a, double* out) {
  INQ_UVCURVE(c, t, a, out);
}

int kernel_query_true() { return 1; }
