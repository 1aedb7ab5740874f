#include "surfaces/bspline_interpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "surfaces/bspline_basis.h"

namespace {

constexpr int kMaxSweeps = 100;
constexpr double kSettled = 0.001;

template <int D>
struct Pt {
  double v[D];
};

template <int D>
std::vector<Pt<D>> read_points(const int32_t* chain) {
  const int n = chain_point_count(chain, D);
  std::vector<Pt<D>> p(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    for (int d = 0; d < D; ++d) p[k].v[d] = word_float(chain_point(chain, D, k + 1)[d]);
  return p;
}

template <int D>
bool same(const Pt<D>& a, const Pt<D>& b) {
  for (int d = 0; d < D; ++d)
    if (!(std::fabs(static_cast<float>(a.v[d]) - static_cast<float>(b.v[d])) < 0.001f)) return false;
  return true;
}

// Writes the points as floats behind out's header; sets the data length.
template <int D>
void write_points(const std::vector<Pt<D>>& p, int32_t* out) {
  int32_t* o = rec_data(out);
  for (std::size_t k = 0; k < p.size(); ++k)
    for (int d = 0; d < D; ++d) o[D * k + d] = float_word(static_cast<float>(p[k].v[d]));
  out[W_DATALEN] = static_cast<int32_t>(D * p.size());
}

// Gauss-Seidel sweeps of C = 1.5 D - (L + R) / 4 over the control points of
// the data points first..last (0-based). Open: control point of D[k] is
// C[k + 2] in a clamped polygon; closed: cyclic, C[k] for D[k].
template <int D>
void sweep(const std::vector<Pt<D>>& data, std::vector<Pt<D>>* ctrl, bool closed, int first,
           int last) {
  const int n = static_cast<int>(data.size());
  auto& c = *ctrl;
  for (int s = 0; s < kMaxSweeps; ++s) {
    bool moved = false;
    for (int k = first; k <= last; ++k) {
      if (closed) {
        const int prev = (k + n - 1) % n, next = (k + 1) % n;
        if (same(data[k], data[next]) || same(data[k], data[prev])) {
          c[k] = data[k];
          continue;
        }
        for (int d = 0; d < D; ++d) {
          const double delta = (data[k].v[d] - c[k].v[d]) +
                               (data[k].v[d] - (c[prev].v[d] + c[next].v[d]) / 2) / 2;
          c[k].v[d] += delta;
          moved = moved || std::fabs(delta) > kSettled;
        }
      } else {
        if (k + 1 < n && same(data[k], data[k + 1])) {
          // A run of equal points stays on its data points.
          while (k + 1 < n && same(data[k], data[k + 1])) ++k;
          continue;
        }
        const int i = k + 2;
        for (int d = 0; d < D; ++d) {
          const double delta =
              (data[k].v[d] - c[i].v[d]) + (data[k].v[d] - (c[i - 1].v[d] + c[i + 1].v[d]) / 2) / 2;
          c[i].v[d] += delta;
          moved = moved || std::fabs(delta) > kSettled;
        }
      }
    }
    if (!moved) break;
  }
}

// The control polygon through data, open (clamped) or closed.
template <int D>
std::vector<Pt<D>> interpolate(const std::vector<Pt<D>>& data, bool closed, bool keep_ends) {
  const int n = static_cast<int>(data.size());
  std::vector<Pt<D>> c;
  if (closed) {
    c = data;
    sweep(data, &c, true, 0, n - 1);
    for (int k = 0; k < 3; ++k) c.push_back(c[static_cast<std::size_t>(k % n)]);
  } else {
    c.push_back(data.front());
    c.push_back(data.front());
    c.insert(c.end(), data.begin(), data.end());
    c.push_back(data.back());
    c.push_back(data.back());
    const int from = keep_ends ? 2 : 1, to = keep_ends ? n - 3 : n - 2;
    if (from <= to) sweep(data, &c, false, from, to);
  }
  // Equal neighbours become exact copies.
  for (std::size_t k = 0; k + 1 < c.size(); ++k)
    if (same(c[k], c[k + 1])) c[k] = c[k + 1];
  return c;
}

// The extra point beyond the end of d (from its last three points, turned by
// their turning angle, scaled by the root of their length ratio).
Pt<2> extrapolate(const Pt<2>& a, const Pt<2>& b, const Pt<2>& e) {
  // a = D[n], b = D[n-1], e = D[n-2].
  const double vx = b.v[0] - a.v[0], vy = b.v[1] - a.v[1];
  const double wx = e.v[0] - b.v[0], wy = e.v[1] - b.v[1];
  const double turn = std::atan2(vy, vx) - std::atan2(wy, wx);
  const double lw = std::hypot(wx, wy);
  const double r = lw > 1e-6 ? std::hypot(vx, vy) / lw : 1.0;
  const double rx = vx * std::cos(turn) - vy * std::sin(turn);
  const double ry = vx * std::sin(turn) + vy * std::cos(turn);
  const double s = std::sqrt(r);
  return Pt<2>{{a.v[0] - rx * s, a.v[1] - ry * s}};
}

template <int D>
std::vector<Pt<D>> subdivide(const std::vector<Pt<D>>& p, bool clamped) {
  const int n = static_cast<int>(p.size());
  if (n < 3) return p;
  std::vector<Pt<D>> out;
  out.reserve(static_cast<std::size_t>(2 * n - 3));
  for (int i = 0; i + 2 < n; ++i) {
    Pt<D> e{}, v{};
    for (int d = 0; d < D; ++d) {
      e.v[d] = (p[i].v[d] + p[i + 1].v[d]) / 2;
      v.v[d] = (p[i].v[d] + 6 * p[i + 1].v[d] + p[i + 2].v[d]) / 8;
    }
    out.push_back(e);
    out.push_back(v);
  }
  Pt<D> e{};
  for (int d = 0; d < D; ++d) e.v[d] = (p[n - 2].v[d] + p[n - 1].v[d]) / 2;
  out.push_back(e);
  if (clamped && out.size() >= 6) {
    out.erase(out.begin() + (2 * n - 7));
    out.erase(out.begin() + 3);
  }
  return out;
}

template <int D>
void rebuild(const int32_t* curve, int k, int32_t* out) {
  const int n = chain_point_count(curve, D);
  const int end = D == 2 ? curve2d_end_condition(curve) : curve3d_end_condition(curve);
  std::vector<Pt<D>> all = read_points<D>(curve);
  bool clamped = end == 1;
  if (D == 3 && clamped) {
    clamped = std::any_of(all.begin(), all.end(), [&](const Pt<D>& q) { return !same(q, all[0]); });
  }
  const int count = std::max(k - 2, 2);
  std::vector<int32_t> sample(static_cast<std::size_t>(rec_headlen(curve) + D * (count + 1) + 100), 0);
  if (D == 2)
    resample_bspline_curve_2d(curve, 4, n, count, sample.data());
  else
    resample_bspline_curve_3d(curve, 4, n, count, sample.data());
  std::vector<Pt<D>> pts = read_points<D>(sample.data());
  if (clamped && static_cast<int>(pts.size()) >= k - 2 && k - 3 >= 3) {
    pts.erase(pts.begin() + (k - 4));
    pts.erase(pts.begin() + 1);
  }
  const bool closed = end == 2 || rec_listtype(sample.data()) == (D == 2 ? POLYG2 : POLYG3);
  std::vector<Pt<D>> c = pts.empty() ? pts : interpolate(pts, closed, false);
  if (D == 3) {
    while (!c.empty() && static_cast<int>(c.size()) < k) c.insert(c.begin(), c.front());
    while (static_cast<int>(c.size()) > k) c.erase(c.begin());
  }
  copy_record_header(out, curve);
  out[W_LISTTYPE] = D == 2 ? BSP_CURV2 : BSP_CURV3;
  write_points(c, out);
}

}  // namespace

int interpolate_bspline_curve_2d(const int32_t* chain, int32_t* out, int type) {
  std::vector<Pt<2>> d = read_points<2>(chain);
  if (d.empty()) return 0;
  const bool repeats = d.size() > 1 && same(d.front(), d.back());
  bool closed;
  if (type == kInterpolateClosed) {
    closed = true;
  } else if (type == kInterpolateOpen || type == kInterpolateExtended) {
    closed = false;
  } else {
    closed = rec_listtype(chain) == POLYG2 || repeats;
  }
  if (closed && repeats) d.pop_back();
  const bool extended = type == kInterpolateExtended && d.size() >= 3;
  if (extended) {
    const std::size_t n = d.size();
    const Pt<2> end = extrapolate(d[n - 1], d[n - 2], d[n - 3]);
    const Pt<2> start = extrapolate(d[0], d[1], d[2]);
    d.push_back(end);
    d.insert(d.begin(), start);
  }
  std::vector<Pt<2>> c = interpolate(d, closed, !closed && type == kInterpolateKeepEnds);
  if (extended) {
    // The clamping's two extra copies at each end go again.
    c.erase(c.end() - 2, c.end());
    c.erase(c.begin(), c.begin() + 2);
  }
  copy_record_header(out, chain);
  out[W_LISTTYPE] = BSP_CURV2;
  write_points(c, out);
  return 1;
}

int interpolate_bspline_curve_3d(const int32_t* chain, int32_t* out, int type) {
  std::vector<Pt<3>> d = read_points<3>(chain);
  if (d.empty()) return 0;
  const bool repeats = d.size() > 1 && same(d.front(), d.back());
  bool closed;
  if (type == kInterpolateOpen) {
    closed = false;
  } else if (repeats) {
    d.pop_back();
    closed = true;
  } else {
    closed = type == kInterpolateClosed || rec_listtype(chain) == POLYG3;
  }
  std::vector<Pt<3>> c = interpolate(d, closed, false);
  copy_record_header(out, chain);
  out[W_LISTTYPE] = BSP_CURV3;
  write_points(c, out);
  return 1;
}

void subdivide_bspline_curve_2d(const int32_t* chain, int32_t* out) {
  const std::vector<Pt<2>> p = subdivide(read_points<2>(chain), curve2d_end_condition(chain) == 1);
  copy_record_header(out, chain);
  write_points(p, out);
}

void subdivide_bspline_curve_3d(const int32_t* chain, int32_t* out, int end_condition) {
  const std::vector<Pt<3>> p = subdivide(read_points<3>(chain), end_condition == 1);
  copy_record_header(out, chain);
  write_points(p, out);
}

void rebuild_bspline_curve_2d(const int32_t* curve, int k, int32_t* out) { rebuild<2>(curve, k, out); }
void rebuild_bspline_curve_3d(const int32_t* curve, int k, int32_t* out) { rebuild<3>(curve, k, out); }

int interpolated_columns_words(const int32_t* grid) {
  const GridShape g = grid_shape(grid);
  const int row_head = get_header_length_for_subtype(CONTROL);
  return rec_headlen(grid) + g.cols * (row_head + 3 * (g.rows + 4));
}

int interpolate_grid_columns(const int32_t* grid, int32_t* out) {
  if (!grid_surface_rows_uniform(grid)) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  const GridShape g = grid_shape(grid);
  if (g.rows < 1 || g.cols < 1) return 0;
  bool closed = true;
  for (int c = 1; c <= g.cols && closed; ++c)
    closed = points3d_equal(chain_point(grid_row(grid, 1), 3, c), chain_point(grid_row(grid, g.rows), 3, c));
  closed = closed && g.rows > 3;
  copy_record_header(out, grid);
  out[W_LISTTYPE] = NODE;
  out[W_SUBTYPE] = SURFACE;
  out[W_DATALEN] = 0;
  int32_t* w = rec_data(out);
  std::vector<int32_t> column(static_cast<std::size_t>(get_header_length_for_subtype(PDATA) + 3 * g.rows), 0);
  for (int c = 1; c <= g.cols; ++c) {
    init_record(column.data(), POLYL3, PDATA);
    int32_t* p = rec_data(column.data());
    for (int r = 1; r <= g.rows; ++r) std::copy_n(chain_point(grid_row(grid, r), 3, c), 3, p + 3 * (r - 1));
    column[W_DATALEN] = 3 * g.rows;
    init_record(w, BSP_CTRL3, CONTROL);
    std::vector<Pt<3>> d = read_points<3>(column.data());
    if (closed) d.pop_back();  // the last row repeats the first
    const std::vector<Pt<3>> c3 = interpolate(d, closed, false);
    write_points(c3, w);
    out[W_DATALEN] += rec_totlen(w);
    w = rec_end(w);
  }
  return 1;
}

int subdivided_grid_words(const int32_t* surface, int along_rows, int across_rows) {
  const GridShape g = grid_shape(surface);
  long rows = g.rows, cols = g.cols;
  for (int k = 0; k < std::max(across_rows, 0); ++k) rows = 2 * rows - 3;
  for (int k = 0; k < std::max(along_rows, 0); ++k) cols = 2 * cols - 3;
  const long row_head = g.first ? rec_headlen(g.first) : 12;
  return static_cast<int>(rec_headlen(surface) + std::max(rows, 0L) * (row_head + 3 * std::max(cols, 0L)));
}

int subdivide_bspline_grid(const int32_t* surface, int along_rows, int across_rows, int32_t* out) {
  const GridShape g = grid_shape(surface);
  if (!is_grid_surface(surface) || get_record_curve_form(surface) != BSPLINE || g.rows < 4 ||
      g.cols < 4) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  const int closed_across = bspline_surface_closed_v(surface);
  const int closed_rows = bspline_surface_closed_u(surface);
  // Subdivides every row of a grid held in `grid` the given number of times.
  auto rows_pass = [](std::vector<int32_t>& grid, int times, int closure) {
    for (int t = 0; t < times; ++t) {
      const GridShape s = grid_shape(grid.data());
      std::vector<int32_t> next(static_cast<std::size_t>(rec_headlen(grid.data()) +
                                                         s.rows * (rec_headlen(s.first) + 3 * (2 * s.cols - 3))),
                                0);
      copy_record_header(next.data(), grid.data());
      next[W_DATALEN] = 0;
      int32_t* w = rec_data(next.data());
      for (int r = 1; r <= s.rows; ++r) {
        subdivide_bspline_curve_3d(grid_row(grid.data(), r), w, closure);
        next[W_DATALEN] += rec_totlen(w);
        w = rec_end(w);
      }
      grid.swap(next);
    }
  };
  auto transposed = [](const std::vector<int32_t>& grid) {
    const GridShape s = grid_shape(grid.data());
    std::vector<int32_t> t(static_cast<std::size_t>(rec_headlen(grid.data()) +
                                                    s.cols * (rec_headlen(s.first) + 3 * s.rows)),
                           0);
    if (!transpose_grid_surface(grid.data(), t.data())) t.clear();
    return t;
  };
  std::vector<int32_t> work(surface, surface + rec_totlen(surface));
  work = transposed(work);
  if (work.empty()) return 0;
  rows_pass(work, across_rows, closed_across);
  work = transposed(work);
  if (work.empty()) return 0;
  rows_pass(work, along_rows, closed_rows);
  std::copy(work.begin(), work.begin() + rec_totlen(work.data()), out);
  return 1;
}

int bspline_surface_from_rows(const int32_t* curve_set, std::vector<int32_t>* out) {
  if (!grid_surface_rows_uniform(curve_set)) return 0;
  out->assign(static_cast<std::size_t>(interpolated_columns_words(curve_set)), 0);
  if (!interpolate_grid_columns(curve_set, out->data())) return 0;
  out->resize(static_cast<std::size_t>(rec_totlen(out->data())));
  return 1;
}

int refine_grid_rows(int32_t* grid, int32_t* root) {
  bool rows3d = grid && rec_listtype(grid) == NODE;
  int m = 0;
  if (rows3d) {
    rec_for_each_child(grid, [&](const int32_t* r) {
      rows3d = get_record_point_dim(r) == 3;
      m = std::max(m, chain_point_count(r, 3));
      return rows3d;
    });
  }
  if (!rows3d) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  const int k = std::max(2 * m - 3, 4);
  std::vector<int32_t> out(grid, grid + rec_headlen(grid));
  out[W_DATALEN] = 0;
  std::vector<int32_t> row;
  rec_for_each_child(grid, [&](const int32_t* r) {
    row.assign(static_cast<std::size_t>(rec_headlen(r) + 3 * (k + 6)), 0);
    rebuild_bspline_curve_3d(r, k, row.data());
    row[W_LISTTYPE] = rec_listtype(r);  // a control row stays a control row
    out.insert(out.end(), row.begin(), row.begin() + rec_totlen(row.data()));
    return true;
  });
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(grid);
  return replace_record(grid, root, out.data());
}

int interpolate_grid_columns_2d(const int32_t* grid, int32_t* root, int32_t* sibling, bool clamped) {
  const int rows = count_child_records(grid);
  const int32_t* first = rows > 0 ? grid_row(grid, 1) : nullptr;
  bool equal_2d_rows = first != nullptr;
  if (first) {
    rec_for_each_child(grid, [&](const int32_t* r) {
      equal_2d_rows = get_record_point_dim(r) == 2 && rec_datalen(r) == rec_datalen(first);
      return equal_2d_rows;
    });
  }
  if (!equal_2d_rows) {
    show_message(kMsgNotGridOfRows);
    return 0;
  }
  const int cols = chain_point_count(first, 2);
  std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(SURFACE)), 0);
  init_record(list.data(), NODE, SURFACE);
  list[W_DATALEN] = 0;
  const int32_t head = get_header_length_for_subtype(PDATA);
  std::vector<int32_t> column, curve;
  for (int c = 1; c <= cols; ++c) {
    column.assign(static_cast<std::size_t>(head + 2 * rows), 0);
    init_record(column.data(), POLYL2, PDATA);
    int32_t* p = rec_data(column.data());
    int n = 0;
    for (int r = 1; r <= rows; ++r) {
      if (clamped && rows >= 4 && (r == rows - 1 || r == 2)) continue;
      std::copy_n(grid_point_2d(grid, r, c), 2, p + 2 * n++);
    }
    column[W_DATALEN] = 2 * n;
    curve.assign(static_cast<std::size_t>(head + 2 * (n + 8)), 0);
    if (!interpolate_bspline_curve_2d(column.data(), curve.data(),
                                      clamped ? 0 : kInterpolateExtended))
      continue;
    list.insert(list.end(), curve.begin(), curve.begin() + rec_totlen(curve.data()));
    list[W_DATALEN] += rec_totlen(curve.data());
  }
  return nextinsert(sibling, root, list.data()) ? 1 : 0;
}
