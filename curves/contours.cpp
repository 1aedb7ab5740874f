#include "curves/contours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/transform.h"

int orient_reversed = 0;
int outer_loop_count = 0;

namespace {

using Words = std::vector<int32_t>;

struct P2 {
  double x, y;
};
P2 pt(const int32_t* c, int k) {
  const int32_t* p = get_point2d(c, k);
  return {word_float(p[0]), word_float(p[1])};
}
bool same(const int32_t* c, int a, int b) { return points2d_equal(get_point2d(c, a), get_point2d(c, b)); }
bool inside(const int32_t* loop, P2 p) { return point_in_polygon_2d(float(p.x), float(p.y), loop) != 0; }

// Whether the point just right of one chord of the loop lies inside it
// (the loop runs clockwise); false in *found when no chord tells.
bool right_inside(const int32_t* loop, P2* probe, bool* found) {
  const int n = get_point2d_count(loop);
  *found = false;
  int q = 1;
  while (q < n && same(loop, q, n)) ++q;
  for (; q < n; ++q) {
    if (same(loop, q, n)) continue;
    const P2 l = pt(loop, n), a = pt(loop, q);
    const double dx = a.x - l.x, dy = a.y - l.y, len = std::hypot(dx, dy);
    if (len <= 0) continue;
    const P2 m{(l.x + a.x) / 2, (l.y + a.y) / 2}, nr{dy / len, -dx / len};
    for (int k = 1; k <= 9; ++k) {
      const double off = 0.001 * std::ldexp(1.0, k - 1);
      const P2 r{m.x + off * nr.x, m.y + off * nr.y}, le{m.x - off * nr.x, m.y - off * nr.y};
      const bool in_r = inside(loop, r), in_l = inside(loop, le);
      if (in_r != in_l) {
        *found = true;
        *probe = in_r ? r : le;
        return in_r;
      }
    }
  }
  return false;
}

// The children's offsets from the set's start.
std::vector<std::ptrdiff_t> child_offsets(int32_t* set) {
  std::vector<std::ptrdiff_t> out;
  rec_for_each_child(set, [&](int32_t* c) {
    out.push_back(c - set);
    return true;
  });
  return out;
}

}  // namespace

int32_t* orient_contours(int32_t* set) {
  if (!set || rec_listtype(set) != NODE) return set;
  int moves = int(child_offsets(set).size());
  int outer = 0;
  for (bool restart = true; restart;) {
    restart = false;
    outer = 0;
    int holes = 0;
    for (std::ptrdiff_t o : child_offsets(set)) {
      int32_t* c = set + o;
      if (rec_listtype(c) != POLYG2) {
        set_subrecord_word7(c, 0);
        continue;
      }
      const int n = get_point2d_count(c);
      if (n <= 2) {
        set_record_listtype(c, POLYL2);
        set_subrecord_word7(c, 0);
        continue;
      }
      P2 probe{0, 0};
      bool found = false;
      bool clockwise = right_inside(c, &probe, &found);
      if (!found) continue;
      if (orient_reversed) clockwise = !clockwise;
      const bool is_outer = count_loops_containing_point(float(probe.y), float(probe.x), set) == 1;
      if (is_outer == clockwise) reverse_record_points(c);
      set_subrecord_word7(c, is_outer ? 1 : -1);
      if (!is_outer) {
        ++holes;
        continue;
      }
      ++outer;
      if (holes > 0 && moves > 0) {
        // To the front of the set, then the scan starts again.
        int32_t* first = rec_data(set);
        std::rotate(first, c, rec_end(c));
        --moves;
        restart = true;
        break;
      }
    }
  }
  if (outer > 1) outer_loop_count = outer;
  return set;
}

void reverse_contour_at_level(std::vector<int32_t>* set) {
  if (set->empty() || rec_listtype(set->data()) != NODE || rec_datalen(set->data()) <= 0) return;
  int32_t* first = rec_child_at(set->data(), 0);
  const float z = first && get_point3d_count(first) > 0 ? word_float(get_point3d(first, 1)[2]) : 0.0f;
  Words flat(set->size() + 64, 0);
  convert_record_3d_to_2d(set->data(), flat.data());
  orient_reversed = 1;
  orient_contours(flat.data());
  orient_reversed = 0;
  rec_for_each_child(flat.data(), [](int32_t* c) {
    reverse_record_points(c);
    return true;
  });
  Words back(std::size_t(rec_totlen(flat.data())) * 3 / 2 + 400, 0);
  convert_record_2d_to_3d(flat.data(), back.data());
  back.resize(std::size_t(rec_totlen(back.data())));
  set_record_subtype(back.data(), INTERSET3);
  translate_record_3d(back.data(), 0, 0, z);
  *set = std::move(back);
}

int crop_surface_to_trim_box(const int32_t* surface, std::vector<int32_t>* out, int32_t* trim) {
  if (!trim || rec_datalen(trim) <= 0) return 0;
  const int form = get_record_curve_form(surface);
  if (form == BEZIER) {
    out->assign(surface, surface + rec_totlen(surface));
  } else if (form == BSPLINE) {
    RecordBuffer b;
    const int ok = hook::bspline_surface_to_bezier(surface, &b);
    if (ok && b.root) *out = Words(b.root, b.root + rec_totlen(b.root));
    free_record_buffer(&b);
    if (!ok) return 0;
  } else {
    return 0;
  }
  float box[4];
  if (!get_record_bbox2d(trim, box)) return 0;
  const int rows = grid_row_count(out->data()) / 4, cols = grid_row_length(out->data()) / 4;
  if (box[0] < 1 && box[1] < 1 && box[2] > cols - 1 && box[3] > rows - 1) return 0;
  // The cuts across the rows of a grid: patch rows past y1, then before y0.
  auto cut_rows = [&](Words& g, float lo, float hi, int count, bool along_x) {
    const GridShape shape = grid_shape(g.data());
    const std::size_t rw = std::size_t(shape.row_words), hl = std::size_t(rec_headlen(g.data()));
    auto drop = [&](std::size_t from_row, std::size_t n_rows) {
      g.erase(g.begin() + std::ptrdiff_t(hl + from_row * rw), g.begin() + std::ptrdiff_t(hl + (from_row + n_rows) * rw));
      g[W_DATALEN] = int32_t(g.size() - hl);
    };
    if (hi < count - 1) {
      const int k = int(std::trunc(count - hi));
      drop(std::size_t(grid_row_count(g.data()) - 4 * k), std::size_t(4 * k));
    }
    if (lo > 1) {
      const int k = int(std::trunc(lo));
      drop(0, std::size_t(4 * k));
      float m[6];
      set_identity_2x3(m);
      translate_matrix_2x3(m, along_x ? -float(k) : 0, along_x ? 0 : -float(k));
      transform_record_2d(trim, m);
    }
  };
  cut_rows(*out, box[1], box[3], rows, false);
  if (box[0] < 1 && box[2] > cols - 1) return 1;
  const GridShape shape = grid_shape(out->data());
  Words t(std::size_t(rec_headlen(out->data())) + std::size_t(shape.cols) * (std::size_t(rec_headlen(shape.first)) + 3u * shape.rows), 0);
  if (!transpose_grid_surface(out->data(), t.data())) return 0;
  t.resize(std::size_t(rec_totlen(t.data())));
  cut_rows(t, box[0], box[2], cols, true);
  const GridShape ts = grid_shape(t.data());
  Words back(std::size_t(rec_headlen(t.data())) + std::size_t(ts.cols) * (std::size_t(rec_headlen(ts.first)) + 3u * ts.rows), 0);
  if (!transpose_grid_surface(t.data(), back.data())) return 0;
  back.resize(std::size_t(rec_totlen(back.data())));
  *out = std::move(back);
  return 1;
}

int resample_polyline_to_count(const int32_t* src, int count, std::vector<int32_t>* dst) {
  const int dim = get_record_point_dim(src);
  const std::size_t hl = std::size_t(rec_headlen(src));
  if (dim != 2 && dim != 3) {
    dst->assign(src, src + hl);
    (*dst)[W_DATALEN] = 0;
    return 1;
  }
  const int n = rec_datalen(src) / dim;
  if (n < count || count < 2) return show_message(kMsgTooFewPoints);
  const int32_t lt = rec_listtype(src);
  const bool open = lt == POLYL2 || lt == POLYL3;
  const bool closed = lt == POLYG2 || lt == POLYG3;
  const int32_t* d = src + hl;
  auto p = [&](int k, int c) { return double(word_float(d[std::size_t(k % n) * std::size_t(dim) + std::size_t(c)])); };
  auto dist = [&](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (int c = 0; c < dim; ++c) s += (a[std::size_t(c)] - b[std::size_t(c)]) * (a[std::size_t(c)] - b[std::size_t(c)]);
    return std::sqrt(s);
  };
  auto point = [&](int k) {
    std::vector<double> v(static_cast<std::size_t>(dim));
    for (int c = 0; c < dim; ++c) v[std::size_t(c)] = p(k, c);
    return v;
  };
  // The sides walked: the stored ones, and a closed polygon's closing side.
  const int sides = closed ? n : n - 1;
  double length = 0;
  for (int i = 0; i < sides; ++i) length += dist(point(i), point(i + 1));
  const double step = open ? length / (count - 1) : length / count;
  std::vector<std::vector<double>> t{point(0)};
  for (int i = 0; i < sides; ++i) {
    const std::vector<double> a = point(i), b = point(i + 1);
    const double u = dist(a, b);
    if (step > 0 && u > step / 4) {
      const int k = std::min(std::max(2, int(4 * u / step)), 10);
      for (int h = 1; h < k; ++h) {
        std::vector<double> q(static_cast<std::size_t>(dim));
        for (int c = 0; c < dim; ++c) q[std::size_t(c)] = a[std::size_t(c)] + (double(h) / k) * (b[std::size_t(c)] - a[std::size_t(c)]);
        t.push_back(q);
      }
    }
    t.push_back(b);
  }
  std::vector<std::vector<double>> picked{t.front()};
  double acc = 0, next = step;
  const std::size_t m = t.size();
  for (std::size_t i = 1; i + 1 < m; ++i) {
    acc += dist(t[i], t[i - 1]);
    if (acc > next) {
      picked.push_back(t[i]);
      next += step;
    }
  }
  if (open) picked.push_back(t.back());
  if (int(picked.size()) < count) return show_message(kMsgTooFewPoints);
  dst->assign(src, src + hl);
  for (const std::vector<double>& q : picked)
    for (double c : q) dst->push_back(float_word(float(c)));
  (*dst)[W_DATALEN] = int32_t(dst->size() - hl);
  return 1;
}
