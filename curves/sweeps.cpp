#include "curves/sweeps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "curves/fitting_geometry.h"
#include "curves/moving_frame.h"
#include "curves/path_sections.h"
#include "curves/sweep_context.h"
#include "curves/template_curves.h"
#include "curves/vector_angles.h"

namespace {

using Words = std::vector<int32_t>;

constexpr int32_t kMsgPathWithoutLength = 51;
constexpr int32_t kMsgRailCounts = 52;
constexpr int32_t kMsgRailClosedness = 53;

void point3(const int32_t* rec, int k, float out[3]) {
  const int32_t* w = chain_point(rec, 3, k);
  for (int i = 0; i < 3; ++i) out[i] = word_float(w[i]);
}

void point2(const int32_t* rec, int k, float out[2]) {
  const int32_t* w = chain_point(rec, 2, k);
  for (int i = 0; i < 2; ++i) out[i] = word_float(w[i]);
}

// b - a.
void difference(const int32_t* rec, int a, int b, float out[3]) {
  float p[3], q[3];
  point3(rec, a, p);
  point3(rec, b, q);
  for (int i = 0; i < 3; ++i) out[i] = q[i] - p[i];
}

// Appends the record as the last child of the NODE list in buf.
void append_child(Words& buf, const int32_t* rec) {
  buf.insert(buf.end(), rec, rec + rec_totlen(rec));
  buf[W_DATALEN] += rec_totlen(rec);
}

Words new_list(int32_t listtype, int32_t subtype, std::size_t room) {
  const std::size_t head = static_cast<std::size_t>(get_header_length_for_subtype(subtype));
  Words w(head, 0);
  w.reserve(head + room);
  init_record(w.data(), listtype, subtype);
  return w;
}

// A 3D row of the section's points as (x, y, 0).
void row_from_section(Words& row, const int32_t* section) {
  const int m = std::max(chain_point_count(section, 2), 0);
  const int head = get_header_length_for_subtype(PDATA);
  row.assign(static_cast<std::size_t>(head) + 3 * static_cast<std::size_t>(m), 0);
  init_record(row.data(), BEZ_CURV3, PDATA);
  for (int k = 1; k <= m; ++k) {
    float p[2];
    point2(section, k, p);
    const std::size_t at = static_cast<std::size_t>(head) + 3 * static_cast<std::size_t>(k - 1);
    row[at] = float_word(p[0]);
    row[at + 1] = float_word(p[1]);
    row[at + 2] = float_word(0.0f);
  }
  row[W_DATALEN] = 3 * m;
}

// Whether the path has a leg of some length from point s: the first leg at s,
// then towards the later joints, then from the earlier ones. The end joint
// (s = n) tries its last leg first.
bool has_leg_at(const int32_t* path, int s) {
  const int n = chain_point_count(path, 3);
  float d[3];
  if (s >= n) {
    difference(path, n - 1, n, d);
    if (!is_zero_vector3d(d)) return true;
    for (int k = n - 4; k > 0; k -= 4) {
      difference(path, k, n, d);
      if (!is_zero_vector3d(d)) return true;
    }
    return false;
  }
  difference(path, s, s + 1, d);
  if (!is_zero_vector3d(d)) return true;
  for (int k = s + 4; k <= n; k += 4) {
    difference(path, s, k, d);
    if (!is_zero_vector3d(d)) return true;
  }
  for (int k = s - 4; k > 0; k -= 4) {
    difference(path, k, s, d);
    if (!is_zero_vector3d(d)) return true;
  }
  return false;
}

// Room for the surface built through `rows` rows of `m` points.
std::size_t surface_words(int rows, int m) {
  const std::size_t per_row =
      static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
      12 * (static_cast<std::size_t>(std::max(rows, 0)) + 1);
  return static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)) +
         static_cast<std::size_t>(std::max(m, 0)) * per_row + 100;
}

int build_surface(const Words& group, const int32_t* guide, int closed, Words& out) {
  const int rows = grid_row_count(group.data());
  const int m = grid_row_length(group.data());
  Words surface(surface_words(rows, m), 0);
  const int r = bezier_surface_from_grid_columns(group.data(), guide, nullptr, closed,
                                                 surface.data());
  surface.resize(static_cast<std::size_t>(rec_totlen(surface.data())));
  out = std::move(surface);
  return r;
}

// Splits the path record at the start of buf.
int subdivide_record(Words& buf) {
  const int n = chain_point_count(buf.data(), 3);
  const int head = rec_headlen(buf.data());
  Words out(buf.begin(), buf.begin() + head);
  out[W_DATALEN] = 0;
  out.reserve(static_cast<std::size_t>(head) + 3 * 4 * static_cast<std::size_t>(n));
  Words piece(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * 12, 0);
  for (int s = 1; s + 3 <= n; s += 4) {
    init_record(piece.data(), BEZ_CURV3, PDATA);
    for (int k = 0; k < 4; ++k) {
      const int32_t* p = chain_point(buf.data(), 3, s + k);
      std::copy(p, p + 3, piece.begin() + 12 + 3 * k);
    }
    piece[W_DATALEN] = 12;
    if (!points3d_equal(chain_point(buf.data(), 3, s), chain_point(buf.data(), 3, s + 3))) {
      float d1[3] = {0, 0, 0}, d2[3] = {0, 0, 0};
      for (int k = 1; k <= 3; ++k) {
        difference(buf.data(), s, s + k, d1);
        if (!is_zero_vector3d(d1)) break;
      }
      for (int k = 1; k <= 3; ++k) {
        difference(buf.data(), s + 3 - k, s + 3, d2);
        if (!is_zero_vector3d(d2)) break;
      }
      const double turn = vec_angle(d1, d2);
      if (turn > 3) {
        split_bezier_segment_at(piece.data(), 5, 0.25f);
        split_bezier_segment_at(piece.data(), 9, 0.66f);
      } else if (turn > 1.5) {
        split_bezier_segment_at(piece.data(), 5, 0.5f);
      }
    }
    out.insert(out.end(), piece.begin() + 12, piece.begin() + 12 + rec_datalen(piece.data()));
    out[W_DATALEN] += rec_datalen(piece.data());
  }
  buf = std::move(out);
  return chain_point_count(buf.data(), 3);
}

// The 2D matrix of the set's mirror (word 9) and quarter turns (word 6),
// then the twist turn.
void section_matrix(int32_t* set, float turn, float m[6]) {
  set_identity_2x3(m);
  const int32_t mirror = get_section_word9(set);
  scale_matrix_2x3(m, mirror / 10 == 1 ? -1.0f : 1.0f, mirror % 10 == 1 ? -1.0f : 1.0f);
  rotate_matrix_2x3(m, static_cast<float>((get_section_word6(set) - 1) * std::numbers::pi / 2));
  rotate_matrix_2x3(m, turn);
}

}  // namespace

int subdivide_sharp_segments(std::vector<int32_t>& path) {
  if (path.empty()) return 0;
  if (rec_listtype(path.data()) != NODE) return subdivide_record(path);
  const std::size_t head = static_cast<std::size_t>(rec_headlen(path.data()));
  if (rec_datalen(path.data()) <= 0) return 0;
  const int32_t* child = path.data() + head;
  const std::size_t old_len = static_cast<std::size_t>(rec_totlen(child));
  Words first(child, child + old_len);
  const int n = subdivide_record(first);
  path.erase(path.begin() + static_cast<std::ptrdiff_t>(head),
             path.begin() + static_cast<std::ptrdiff_t>(head + old_len));
  path.insert(path.begin() + static_cast<std::ptrdiff_t>(head), first.begin(), first.end());
  path[W_DATALEN] += static_cast<int32_t>(first.size()) - static_cast<int32_t>(old_len);
  return n;
}

int sweep_section_one_rail(const int32_t* path_in, int32_t* set, const int32_t* first,
                           std::vector<int32_t>& out, std::vector<int32_t>* collect, float twist,
                           int planar, int mode) {
  if (!first || count_child_records(set) < 1 || chain_point_count(first, 2) < 1)
    return show_message(3), 0;
  if (planar == 0) planar = is_point_chain_planar(path_in);
  Words path(path_in, path_in + rec_totlen(path_in));
  if (mode != 2) subdivide_sharp_segments(path);
  const int32_t* p = path.data();
  const int n = chain_point_count(p, 3);
  const int m = std::max(chain_point_count(first, 2), 0);
  const int closed = curve3d_is_closed(p);
  SweepContext& ctx = sweep_context();
  float previous[3] = {0, 0, 0};
  ctx.frame_normal = {0, 0, 0};
  int flip = 0;
  const bool size_mode = get_section_word8(set) == 1 || get_section_word7(set) == 1;
  ctx.section_size_mode = size_mode ? 1 : 0;

  const std::size_t joints = static_cast<std::size_t>(std::max(n, 0)) / 4 + 2;
  const std::size_t row_words =
      static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 3 * static_cast<std::size_t>(m);
  Words group = new_list(NODE, SURFACE, joints * row_words);
  Words section, row;
  float matrix[6];

  auto joint = [&](int s, int j, float turn, bool end) -> bool {
    section_at_path_point(set, section, p, j);
    if (section.empty()) return true;
    if (end) set_subrecord_word7(section.data(), j);
    if (collect) {
      append_child(*collect, section.data());
      return true;
    }
    set_subrecord_word7(section.data(), j);
    ctx.section_size_mode = size_mode ? 1 : 0;
    section_matrix(set, turn, matrix);
    transform_record_2d(section.data(), matrix);
    row_from_section(row, section.data());
    if (!has_leg_at(p, s)) return false;
    place_section_at_path_point(row.data(), previous, p, s, &flip, planar);
    append_child(group, row.data());
    return true;
  };

  for (int s = 1; s < n; s += 4) {
    const int j = s == 1 ? 1 : (s + 3) / 4;
    if (!joint(s, j, static_cast<float>((s / 4) * double{twist}), false)) {
      show_message(kMsgPathWithoutLength);
      return 0;
    }
  }
  if (closed != 2 && n >= 4 &&
      !joint(n, n / 4 + 1, static_cast<float>((n / 4) * double{twist}), true)) {
    show_message(kMsgPathWithoutLength);
    return 0;
  }
  if (!collect) {
    const bool unguided = count_child_records(set) > 1 && get_subrecord_word7(first) > 0;
    build_surface(group, unguided ? nullptr : p, closed, out);
  }
  return std::fabs(twist) > 0 ? 9999 : 1;
}

void rail_span_vector(const int32_t* rail1, const int32_t* rail2, int k, float T[3], float S[3]) {
  const int n = chain_point_count(rail1, 3);
  auto at = [&](int i) {
    float mitre = 1, a[3], b[3];
    path_tangent_at_point(rail1, i, T, &mitre);
    point3(rail1, std::clamp(i, 1, n), a);
    point3(rail2, std::clamp(i, 1, n), b);
    for (int c = 0; c < 3; ++c) S[c] = b[c] - a[c];
  };
  auto parallel = [&] {
    float t[3] = {T[0], T[1], T[2]}, s[3] = {S[0], S[1], S[2]};
    if (vec_parallel(s, t)) return true;
    float t2[3] = {T[0], T[1], T[2]}, s2[3] = {S[0], S[1], S[2]};
    return vec_antiparallel(s2, t2);
  };
  at(k);
  if (k < n) {
    int i = k - 4;
    while (parallel() && i > 1) {
      at(i);
      i -= 4;
    }
    i += 4;
    while (parallel() && i < n) {
      at(i);
      i += 4;
    }
  } else {
    int i = n - 3;
    while (parallel() && i > 1) {
      at(i);
      i -= 4;
    }
  }
  normalize3d(T);
  normalize3d(S);
}

void place_section_between_rails(int32_t* row, const int32_t* rail1, const int32_t* rail2,
                                 const float T_in[3], const float S_in[3], int k, float F[3]) {
  const int n = chain_point_count(rail1, 3);
  float T[3] = {T_in[0], T_in[1], T_in[2]}, S[3] = {S_in[0], S_in[1], S_in[2]};
  normalize3d(T);
  normalize3d(S);
  float t2[3];
  if (k < n)
    difference(rail2, k, k + 1, t2);
  else
    difference(rail2, n - 1, n, t2);
  if (!is_small_vector3d(t2)) normalize3d(t2);
  for (int i = 0; i < 3; ++i) T[i] += t2[i];
  normalize3d(T);
  float G[3];
  cross3(G, T, S);
  if (is_small_vector3d(G)) {
    G[0] = S[1] + S[2];
    G[1] = S[2] - S[0];
    G[2] = -S[0] - S[1];
  }
  if (k > 1) {
    float a[3] = {G[0], G[1], G[2]}, b[3] = {F[0], F[1], F[2]};
    if (static_cast<float>(vec_angle(a, b)) > 2.0943952f)
      for (float& g : G) g = -g;
  }
  for (int i = 0; i < 3; ++i) F[i] = G[i];
  place_section_on_axes(row, S, G);
  float A[3], B[3];
  const int at = std::min(k, n);
  point3(rail1, at, A);
  point3(rail2, at, B);
  fit_chain_between_points(row, A, B);
}

int sweep_section_two_rails(const int32_t* rail1, const int32_t* rail2, int32_t* set,
                            std::vector<int32_t>& out, std::vector<int32_t>* collect) {
  const int n = chain_point_count(rail1, 3);
  if (n != chain_point_count(rail2, 3)) return show_message(kMsgRailCounts), 0;
  const int closed = curve3d_is_closed(rail1);
  if (closed != curve3d_is_closed(rail2)) return show_message(kMsgRailClosedness), 0;
  const int32_t* first = nullptr;
  rec_for_each_child(static_cast<const int32_t*>(set), [&](const int32_t* c) {
    first = c;
    return false;
  });
  if (!first || n < 4) return show_message(3), 0;
  const int m = std::max(chain_point_count(first, 2), 0);
  const bool closed_section = curve2d_is_closed(first) == 2;
  const bool across_only = get_section_word7(set) == 1;

  const std::size_t joints = static_cast<std::size_t>(n) / 4 + 2;
  const std::size_t row_words = static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) +
                                3 * static_cast<std::size_t>(m) + 6;
  Words group = new_list(NODE, SURFACE, joints * row_words);
  Words section, row;
  float F[3] = {0, 0, 0};
  for (int E = 1; E <= n + 1; E += 4) {
    int j = 0, e = E;
    if (E == 1) {
      j = 1;
    } else if (E < n) {
      j = (E + 3) / 4;
    } else {
      if (closed == 2) break;
      j = n / 4 + 1;
      e = n;
    }
    section_at_path_point(set, section, rail1, j);
    if (section.empty()) continue;
    float box[4] = {0, 0, 0, 0};
    get_record_bbox2d(section.data(), box);
    set_subrecord_word7(section.data(), j);
    if (collect) append_child(*collect, section.data());

    float a[3], b[3];
    point3(rail1, e, a);
    point3(rail2, e, b);
    const float d = distance3d(a, b);
    float f = 1;
    float matrix[6];
    set_identity_2x3(matrix);
    const int count = chain_point_count(section.data(), 2);
    if (!closed_section) {
      float p1[2], pn[2];
      point2(section.data(), 1, p1);
      point2(section.data(), std::max(count, 1), pn);
      const float cx = pn[0] - p1[0], cy = pn[1] - p1[1];
      translate_matrix_2x3(matrix, -p1[0], -p1[1]);
      rotate_matrix_2x3(matrix, -std::atan2(cy, cx));
      f = d / std::max(std::hypot(cx, cy), 1e-6f);
    } else {
      const float h = std::fabs(box[3] - box[1]), w = std::fabs(box[2] - box[0]);
      f = h > 0.0001f ? d / h : w > 0.0001f ? d / w : 1.0f;
      translate_matrix_2x3(matrix, -(box[0] + box[2]) / 2, -(box[1] + box[3]) / 2);
    }
    if (!across_only) {
      scale_matrix_2x3(matrix, f, f);
    } else {
      const float g = std::fabs(f) >= 1e-8f ? 1.0f : 0.0f;
      if (closed_section)
        scale_matrix_2x3(matrix, g, f);
      else
        scale_matrix_2x3(matrix, f, g);
    }
    transform_record_2d(section.data(), matrix);
    row_from_section(row, section.data());
    if (closed_section) {
      float sb[4] = {0, 0, 0, 0};
      get_record_bbox2d(section.data(), sb);
      const float mid = (sb[0] + sb[2]) / 2;
      const int32_t lo[3] = {float_word(mid), float_word(sb[1]), float_word(0.0f)};
      const int32_t hi[3] = {float_word(mid), float_word(sb[3]), float_word(0.0f)};
      const std::size_t head = static_cast<std::size_t>(rec_headlen(row.data()));
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(head), lo, lo + 3);
      row.insert(row.end(), hi, hi + 3);
      row[W_DATALEN] += 6;
    }
    float T[3], S[3];
    rail_span_vector(rail1, rail2, e, T, S);
    place_section_between_rails(row.data(), rail1, rail2, T, S, e, F);
    if (chain_point_count(row.data(), 3) % 4 == 2) {
      const std::size_t head = static_cast<std::size_t>(rec_headlen(row.data()));
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(head),
                row.begin() + static_cast<std::ptrdiff_t>(head + 3));
      row.resize(row.size() - 3);
      row[W_DATALEN] -= 6;
    }
    append_child(group, row.data());
  }
  return build_surface(group, nullptr, closed, out);
}
