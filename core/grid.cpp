#include "core/grid.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/tree_edit.h"

namespace {

const int32_t* row_at(const GridShape& g, int r) {
  return g.first + static_cast<std::ptrdiff_t>(r - 1) * g.row_words;
}

int32_t* new_grid(int rows, int points, int32_t row_listtype) {
  if (rows < 1 || points < 1) return nullptr;
  const std::size_t words =
      static_cast<std::size_t>(rows) * (3 * static_cast<std::size_t>(points) + 100) + 100;
  int32_t* s = alloc_words(words);
  init_record(s, NODE, SURFACE);
  s[W_DATALEN] = 0;
  int32_t* w = rec_data(s);
  for (int r = 0; r < rows; ++r) {
    init_record(w, row_listtype, CONTROL);
    w[W_DATALEN] = 3 * points;
    s[W_DATALEN] += rec_totlen(w);
    w += rec_totlen(w);
  }
  return s;
}

template <int D>
int transpose(const int32_t* surface, int32_t* out) {
  if (!surface || rec_datalen(surface) <= 0) return 0;
  const GridShape g = grid_shape(surface);
  if (g.rows == 0) return 0;
  copy_record_header(out, surface);
  out[W_DATALEN] = 0;
  const int32_t row_head = rec_headlen(g.first);
  int32_t* w = rec_data(out);
  // Only whole points inside a row are taken.
  const int cols = rec_datalen(g.first) / D;
  for (int c = 1; c <= cols; ++c) {
    copy_record_header(w, g.first);
    w[W_DATALEN] = D * g.rows;
    int32_t* p = w + row_head;
    for (int r = 1; r <= g.rows; ++r) {
      const int32_t* q = chain_point(row_at(g, r), D, c);
      for (int k = 0; k < D; ++k) *p++ = q[k];
    }
    out[W_DATALEN] += rec_totlen(w);
    w += rec_totlen(w);
  }
  return 1;
}

template <int D>
int limit_point(const int32_t* surface, int r, int c, float* out) {
  const GridShape g = grid_shape(surface);
  if (g.dim != D || r < 2 || r > g.rows - 1 || c < 2 || c > g.cols - 1) return 0;
  static constexpr double kWeight[3] = {1, 4, 1};
  for (int k = 0; k < D; ++k) {
    double v = 0;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        v += kWeight[i + 1] * kWeight[j + 1] * word_float(chain_point(row_at(g, r + i), D, c + j)[k]);
    out[k] = static_cast<float>(v / 36);
  }
  return 1;
}

}  // namespace

GridShape grid_shape(const int32_t* s) {
  GridShape g;
  if (!s || s[W_LISTTYPE] != NODE || rec_headlen(s) < 4 || rec_datalen(s) < 4) return g;
  const int32_t* row = s + rec_headlen(s);
  const int64_t h = row[W_HEADLEN], d = row[W_DATALEN];
  if (h < 4 || d < 0 || h + d > rec_datalen(s)) return g;
  g.first = row;
  g.row_words = static_cast<int>(h + d);
  g.rows = rec_datalen(s) / g.row_words;
  g.dim = row[W_LISTTYPE] / 10 == 2 ? 2 : 3;
  g.cols = static_cast<int>(d) / g.dim;
  return g;
}

int surface_patch_counts(const int32_t* surface, int* nu, int* nv) {
  const GridShape g = grid_shape(surface);
  int u = 0, v = 0;
  if (g.rows > 0) {
    if (get_record_curve_form(surface) == BEZIER) {
      u = g.rows / 4;
      v = g.cols / 4;
    } else {
      u = std::max(g.rows - 3, 0);
      v = std::max(g.cols - 3, 0);
    }
  }
  if (nu) *nu = u;
  if (nv) *nv = v;
  return v;
}

const int32_t* grid_row(const int32_t* surface, int r) {
  const GridShape g = grid_shape(surface);
  if (r < 1 || r > g.rows) return nullptr;
  return row_at(g, r);
}

int32_t* grid_row(int32_t* surface, int r) {
  return const_cast<int32_t*>(grid_row(static_cast<const int32_t*>(surface), r));
}

const int32_t* grid_point_2d(const int32_t* surface, int i, int j) {
  const int32_t* row = grid_row(surface, i);
  if (!row || j < 1 || j > chain_point_count(row, 2)) return nullptr;
  return chain_point(row, 2, j);
}

bool grid_surface_rows_uniform(const int32_t* rec) {
  if (!rec || rec[W_LISTTYPE] != NODE || rec_datalen(rec) <= 0) return false;
  constexpr int32_t kMaxRowWords = 100000;
  int32_t len = -1;
  bool ok = true;
  int64_t covered = 0;
  rec_for_each_child(rec, [&](const int32_t* c) {
    if (get_record_point_dim(c) != 3 || rec_datalen(c) > kMaxRowWords ||
        (len >= 0 && rec_datalen(c) != len)) {
      ok = false;
      return false;
    }
    len = rec_datalen(c);
    covered += rec_totlen(c);
    return true;
  });
  // A child that runs past the list stops the walk early.
  return ok && covered == rec_datalen(rec);
}

bool is_grid_surface(const int32_t* rec) {
  return rec && get_record_maintype(rec) == SURFACE && grid_surface_rows_uniform(rec);
}

int grid_row_count(const int32_t* surface) { return grid_shape(surface).rows; }
int grid_row_length(const int32_t* surface) { return grid_shape(surface).cols; }

int transpose_grid_surface(const int32_t* surface, int32_t* out) {
  return transpose<3>(surface, out);
}

int transpose_grid_surface_2d(const int32_t* surface, int32_t* out) {
  return transpose<2>(surface, out);
}

int32_t* new_bspline_grid_surface(int rows, int points) { return new_grid(rows, points, BSP_CTRL3); }
int32_t* new_bezier_grid_surface(int rows, int points) { return new_grid(rows, points, BEZ_CTRL3); }

int bspline_surface_closed_u(const int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (g.rows < 4 || g.dim != 3) return 0;
  return curve3d_end_condition(row_at(g, 4));
}

int reverse_grid_rows(const int32_t* surface, int32_t* out) {
  if (!is_grid_surface(surface)) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  const GridShape g = grid_shape(surface);
  copy_record_header(out, surface);
  out[W_DATALEN] = 0;
  int32_t* w = rec_data(out);
  for (int r = g.rows; r >= 1; --r) {
    const int32_t* row = row_at(g, r);
    std::copy(row, row + g.row_words, w);
    w += g.row_words;
    out[W_DATALEN] += g.row_words;
  }
  return 1;
}

int bspline_grid_limit_point(const int32_t* surface, int r, int c, float out[3]) {
  return limit_point<3>(surface, r, c, out);
}

int bspline_grid_limit_point_2d(const int32_t* surface, int r, int c, float out[2]) {
  return limit_point<2>(surface, r, c, out);
}

int count_loops_containing_point(float y, float x, const int32_t* trim_group) {
  if (!trim_group) return 1;
  int count = 0;
  rec_for_each_child(trim_group, [&](const int32_t* loop) {
    if (rec_listtype(loop) != POLYG2) return true;
    float box[4];
    if (!get_record_bbox2d(loop, box)) return true;
    if (x < box[0] || x > box[2] || y < box[1] || y > box[3]) return true;
    if (point_in_polygon_2d(x, y, loop) != 0) ++count;
    return true;
  });
  return count % 2;
}

int bspline_surface_closed_v(const int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (g.rows < 4 || g.cols < 4 || g.dim != 3) return 0;
  std::array<int32_t, 124> chain{};
  init_record(chain.data(), BSP_CURV3, PDATA);
  int32_t* p = rec_data(chain.data());
  const int rows[8] = {1, 2, 3, 4, g.rows - 3, g.rows - 2, g.rows - 1, g.rows};
  for (int r : rows) {
    const int32_t* q = chain_point(row_at(g, r), 3, 4);
    *p++ = q[0];
    *p++ = q[1];
    *p++ = q[2];
  }
  chain[W_DATALEN] = 24;
  return curve3d_end_condition(chain.data());
}

int point_in_polygon_2d(float x, float y, const int32_t* polygon) {
  const int n = chain_point_count(polygon, 2);
  if (n <= 0) return 0;
  auto px = [&](int i) { return word_float(chain_point(polygon, 2, i + 1)[0]); };
  auto py = [&](int i) { return word_float(chain_point(polygon, 2, i + 1)[1]); };
  int crossings = 0;
  int arrival = 0;  // direction of the last edge that ended on the line y
  int first_departure = 0;
  for (int i = 0; i < n; ++i) {
    const float ax = px(i), ay = py(i);
    const int j = (i + 1) % n;
    const float bx = px(j), by = py(j);
    if (ay != y) {
      if (by == y) {
        arrival = ay < by ? 1 : -1;
      } else if ((ay < y && y < by) || (by < y && y < ay)) {
        double cx;
        if ((x < ax && x < bx) || (x > ax && x > bx)) {
          cx = ax;
        } else {
          cx = double{ax} + (double{ax} - bx) * (double{ay} - y) / (double{by} - ay);
        }
        if (x == cx) return 2;
        if (x < cx) ++crossings;
      }
    } else {
      if (x == ax) return 2;
      if (by != y) {
        const int dir = ay < by ? 1 : -1;
        if (arrival == 0) {
          first_departure = dir;
        } else if (dir == arrival && x < ax) {
          ++crossings;
        }
        arrival = 0;
      } else if ((ax <= x && x <= bx) || (bx <= x && x <= ax)) {
        return 2;
      }
    }
  }
  if (arrival != 0 && arrival == first_departure && x < px(0)) ++crossings;
  return crossings % 2;
}
