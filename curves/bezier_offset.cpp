#include "curves/bezier_offset.h"

#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_segment.h"
#include "curves/chain_ends.h"
#include "curves/moving_frame.h"
#include "curves/vector_angles.h"

namespace {

constexpr int kOffsetDistanceMessage = 1578;
constexpr float kDefaultDistance = 10;

void append_point(int32_t* out, const float* p, int dim) {
  int32_t* w = rec_data(out) + rec_datalen(out);
  for (int k = 0; k < dim; ++k) w[k] = float_word(p[k]);
  set_record_datalen(out, rec_datalen(out) + dim);
}

template <int Dim>
void normalise(float v[Dim]) {
  double s = 0;
  for (int k = 0; k < Dim; ++k) s += double{v[k]} * v[k];
  const double l = std::sqrt(s);
  if (l > 0)
    for (int k = 0; k < Dim; ++k) v[k] = static_cast<float>(v[k] / l);
}

bool ask_distance(float* d) {
  *d = kDefaultDistance;
  que_prepare_float(kOffsetDistanceMessage, d);
  return que_wait_answer("OK", "CANCEL") == 1;
}

}  // namespace

int offset_bezier_curve_2d_by(const int32_t* curve, int32_t* out, float d) {
  const int n = chain_point_count(curve, 2);
  const int closed = curve2d_is_closed(curve);
  init_record(out, closed == 2 ? POLYG2 : POLYL2, rec_subtype(curve));
  for (int q = 1; q + 3 <= n; q += 4) {
    double k = 1;
    float nrm[2];
    if (!bezier_normal_2d_at_step(curve, q, 0, nrm)) return 0;
    float tin[2] = {0, 0};
    if (q >= 2) {
      bezier_derivative_2d_at_step(curve, q - 4, kBasisTableSteps, tin);
    } else if (closed == 2) {
      bezier_derivative_2d_at_step(curve, n - 3, kBasisTableSteps, tin);
    } else {
      bezier_derivative_2d_at_step(curve, 1, 0, tin);
    }
    if ((q > 1 || closed == 2) && !bezier_joint_is_smooth(q, curve, closed)) {
      float tout[2];
      bezier_derivative_2d_at_step(curve, q, 0, tout);
      normalise<2>(tin);
      normalise<2>(tout);
      float b[2] = {tin[0] + tout[0], tin[1] + tout[1]};
      normalise<2>(b);
      const double c = double{tout[0]} * b[0] + double{tout[1]} * b[1];
      if (c > 1e-6) k = 1 / c;
    }
    const int32_t* p = chain_point(curve, 2, q);
    const float pt[2] = {static_cast<float>(word_float(p[0]) - d * k * nrm[0]),
                         static_cast<float>(word_float(p[1]) - d * k * nrm[1])};
    append_point(out, pt, 2);
  }
  if (closed != 2 && n >= 4) {
    float nrm[2];
    if (!bezier_normal_2d_at_step(curve, n - 3, kBasisTableSteps, nrm)) return 0;
    const int32_t* p = chain_point(curve, 2, n);
    const float pt[2] = {word_float(p[0]) - d * nrm[0], word_float(p[1]) - d * nrm[1]};
    append_point(out, pt, 2);
  }
  return 1;
}

int offset_bezier_curve_3d_by(const int32_t* curve, int32_t* out, float d) {
  const int n = chain_point_count(curve, 3);
  const int closed = curve3d_is_closed(curve);
  init_record(out, closed == 2 ? POLYG3 : POLYL3, rec_subtype(curve));
  int flip = 0;
  float frame[3] = {0, 0, 0};
  auto place = [&](int b, float t[3], double k) {
    normalise<3>(t);
    path_frame_normal(frame, t, curve, b, &flip, 3, 1);
    const int32_t* p = chain_point(curve, 3, b);
    float pt[3];
    for (int c = 0; c < 3; ++c) pt[c] = static_cast<float>(word_float(p[c]) + d * k * frame[c]);
    append_point(out, pt, 3);
  };
  for (int b = 1; b + 3 <= n; b += 4) {
    double k = 1;
    float t[3];
    if (b >= 2) {
      bezier_derivative_3d_at_step(curve, b - 4, kBasisTableSteps, t);
    } else if (closed == 2) {
      bezier_derivative_3d_at_step(curve, n - 3, kBasisTableSteps, t);
    } else {
      bezier_derivative_3d_at_step(curve, 1, 0, t);
    }
    if ((b > 1 || closed == 2) && !bezier_joint_is_smooth_3d(b, curve, closed)) {
      float tout[3];
      bezier_derivative_3d_at_step(curve, b, 0, tout);
      normalise<3>(t);
      normalise<3>(tout);
      for (int c = 0; c < 3; ++c) t[c] = (t[c] + tout[c]) / 2;
      const double c = std::cos(vec_angle(t, tout));
      if (c > 1e-6) k = 1 / c;
    }
    place(b, t, k);
  }
  if (closed != 2 && n >= 4) {
    float t[3];
    bezier_derivative_3d_at_step(curve, n - 3, kBasisTableSteps, t);
    place(n, t, 1);
  }
  return 1;
}

int offset_bezier_curve_2d(const int32_t* curve, int32_t* out) {
  float d = 0;
  if (!ask_distance(&d)) {
    init_record(out, curve2d_is_closed(curve) == 2 ? POLYG2 : POLYL2, rec_subtype(curve));
    return 0;
  }
  return offset_bezier_curve_2d_by(curve, out, d);
}

int offset_bezier_curve_3d(const int32_t* curve, int32_t* out) {
  float d = 0;
  if (!ask_distance(&d)) {
    init_record(out, curve3d_is_closed(curve) == 2 ? POLYG3 : POLYL3, rec_subtype(curve));
    return 0;
  }
  return offset_bezier_curve_3d_by(curve, out, d);
}
