#include "curves/grid_row_split.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/records.h"

namespace {

using Words = std::vector<int32_t>;

struct Point3 {
  double x, y, z;
};
Point3 mix(const Point3& a, const Point3& b, double s) {
  return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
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
