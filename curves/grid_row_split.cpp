#include "curves/grid_row_split.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_surface_shape.h"
#include "curves/template_curves.h"

namespace {

using Words = std::vector<int32_t>;

struct Point3 {
  double x, y, z;
};
Point3 mix(const Point3& a, const Point3& b, double s) {
  return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

Words transposed(const int32_t* s) {
  const GridShape g = grid_shape(s);
  if (g.rows == 0 || g.dim != 3) return {};
  Words out(std::size_t(rec_headlen(s)) + std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) + 3u * g.rows), 0);
  if (!transpose_grid_surface(s, out.data())) return {};
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

}  // namespace

int split_bezier_row_at(int32_t* row, int a, double s, int room) {
  const int n = rec_datalen(row) / 3;
  if (a < 0 || a + 4 > n || room < 12) return 0;
  int32_t* d = rec_data(row);
  auto get = [&](int k) { return Point3{word_float(d[3 * k]), word_float(d[3 * k + 1]), word_float(d[3 * k + 2])}; };
  const Point3 p0 = get(a), p1 = get(a + 1), p2 = get(a + 2), p3 = get(a + 3);
  // B at the table step, as the sampled curve has it; the rest at the exact s.
  const double sb = std::trunc(s * 1024) / 1024;
  auto at = [&](double t) {
    const Point3 a1 = mix(p0, p1, t), b1 = mix(p1, p2, t), c1 = mix(p2, p3, t);
    return mix(mix(a1, b1, t), mix(b1, c1, t), t);
  };
  const Point3 b = at(sb), m = mix(p1, p2, s);
  const Point3 l1 = mix(p0, p1, s), r1 = mix(p2, p3, s);
  const Point3 seg[8] = {p0, l1, mix(l1, m, s), b, b, mix(m, r1, s), r1, p3};
  // The points behind the segment move up by 4.
  for (int k = n - 1; k >= a + 4; --k)
    for (int c = 0; c < 3; ++c) d[3 * (k + 4) + c] = d[3 * k + c];
  for (int k = 0; k < 8; ++k)
    set_point3d(d + 3 * (a + k), float(seg[k].x), float(seg[k].y), float(seg[k].z));
  row[W_DATALEN] += 12;
  return 1;
}

Words split_grid_rows_at(int a, double s, const int32_t* surface) {
  const GridShape g = grid_shape(surface);
  if (g.rows == 0 || g.dim != 3) return {};
  Words out(surface, surface + rec_headlen(surface));
  out[W_DATALEN] = 0;
  for (int i = 1; i <= g.rows; ++i) {
    const int32_t* row = grid_row(surface, i);
    Words r(row, row + rec_totlen(row));
    r.resize(r.size() + 12, 0);
    if (!split_bezier_row_at(r.data(), a, s, 12)) return {};
    out.insert(out.end(), r.begin(), r.end());
    out[W_DATALEN] += int32_t(r.size());
  }
  return out;
}

int rebuild_surface_between_columns(int32_t* surface, int32_t* parent, int32_t* root) {
  int values[6] = {4, 4, 8, 12, 8, 12};
  for (int k = 0; k < 6; ++k) que_prepare_messagef(1296 + k, 1, &values[k]);
  int go_on = 1;
  que_prepare_messagef(1302, 7, nullptr, &go_on, 1710, 1711);
  if (!que_wait_answer("OK", "CANCEL") || go_on == 2) return 0;
  const int k1 = values[4], k2 = values[5];
  int32_t* next = rec_end(surface);
  if (!parent || next >= rec_end(parent) || !is_grid_surface(next)) return 0;
  const GridShape shape = grid_shape(next);
  Words built(std::size_t(rec_totlen(next)) * 2 + std::size_t(shape.cols) * 200 + 200, 0);
  if (!bezier_surface_from_grid_columns(next, nullptr, nullptr, bezier_surface_closed_u(surface), built.data()))
    return show_message(kMsgColumnsSurfaceFailed);
  built.resize(std::size_t(rec_totlen(built.data())));
  Words tn = transposed(built.data()), ts = transposed(surface);
  const int rn = grid_row_count(tn.data()), rs = grid_row_count(ts.data());
  if (rn < 1 || rs < 1 || grid_row_length(tn.data()) != grid_row_length(ts.data())) return 0;
  const std::size_t row_words = std::size_t(rec_totlen(grid_row(tn.data(), 1)));
  auto copy_row = [&](int from, int to) {
    std::copy_n(grid_row(ts.data(), from), row_words, grid_row(tn.data(), to));
  };
  for (int r = 1; r <= k1 && r <= rs && r <= rn; ++r) copy_row(r, r);
  for (int r = rs, t = rn; r >= k2 && r >= 1 && t >= 1; --r, --t) copy_row(r, t);
  Words back = transposed(tn.data());
  if (back.empty()) return 0;
  set_record_subtype(back.data(), BUILD);
  return replace_record(next, root, back.data());
}

int convert_curve_2d_to_3d_in_plane(const int32_t* record, int32_t* replace, int32_t* root) {
  int plane = 1;
  que_prepare_message(1259, 8, &plane, 1712, 1713, 1714);
  if (!que_wait_answer("OK", "CANCEL")) return 0;
  Words out(std::size_t(rec_totlen(record)) * 2 + 400, 0);
  convert_record_2d_to_3d(record, out.data());
  if (plane == 1) permute_record_axes(out.data(), 3, 1, 2);
  if (plane == 2) permute_record_axes(out.data(), 1, 3, 2);
  return replace_record(replace, root, out.data());
}
