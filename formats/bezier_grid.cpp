#include "formats/bezier_grid.h"

#include "core/grid.h"
#include "core/records.h"
#include "core/record_types.h"
#include "surfaces/bspline_to_bezier.h"

bool bezier_grid(const int32_t* s, BezierGrid* g, bool* from_bspline) {
  if (rec_listtype(s) != NODE) return false;
  const int32_t form = get_record_curve_form(s);
  if (form != BEZIER && form != BSPLINE) return false;
  const int32_t want = form == BEZIER ? BEZ_CTRL3 : BSP_CTRL3;
  std::vector<const int32_t*> rows;
  bool ok = true;
  rec_for_each_child(s, [&](const int32_t* r) {
    if (rec_listtype(r) != want) ok = false;
    rows.push_back(r);
    return ok;
  });
  if (!ok || rows.empty()) return false;
  const int32_t len = rec_datalen(rows[0]);
  for (const int32_t* r : rows)
    if (rec_datalen(r) != len) return false;
  if (len % 3 || len == 0) return false;
  const int rcount = static_cast<int>(rows.size()), cols = len / 3;
  auto point = [&](int r, int c, int k) {
    const int32_t* row = rows[static_cast<std::size_t>(r)];
    return static_cast<double>(word_float(row[rec_headlen(row) + 3 * c + k]));
  };
  *from_bspline = form == BSPLINE;
  if (form == BEZIER) {
    if (rcount % 4 || cols % 4) return false;
    g->nu = rcount / 4;
    g->nv = cols / 4;
    g->p.clear();
    for (int r = 0; r < rcount; ++r)
      for (int c = 0; c < cols; ++c)
        for (int k = 0; k < 3; ++k) g->p.push_back(point(r, c, k));
    return true;
  }
  // A B-spline grid goes over in its Bezier form.
  std::vector<int32_t> bez(bezier_form_words(s), 0);
  if (bez.empty() || !bspline_grid_to_bezier(s, bez.data())) return false;
  bool unused = false;
  return bezier_grid(bez.data(), g, &unused);
}

std::vector<double> curve_record_points(const int32_t* rec, int dim) {
  std::vector<double> p;
  const int32_t* d = rec + rec_headlen(rec);
  const int32_t n = rec_datalen(rec) / dim;
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < dim; ++k) p.push_back(word_float(d[i * dim + k]));
    if (dim == 2) p.push_back(0.0);
  }
  return p;
}
