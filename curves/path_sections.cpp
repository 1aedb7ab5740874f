#include "curves/path_sections.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_surface_shape.h"
#include "curves/moving_frame.h"
#include "curves/sweep_context.h"
#include "curves/vector_angles.h"

namespace {

using Words = std::vector<int32_t>;

// Corners of blended sections turning by less than this are smoothed.
constexpr double kBlendSmoothing = 30 * std::numbers::pi / 180;

Words copy_of(const int32_t* rec) { return Words(rec, rec + rec_totlen(rec)); }

std::vector<const int32_t*> sections_of(const int32_t* set) {
  std::vector<const int32_t*> out;
  rec_for_each_child(set, [&](const int32_t* c) {
    out.push_back(c);
    return true;
  });
  return out;
}

void point3(const int32_t* rec, int k, float out[3]) {
  const int32_t* w = chain_point(rec, 3, k);
  for (int i = 0; i < 3; ++i) out[i] = word_float(w[i]);
}

void set_point3(int32_t* rec, int k, const float p[3]) {
  int32_t* w = rec + rec_headlen(rec) + 3 * (k - 1);
  for (int i = 0; i < 3; ++i) w[i] = float_word(p[i]);
}

// Path point of joint k.
int joint_point(int k) { return k <= 1 ? 1 : 4 * k - 4; }

// Length of the control polygon from point p to point q (p <= q).
double polygon_length(const int32_t* path, int p, int q) {
  const int n = chain_point_count(path, 3);
  p = std::clamp(p, 1, std::max(n, 1));
  q = std::clamp(q, 1, std::max(n, 1));
  double sum = 0;
  float a[3], b[3];
  for (int t = p; t < q; ++t) {
    point3(path, t, a);
    point3(path, t + 1, b);
    sum += distance3d(a, b);
  }
  return sum;
}

// A scale value that can be divided by.
float usable_scale(const int32_t* section) {
  const float s = get_subrecord_float6(section);
  return s < 1e-6f ? 1.0f : s;
}

// The size a section is divided by before blending.
double blend_size(const int32_t* section) {
  double size = 1;
  if (sweep_context().section_size_mode) {
    float box[4];
    double diagonal = 0;
    if (get_record_bbox2d(section, box)) diagonal = std::hypot(box[2] - box[0], box[3] - box[1]);
    size = std::max(diagonal, 1e-6);
  }
  return size / usable_scale(section);
}

// x B + y C at every point (x, y, 0) of the row.
template <class Fn>
void map_row(int32_t* row, Fn&& fn) {
  const int n = chain_point_count(row, 3);
  for (int k = 1; k <= n; ++k) {
    float p[3], q[3];
    point3(row, k, p);
    fn(p, q);
    set_point3(row, k, q);
  }
}

}  // namespace

void section_at_path_point(const int32_t* set, std::vector<int32_t>& dst, const int32_t* path,
                           int a) {
  const std::vector<const int32_t*> sections = sections_of(set);
  dst.clear();
  if (sections.empty()) return;
  dst = copy_of(sections.front());
  if (sections.size() == 1) return;
  const int n = chain_point_count(path, 3);
  const bool closed = n > 1 && points3d_equal(chain_point(path, 3, 1), chain_point(path, 3, n));
  const int32_t *lowest = nullptr, *highest = nullptr, *before = nullptr, *after = nullptr;
  for (const int32_t* s : sections) {
    const int j = get_subrecord_word7(s);
    if (j == a) {
      dst = copy_of(s);
      return;
    }
    if (!lowest || j < get_subrecord_word7(lowest)) lowest = s;
    if (!highest || j > get_subrecord_word7(highest)) highest = s;
    if (j < a && (!before || j > get_subrecord_word7(before))) before = s;
    if (j > a && (!after || j < get_subrecord_word7(after))) after = s;
  }
  if (!after) {
    if (!closed) {
      dst = copy_of(before ? before : sections.front());
      return;
    }
    after = lowest;
  }
  if (!before) {
    if (!closed) {
      dst = copy_of(after);
      return;
    }
    before = highest;
  }
  const int jb = get_subrecord_word7(before), ja = get_subrecord_word7(after);
  const int i = joint_point(a), j = joint_point(jb), k = joint_point(ja);
  const double l1 = closed && a < jb ? polygon_length(path, j, n) + polygon_length(path, 1, i)
                                     : polygon_length(path, j, i);
  const double l2 = closed && ja < a ? polygon_length(path, i, n) + polygon_length(path, 1, k)
                                     : polygon_length(path, i, k);
  const double w = l1 + l2 > 0 ? l2 / (l1 + l2) : 0.5;
  blend_sections_2d(dst, before, after, static_cast<float>(w));
}

void blend_sections_2d(std::vector<int32_t>& dst, const int32_t* s1, const int32_t* s2, float w) {
  Words r;
  if (w > 0.999f) {
    r = copy_of(s1);
  } else if (w < 0.001f) {
    r = copy_of(s2);
  } else {
    const double z1 = blend_size(s1), z2 = blend_size(s2);
    const double z = w * z1 + (1 - w) * z2;
    const int head = get_header_length_for_subtype(SECTION);
    const int count = chain_point_count(s1, 2), count2 = chain_point_count(s2, 2);
    r.assign(static_cast<std::size_t>(head) + 2 * static_cast<std::size_t>(std::max(count, 0)), 0);
    std::copy(s1, s1 + std::min(head, rec_headlen(s1)), r.begin());
    r[W_LISTTYPE] = BEZ_CURV2;
    r[W_SUBTYPE] = SECTION;
    r[W_HEADLEN] = head;
    r[W_DATALEN] = 2 * std::max(count, 0);
    set_subrecord_float6(r.data(), 1.0f);
    for (int k = 1; k <= count; ++k) {
      const int32_t* p1 = chain_point(s1, 2, k);
      const int32_t* p2 = chain_point(s2, 2, std::min(k, count2));
      for (int c = 0; c < 2; ++c) {
        const double a = word_float(p1[c]);
        const double b = count2 > 0 ? word_float(p2[c]) : a;
        const double v = (w * a / z1 + (1 - w) * b / z2) * z;
        r[static_cast<std::size_t>(head + 2 * (k - 1) + c)] = float_word(static_cast<float>(v));
      }
    }
  }
  smooth_sharp_corners_2d(r.data(), kBlendSmoothing);
  dst = std::move(r);
}

void place_section_at_path_point(int32_t* row, float N[3], const int32_t* path, int a, int* flip,
                                 int simple) {
  const int n = chain_point_count(path, 3);
  if (a < 1 || a > n) return;
  float at[3];
  point3(path, a, at);
  const int index = a == n ? n + 1 : a;
  float T[3], mitre = 1;
  path_tangent_at_point(path, index, T, &mitre);
  if (!is_zero_vector3d(T)) normalize3d(T);
  if (index == 1) {
    slope_direction(N, T, path, 1, 1, 0);
    place_section_in_plane(row, T, N, mitre, 1.0f);
    SweepContext& c = sweep_context();
    float b[3];
    cross3(b, T, N);
    if (!is_zero_vector3d(b)) normalize3d(b);
    for (std::size_t i = 0; i < 3; ++i) {
      c.frame_normal[i] = N[i];
      c.frame_binormal[i] = b[i];
    }
  } else {
    if (simple == 0)
      path_frame_normal(N, T, path, index, flip, 3, 1);
    else
      slope_direction(N, T, path, index, 1, 0);
    place_section_in_plane(row, T, N, mitre, 1.0f);
  }
  map_row(row, [&](const float p[3], float q[3]) {
    for (int i = 0; i < 3; ++i) q[i] = p[i] + at[i];
  });
}

void place_section_in_plane(int32_t* row, const float T[3], const float N[3], float sy, float sx) {
  float B[3];
  cross3(B, T, N);
  bool flat = false;
  if (is_small_vector3d(B)) {
    B[0] = N[1] + N[2];
    B[1] = N[2] - N[0];
    B[2] = -N[0] - N[1];
    flat = is_small_vector3d(B);
  }
  if (!flat) normalize3d(B);
  map_row(row, [&](const float p[3], float q[3]) {
    for (int i = 0; i < 3; ++i) q[i] = sx * p[0] * N[i] + (flat ? 0.0f : sy * p[1] * B[i]);
  });
}

void place_section_in_plane_swapped(int32_t* row, const float V[3], const float U[3], float sy) {
  float B[3];
  cross3(B, V, U);
  normalize3d(B);
  map_row(row, [&](const float p[3], float q[3]) {
    for (int i = 0; i < 3; ++i) q[i] = p[0] * B[i] + sy * p[1] * U[i];
  });
}

void place_section_on_axes(int32_t* row, const float A[3], const float C[3]) {
  float c[3] = {C[0], C[1], C[2]};
  const bool small = is_small_vector3d(c);
  if (!small) normalize3d(c);
  map_row(row, [&](const float p[3], float q[3]) {
    for (int i = 0; i < 3; ++i) q[i] = p[0] * A[i] + (small ? 0.0f : p[1] * c[i]);
  });
}

int fit_chain_between_points(int32_t* chain, const float A[3], const float B[3]) {
  const int n = chain_point_count(chain, 3);
  if (n < 1) return 1;
  if (points3d_equal(A, B)) {
    map_row(chain, [&](const float*, float q[3]) {
      for (int i = 0; i < 3; ++i) q[i] = A[i];
    });
    return 1;
  }
  float lo[3], hi[3];
  point3(chain, 1, lo);
  point3(chain, 1, hi);
  for (int k = 2; k <= n; ++k) {
    float p[3];
    point3(chain, k, p);
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
  }
  if (points3d_equal(lo, hi)) {
    float step[3], p[3] = {A[0], A[1], A[2]};
    for (int i = 0; i < 3; ++i) step[i] = (B[i] - A[i]) / static_cast<float>(n);
    for (int k = 1; k <= n; ++k) {
      set_point3(chain, k, p);
      for (int i = 0; i < 3; ++i) p[i] += step[i];
    }
    return 1;
  }
  float first[3];
  point3(chain, 1, first);
  map_row(chain, [&](const float p[3], float q[3]) {
    for (int i = 0; i < 3; ++i) q[i] = p[i] - first[i] + A[i];
  });
  auto end_off = [&] {
    float last[3], d[3];
    point3(chain, n, last);
    for (int i = 0; i < 3; ++i) d[i] = B[i] - last[i];
    return !is_small_vector3d(d);
  };
  if (!end_off()) return 1;
  float w[3], v[3], axis[3];
  for (int i = 0; i < 3; ++i) w[i] = B[i] - A[i];
  int k = n;
  auto take = [&](int at) {
    float p[3];
    point3(chain, at, p);
    for (int i = 0; i < 3; ++i) v[i] = p[i] - A[i];
    cross3(axis, w, v);
  };
  take(k);
  while (is_small_vector3d(axis) && k > 2) take(--k);
  if (is_small_vector3d(axis)) {
    map_row(chain, [&](const float p[3], float q[3]) {
      for (int i = 0; i < 3; ++i) q[i] = 2 * A[i] - p[i];
    });
    return 1;
  }
  const double lw = std::sqrt(double{dot3(w, w)}), lv = std::sqrt(double{dot3(v, v)});
  const double c = lw > 0 && lv > 0 ? dot3(w, v) / (lw * lv) : 1.0;
  if (c >= 0.999) return 1;
  const double angle = std::acos(std::clamp(c, -1.0, 1.0));
  float q[3];
  for (int i = 0; i < 3; ++i) q[i] = A[i] + axis[i];
  rotate_points_about_axis(chain, A, q, static_cast<float>(-angle));
  if (end_off()) rotate_points_about_axis(chain, A, q, static_cast<float>(2 * angle));
  return 1;
}
