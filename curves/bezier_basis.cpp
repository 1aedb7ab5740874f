#include "curves/bezier_basis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/point_chain.h"
#include "core/geometry.h"
#include "core/records.h"
#include "curves/bezier_segment.h"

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

namespace {

bool whole_segment(const int32_t* curve, int dim, int a) {
  return a >= 1 && a + 3 <= chain_point_count(curve, dim);
}

int step_stride(int steps) { return kBasisTableSteps / std::clamp(steps, 1, kBasisTableSteps); }

}  // namespace

double bezier_segment_length_2d(const int32_t* curve, int a, int steps) {
  if (!whole_segment(curve, 2, a)) return 0.0;
  const int stride = step_stride(steps);
  float prev[2], cur[2];
  bezier_point_2d_at_step(curve, a, 0, prev);
  double sum = 0;
  for (int j = stride; j <= kBasisTableSteps; j += stride) {
    bezier_point_2d_at_step(curve, a, j, cur);
    sum += std::hypot(double{cur[0]} - prev[0], double{cur[1]} - prev[1]);
    prev[0] = cur[0];
    prev[1] = cur[1];
  }
  return sum;
}

float bezier_segment_manhattan_length_2d(const int32_t* curve, int a, int steps) {
  if (!whole_segment(curve, 2, a)) return 0.0f;
  const int stride = step_stride(steps);
  float prev[2], cur[2];
  bezier_point_2d_at_step(curve, a, 0, prev);
  float sum = 0;
  for (int j = stride; j <= kBasisTableSteps; j += stride) {
    bezier_point_2d_at_step(curve, a, j, cur);
    sum += manhattan_distance2d(prev, cur);
    prev[0] = cur[0];
    prev[1] = cur[1];
  }
  return sum;
}

int nearest_bezier_sample_2d(float x, float y, int* step, int* segment_end, float* sx, float* sy,
                             const int32_t* curve) {
  const int n = chain_point_count(curve, 2);
  double best = 1e10;
  bool first = true;
  for (int e = 4; e <= n; e += 4) {
    for (int j = 0; j <= kBasisTableSteps; j += 32) {
      float p[2];
      bezier_point_2d_at_step(curve, e - 3, j, p);
      const double dx = double{p[0]} - x, dy = double{p[1]} - y;
      const double d = dx * dx + dy * dy;
      // Ties go to the later sample.
      if (first || d <= best) {
        first = false;
        best = d;
        *step = j;
        *segment_end = e;
        *sx = p[0];
        *sy = p[1];
      }
    }
  }
  return n;
}

int nearest_bezier_sample_3d(const float q[3], const int32_t* curve, int* segment_start,
                             float* param, float sample[3]) {
  const int n = chain_point_count(curve, 3);
  double best = 1e10;
  bool first = true;
  for (int a = 1; a + 3 <= n; a += 4) {
    for (int j = 0; j <= kBasisTableSteps; ++j) {
      float p[3];
      bezier_point_3d_at_step(curve, a, j, p);
      const double d = std::sqrt((double{p[0]} - q[0]) * (double{p[0]} - q[0]) +
                                 (double{p[1]} - q[1]) * (double{p[1]} - q[1]) +
                                 (double{p[2]} - q[2]) * (double{p[2]} - q[2]));
      if (first || d <= best) {
        first = false;
        best = d;
        *segment_start = a;
        *param = static_cast<float>(j) / kBasisTableSteps;
        for (int k = 0; k < 3; ++k) sample[k] = p[k];
      }
    }
  }
  return n;
}

int bezier_point_at_arc_length_3d(const int32_t* curve, float length, int* segment_start,
                                  float* param, float point[3], int steps) {
  const int n = chain_point_count(curve, 3);
  const int stride = step_stride(steps);
  double sum = 0;
  for (int a = 1; a + 3 <= n; a += 4) {
    float prev[3], cur[3];
    copy_point3d(prev, chain_point(curve, 3, a));
    for (int j = stride; j <= kBasisTableSteps; j += stride) {
      bezier_point_3d_at_step(curve, a, j, cur);
      sum += std::sqrt((double{cur[0]} - prev[0]) * (double{cur[0]} - prev[0]) +
                       (double{cur[1]} - prev[1]) * (double{cur[1]} - prev[1]) +
                       (double{cur[2]} - prev[2]) * (double{cur[2]} - prev[2]));
      if (sum > length) {
        *segment_start = a;
        *param = static_cast<float>(j) / kBasisTableSteps;
        for (int k = 0; k < 3; ++k) point[k] = prev[k];
        return 1;
      }
      for (int k = 0; k < 3; ++k) prev[k] = cur[k];
    }
  }
  return 0;
}

bool is_small_vector2d(const float* v) { return std::fabs(v[0]) < 0.001f && std::fabs(v[1]) < 0.001f; }

bool is_small_vector3d(const float* v) {
  return std::fabs(v[0]) < 0.001f && std::fabs(v[1]) < 0.001f && std::fabs(v[2]) < 0.001f;
}

bool points2d_close(const float* p, const float* q) {
  const float d[2] = {p[0] - q[0], p[1] - q[1]};
  return is_small_vector2d(d);
}

bool bezier_segment_is_point_2d(const int32_t* curve, int a) {
  if (!whole_segment(curve, 2, a)) return false;
  float p[4][2];
  for (int i = 0; i < 4; ++i) copy_point2d(p[i], chain_point(curve, 2, a + i));
  return points2d_close(p[0], p[1]) && points2d_close(p[1], p[2]) && points2d_close(p[2], p[3]);
}
