#include "surfaces/bspline_basis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"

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

// The point of the span ending at a at table step i, dim floats at out.
void span_point(const int32_t* chain, int dim, int a, int i, int32_t* out) {
  for (int d = 0; d < dim; ++d) {
    double v = 0;
    for (int k = 0; k < 4; ++k)
      v += double{word_float(chain_point(chain, dim, a - k)[d])} * g_tables[k * kBasisTableSamples + i];
    out[d] = float_word(static_cast<float>(v));
  }
}

template <int D>
void resample(const int32_t* chain, int first, int last, int count, int32_t* out) {
  if (D == 2) {
    copy_record_header(out, chain);
    out[W_DATALEN] = 0;
  } else {
    init_record(out, POLYL3, PDATA);
    out[W_DATALEN] = 0;
  }
  const int n = chain_point_count(chain, D);
  if (first > n) return;
  first = std::max(first, 4);
  last = std::min(last, n);
  if (first > last || count <= 1) return;
  const int spans = last - first + 1;
  const float d = static_cast<float>(spans) / static_cast<float>(count - 1);
  int32_t* o = rec_data(out);
  for (int k = 1; k <= count; ++k) {
    const float e = static_cast<float>(k - 1) * d;
    int a = last, i = kBasisTableSteps;
    if (e < static_cast<float>(spans)) {
      const float whole = std::floor(e);
      a = first + static_cast<int>(whole);
      i = static_cast<int>((e - whole) * kBasisTableSteps);
    }
    span_point(chain, D, a, i, o + (k - 1) * D);
  }
  const bool closed = (D == 2 ? curve2d_end_condition(chain) : curve3d_end_condition(chain)) == 2;
  out[W_DATALEN] = (closed ? count - 1 : count) * D;
  out[W_LISTTYPE] = closed ? (D == 2 ? POLYG2 : POLYG3) : (D == 2 ? POLYL2 : POLYL3);
}

template <int D>
void knot_point(const int32_t* chain, int a, float* out) {
  for (int d = 0; d < D; ++d)
    out[d] = static_cast<float>((double{word_float(chain_point(chain, D, a - 1)[d])} +
                                 4.0 * word_float(chain_point(chain, D, a)[d]) +
                                 word_float(chain_point(chain, D, a + 1)[d])) /
                                6.0);
}

int defining_points(const int32_t* chain, int dim, int end_condition) {
  const int n = chain_point_count(chain, dim);
  if (n == 0) return 0;
  return end_condition == 1 ? n - 4 : end_condition == 2 ? n - 3 : n - 2;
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

void resample_bspline_curve_2d(const int32_t* chain, int first_span, int last_span, int count,
                               int32_t* out) {
  resample<2>(chain, first_span, last_span, count, out);
}

void resample_bspline_curve_3d(const int32_t* chain, int first_span, int last_span, int count,
                               int32_t* out) {
  resample<3>(chain, first_span, last_span, count, out);
}

void bspline_curve_knot_point_2d(const int32_t* chain, int a, float out[2]) {
  knot_point<2>(chain, a, out);
}

void bspline_curve_knot_point_3d(const int32_t* chain, int a, float out[3]) {
  knot_point<3>(chain, a, out);
}

int bspline_defining_point_count_2d(const int32_t* chain) {
  return defining_points(chain, 2, curve2d_end_condition(chain));
}

int bspline_defining_point_count_3d(const int32_t* chain) {
  return defining_points(chain, 3, curve3d_end_condition(chain));
}
