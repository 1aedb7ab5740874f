#include "surfaces/ray_patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr double kXyScale = 16777216.0;  // 2^24
constexpr double kZScale = 33554432.0;   // 2^25

// The cached frame of the last ray: rows X, Y, D.
struct RayFrame {
  bool valid = false;
  double o[3] = {0, 0, 0}, d[3] = {0, 0, 0};
  double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
};
RayFrame g_frame;

void build_frame(const double o[3], const double d[3]) {
  RayFrame& f = g_frame;
  std::copy(o, o + 3, f.o);
  std::copy(d, d + 3, f.d);
  double y[3];
  if (std::fabs(d[2]) >= 0.9999) {
    y[0] = -d[2], y[1] = 0, y[2] = 0;
  } else {
    y[0] = -d[2] * d[0], y[1] = -d[2] * d[1], y[2] = 1 - d[2] * d[2];
  }
  const double len = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  for (int k = 0; k < 3; ++k) f.y[k] = y[k] / len;
  f.x[0] = f.y[1] * d[2] - f.y[2] * d[1];
  f.x[1] = f.y[2] * d[0] - f.y[0] * d[2];
  f.x[2] = f.y[0] * d[1] - f.y[1] * d[0];
  f.valid = true;
}

// A net of 16 integer coordinates, row by row.
using Net = int32_t[16];

// Midpoint split of the cubic a[0..3] (stride s). The first stage doubles the
// values, the second keeps their scale; intermediates in 64 bits (at depth 6
// the values reach 2^30 and 3 (p1 + p2) + p0 + p3 passes 2^32).
void split_doubling(const int32_t* p, int s, int32_t* lo, int32_t* hi, int t) {
  const int64_t p0 = p[0], p1 = p[s], p2 = p[2 * s], p3 = p[3 * s];
  const int64_t mid = (3 * (p1 + p2) + p0 + p3) / 4;
  lo[0] = static_cast<int32_t>(2 * p0);
  lo[t] = static_cast<int32_t>(p0 + p1);
  lo[2 * t] = static_cast<int32_t>((p0 + 2 * p1 + p2) / 2);
  lo[3 * t] = static_cast<int32_t>(mid);
  hi[0] = static_cast<int32_t>(mid);
  hi[t] = static_cast<int32_t>((p1 + 2 * p2 + p3) / 2);
  hi[2 * t] = static_cast<int32_t>(p2 + p3);
  hi[3 * t] = static_cast<int32_t>(2 * p3);
}

void split_keeping(const int32_t* p, int s, int32_t* lo, int32_t* hi, int t) {
  const int64_t p0 = p[0], p1 = p[s], p2 = p[2 * s], p3 = p[3 * s];
  const int64_t mid = (3 * (p1 + p2) + p0 + p3) / 8;
  lo[0] = static_cast<int32_t>(p0);
  lo[t] = static_cast<int32_t>((p0 + p1) / 2);
  lo[2 * t] = static_cast<int32_t>((p0 + 2 * p1 + p2) / 4);
  lo[3 * t] = static_cast<int32_t>(mid);
  hi[0] = static_cast<int32_t>(mid);
  hi[t] = static_cast<int32_t>((p1 + 2 * p2 + p3) / 4);
  hi[2 * t] = static_cast<int32_t>((p2 + p3) / 2);
  hi[3 * t] = static_cast<int32_t>(p3);
}

// The four quarters of one coordinate's net: every row is split into its
// column halves (doubling the values), then every column of the results into
// its row halves. child[2 * row_half + column_half].
void quarter(const Net n, Net child[4]) {
  Net left, right;  // column halves of every row
  for (int r = 0; r < 4; ++r) split_doubling(n + 4 * r, 1, left + 4 * r, right + 4 * r, 1);
  for (int c = 0; c < 4; ++c) {
    split_keeping(left + c, 4, child[0] + c, child[2] + c, 4);
    split_keeping(right + c, 4, child[1] + c, child[3] + c, 4);
  }
}

// The quarter (row half rh, column half ch) only.
void one_quarter(const Net n, int rh, int ch, Net out) {
  Net child[4];
  quarter(n, child);
  std::memcpy(out, child[2 * rh + ch], sizeof(Net));
}

bool one_side(const Net n) {
  bool neg = true, pos = true;
  for (int k = 0; k < 16; ++k) {
    neg = neg && n[k] < 0;
    pos = pos && n[k] > 0;
  }
  return neg || pos;
}

// Search state of one call.
struct Search {
  const float* net = nullptr;
  const RayTrimLoops* trims = nullptr;
  int depth = 0;
  double sx = 1, sy = 1;
  bool have_z = false;
  double fz[16] = {};
  bool hit = false;
  double best = 0;
  double hit_depth = 0, hit_row = 0, hit_col = 0;
  double hit_normal[3] = {0, 0, 0};
};

// Local parameters (u from row p to p + 1, v from column q to q + 1) of the
// origin in the bilinear cell with corners a = (p, q), b = (p, q + 1),
// c = (p + 1, q + 1), d = (p + 1, q); clamped to [0, 1].
void cell_parameters(const double a[2], const double b[2], const double c[2], const double d[2],
                     double* u, double* v) {
  // B(u, v) = a + u (d - a) + v (b - a) + u v (a - b + c - d) = 0.
  const double e[2] = {d[0] - a[0], d[1] - a[1]};
  const double f[2] = {b[0] - a[0], b[1] - a[1]};
  const double g[2] = {a[0] - b[0] + c[0] - d[0], a[1] - b[1] + c[1] - d[1]};
  const double h[2] = {-a[0], -a[1]};
  auto cross = [](const double* p, const double* q) { return p[0] * q[1] - p[1] * q[0]; };
  const double k2 = cross(g, f), k1 = cross(e, f) + cross(h, g), k0 = cross(h, e);
  double vv;
  const double scale = std::max({std::fabs(k2), std::fabs(k1), std::fabs(k0), 1e-300});
  if (std::fabs(k2) <= 1e-12 * scale) {
    vv = std::fabs(k1) > 0 ? -k0 / k1 : 0.5;
  } else {
    const double disc = std::max(k1 * k1 - 4 * k0 * k2, 0.0);
    const double s = std::sqrt(disc);
    const double v1 = (-k1 - s) / (2 * k2), v2 = (-k1 + s) / (2 * k2);
    auto off = [](double t) { return t < 0 ? -t : t > 1 ? t - 1 : 0; };
    vv = off(v1) <= off(v2) ? v1 : v2;
  }
  vv = std::clamp(vv, 0.0, 1.0);
  // u from whichever coordinate is better conditioned.
  const double den0 = e[0] + g[0] * vv, den1 = e[1] + g[1] * vv;
  double uu;
  if (std::fabs(den0) >= std::fabs(den1))
    uu = std::fabs(den0) > 0 ? (h[0] - f[0] * vv) / den0 : 0.5;
  else
    uu = (h[1] - f[1] * vv) / den1;
  *u = std::clamp(uu, 0.0, 1.0);
  *v = vv;
}

constexpr int64_t kTrimSpan = int64_t{1} << 30;

int64_t trim_scale(int patches) { return kTrimSpan / std::max(patches, 1); }

// Whether the patch point (row, col) lies in an odd number of the loops.
bool in_hole(const RayTrimLoops& t, double row, double col) {
  const int64_t x = static_cast<int64_t>((t.patch_row + row) * static_cast<double>(trim_scale(t.patch_rows)));
  const int64_t y = static_cast<int64_t>((t.patch_col + col) * static_cast<double>(trim_scale(t.patch_cols)));
  int inside = 0;
  for (const RayTrimLoop& l : t.loops) {
    if (x < l.box[0] || y < l.box[1] || x > l.box[2] || y > l.box[3]) continue;
    if (point_in_int_polygon(x, y, l.points.data(), static_cast<int>(l.points.size() / 2)) != 0)
      ++inside;
  }
  return (1 + inside) % 2 == 0;
}

void frame_z(Search& s) {
  for (int k = 0; k < 16; ++k) {
    double w[3];
    for (int c = 0; c < 3; ++c) w[c] = double{s.net[3 * k + c]} - g_frame.o[c];
    s.fz[k] = w[0] * g_frame.d[0] + w[1] * g_frame.d[1] + w[2] * g_frame.d[2];
  }
  s.have_z = true;
}

// The leaf's integer z net down the path (a, b), with its scale and offset.
void leaf_z(const Search& s, int a, int b, Net out, double* sz, double* offset) {
  double zmin = s.fz[0], zmax = s.fz[0];
  for (double z : s.fz) zmin = std::min(zmin, z), zmax = std::max(zmax, z);
  const double z0 = (zmin + zmax) / 2;
  *sz = kZScale / std::max(zmax - zmin, 1e-30);
  *offset = z0;
  for (int k = 0; k < 16; ++k) out[k] = static_cast<int32_t>((s.fz[k] - z0) * *sz);
  for (int level = 0; level < s.depth; ++level) {
    const int bit = s.depth - 1 - level;
    Net next;
    one_quarter(out, (a >> bit) & 1, (b >> bit) & 1, next);
    std::memcpy(out, next, sizeof(Net));
    if (level + 1 < s.depth) {
      int32_t lo = out[0], hi = out[0];
      for (int k = 1; k < 16; ++k) lo = std::min(lo, out[k]), hi = std::max(hi, out[k]);
      const int32_t m = static_cast<int32_t>((int64_t{lo} + hi) / 2);
      for (int k = 0; k < 16; ++k) out[k] -= m;
      *offset += m / (*sz * std::ldexp(1.0, level + 1));
    }
  }
}

void leaf(Search& s, const Net nx, const Net ny, int a, int b) {
  const double cells = std::ldexp(1.0, s.depth);
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      const int i0 = 4 * p + q, i1 = 4 * p + q + 1, i2 = 4 * (p + 1) + q + 1, i3 = 4 * (p + 1) + q;
      const int32_t quad[8] = {nx[i0], ny[i0], nx[i1], ny[i1], nx[i2], ny[i2], nx[i3], ny[i3]};
      if (point_in_quad_at_origin(quad) == 0) continue;
      const double pa[2] = {static_cast<double>(nx[i0]), static_cast<double>(ny[i0])}, pb[2] = {static_cast<double>(nx[i1]), static_cast<double>(ny[i1])};
      const double pc[2] = {static_cast<double>(nx[i2]), static_cast<double>(ny[i2])}, pd[2] = {static_cast<double>(nx[i3]), static_cast<double>(ny[i3])};
      double u = 0.5, v = 0.5;
      cell_parameters(pa, pb, pc, pd, &u, &v);
      const double row = (a + (p + u) / 3) / cells, col = (b + (q + v) / 3) / cells;
      if (s.trims && in_hole(*s.trims, row, col)) continue;
      if (!s.have_z) frame_z(s);
      Net nz;
      double sz = 1, offset = 0;
      leaf_z(s, a, b, nz, &sz, &offset);
      const double zb = (1 - u) * (1 - v) * nz[i0] + (1 - u) * v * nz[i1] + u * (1 - v) * nz[i3] +
                        u * v * nz[i2];
      const double depth = zb / (cells * sz) + offset;
      if (!(std::fabs(depth) < std::fabs(s.best))) continue;
      s.best = depth;
      s.hit = true;
      s.hit_depth = depth;
      s.hit_row = row;
      s.hit_col = col;
      // Mean edge vectors of the cell, each coordinate at its own scale.
      const double du[3] = {(static_cast<double>(nx[i3]) + nx[i2] - nx[i0] - nx[i1]) / s.sx,
                            (static_cast<double>(ny[i3]) + ny[i2] - ny[i0] - ny[i1]) / s.sy,
                            (static_cast<double>(nz[i3]) + nz[i2] - nz[i0] - nz[i1]) / sz};
      const double dv[3] = {(static_cast<double>(nx[i1]) + nx[i2] - nx[i0] - nx[i3]) / s.sx,
                            (static_cast<double>(ny[i1]) + ny[i2] - ny[i0] - ny[i3]) / s.sy,
                            (static_cast<double>(nz[i1]) + nz[i2] - nz[i0] - nz[i3]) / sz};
      s.hit_normal[0] = du[1] * dv[2] - du[2] * dv[1];
      s.hit_normal[1] = du[2] * dv[0] - du[0] * dv[2];
      s.hit_normal[2] = du[0] * dv[1] - du[1] * dv[0];
    }
}

void subdivide(Search& s, const Net nx, const Net ny, int a, int b, int c) {
  if (c < 2) {
    leaf(s, nx, ny, a, b);
    return;
  }
  Net cx[4];
  quarter(nx, cx);
  bool keep[4];
  for (int k = 0; k < 4; ++k) keep[k] = !one_side(cx[k]);
  if (!(keep[0] || keep[1] || keep[2] || keep[3])) return;
  Net cy[4];
  quarter(ny, cy);
  const int h = c / 2;
  for (int k = 0; k < 4; ++k) {
    if (!keep[k] || one_side(cy[k])) continue;
    subdivide(s, cx[k], cy[k], a + h * (k / 2), b + h * (k % 2), h);
  }
}

}  // namespace

void reset_ray_patch_search() { g_frame.valid = false; }

int ray_hits_box(const double o[3], const double d[3], const float box[6]) {
  if (o[0] > box[0] && o[0] < box[3] && o[1] > box[1] && o[1] < box[4] && o[2] > box[2] &&
      o[2] < box[5])
    return 1;
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0) continue;
    const double face = box[k] >= o[k] ? box[k] : box[k + 3];
    const double t = (face - o[k]) / d[k];
    bool inside = true;
    for (int j = 0; j < 3 && inside; ++j) {
      if (j == k) continue;
      const float at = static_cast<float>(o[j] + t * d[j]);
      inside = at >= box[j] && at <= box[j + 3];
    }
    if (inside) return 1;
  }
  return 0;
}

int point_in_quad_at_origin(const int32_t q[8]) {
  int crossings = 0, arrival = 0, first_departure = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t ax = q[2 * i], ay = q[2 * i + 1];
    const int j = (i + 1) % 4;
    const int64_t bx = q[2 * j], by = q[2 * j + 1];
    if (ay != 0) {
      if (by == 0) {
        arrival = ay < by ? 1 : -1;
      } else if ((ay < 0 && 0 < by) || (by < 0 && 0 < ay)) {
        // x of the crossing with y = 0, compared exactly: sign of
        // ax + (bx - ax) * (0 - ay) / (by - ay); the coordinates stay within
        // 2^31, so the products fit in 64 bits.
        const int64_t num = ax * (by - ay) - (bx - ax) * ay;
        const int64_t den = by - ay;
        const int sign = (num > 0) == (den > 0) ? (num == 0 ? 0 : 1) : -1;
        if (sign == 0) return 2;
        if (sign > 0) ++crossings;
      }
    } else {
      if (ax == 0) return 2;
      if (by != 0) {
        const int dir = ay < by ? 1 : -1;
        if (arrival == 0)
          first_departure = dir;
        else if (dir == arrival && 0 < ax)
          ++crossings;
        arrival = 0;
      } else if ((ax <= 0 && 0 <= bx) || (bx <= 0 && 0 <= ax)) {
        return 2;
      }
    }
  }
  if (arrival != 0 && arrival == first_departure && 0 < q[0]) ++crossings;
  return crossings % 2;
}

int point_in_int_polygon(int64_t x, int64_t y, const int32_t* pts, int count) {
  int crossings = 0, arrival = 0, first_departure = 0;
  for (int i = 0; i < count; ++i) {
    const int j = i + 1 < count ? i + 1 : 0;
    const int64_t px = pts[2 * i], py = pts[2 * i + 1], qx = pts[2 * j], qy = pts[2 * j + 1];
    if (py != y) {
      if (qy == y) {
        arrival = py < qy ? 1 : -1;
      } else if ((py < y && y < qy) || (qy < y && y < py)) {
        // Sign of the crossing's x minus x, exactly (products of differences
        // of 33 bits in 128 bits).
        const __int128 num = static_cast<__int128>(px - x) * (qy - py) - static_cast<__int128>(qx - px) * (py - y);
        const int64_t den = qy - py;
        if (num == 0) return 2;
        if ((num > 0) == (den > 0)) ++crossings;
      }
    } else {
      if (px == x) return 2;
      if (qy != y) {
        const int dir = py < qy ? 1 : -1;
        if (arrival == 0)
          first_departure = dir;
        else if (dir == arrival && x < px)
          ++crossings;
        arrival = 0;
      } else if ((px <= x && x <= qx) || (qx <= x && x <= px)) {
        return 2;
      }
    }
  }
  if (count > 0 && arrival != 0 && arrival == first_departure && x < pts[0]) ++crossings;
  return crossings % 2;
}

void set_trim_parameter_ranges(RayTrimLoops* t, int patch_rows, int patch_cols) {
  t->patch_rows = std::max(patch_rows, 1);
  t->patch_cols = std::max(patch_cols, 1);
}

RayTrimLoops ray_trim_loops_of_group(const int32_t* trim_group, int patch_rows, int patch_cols) {
  RayTrimLoops t;
  set_trim_parameter_ranges(&t, patch_rows, patch_cols);
  if (!trim_group) return t;
  const double sr = static_cast<double>(trim_scale(t.patch_rows));
  const double sc = static_cast<double>(trim_scale(t.patch_cols));
  auto to_int = [](double v) {
    return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
  };
  rec_for_each_child(trim_group, [&](const int32_t* c) {
    const int n = chain_point_count(c, 2);
    if (rec_listtype(c) != POLYG2 || n < 3) return true;
    RayTrimLoop l;
    l.points.reserve(2 * static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      const int32_t* p = chain_point(c, 2, k);
      l.points.push_back(to_int(word_float(p[1]) * sr));  // row parameter
      l.points.push_back(to_int(word_float(p[0]) * sc));  // column parameter
    }
    l.box[0] = l.box[2] = l.points[0];
    l.box[1] = l.box[3] = l.points[1];
    for (std::size_t k = 0; k < l.points.size(); k += 2) {
      l.box[0] = std::min(l.box[0], l.points[k]);
      l.box[2] = std::max(l.box[2], l.points[k]);
      l.box[1] = std::min(l.box[1], l.points[k + 1]);
      l.box[3] = std::max(l.box[3], l.points[k + 1]);
    }
    t.loops.push_back(std::move(l));
    return true;
  });
  return t;
}

int ray_bezier_patch_hit(const double o[3], const double d[3], double* best, const float net[48],
                         float hit[3], float normal[3], float* row_param, float* column_param,
                         int depth, const RayTrimLoops* trims) {
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) {
      box[c] = std::min(box[c], net[3 * k + c]);
      box[c + 3] = std::max(box[c + 3], net[3 * k + c]);
    }
  if (!ray_hits_box(o, d, box)) return 0;
  if (!g_frame.valid || !std::equal(o, o + 3, g_frame.o) || !std::equal(d, d + 3, g_frame.d))
    build_frame(o, d);
  Search s;
  s.net = net;
  s.trims = trims && !trims->loops.empty() ? trims : nullptr;
  s.depth = std::clamp(depth, 0, kMaxDepth);
  s.best = *best;
  double fx[16], fy[16];
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (int k = 0; k < 16; ++k) {
    double w[3];
    for (int c = 0; c < 3; ++c) w[c] = double{net[3 * k + c]} - g_frame.o[c];
    fx[k] = w[0] * g_frame.x[0] + w[1] * g_frame.x[1] + w[2] * g_frame.x[2];
    fy[k] = w[0] * g_frame.y[0] + w[1] * g_frame.y[1] + w[2] * g_frame.y[2];
    xmin = std::min(xmin, fx[k]), xmax = std::max(xmax, fx[k]);
    ymin = std::min(ymin, fy[k]), ymax = std::max(ymax, fy[k]);
  }
  if (xmin > 0 || xmax < 0 || ymin > 0 || ymax < 0) return 0;
  s.sx = kXyScale / std::max(std::max(xmax, -xmin), 1e-30);
  s.sy = kXyScale / std::max(std::max(ymax, -ymin), 1e-30);
  Net nx, ny;
  for (int k = 0; k < 16; ++k) {
    nx[k] = static_cast<int32_t>(fx[k] * s.sx);
    ny[k] = static_cast<int32_t>(fy[k] * s.sy);
  }
  subdivide(s, nx, ny, 0, 0, 1 << s.depth);
  if (!s.hit) return 0;
  *best = s.hit_depth;
  for (int c = 0; c < 3; ++c) {
    hit[c] = static_cast<float>(g_frame.o[c] + s.hit_depth * g_frame.d[c]);
    normal[c] = static_cast<float>(g_frame.x[c] * s.hit_normal[0] + g_frame.y[c] * s.hit_normal[1] +
                                   g_frame.d[c] * s.hit_normal[2]);
  }
  *row_param = static_cast<float>(s.hit_row);
  *column_param = static_cast<float>(s.hit_col);
  return 1;
}
