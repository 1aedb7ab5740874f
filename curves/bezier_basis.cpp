#include "curves/bezier_basis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/point_chain.h"
#include "core/records.h"

namespace {

float g_tables[4 * kBasisTableSamples];

template <int D>
void tessellate(const int32_t* curve, int first, int last, int steps, int32_t* out) {
  begin_polyline_record(out, curve, D == 2 ? POLYL2 : POLYL3);
  const int n = chain_point_count(curve, D);
  if (n < last) return;
  first = std::max(first, 4);
  const int stride = kBasisTableSteps / std::clamp(steps, 1, kBasisTableSteps);
  const float* const tables[4] = {g_tables, g_tables + kBasisTableSamples,
                                  g_tables + 2 * kBasisTableSamples,
                                  g_tables + 3 * kBasisTableSamples};
  int32_t* o = rec_data(out);
  int emitted = 0;
  for (int e = first; e <= last; e += 4) {
    // The end point of a segment is the start of the next one: only the last
    // segment sampled gives it.
    const bool last_segment = e + 4 > last;
    emitted += sample_cubic_span(curve, D, e, tables, stride, last_segment, o + emitted * D);
  }
  out[W_DATALEN] = emitted * D;
}

}  // namespace

void init_bezier_basis_tables() {
  float* t0 = g_tables;
  float* t1 = t0 + kBasisTableSamples;
  float* t2 = t1 + kBasisTableSamples;
  float* t3 = t2 + kBasisTableSamples;
  for (int i = 0; i <= kBasisTableSteps; ++i) {
    const double t = static_cast<float>(i) / static_cast<float>(kBasisTableSteps);
    t0[i] = static_cast<float>(t * t * t);
    t1[i] = static_cast<float>(3 * t * t - 3 * t * t * t);
  }
  // The falling tables mirror the rising ones.
  for (int i = 0; i <= kBasisTableSteps; ++i) {
    t3[kBasisTableSteps - i] = t0[i];
    t2[kBasisTableSteps - i] = t1[i];
  }
}

const float* bernstein_tables() { return g_tables; }

float bernstein_table(int k, int j) {
  if (k < 0 || k > 3 || j < 0 || j > kBasisTableSteps) return 0.0f;
  return g_tables[k * kBasisTableSamples + j];
}

void bezier_basis_tables_reset() { std::memset(g_tables, 0, sizeof g_tables); }

void tessellate_bezier_curve_2d(const int32_t* curve, int first_segment_end, int last_index,
                                int steps, int32_t* out) {
  tessellate<2>(curve, first_segment_end, last_index, steps, out);
}

void tessellate_bezier_curve_3d(const int32_t* curve, int first_segment_end, int last_index,
                                int steps, int32_t* out) {
  tessellate<3>(curve, first_segment_end, last_index, steps, out);
}

namespace {

template <typename T>
bool ends_coincide(const T* first, const T* last, int dim) {
  for (int k = 0; k < dim; ++k)
    if (!(std::fabs(static_cast<double>(first[k]) - static_cast<double>(last[k])) < 0.001))
      return false;
  return true;
}

int record_is_closed(const int32_t* curve, int dim) {
  const int n = chain_point_count(curve, dim);
  if (n < 1) return 1;
  float p[3], q[3];
  for (int k = 0; k < dim; ++k) {
    p[k] = word_float(chain_point(curve, dim, 1)[k]);
    q[k] = word_float(chain_point(curve, dim, n)[k]);
  }
  return ends_coincide(p, q, dim) ? 2 : 1;
}

}  // namespace

int curve2d_is_closed(const int32_t* curve) { return record_is_closed(curve, 2); }
int curve3d_is_closed(const int32_t* curve) { return record_is_closed(curve, 3); }

int curve3d_is_closed(const double* p, int count) {
  return p && count > 0 && ends_coincide(p, p + 3 * static_cast<std::ptrdiff_t>(count - 1), 3)
             ? 2
             : 1;
}
