#include "curves/moving_frame.h"

#include <cmath>

#include "core/core_defaults.h"
#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_segment.h"
#include "curves/sweep_context.h"
#include "curves/vector_angles.h"

namespace {

constexpr int kEnd = kBasisTableSteps;
constexpr int kMiddle = kBasisTableSteps / 2;

int points_of(const int32_t* path) { return chain_point_count(path, 3); }

void point_at(const int32_t* path, int k, float out[3]) {
  const int32_t* w = chain_point(path, 3, k);
  for (int i = 0; i < 3; ++i) out[i] = word_float(w[i]);
}

void copy3(float out[3], const float v[3]) {
  for (int i = 0; i < 3; ++i) out[i] = v[i];
}

void normalize_unless_zero(float v[3]) {
  if (!is_zero_vector3d(v)) normalize3d(v);
}

// b - a.
void leg(const int32_t* path, int a, int b, float out[3]) {
  float p[3], q[3];
  point_at(path, a, p);
  point_at(path, b, q);
  for (int i = 0; i < 3; ++i) out[i] = q[i] - p[i];
}

bool smooth_at(const int32_t* path, int a) {
  return bezier_joint_is_smooth_3d(a, path, curve3d_is_closed(path));
}

// The angle routines normalise their arguments: they get copies.
bool parallel_either_way(const float a[3], const float b[3]) {
  float x[3], y[3];
  copy3(x, a);
  copy3(y, b);
  if (vec_parallel(x, y)) return true;
  copy3(x, a);
  copy3(y, b);
  return vec_antiparallel(x, y);
}

bool obtuse(const float a[3], const float b[3]) {
  float x[3], y[3];
  copy3(x, a);
  copy3(y, b);
  return vec_obtuse(x, y);
}

bool obtuse_single(const float a[3], const float b[3]) {
  float x[3], y[3];
  copy3(x, a);
  copy3(y, b);
  return vec_obtuse_single(x, y);
}

double angle_between(const float a[3], const float b[3]) {
  float x[3], y[3];
  copy3(x, a);
  copy3(y, b);
  return vec_angle(x, y);
}

// v - (v . t) t.
void project_across(float v[3], const float t[3]) {
  const float d = dot3(v, t);
  for (int i = 0; i < 3; ++i) v[i] -= d * t[i];
}

// Table steps between the normals searched along a segment.
int search_stride() {
  const int s = curve_steps_for_level(display_resolution_levels[2] - 1);
  return s > 0 ? s : 1;
}

// Horizontal normal of a tangent without a defined principal normal.
void horizontal_normal(const float T[3], float N[3]) {
  const bool no_x = std::fabs(T[0]) < 0.001f, no_y = std::fabs(T[1]) < 0.001f;
  if (no_x) {
    N[0] = 1, N[1] = 0, N[2] = 0;
  } else if (no_y) {
    N[0] = 0, N[1] = 1, N[2] = 0;
  } else {
    N[0] = -T[1], N[1] = T[0], N[2] = 0;
    normalize3d(N);
  }
}

void set_frame(const float T[3], const float N[3]) {
  SweepContext& c = sweep_context();
  for (int i = 0; i < 3; ++i) c.frame_normal[static_cast<std::size_t>(i)] = N[i];
  float b[3];
  cross3(b, T, N);
  normalize_unless_zero(b);
  for (int i = 0; i < 3; ++i) c.frame_binormal[static_cast<std::size_t>(i)] = b[i];
}

void current_normal(float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = sweep_context().frame_normal[static_cast<std::size_t>(i)];
}

// The in-plane direction of slope_direction on coordinates iu, iv.
void slope_in_plane(float D[3], const float T[3], const int32_t* path, int a, int iu, int iv) {
  float u = T[iu], v = T[iv];
  const bool has_u = std::fabs(u) > 0.001f, has_v = std::fabs(v) > 0.001f;
  if (a >= 2) {
    if (has_u && has_v) {
      D[iu] = -v;
      D[iv] = u;
    } else if (has_u) {
      D[iu] = 0;
      if (!(std::fabs(D[iv]) >= 0.001f)) D[iv] = u;
    } else if (has_v) {
      D[iv] = 0;
      if (!(std::fabs(D[iu]) >= 0.001f)) D[iu] = -v;
    }
    normalize_unless_zero(D);
    return;
  }
  const int third = 3 - iu - iv;
  if (std::fabs(u) < 0.001f && std::fabs(v) < 0.001f) {
    const int n = points_of(path);
    bool found = false;
    for (int s = 1; s + 3 <= n && !found; s += 4) {
      float d[3];
      bezier_derivative_3d_at_step(path, s, kEnd, d);
      if (std::fabs(d[iu]) >= 0.001f || std::fabs(d[iv]) >= 0.001f) {
        u = d[iu];
        v = d[iv];
        found = true;
      }
    }
    if (!found) {
      D[0] = 1, D[1] = 0, D[2] = 0;
      return;
    }
  }
  if (std::fabs(u) < 0.001f) u = 0;
  if (std::fabs(v) < 0.001f) v = 0;
  D[iu] = -v;
  D[iv] = u;
  D[third] = 0;
  normalize_unless_zero(D);
}

}  // namespace

void path_tangent_at_point(const int32_t* path, int a, float T[3], float* mitre) {
  const int n = points_of(path);
  T[0] = T[1] = T[2] = 0;
  if (n < 4) return;
  const bool closed = curve3d_is_closed(path) == 2;
  if (a < 2) {
    if (closed)
      bezier_derivative_3d_at_step(path, n - 3, kEnd, T);
    else
      bezier_derivative_3d_at_step(path, 1, 0, T);
  } else if (a >= n) {
    bezier_derivative_3d_at_step(path, n - 3, kEnd, T);
  } else {
    bezier_derivative_3d_at_step(path, a - 4, kEnd, T);
  }
  if (((a > 1 && a < n) || closed) && !smooth_at(path, a)) {
    const int s = a < n ? (a < 1 ? 1 : a) : 1;
    float out[3];
    bezier_derivative_3d_at_step(path, s, 0, out);
    const bool zero_in = is_zero_vector3d(T), zero_out = is_zero_vector3d(out);
    normalize_unless_zero(T);
    normalize_unless_zero(out);
    for (int i = 0; i < 3; ++i) T[i] = 0.5f * (T[i] + out[i]);
    float c = 1;
    if (!zero_in && !zero_out) c = static_cast<float>(std::cos(angle_between(T, out)));
    *mitre = zero_in || zero_out || c == 0 ? 1.0f : 1.0f / c;
  }
  normalize_unless_zero(T);
}

bool bezier_segment_is_straight(const int32_t* path, int a) {
  const int n = points_of(path);
  if (n < 4) return true;
  const bool closed = curve3d_is_closed(path) == 2;
  if (!closed && (a < 0 || a >= n)) return true;
  a = ((a + 2 * n - 1) % n + n) % n + 1;
  int s = a % 4 == 0 ? a + 1 : a;
  if (s + 3 > n) {
    if (!closed) return true;
    s = 1;
  }
  float w1[3], w2[3] = {0, 0, 0}, w3[3];
  leg(path, s, s + 1, w1);
  if (!is_zero_vector3d(w1)) {
    normalize3d(w1);
    leg(path, s + 1, s + 2, w2);
    if (!is_zero_vector3d(w2)) {
      normalize3d(w2);
      if (std::fabs(dot3(w1, w2) - 1) > 0.001f) return false;
    }
  } else {
    // No first leg: the last leg is compared with the middle one, and a
    // segment with a single leg is straight.
    leg(path, s + 1, s + 2, w2);
    if (is_zero_vector3d(w2)) return true;
    normalize3d(w2);
  }
  leg(path, s + 2, s + 3, w3);
  if (is_zero_vector3d(w3)) return true;
  normalize3d(w3);
  return !(std::fabs(dot3(w3, w2) - 1) > 0.001f);
}

bool binormal_flips_at_joint(const int32_t* path, int a) {
  float v1[3], v2[3];
  if (smooth_at(path, a)) {
    bezier_segment_normal_3d_at_step(path, a - 4, kEnd, v1);
    bezier_segment_normal_3d_at_step(path, a, 0, v2);
  } else {
    float d[3], m[3];
    bezier_derivative_3d_at_step(path, a - 4, kEnd, d);
    bezier_segment_normal_3d_at_step(path, a - 4, kEnd, m);
    cross3(v1, d, m);
    bezier_derivative_3d_at_step(path, a, 0, d);
    bezier_segment_normal_3d_at_step(path, a, 0, m);
    cross3(v2, d, m);
  }
  return angle_between(v1, v2) > 1.571796327;
}

bool frame_flip_needed(const int32_t* path, int a) {
  const int n = points_of(path);
  if (a == n - 4) a = n - 3;
  if (bezier_segment_is_straight(path, a)) return false;
  const bool r = a >= 2 && binormal_flips_at_joint(path, a);
  int b = a, straight = 0;
  float M[3] = {0, 0, 0};
  bool go_on = true;
  while (go_on) {
    float d[3], bend[3];
    bezier_derivative_3d_at_step(path, b, 0, d);
    bezier_bend_vector_3d_at_step(path, b, 0, bend);
    cross3(M, d, bend);
    b -= 4;
    const bool small = is_small_vector3d(M);
    const bool line = bezier_segment_is_straight(path, b);
    if (!small && line) ++straight;
    go_on = b > 0 && (small || line) && straight < 2;
  }
  if (b < 1) {
    float pn[3];
    if (!bezier_normal_3d_at_step(path, 1, 0, pn)) return false;
  }
  float E[3], d[3], dd[3];
  bezier_derivative_3d_at_step(path, a, kEnd, d);
  bezier_second_derivative_3d_at_step(path, a, kEnd, dd);
  cross3(E, d, dd);
  bool shared = false;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(M[i]) >= 0.001f && std::fabs(E[i]) >= 0.001f) shared = true;
  if (!shared) return r;
  normalize3d(M);
  normalize3d(E);
  constexpr int kWeight[3] = {1, 3, 5};
  int score = 0;
  for (int i = 0; i < 3; ++i) {
    const bool tiny = std::fabs(M[i]) <= 0.001f || std::fabs(E[i]) <= 0.001f;
    const bool same = (M[i] > 0) == (E[i] > 0);
    if (tiny || (same && r) || (!same && !r)) score += kWeight[i];
  }
  return score == 9;
}

int transport_frame_normal(const float T[3], float N[3], float P[3], const int32_t* path, int a) {
  if (a > 1 && !smooth_at(path, a)) {
    float t[3];
    bezier_derivative_3d_at_step(path, a - 4, kEnd, t);
    normalize_unless_zero(t);
    if (parallel_either_way(P, t)) bezier_normal_3d_at_step(path, a - 4, kMiddle, P);
    project_across(P, t);
    normalize_unless_zero(P);
  }
  if (a > 1 && (is_zero_vector3d(P) || parallel_either_way(P, T))) {
    bezier_normal_3d_at_step(path, a - 4, kMiddle, P);
    normalize_unless_zero(P);
  }
  float q[3];
  copy3(q, P);
  project_across(q, T);
  float side[3], binormal[3];
  cross3(side, T, q);
  for (int i = 0; i < 3; ++i) binormal[i] = sweep_context().frame_binormal[static_cast<std::size_t>(i)];
  const float sign = obtuse(binormal, side) ? -1.0f : 1.0f;
  for (int i = 0; i < 3; ++i) N[i] = sign * q[i];
  normalize_unless_zero(N);
  return 1;
}

int path_frame_normal(float N[3], const float T[3], const int32_t* path, int a, int* flip,
                      int mode, int flip_mode) {
  const int n = points_of(path);
  float tmp[3];
  bool before_straight = false;
  if (a < 2) {
    if (bezier_normal_3d_at_step(path, a < 1 ? 1 : a, 0, tmp)) {
      copy3(N, tmp);
    } else {
      bool found = false;
      int at_segment = 0, at_step = 0;
      for (int s = 1; s + 3 <= n && !found; s += 4)
        for (int step : {0, kEnd, kMiddle})
          if (bezier_normal_3d_at_step(path, s, step, tmp)) {
            copy3(N, tmp);
            found = true;
            at_segment = s;
            at_step = step;
            break;
          }
      if (found) {
        if ((at_step == 0 && at_segment > 1) || (at_step != 0 && at_segment != n - 3)) {
          float p[3];
          copy3(p, N);
          transport_frame_normal(T, N, p, path, a);
        }
      } else {
        horizontal_normal(T, N);
      }
    }
  } else {
    before_straight = bezier_segment_is_straight(path, a - 4);
    const bool smooth = smooth_at(path, a);
    if (before_straight) {
      if (a < n && !smooth) {
        if (!bezier_normal_3d_at_step(path, a - 4, kEnd, tmp)) return 0;
        copy3(N, tmp);
      } else {
        float p[3];
        current_normal(p);
        transport_frame_normal(T, N, p, path, a);
      }
    } else if (bezier_normal_3d_at_step(path, a - 4, kEnd, tmp)) {
      copy3(N, tmp);
      if (mode == 3 && !smooth && bezier_segment_normal_3d_at_step(path, a - 4, kEnd, tmp))
        copy3(N, tmp);
    } else if (bezier_normal_3d_at_step(path, a - 4, 0, tmp)) {
      if (bezier_normal_3d_at_step(path, a, 0, tmp)) {
        copy3(N, tmp);
      } else {
        const int stride = search_stride();
        for (int s = kEnd; s > 0; s -= stride)
          if (bezier_normal_3d_at_step(path, a - 4, s, tmp)) {
            copy3(N, tmp);
            break;
          }
      }
    }
    if (!before_straight) {
      float current[3];
      current_normal(current);
      if (flip_mode == 1) {
        const bool f = frame_flip_needed(path, a - 4);
        const bool o = obtuse_single(N, current);
        if ((f && o && *flip == 0) || (!f && *flip == 1)) {
          for (int i = 0; i < 3; ++i) N[i] = -N[i];
          *flip = 1;
        } else {
          *flip = 0;
        }
      } else if (flip_mode == 2) {
        if (obtuse_single(N, current) || *flip == 1) {
          for (int i = 0; i < 3; ++i) N[i] = -N[i];
          *flip = 1;
        }
      }
    }
    if (mode == 3 && !(before_straight && smooth)) {
      float p[3];
      current_normal(p);
      transport_frame_normal(T, N, p, path, a);
    }
  }
  set_frame(T, N);
  return 1;
}

void slope_direction_xy(float D[3], const float T[3], const int32_t* path, int a) {
  slope_in_plane(D, T, path, a, 0, 1);
}

void slope_direction_xz(float D[3], const float T[3], const int32_t* path, int a) {
  slope_in_plane(D, T, path, a, 0, 2);
}

void slope_direction_yz(float D[3], const float T[3], const int32_t* path, int a) {
  slope_in_plane(D, T, path, a, 1, 2);
}

int slope_direction(float D[3], const float T[3], const int32_t* path, int a, int plane,
                    float angle) {
  int third = 0;
  if (plane == 1) {
    slope_direction_xy(D, T, path, a);
    third = 2;
  } else if (plane == 2) {
    slope_direction_xz(D, T, path, a);
    third = 1;
  } else {
    slope_direction_yz(D, T, path, a);
    third = 0;
  }
  const double c = std::cos(double{deg_to_rad(angle)});
  const double t = c != 0 ? std::sqrt(std::fmax(1.0 / (c * c) - 1.0, 0.0)) : 0.0;
  D[third] = static_cast<float>(angle > 0 ? t : -t);
  normalize_unless_zero(D);
  return 1;
}
