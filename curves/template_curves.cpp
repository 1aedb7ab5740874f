#include "curves/template_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/akima_curves.h"

namespace {

constexpr int32_t kMsgNotGrid = 3;
constexpr int32_t kMsgTemplateSize = 48;
constexpr int32_t kMsgGuideSizes = 49;
constexpr double kShortChord = 1e-8;

using Words = std::vector<int32_t>;

struct Pt {
  double v[3] = {0, 0, 0};
};

template <int D>
std::vector<Pt> points_of(const int32_t* rec) {
  const int n = chain_point_count(rec, D);
  std::vector<Pt> p(static_cast<std::size_t>(std::max(n, 0)));
  for (int k = 1; k <= n; ++k) {
    const int32_t* w = chain_point(rec, D, k);
    for (int i = 0; i < D; ++i) p[static_cast<std::size_t>(k - 1)].v[i] = word_float(w[i]);
  }
  return p;
}

template <int D>
double dist(const Pt& a, const Pt& b) {
  double s = 0;
  for (int i = 0; i < D; ++i) s += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
  return std::sqrt(s);
}

// q + r * (a - b)
template <int D>
Pt offset(const Pt& q, double r, const Pt& a, const Pt& b) {
  Pt o;
  for (int i = 0; i < D; ++i) o.v[i] = q.v[i] + r * (a.v[i] - b.v[i]);
  return o;
}

// |chain chord| / |template chord|, or 1 when unscaled or the template chord
// is shorter than 1e-8.
template <int D>
double ratio(bool scaled, const Pt& q1, const Pt& q0, const Pt& t1, const Pt& t0) {
  const double lt = dist<D>(t1, t0);
  return scaled && lt >= kShortChord ? dist<D>(q1, q0) / lt : 1.0;
}

template <int D>
int from_template(const int32_t* chain, const int32_t* tmpl, int32_t* out, bool scaled) {
  std::vector<Pt> q = points_of<D>(chain);
  const int32_t lt = rec_listtype(chain);
  if ((lt == POLYG2 || lt == POLYG3) && !q.empty()) q.push_back(q.front());
  const std::vector<Pt> t = points_of<D>(tmpl);
  const int n = static_cast<int>(q.size()), m = static_cast<int>(t.size());
  if (n < 2 || m != 4 * n - 4) return show_message(kMsgTemplateSize);
  auto Q = [&](int k) -> const Pt& { return q[static_cast<std::size_t>(k - 1)]; };
  auto T = [&](int k) -> const Pt& { return t[static_cast<std::size_t>(k - 1)]; };
  std::vector<Pt> o;
  o.reserve(static_cast<std::size_t>(m));
  const double r1 = ratio<D>(scaled, Q(2), Q(1), T(4), T(1));
  o.push_back(Q(1));
  o.push_back(offset<D>(Q(1), r1, T(2), T(1)));
  for (int j = 2; j <= n - 1; ++j) {
    const int g = 4 * j - 4;
    double c = 1;
    if (scaled) {
      if (g > 4 && dist<D>(T(g), T(g - 4)) > 0) {
        c = dist<D>(Q(j), Q(j - 1)) / dist<D>(T(g), T(g - 4));
      } else if (dist<D>(T(g), T(g - 3)) > 0) {
        c = dist<D>(Q(j), Q(j - 1)) / dist<D>(T(g), T(g - 3));
      }
    }
    o.push_back(offset<D>(Q(j), c, T(g - 1), T(g)));
    o.push_back(Q(j));
    o.push_back(Q(j));
    o.push_back(offset<D>(Q(j), ratio<D>(scaled, Q(j + 1), Q(j), T(g + 4), T(g)), T(g + 2), T(g)));
  }
  const double r2 = m > 4 ? ratio<D>(scaled, Q(n), Q(n - 1), T(m), T(m - 4)) : r1;
  o.push_back(offset<D>(Q(n), r2, T(m - 1), T(m)));
  o.push_back(Q(n));
  init_record(out, D == 3 ? BEZ_CURV3 : BEZ_CURV2, PDATA);
  int32_t* d = out + rec_headlen(out);
  for (const Pt& p : o)
    for (int i = 0; i < D; ++i) *d++ = float_word(static_cast<float>(p.v[i]));
  out[W_DATALEN] = static_cast<int32_t>(o.size()) * D;
  return 1;
}

// Column i of the grid as a chain record (open for mode 1, else closed).
Words column_chain(const int32_t* grid, int i, int mode) {
  const int rows = grid_row_count(grid);
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(PDATA) + 3 * rows), 0);
  init_record(w.data(), mode == 1 ? POLYL3 : POLYG3, PDATA);
  for (int r = 1; r <= rows; ++r) {
    const int32_t* p = chain_point(grid_row(grid, r), 3, i);
    int32_t* e = rec_end(w.data());
    std::copy(p, p + 3, e);
    w[W_DATALEN] += 3;
  }
  return w;
}

// Appends the record at `row` to the list `out` as its last child.
void append_child(int32_t* out, const int32_t* row) {
  std::copy(row, row + rec_totlen(row), rec_end(out));
  out[W_DATALEN] += rec_totlen(row);
}

// Room for one row through a column of `rows` points (closed: one more chord).
std::size_t row_words(int rows) {
  return static_cast<std::size_t>(get_header_length_for_subtype(PDATA) + 12 * (rows + 1));
}

// Mean distance of the column's inner points from the guide's joints.
double guide_distance(const int32_t* column, const int32_t* guide) {
  const std::vector<Pt> c = points_of<3>(column), g = points_of<3>(guide);
  const int r = static_cast<int>(c.size());
  if (r <= 2) return 1;
  double sum = 0;
  for (int j = 2; j <= r - 1; ++j) {
    const std::size_t k = static_cast<std::size_t>(4 * j - 4);
    if (k < g.size()) sum += dist<3>(c[static_cast<std::size_t>(j - 1)], g[k]);
  }
  return sum / (r - 2);
}

Words blended(const int32_t* a, const int32_t* b, double f) {
  Words w(a, a + rec_totlen(a));
  int32_t* d = w.data() + rec_headlen(a);
  const int32_t* db = b + rec_headlen(b);
  for (int k = 0; k < rec_datalen(a); ++k) {
    const double x = word_float(d[k]), y = word_float(db[k]);
    d[k] = float_word(static_cast<float>(x + (y - x) * f));
  }
  return w;
}

}  // namespace

int bezier_curve_from_template_3d(const int32_t* chain, const int32_t* tmpl, int32_t* out,
                                  int scaled) {
  return from_template<3>(chain, tmpl, out, scaled != 0);
}

int bezier_curve_from_template_2d(const int32_t* chain, const int32_t* tmpl, int32_t* out) {
  return from_template<2>(chain, tmpl, out, true);
}

int bezier_surface_from_grid_columns(const int32_t* grid, const int32_t* guide1,
                                     const int32_t* guide2, int mode, int32_t* out) {
  if (!is_grid_surface(grid)) return show_message(kMsgNotGrid);
  if (guide1 && guide2 && rec_datalen(guide1) != rec_datalen(guide2))
    return show_message(kMsgGuideSizes);
  const int cols = grid_row_length(grid), rows = grid_row_count(grid);
  init_record(out, NODE, SURFACE);
  Words row(row_words(rows), 0);
  for (int i = 1; i <= cols; ++i) {
    const Words chain = column_chain(grid, i, mode);
    int ok = 1;
    if (guide1 && guide2) {
      if (i <= 2) {
        ok = bezier_curve_from_template_3d(chain.data(), guide1, row.data(), 1);
      } else if (i >= cols - 1) {
        ok = bezier_curve_from_template_3d(chain.data(), guide2, row.data(), 1);
      } else {
        const double ca = guide_distance(chain.data(), guide1);
        const double cb = guide_distance(chain.data(), guide2);
        const double f = ca + cb > 0 ? ca / (ca + cb) : 0.5;
        const Words t = blended(guide1, guide2, f);
        ok = bezier_curve_from_template_3d(chain.data(), t.data(), row.data(), 1);
      }
    } else if (guide1 || guide2) {
      ok = bezier_curve_from_template_3d(chain.data(), guide1 ? guide1 : guide2, row.data(), 1);
    } else {
      ok = akima_bezier_curve_3d(chain.data(), row.data());
    }
    if (!ok) return 0;
    append_child(out, row.data());
  }
  return 1;
}

int bezier_surface_from_template_rows(const int32_t* grid, const int32_t* template_grid, int mode,
                                      int32_t* out) {
  if (!is_grid_surface(grid) || !is_grid_surface(template_grid)) return show_message(kMsgNotGrid);
  const int cols = grid_row_length(grid), rows = grid_row_count(grid);
  const int b = cols / 4;
  init_record(out, NODE, SURFACE);
  Words row(row_words(rows), 0);
  for (int k = 1; k <= cols; ++k) {
    const int h = k <= 2 ? 1 : k >= 4 * b - 1 ? b + 1 : (k + 5) / 4;
    const int32_t* t = grid_row(template_grid, h);
    if (!t) return show_message(kMsgTemplateSize);
    const Words chain = column_chain(grid, k, mode);
    if (!bezier_curve_from_template_3d(chain.data(), t, row.data(), 0)) return 0;
    append_child(out, row.data());
  }
  return 1;
}
