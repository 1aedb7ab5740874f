#include "curves/curve_offsets.h"

#include <cmath>

#include "core/msgout.h"
#include "core/records.h"

namespace {

constexpr int32_t kMsgCountsDiffer = 48;

void point(const int32_t* c, int k, float p[3]) {
  for (int i = 0; i < 3; ++i) p[i] = word_float(c[rec_headlen(c) + 3 * (k - 1) + i]);
}

float norm(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void bezier_tangent_at(const int32_t* curve, int start, int at, float out[3]) {
  float a[3], b[3], c[3];
  if (at == 0) {
    point(curve, start, a), point(curve, start + 1, b), point(curve, start + 2, c);
  } else {
    point(curve, start + 3, a), point(curve, start + 2, b), point(curve, start + 1, c);
  }
  for (int i = 0; i < 3; ++i) out[i] = b[i] - a[i];
  if (norm(out) < 1e-9f)
    for (int i = 0; i < 3; ++i) out[i] = c[i] - a[i];
  if (at != 0)
    for (int i = 0; i < 3; ++i) out[i] = -out[i];
}

bool is_sharp_junction(int k, const int32_t* curve, bool closed) {
  const int n = rec_datalen(curve) / 3;
  if (k == 1 && !closed) return false;
  const int in_start = k == 1 ? n - 3 : k - 4;
  if (in_start < 1 || k + 3 > n) return false;
  float t0[3], t1[3];
  bezier_tangent_at(curve, in_start, 1024, t0);
  bezier_tangent_at(curve, k, 0, t1);
  const float l0 = norm(t0), l1 = norm(t1);
  if (l0 < 1e-9f || l1 < 1e-9f) return false;
  const float c = (t0[0] * t1[0] + t0[1] * t1[1] + t0[2] * t1[2]) / (l0 * l1);
  return c < std::cos(30.0f * 3.14159265f / 180.0f);
}

bool fit_offset_bezier(const std::vector<float>& points, const int32_t* source, bool closed,
                       std::vector<int32_t>& out) {
  const int n = rec_datalen(source) / 3;
  const int m = static_cast<int>(points.size() / 3);
  if ((closed ? 4 * m != n : 4 * m != n + 4) || m < 1) {
    show_message(kMsgCountsDiffer);
    return false;
  }
  out.assign(source, source + rec_headlen(source));
  out[W_LISTTYPE] = BEZ_CURV3;
  const int segments = n / 4;
  for (int s = 0; s < segments; ++s) {
    float p[4][3];
    for (int j = 0; j < 4; ++j) point(source, 4 * s + 1 + j, p[j]);
    const float* q0 = &points[3 * static_cast<std::size_t>(s)];
    const float* q1 = &points[3 * static_cast<std::size_t>((s + 1) % m)];
    float chord_p[3], chord_q[3];
    for (int i = 0; i < 3; ++i) chord_p[i] = p[3][i] - p[0][i], chord_q[i] = q1[i] - q0[i];
    const float lp = norm(chord_p);
    const float scale = lp > 1e-9f ? norm(chord_q) / lp : 1.0f;
    for (int i = 0; i < 3; ++i) out.push_back(float_word(q0[i]));
    for (int i = 0; i < 3; ++i) out.push_back(float_word(q0[i] + scale * (p[1][i] - p[0][i])));
    for (int i = 0; i < 3; ++i) out.push_back(float_word(q1[i] + scale * (p[2][i] - p[3][i])));
    for (int i = 0; i < 3; ++i) out.push_back(float_word(q1[i]));
  }
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - out[W_HEADLEN];
  return true;
}
