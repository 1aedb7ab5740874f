#include "surfaces/bspline_basis.h"

#include <algorithm>
#include <cstring>

#include "core/records.h"
#include "curves/point_chain.h"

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

int curve_steps_for_level(int level) {
  if (level < 0) return 0;
  if (level <= 10) return 1 << level;
  return 8;
}

std::size_t polyline_record_size(int n, int s, int d) {
  // Samples per span: the multiples of the stride below 1024 (equal to s for a
  // power of two in 1..1024).
  const int stride = kBasisTableSteps / std::clamp(s, 1, kBasisTableSteps);
  const std::size_t per_span =
      std::max<std::size_t>(static_cast<std::size_t>(std::max(s, 0)),
                            static_cast<std::size_t>((kBasisTableSteps - 1) / stride + 1));
  const std::size_t spans = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t dims = static_cast<std::size_t>(std::max(d, 0));
  return dims * (spans * per_span + 1) + 100;
}

void tessellate_bspline_curve_2d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out) {
  tessellate<2>(chain, first_span, last_span, steps, out);
}

void tessellate_bspline_curve_3d(const int32_t* chain, int first_span, int last_span, int steps,
                                 int32_t* out) {
  tessellate<3>(chain, first_span, last_span, steps, out);
}
