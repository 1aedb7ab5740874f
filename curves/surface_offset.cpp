#include "curves/surface_offset.h"

#include <cmath>
#include <cstddef>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_surface_shape.h"
#include "curves/vector_angles.h"

namespace {

using Words = std::vector<int32_t>;

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double norm(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

V3 point_at(const int32_t* g, int i, int j) {
  const int32_t* p = get_surface_control_point(g, i, j);
  if (!p) return {};
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}
void put_at(int32_t* g, int i, int j, V3 v) {
  int32_t* p = get_surface_control_point(g, i, j);
  if (p) set_point3d(p, float(v.x), float(v.y), float(v.z));
}
void to_float(V3 v, float out[3]) {
  out[0] = float(v.x), out[1] = float(v.y), out[2] = float(v.z);
}
void zero3(float v[3]) { v[0] = v[1] = v[2] = 0; }
bool small(const float v[3]) { return is_small_vector3d(v); }

// 1-based index k wrapped into 1..n.
int wrap(int k, int n) { return ((k - 1) % n + n) % n + 1; }

// A point of the grid with the varying index first: across the rows (i
// varies) or along a row (j varies).
V3 grid_at(const int32_t* s, bool along, int k, int fixed) { return along ? point_at(s, fixed, k) : point_at(s, k, fixed); }

// The tangent routine of either direction: k the varying index, `count` its
// range, `closed` 2 when it wraps, `fixed` the other index.
float tangent_at(const int32_t* s, bool along, int k, int fixed, int count, int closed, float tangent[3],
                 float previous[3], float next[3]) {
  const bool wraps = closed == 2;
  auto idx = [&](int m) { return wraps ? wrap(m, count) : m; };
  auto inside = [&](int m) { return m >= 1 && m <= count; };
  zero3(previous);
  zero3(next);
  const V3 K = grid_at(s, along, k, fixed);
  if (k > 1 || wraps) {
    int cand = k == count ? k - 1 : k - 2;
    int c = k == count ? k - 3 : k - 4;
    if (inside(idx(cand))) to_float(K - grid_at(s, along, idx(cand), fixed), previous);
    while (small(previous) && c > 0) {
      cand = c - 2;
      c -= 4;
      if (inside(idx(cand))) to_float(K - grid_at(s, along, idx(cand), fixed), previous);
    }
    if (!small(previous)) normalize3d(previous);
  }
  if (k < count || wraps) {
    if (inside(idx(k + 1))) to_float(grid_at(s, along, idx(k + 1), fixed) - K, next);
    // Across the rows the search may reach the last row; along a row it stays below its end.
    for (int m = k + 5; small(next) && (along ? m < count : m <= count); m += 4)
      to_float(grid_at(s, along, idx(m), fixed) - K, next);
    if (!small(next)) normalize3d(next);
  }
  for (int c = 0; c < 3; ++c) tangent[c] = previous[c] + next[c];
  if (small(previous) || small(next)) return 1;
  float n[3] = {next[0], next[1], next[2]};
  return float(1.0 / std::cos(vec_angle(tangent, n)));
}

// Tangent, directions and factor of one direction at (i, j) with the
// searches of the normal routine: k the varying index (count its range),
// other the fixed one (other_count its range).
float searched_tangent(const int32_t* s, bool along, int k, int other, int count, int other_count, int closed,
                       float t[3], float a[3], float b[3]) {
  float o = tangent_at(s, along, k, other, count, closed, t, a, b);
  if ((k > 1 && k < count) || closed == 2) {
    for (int m = other + 4; small(t) && m < other_count; m += 4) o = tangent_at(s, along, k, m, count, closed, t, a, b);
    if (other > 1 && small(t))
      for (int m = other == other_count ? other - 3 : other - 4; small(t) && m >= 1; m -= 4)
        o = tangent_at(s, along, k, m, count, closed, t, a, b);
    return o;
  }
  if (k == count) {
    for (int m = other - 3; small(t) && m >= 1; m -= 4) tangent_at(s, along, k, m, count, closed, t, a, b);
  } else {
    for (int m = other + 4; small(t) && m < other_count; m += 4) tangent_at(s, along, k, m, count, closed, t, a, b);
  }
  return 1;
}

bool aligned(const float a[3], const float b[3]) {
  float x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  if (vec_parallel(x, y)) return true;
  float u[3] = {a[0], a[1], a[2]}, v[3] = {b[0], b[1], b[2]};
  return vec_antiparallel(u, v);
}

// (a x b) aligned with (c x d).
bool crosses_aligned(const float a[3], const float b[3], const float c[3], const float d[3]) {
  float m[3], n[3];
  cross3(m, a, b);
  cross3(n, c, d);
  return aligned(m, n);
}

double ratio(const int32_t* o, const int32_t* s, int i0, int j0, int i1, int j1) {
  const double in = norm(point_at(s, i1, j1) - point_at(s, i0, j0));
  if (in <= 0.0001) return 1;
  return norm(point_at(o, i1, j1) - point_at(o, i0, j0)) / in;
}

Words grid_header_with_rows(const int32_t* header, int rows, int points, int32_t listtype, int32_t row_headlen) {
  const std::size_t hl = std::size_t(rec_headlen(header));
  const std::size_t row_words = std::size_t(row_headlen) + 3 * std::size_t(points);
  Words g(hl + std::size_t(rows) * row_words, 0);
  std::copy(header, header + hl, g.begin());
  g[W_DATALEN] = int32_t(std::size_t(rows) * row_words);
  for (int r = 0; r < rows; ++r) {
    int32_t* row = g.data() + hl + std::size_t(r) * row_words;
    init_record(row, listtype, CONTROL);
    set_record_headlen(row, row_headlen);
    row[W_DATALEN] = 3 * points;
  }
  return g;
}

Words grid_copy(const int32_t* s) { return Words(s, s + rec_totlen(s)); }

}  // namespace

float surface_tangent_across_rows(const int32_t* surface, int i, int j, int rows, int closed_v, float tangent[3],
                                  float previous[3], float next[3]) {
  return tangent_at(surface, false, i, j, rows, closed_v, tangent, previous, next);
}

float surface_tangent_along_row(const int32_t* surface, int i, int j, int row_length, int closed_u,
                                float tangent[3], float previous[3], float next[3]) {
  return tangent_at(surface, true, j, i, row_length, closed_u, tangent, previous, next);
}

bool corner_directions_coplanar(const float p[3], const float q[3], const float r[3], const float s[3]) {
  const float* v[4] = {p, q, r, s};
  int small_count = 0, which = -1;
  for (int k = 0; k < 4; ++k)
    if (small(v[k])) ++small_count, which = which < 0 ? k : which;
  if (small_count > 1) return true;
  if (small_count == 1) {
    switch (which) {
      case 0: return crosses_aligned(q, r, q, s);
      case 1: return crosses_aligned(p, r, p, s);
      case 2: return crosses_aligned(s, p, s, q);
      default: return crosses_aligned(r, p, r, q);
    }
  }
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  int count = 0, first = -1;
  for (int k = 0; k < 6; ++k)
    if (aligned(v[pairs[k][0]], v[pairs[k][1]])) ++count, first = first < 0 ? k : first;
  if (count >= 2) return true;
  switch (first) {
    case 0: return crosses_aligned(p, r, p, s);
    case 1: return crosses_aligned(p, q, p, s);
    case 2: return crosses_aligned(p, q, p, r);
    case 3: return crosses_aligned(q, p, q, s);
    case 4:
    case 5: return crosses_aligned(q, p, q, r);
    default: return crosses_aligned(p, q, p, r) && crosses_aligned(p, q, p, s);
  }
}

bool corner_normal_from_directions(const float p[3], const float q[3], const float r[3], const float s[3],
                                   float normal[3]) {
  auto neg = [](const float* a) { return V3{-a[0], -a[1], -a[2]}; };
  auto pos = [](const float* a) { return V3{a[0], a[1], a[2]}; };
  V3 sum;
  if (crosses_aligned(p, r, r, q))
    sum = neg(p) + pos(q) + pos(s);
  else if (crosses_aligned(q, s, r, q))
    sum = neg(r) + pos(s) + neg(p);
  else if (crosses_aligned(q, s, p, s))
    sum = pos(q) + neg(p) + neg(r);
  else if (crosses_aligned(p, r, p, s))
    sum = pos(s) + neg(r) + pos(q);
  else
    return false;
  to_float(-1.0 * sum, normal);
  normalize3d(normal);
  return true;
}

int surface_normal_at_control_point(const int32_t* surface, int i, int j, float normal[3], float* factor, int rows,
                                    int row_length, int closed_u, int closed_v) {
  if (i == rows && closed_v == 2) i = 1;
  if (j == row_length && closed_u == 2) j = 1;
  float t1[3], p[3], q[3], t2[3], r[3], s[3];
  const float o = searched_tangent(surface, false, i, j, rows, row_length, closed_v, t1, p, q);
  const float w = searched_tangent(surface, true, j, i, row_length, rows, closed_u, t2, r, s);
  const bool w_one = std::fabs(1 - w) < 0.001f, o_one = std::fabs(1 - o) < 0.001f;
  if ((w_one && o_one) || corner_directions_coplanar(p, q, r, s)) {
    *factor = 1;
  } else if (w_one) {
    *factor = o;
  } else if (o_one) {
    *factor = w;
  } else {
    const double m = (double(o) + w) / 2;
    *factor = float(std::sqrt(m * m + 1));
    if (corner_normal_from_directions(p, q, r, s, normal)) return 1;
  }
  cross3(normal, t2, t1);
  normalize3d(normal);
  return 1;
}

void set_grid_corner_point(int32_t* grid, int i, int j, const float point[3], int rows, int row_length, int cu,
                           int cv) {
  if (i == 1 && cv == 2)
    i = rows;
  else if (i % 4 == 1 && i > 1)
    i -= 1;
  if (j == 1 && cu == 2)
    j = row_length;
  else if (j % 4 == 1 && j > 1)
    j -= 1;
  const V3 v{point[0], point[1], point[2]};
  put_at(grid, i, j, v);
  const bool copy_j = j % 4 == 0 && (cu == 2 || j < row_length);
  const int j1 = wrap(j + 1, row_length), i1 = wrap(i + 1, rows);
  if (copy_j) put_at(grid, i, j1, v);
  if (i % 4 == 0 && (cv == 2 || i < rows)) {
    put_at(grid, i1, j, v);
    if (copy_j) put_at(grid, i1, j1, v);
  }
}

int rebuild_offset_patch_handles(int a, int b, const int32_t* s, int32_t* o, int rows, int row_length, int cu,
                                 int cv) {
  const int R = rows, N = row_length;
  if (a == R + 1) {
    if (cv == 2) return 1;
    a = R;
  }
  if (b == N + 1) {
    if (cu == 2) return 1;
    b = N;
  }
  const int e = a == R - 3 && a > 1 ? a - 1 : a;
  const int f = b == N - 3 && b > 1 ? b - 1 : b;
  double hn = 1, hp = 1, kn = 1, kp = 1;
  if (R > 4) {
    if (e < R || cv == 2) hn = ratio(o, s, e, f, wrap(e + 4, R), f);
    if (e > 1 || cv == 2) hp = ratio(o, s, e, f, wrap(e - 4, R), f);
  }
  if (N > 4) {
    if (f < N || cu == 2) kn = ratio(o, s, e, f, e, wrap(f + 4, N));
    if (f > 1 || cu == 2) kp = ratio(o, s, e, f, e, wrap(f - 4, N));
  }
  if (R == 4 && N > 4) hn = hp = ratio(o, s, 1, f, 4, f);
  if (N == 4 && R > 4) kn = kp = ratio(o, s, e, 1, e, 4);
  if (R == 4 && N == 4) hn = hp = kn = kp = ratio(o, s, 1, 1, 4, 4);

  const int na = wrap(a + 1, R), pa = a < R ? wrap(a - 2, R) : a - 1;
  const int nb = wrap(b + 1, N), pb = b < N ? wrap(b - 2, N) : b - 1;
  const bool row_next = a < R || cv == 2, row_prev = a > 1 || cv == 2;
  const V3 K = point_at(s, a, b), K2 = point_at(o, a, b);
  auto put = [&](int i, int j, V3 v) {
    float f3[3];
    to_float(v, f3);
    set_grid_corner_point(o, i, j, f3, R, N, cu, cv);
  };
  if (row_next) put(na, b, K2 + hn * (point_at(s, na, b) - K));
  if (row_prev) put(pa, b, K2 + hp * (point_at(s, pa, b) - K));
  // A handle along the row, then the twist points across from it.
  auto side = [&](int col, double ratio_along) {
    const V3 H = point_at(s, a, col);
    put(a, col, K2 + ratio_along * (H - K));
    const V3 H2 = point_at(o, a, col);
    if (row_next) put(na, col, H2 + hn * (point_at(s, na, col) - H));
    if (row_prev) put(pa, col, H2 + hp * (point_at(s, pa, col) - H));
  };
  if (b < N || cu == 2) side(nb, kn);
  if (b > 1 || cu == 2) side(pb, kp);
  return 1;
}

int grid_rows_closed_or_collapsed(const int32_t* surface) {
  const int rows = get_surface_row_count(surface), n = get_surface_row_length(surface, 3);
  if (rows < 1 || n < 1) return 1;
  if (rows >= 4 && curve3d_is_closed(grid_row(surface, 4)) == 2) return 2;
  bool ends = true, starts = true;
  for (int i = 2; i <= rows; ++i) {
    ends = ends && points3d_equal(get_surface_control_point(surface, i, n), get_surface_control_point(surface, 1, n));
    starts = starts && points3d_equal(get_surface_control_point(surface, i, 1), get_surface_control_point(surface, 1, 1));
  }
  return ends || starts ? 2 : 1;
}

int offset_bezier_surface(const int32_t* surface, std::vector<int32_t>* out, float distance, bool no_mitre,
                          int mode) {
  const GridShape shape = grid_shape(surface);
  if (!surface || shape.rows < 4 || shape.dim != 3 || shape.cols < 4 || !grid_surface_rows_uniform(surface)) {
    message_hook_d(kMsgNotGridOfRows);
    return 0;
  }
  const int R = shape.rows, N = shape.cols;
  if (R == 12 || N == 12) mode = 3;
  const int cu = bezier_surface_closed_u(surface), cv = bezier_surface_closed_v(surface);
  *out = grid_copy(surface);
  int32_t* o = out->data();
  const bool direct = mode == 3;
  const double d = distance;
  // The corner rows and columns visited (R + 1 and N + 1 stand for the last).
  auto corner_list = [&](int count, int closed) {
    std::vector<int> ks;
    for (int k = 1; k <= count + 1; k += 4) {
      if (k == count + 1 && closed == 2) continue;
      if (!direct && closed == 1 && count > 4 && (k == 5 || k == count - 3)) continue;
      ks.push_back(k == count + 1 ? count : k);
    }
    return ks;
  };
  const std::vector<int> corner_rows = corner_list(R, cv), corner_cols = corner_list(N, cu);
  std::vector<V3> corners;
  for (int i : corner_rows)
    for (int j : corner_cols) {
      float n[3], k = 1;
      surface_normal_at_control_point(surface, i, j, n, &k, R, N, cu, cv);
      if (direct && no_mitre) k = 1;
      const V3 moved = point_at(surface, i, j) - d * k * V3{n[0], n[1], n[2]};
      if (direct) {
        float f3[3];
        to_float(moved, f3);
        set_grid_corner_point(o, i, j, f3, R, N, cu, cv);
      } else {
        corners.push_back(moved);
      }
    }
  if (direct) {
    for (int i = 1; i <= R + 1; i += 4)
      for (int j = 1; j <= N + 1; j += 4) rebuild_offset_patch_handles(i, j, surface, o, R, N, cu, cv);
    return 1;
  }
  // The B-spline way: the moved corners as a point grid, interpolated both ways.
  const int gr = int(corner_rows.size()), gc = int(corner_cols.size());
  Words g = grid_header_with_rows(surface, gr, gc, BSP_CTRL3, rec_headlen(shape.first));
  for (int i = 1; i <= gr; ++i)
    for (int j = 1; j <= gc; ++j) put_at(g.data(), i, j, corners[std::size_t(i - 1) * std::size_t(gc) + std::size_t(j - 1)]);
  Words across, both;
  if (!interpolate_grid_columns_bspline(g.data(), &across, cv == 2 ? 2 : 1)) return 0;
  if (!interpolate_grid_columns_bspline(across.data(), &both, cu == 2 ? 2 : 1)) return 0;
  RecordBuffer buffer;
  const int ok = hook::bspline_surface_to_bezier(both.data(), &buffer);
  if (ok && buffer.root) *out = Words(buffer.root, buffer.root + rec_totlen(buffer.root));
  free_record_buffer(&buffer);
  return ok ? 1 : 0;
}

int interpolate_chain_bspline(const int32_t* chain, std::vector<int32_t>* out) {
  out->clear();
  if (!chain || (rec_listtype(chain) != POLYL3 && rec_listtype(chain) != POLYG3)) return 0;
  const int n = rec_datalen(chain) / 3;
  if (n < 2) return 0;
  const bool closed = rec_listtype(chain) == POLYG3;
  std::vector<V3> q(static_cast<std::size_t>(n));
  const int32_t* data = chain + rec_headlen(chain);
  for (int k = 0; k < n; ++k)
    q[std::size_t(k)] = {word_float(data[3 * k]), word_float(data[3 * k + 1]), word_float(data[3 * k + 2])};
  auto same = [](V3 a, V3 b) {
    return std::fabs(a.x - b.x) < 0.001 && std::fabs(a.y - b.y) < 0.001 && std::fabs(a.z - b.z) < 0.001;
  };
  // Control points: open, C(1..n+4) with C(j+2) for Q(j) and the ends tripled;
  // closed, n distinct points c[j mod n] for Q(j) (C(j+1), C(n+1) = C(1)).
  std::vector<V3> c;
  if (closed) {
    c.resize(std::size_t(n));
    for (int j = 1; j <= n; ++j) c[std::size_t(j % n)] = q[std::size_t(j - 1)];
  } else {
    c.assign(std::size_t(n) + 4, V3{});
    c[0] = c[1] = q[0];
    for (int j = 1; j <= n; ++j) c[std::size_t(j + 1)] = q[std::size_t(j - 1)];
    c[std::size_t(n) + 2] = c[std::size_t(n) + 3] = q[std::size_t(n - 1)];
  }
  auto relax = [](V3& ck, V3 prev, V3 next, V3 target) {
    const V3 move = (target - ck) + 0.5 * (target - 0.5 * (prev + next));
    ck = ck + move;
    return move;
  };
  int sweeps = 0;
  bool moved = true;
  while (moved && sweeps < 100) {
    ++sweeps;
    moved = false;
    auto note = [&](V3 m) {
      if (std::fabs(m.x) >= 0.001 || std::fabs(m.y) >= 0.001 || std::fabs(m.z) >= 0.001) moved = true;
    };
    if (closed) {
      for (int j = 1; j <= n; ++j) {
        const std::size_t k = std::size_t(j % n);
        const V3 qj = q[std::size_t(j - 1)];
        if (same(qj, q[std::size_t(j % n)]) || same(qj, q[std::size_t((j + n - 2) % n)])) {
          note(qj - c[k]);
          c[k] = qj;
        } else {
          note(relax(c[k], c[(k + std::size_t(n) - 1) % std::size_t(n)], c[(k + 1) % std::size_t(n)], qj));
        }
      }
    } else {
      for (int j = 2; j <= n - 1; ++j) {
        if (same(q[std::size_t(j - 1)], q[std::size_t(j)])) {
          while (j <= n - 1 && same(q[std::size_t(j - 1)], q[std::size_t(j)])) ++j;
          continue;  // the run's last point is passed over too
        }
        const std::size_t k = std::size_t(j + 1);
        note(relax(c[k], c[k - 1], c[k + 1], q[std::size_t(j - 1)]));
      }
    }
  }
  const std::size_t count = closed ? std::size_t(n) + 3 : c.size();
  const std::size_t hl = std::size_t(rec_headlen(chain));
  out->assign(chain, chain + hl);
  out->resize(hl + 3 * count, 0);
  int32_t* o = out->data();
  set_record_listtype(o, BSP_CURV3);
  set_record_subtype(o, PDATA);
  o[W_DATALEN] = int32_t(3 * count);
  for (std::size_t k = 0; k < count; ++k) {
    const V3 v = closed ? c[k % std::size_t(n)] : c[k];
    set_point3d(o + hl + 3 * k, float(v.x), float(v.y), float(v.z));
  }
  return sweeps;
}

int interpolate_grid_columns_bspline(const int32_t* grid, std::vector<int32_t>* out, int closed) {
  if (!grid_surface_rows_uniform(grid)) {
    show_message(3);
    return 0;
  }
  const GridShape shape = grid_shape(grid);
  const int rows = shape.rows, n = shape.cols;
  const std::size_t hl = std::size_t(rec_headlen(grid));
  out->assign(grid, grid + hl);
  (*out)[W_LISTTYPE] = NODE;
  (*out)[W_SUBTYPE] = SURFACE;
  (*out)[W_DATALEN] = 0;
  const int32_t row_headlen = rec_headlen(shape.first);
  Words column(std::size_t(row_headlen) + 3 * std::size_t(rows), 0);
  init_record(column.data(), closed == 1 ? POLYL3 : POLYG3, PDATA);
  set_record_headlen(column.data(), row_headlen);
  column[W_DATALEN] = 3 * rows;
  Words chain;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= rows; ++i)
      copy_point3d(column.data() + row_headlen + 3 * (i - 1), get_surface_control_point(grid, i, j));
    interpolate_chain_bspline(column.data(), &chain);
    set_record_listtype(chain.data(), BSP_CTRL3);
    set_record_subtype(chain.data(), CONTROL);
    out->insert(out->end(), chain.begin(), chain.end());
    (*out)[W_DATALEN] += int32_t(chain.size());
  }
  return 1;
}

void fill_straight_rows(int32_t* grid, int count) {
  for (int r = 1; r <= count; ++r) {
    const V3 a = point_at(grid, r, 1), b = point_at(grid, r, 4);
    put_at(grid, r, 2, a + (1.0 / 3) * (b - a));
    put_at(grid, r, 3, a + (2.0 / 3) * (b - a));
  }
}

std::vector<std::vector<int32_t>> offset_surface_side_walls(const int32_t* surface, const int32_t* offset) {
  std::vector<Words> walls;
  const int R = get_surface_row_count(surface), N = get_surface_row_length(surface, 3);
  if (R < 1 || N < 1 || get_surface_row_count(offset) != R || get_surface_row_length(offset, 3) != N) return walls;
  const int cu = bezier_surface_closed_u(surface), cv = bezier_surface_closed_v(surface);
  using Pos = std::pair<int, int>;
  std::vector<std::vector<Pos>> paths;
  auto column = [&](int j, bool down) {
    std::vector<Pos> p;
    for (int k = 1; k <= R; ++k) p.push_back({down ? R + 1 - k : k, j});
    return p;
  };
  auto row = [&](int i, bool back) {
    std::vector<Pos> p;
    for (int k = 1; k <= N; ++k) p.push_back({i, back ? N + 1 - k : k});
    return p;
  };
  if (cu == 1 && cv == 1) {
    std::vector<Pos> all = column(1, false);
    for (const auto& part : {row(R, false), column(N, true), row(1, true)}) all.insert(all.end(), part.begin(), part.end());
    paths.push_back(all);
  } else if (cu == 2 && cv == 1) {
    paths = {row(1, false), row(R, false)};
  } else if (cu == 1 && cv == 2) {
    paths = {column(1, false), column(N, false)};
  }
  const GridShape shape = grid_shape(surface);
  for (const std::vector<Pos>& path : paths) {
    Words wall = grid_header_with_rows(surface, int(path.size()), 4, BEZ_CTRL3, rec_headlen(shape.first));
    int32_t* w = wall.data();
    set_record_subtype(w, JOINSURF);
    set_record_colour_code(w, 15);
    for (std::size_t r = 0; r < path.size(); ++r) {
      put_at(w, int(r) + 1, 1, point_at(surface, path[r].first, path[r].second));
      put_at(w, int(r) + 1, 4, point_at(offset, path[r].first, path[r].second));
    }
    fill_straight_rows(w, int(path.size()));
    walls.push_back(std::move(wall));
  }
  return walls;
}
