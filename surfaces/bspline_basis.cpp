#include "surfaces/bspline_basis.h"

#include <algorithm>
#include <cstring>

#include "core/point_chain.h"
#include "core/records.h"

namespace {

float g_tables[4 * kBasisTableSamples];

template <int D>
void tessellate(const int32_t* chain, int first, int last, int steps, int32_t* out) {
  begin_polyline_record(out, chain, D == 2 ? POLYL2 : POLYL3);
  const int n = chain_point_count(chain, D);
  if (first > n) return;
  first = std::max(first, 4);
  last = std::min(last, n);
  if (first > last) return;
  const int stride = kBasisTableSteps / std::clamp(steps, 1, kBasisTableSteps);
  // Tripled end points make the end spans straight.
  const bool clamped = D == 3 && curve3d_end_condition(chain) == 1;
  const int end_stride = std::min(4 * stride, kBasisTableSteps);
  const float* const tables[4] = {g_tables, g_tables + kBasisTableSamples,
                                  g_tables + 2 * kBasisTableSamples,
                                  g_tables + 3 * kBasisTableSamples};
  int32_t* o = rec_data(out);
  int emitted = 0;
  for (int a = first; a <= last; ++a) {
    const int s = clamped && (a == 4 || a == n) ? end_stride : stride;
    emitted += sample_cubic_span(chain, D, a, tables, s, a == last, o + emitted * D);
  }
  out[W_DATALEN] = emitted * D;
}

}  // namespace

void init_bspline_basis_tables() {
  float* t0 = g_tables;
  float* t1 = t0 + kBasisTableSamples;
  float* t2 = t1 + kBasisTableSamples;
  float* t3 = t2 + kBasisTableSamples;
  for (int i = 0; i <= kBasisTableSteps; ++i) {
    const double t = static_cast<float>(static_cast<double>(i) / kBasisTableSteps);
    const float a = static_cast<float>(t * t * t / 6);
    const float b = static_cast<float>((1 + 3 * t + 3 * t * t - 3 * t * t * t) / 6);
    t3[kBasisTableSteps - i] = a;
    t0[i] = a;
    t2[kBasisTableSteps - i] = b;
    t1[i] = b;
  }
}

const float* bspline_basis_tables() { return g_tables; }

float bspline_basis_table(int k, int i) {
  if (k < 0 || k > 3 || i < 0 || i > kBasisTableSteps) return 0.0f;
  return g_tables[k * kBasisTableSamples + i];
}

void bspline_basis_tables_reset() { std::memset(g_tables, 0, sizeof g_tables); }

void tessellate_bspline_curve_2d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out) {
  tessellate<2>(chain, first_span, last_span, steps, out);
}

void tessellate_bspline_curve_3d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out) {
  tessellate<3>(chain, first_span, last_span, steps, out);
}
