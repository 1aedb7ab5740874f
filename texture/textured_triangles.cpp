#include "texture/textured_triangles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_pipeline.h>

#include "core/geometry.h"
#include "texture/mesh_projection.h"
#include "texture/texture_files.h"
#include "texture/texture_images.h"
#include "texture/image_files.h"

namespace {

double distance2(const double a[2], const double b[2]) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Distance of p from the line through a and b (from a when they coincide).
double line_distance(const double p[2], const double a[2], const double b[2]) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], l = std::hypot(dx, dy);
  if (l == 0) return distance2(p, a);
  return std::fabs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / l;
}

// Heron's area of a triangle with sides a, b, c; 0 for a negative product.
double heron(double a, double b, double c) {
  const double s = (a + b + c) / 2, q = s * (s - a) * (s - b) * (s - c);
  return q < 0 ? 0 : std::sqrt(q);
}

double first_coordinate(int code, double s, double t) {
  switch (code) {
    case 0: return t;
    case 2: return 1 - t;
    case 4: return 1 - s;
    case 6: return s;
    default: return s;
  }
}

double second_coordinate(int code, double s, double t) {
  switch (code) {
    case 0: return 1 - t;
    case 2: return t;
    case 4: return s;
    case 6: return 1 - s;
    default: return t;
  }
}

void read_triangle(const TriangleArrays& a, std::size_t i, double pos[3][3], double nrm[3][3],
                   double uv[3][2], double col[3][3]) {
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      pos[k][c] = a.positions[9 * i + 3 * k + c];
      nrm[k][c] = a.normals[9 * i + 3 * k + c];
      col[k][c] = a.has_colours ? a.colours[9 * i + 3 * k + c] : 1.0;
    }
    uv[k][0] = a.uv[6 * i + 2 * k], uv[k][1] = a.uv[6 * i + 2 * k + 1];
  }
}

void append_triangle(TriangleArrays& a, const TexturedVertex* v) {
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      a.positions.push_back(v[k].position[c]);
      a.normals.push_back(v[k].normal[c]);
      if (a.has_colours) a.colours.push_back(v[k].colour[c]);
    }
    a.uv.push_back(v[k].uv[0]);
    a.uv.push_back(v[k].uv[1]);
  }
}

void append_from(TriangleArrays& to, const TriangleArrays& from, std::size_t i) {
  to.positions.insert(to.positions.end(), from.positions.begin() + 9 * i, from.positions.begin() + 9 * i + 9);
  to.normals.insert(to.normals.end(), from.normals.begin() + 9 * i, from.normals.begin() + 9 * i + 9);
  to.uv.insert(to.uv.end(), from.uv.begin() + 6 * i, from.uv.begin() + 6 * i + 6);
  if (to.has_colours)
    to.colours.insert(to.colours.end(), from.colours.begin() + 9 * i, from.colours.begin() + 9 * i + 9);
}

void copy_one(TriangleArrays& to, const TriangleArrays& from, std::size_t i) {
  to.clear();
  to.has_colours = from.has_colours;
  append_from(to, from, i);
}

// Clips every polygon of `in` along the split lines of one coordinate.
void clip_direction(TextureSplitWork& w, const TexturePolygon* in, std::size_t in_count,
                    std::vector<TexturePolygon>& out, std::size_t& out_count, int coordinate) {
  const std::vector<TextureSplitLine>& lines = texturing_state().split_lines[coordinate];
  auto push = [&](const TexturePolygon& p) {
    if (out.size() <= out_count) out.emplace_back();
    out[out_count++] = p;
  };
  TexturePolygon& cur = w.clip;
  for (std::size_t i = 0; i < in_count; ++i) {
    const TexturePolygon& poly = in[i];
    if (lines.empty()) {
      push(poly);
      continue;
    }
    cur = poly;
    auto range = [&](double* lo, double* hi) {
      *lo = 1e300, *hi = -1e300;
      for (const TexturedVertex& v : cur) *lo = std::min(*lo, v.uv[coordinate]), *hi = std::max(*hi, v.uv[coordinate]);
    };
    double lo, hi;
    range(&lo, &hi);
    // Lines that no edge crosses by more than 1e-6 leave the polygon whole.
    auto k = std::upper_bound(lines.begin(), lines.end(), lo + 1e-6,
                              [](double v, const TextureSplitLine& l) { return v < l.value; });
    for (; k != lines.end(); ++k) {
      const double t = k->value;
      if (t >= hi - 1e-6) break;
      if (t <= lo + 1e-6) continue;
      int lower = 0;
      if (split_polygon_at_line(cur, w.parts, t, coordinate, &lower) < 2) {
        cur.swap(w.parts[0]);
        range(&lo, &hi);
        continue;
      }
      push(w.parts[lower]);
      cur.swap(w.parts[1 - lower]);
      range(&lo, &hi);
    }
    push(cur);
  }
}

bool direction_contains(double lo, double hi, double c, bool mesh, double origin, double size) {
  if (lo > hi) std::swap(lo, hi);
  if (mesh || !(origin > lo)) return lo <= c && c <= hi;
  return !(hi < c && c < lo + size);
}

}  // namespace

void TriangleArrays::clear() {
  positions.clear();
  normals.clear();
  uv.clear();
  colours.clear();
}

void TriangleArrays::set_one(const double position[9], const double normal[9],
                             const double uv_values[6], const double* colour) {
  clear();
  positions.assign(position, position + 9);
  normals.assign(normal, normal + 9);
  uv.assign(uv_values, uv_values + 6);
  has_colours = colour != nullptr;
  if (colour) colours.assign(colour, colour + 9);
}

TextureSplitWork& texture_split_work() {
  static TextureSplitWork work;
  return work;
}

int get_projection_filter() { return texture_split_work().filter; }
void set_projection_filter(int index) { texture_split_work().filter = index; }

int build_texture_split_lines(const double* box, int wrap) {
  TexturingState& st = texturing_state();
  for (int i = 0; i < 2; ++i) {
    std::vector<TextureSplitLine>& lines = st.split_lines[i];
    lines.clear();
    for (int j = 0; j <= st.current_projection; ++j) {
      TextureProjection& p = st.projections[static_cast<std::size_t>(j)];
      const int o = p.orientation[i];
      if (o == 0 || o == 2) p.repeat_axis[i] = 1;
      if (o == 4 || o == 6) p.repeat_axis[i] = 0;
      const double* b4 = box ? box : p.box;
      double b = b4[i], c = b4[i + 2];
      if (b > c) std::swap(b, c);
      const int32_t n = p.repeats[p.repeat_axis[i] == 1 ? 1 : 0];
      const double g = n > 0 ? (c - b) / n : 0;
      // No step for no repeats or an empty box: the loops below would not end.
      const bool stepping = g > 0 && std::isfinite(g);
      auto add = [&](double v) { lines.push_back({v, j}); };
      if (!wrap || !(p.origin[i] > b)) {
        add(b);
        add(c);
        if (stepping)
          for (int32_t k = 1; k < n; ++k)
            if (b + k * g < c) add(b + k * g);
      } else {
        const double size = p.domain_size[i];
        add(b + size);
        add(c);
        if (stepping) {
          for (double v = b + size + g; v < size; v += g) add(v);
          for (double v = c - g; v > p.origin[i]; v -= g) add(v);
        }
      }
    }
    std::sort(lines.begin(), lines.end(), [](const TextureSplitLine& x, const TextureSplitLine& y) {
      return x.value < y.value || (x.value == y.value && x.record < y.record);
    });
  }
  return 1;
}

int split_polygon_at_line(const TexturePolygon& poly, TexturePolygon out[2], double t,
                          int coordinate, int* lower) {
  thread_local TexturePolygon seq;
  thread_local std::vector<char> on, side;
  out[0].clear();
  out[1].clear();
  seq.clear();
  on.clear();
  const std::size_t n = poly.size();
  std::size_t first_at = 0;  // where vertex 0 went
  bool next_on = false;      // the next original vertex lies on the line
  for (std::size_t i = 0; i < n; ++i) {
    const TexturedVertex& a = poly[i];
    const TexturedVertex& b = poly[(i + 1) % n];
    if (i == 0) first_at = seq.size();
    seq.push_back(a);
    on.push_back(next_on);
    next_on = false;
    const double va = a.uv[coordinate], vb = b.uv[coordinate];
    if (!((va < t - 1e-6 && vb > t + 1e-6) || (va > t + 1e-6 && vb < t - 1e-6))) continue;
    const double s = (t - va) / (vb - va);
    if (std::fabs(s) <= 1e-6) {
      on.back() = 1;
    } else if (std::fabs(1 - s) <= 1e-6) {
      if (i + 1 == n)
        on[first_at] = 1;
      else
        next_on = true;
    } else {
      TexturedVertex m{};
      for (int c = 0; c < 3; ++c) {
        m.position[c] = a.position[c] + s * (b.position[c] - a.position[c]);
        m.normal[c] = static_cast<float>(a.normal[c] + s * (b.normal[c] - a.normal[c]));
        m.colour[c] = a.colour[c] + s * (b.colour[c] - a.colour[c]);
      }
      normalize3d(m.normal);
      m.uv[0] = a.uv[0] + s * (b.uv[0] - a.uv[0]);
      m.uv[1] = a.uv[1] + s * (b.uv[1] - a.uv[1]);
      m.source_tag = a.source_tag;
      m.flags = kTexturedMade;
      seq.push_back(m);
      on.push_back(1);
    }
  }
  const std::size_t m = seq.size();
  std::size_t on_count = 0, the_one = 0;
  for (std::size_t k = 0; k < m; ++k)
    if (on[k]) ++on_count, the_one = k;
  if (on_count == 1) {
    const double c = seq[the_one].uv[coordinate];
    for (std::size_t k = 0; k < m; ++k)
      if (std::fabs(seq[k].uv[coordinate] - c) <= 1e-6) on[k] = 1;
  }
  side.assign(m, 0);
  char current = 1;
  for (std::size_t k = 0; k < m; ++k) {
    if (on[k]) {
      side[k] = 3;
      current = current == 1 ? 2 : 1;
    } else {
      side[k] = current;
    }
  }
  double lowest = 1000000.0;
  int low = 0;
  for (std::size_t k = 0; k < m; ++k) {
    if (side[k] & 1) out[0].push_back(seq[k]);
    if (side[k] & 2) out[1].push_back(seq[k]);
    if (seq[k].uv[coordinate] < lowest) {
      lowest = seq[k].uv[coordinate];
      low = side[k] & 1 ? 0 : 1;
    }
  }
  if (out[0].empty() && !out[1].empty()) {
    out[0].swap(out[1]);
    low = 0;
  }
  if (lower) *lower = low;
  return !out[0].empty() + !out[1].empty();
}

int segments_intersect2d(const double p1[2], const double p2[2], const double q1[2],
                         const double q2[2], double* s, double* t) {
  *s = *t = 0.5;
  const double rx = p2[0] - p1[0], ry = p2[1] - p1[1], qx = q2[0] - q1[0], qy = q2[1] - q1[1];
  const double d = qx * ry - qy * rx;
  if (-0.00001 < d && d < 0.00001) return 0;
  const double wx = q1[0] - p1[0], wy = q1[1] - p1[1];
  *s = (qx * wy - qy * wx) / d;
  *t = (rx * wy - ry * wx) / d;
  return 1;
}

int triangle_touches_box(const double uv[3][2], const double box[4], const double* origin,
                         const double*) {
  const double lo[2] = {std::min(box[0], box[2]), std::min(box[1], box[3])};
  const double hi[2] = {std::max(box[0], box[2]), std::max(box[1], box[3])};
  if (origin && (lo[0] < origin[0] || lo[1] < origin[1])) return 3;
  int inside = 0;
  double tlo[2] = {1e300, 1e300}, thi[2] = {-1e300, -1e300};
  for (int k = 0; k < 3; ++k) {
    bool in = true;
    for (int i = 0; i < 2; ++i) {
      in = in && lo[i] <= uv[k][i] && uv[k][i] <= hi[i];
      tlo[i] = std::min(tlo[i], uv[k][i]), thi[i] = std::max(thi[i], uv[k][i]);
    }
    inside += in;
  }
  if (inside == 3) return 1;
  if (tlo[0] <= lo[0] && thi[0] >= hi[0] && tlo[1] <= lo[1] && thi[1] >= hi[1]) return 1;
  const double corner[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
  for (int k = 0; k < 3; ++k)
    for (int e = 0; e < 4; ++e) {
      double s, t;
      if (segments_intersect2d(uv[k], uv[(k + 1) % 3], corner[e], corner[(e + 1) % 4], &s, &t) &&
          s >= 0 && s <= 1 && t >= 0 && t <= 1)
        return 3;
    }
  return 0;
}

void compute_texture_coordinates(const TextureProjection& p, TexturedVertex tri[3]) {
  const int method = p.projection_method;
  if (method == 1 || method == 2 || method == 3) {
    const int a = method == 2 ? 1 : 0, b = method == 1 ? 1 : 2;
    double c[4][2];
    for (int i = 0; i < 4; ++i) c[i][0] = p.frame_corners[i][a], c[i][1] = p.frame_corners[i][b];
    const double h = line_distance(c[2], c[0], c[1]), w = line_distance(c[1], c[0], c[3]);
    for (int k = 0; k < 3; ++k) {
      const double q[2] = {tri[k].position[a], tri[k].position[b]};
      double d1 = line_distance(q, c[0], c[1]), d2 = line_distance(q, c[0], c[3]);
      if (d1 < h && line_distance(q, c[2], c[3]) > h) d1 = -d1;
      if (d2 < w && line_distance(q, c[1], c[2]) > w) d2 = -d2;
      const double s = std::clamp(d1 / h, 0.0, 1.0), t = std::clamp(d2 / w, 0.0, 1.0);
      tri[k].uv[0] = first_coordinate(p.orientation[0], s, t);
      tri[k].uv[1] = second_coordinate(p.orientation[1], s, t);
    }
    return;
  }
  const double cu = (tri[0].uv[0] + tri[1].uv[0] + tri[2].uv[0]) / 3;
  const double cv = (tri[0].uv[1] + tri[1].uv[1] + tri[2].uv[1]) / 3;
  auto param = [&](double x, double centroid, int i) {
    const double lo = p.box[i], hi = p.box[i + 2];
    if (p.origin[i] > lo) {
      const double size = p.domain_size[i], wlo = lo + size, whi = hi + size;
      if (centroid < wlo) x += size;
      return (x - wlo) / (whi - wlo);
    }
    return (x - lo) / (hi - lo);
  };
  double st[3][2];
  for (int k = 0; k < 3; ++k) {
    const double s = param(tri[k].uv[0], cu, 0), t = param(tri[k].uv[1], cv, 1);
    st[k][0] = first_coordinate(p.orientation[0], s, t) * p.repeats[0];
    st[k][1] = second_coordinate(p.orientation[1], s, t) * p.repeats[1];
  }
  for (int i = 0; i < 2; ++i) {
    const double mean = (st[0][i] + st[1][i] + st[2][i]) / 3;
    double n = std::trunc(mean);
    if (mean < 0) n -= 1;
    for (int k = 0; k < 3; ++k) tri[k].uv[i] = std::max(0.0, st[k][i] - n);
  }
}

void interpolate_piece_attributes(TexturedVertex* piece, int count, const double pos[3][3],
                                  const double uv[3][2], const double (*colours)[3]) {
  auto dist = [](const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
  };
  const double edge[3] = {dist(pos[1], pos[2]), dist(pos[2], pos[0]), dist(pos[0], pos[1])};
  for (int v = 0; v < count; ++v) {
    TexturedVertex& x = piece[v];
    double w[3], sum = 0;
    for (int k = 0; k < 3; ++k) {
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      w[k] = heron(dist(x.position, pos[a]), dist(x.position, pos[b]), edge[k]);
      sum += w[k];
    }
    if (sum > 0)
      for (double& x_w : w) x_w /= sum;
    x.uv[0] = x.uv[1] = 0;
    for (int k = 0; k < 3; ++k) x.uv[0] += w[k] * uv[k][0], x.uv[1] += w[k] * uv[k][1];
    if (colours)
      for (int c = 0; c < 3; ++c) x.colour[c] = w[0] * colours[0][c] + w[1] * colours[1][c] + w[2] * colours[2][c];
  }
}

int build_textured_triangles(TextureSplitWork& w, TriangleArrays& tris, const void* tag) {
  TexturingState& st = texturing_state();
  if (!get_current_texture_image() || st.current_projection < 0 || tris.count() < 1) return 1;
  const int j = w.filter;
  if (j < 0 || j > st.current_projection) return 1;
  TextureProjection& p = st.projections[static_cast<std::size_t>(j)];
  const bool mesh = st.split_option == 0;
  double pos[3][3], nrm[3][3], uv[3][2], col[3][3];
  read_triangle(tris, 0, pos, nrm, uv, col);
  bool clipping = !(st.split_lines[0].empty() && st.split_lines[1].empty());
  double tuv[3][2] = {{uv[0][0], uv[0][1]}, {uv[1][0], uv[1][1]}, {uv[2][0], uv[2][1]}};
  double box[4];
  std::copy(p.box, p.box + 4, box);
  const double* origin = nullptr;
  const double* size = nullptr;
  bool projected = false;
  if (!mesh) {
    origin = p.origin, size = p.domain_size;
  } else if (p.projection_method == 7) {
    if (!project_mesh_triangle(p, pos, nrm, tuv, box)) return 1;
    clipping = projected = true;
  } else if (p.projection_method == 0) {
    clipping = false;
  } else {
    return 1;
  }
  if (clipping && triangle_touches_box(tuv, box, origin, size) == 0) return 1;

  if (w.first.empty()) w.first.emplace_back();
  TexturePolygon& src = w.first[0];
  src.resize(3);
  for (int k = 0; k < 3; ++k) {
    TexturedVertex& v = src[static_cast<std::size_t>(k)];
    for (int c = 0; c < 3; ++c) {
      v.position[c] = pos[k][c];
      v.normal[c] = static_cast<float>(nrm[k][c]);
      v.colour[c] = col[k][c];
    }
    v.uv[0] = tuv[k][0], v.uv[1] = tuv[k][1];
    v.source_tag = tag;
    v.flags = kTexturedCorner | (1 << k);
  }
  std::size_t count = 1;
  std::vector<TexturePolygon>* polygons = &w.first;
  if (clipping) {
    const int d0 = p.repeat_axis[0] == 1 ? 1 : 0;
    // The first direction's pieces go through the second (the other) direction.
    std::size_t n_second = 0, n_first = 0;
    clip_direction(w, &src, 1, w.second, n_second, d0);
    clip_direction(w, w.second.data(), n_second, w.first, n_first, 1 - d0);
    count = n_first;
  }

  // Triangles: threes stay, larger pieces become fans about their centre.
  std::vector<TexturePolygon>& tri_out = w.pieces;
  std::size_t n_tri = 0;
  auto next_triangle = [&]() -> TexturePolygon& {
    if (tri_out.size() <= n_tri) tri_out.emplace_back();
    TexturePolygon& t = tri_out[n_tri++];
    t.resize(3);
    return t;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const TexturePolygon& piece = (*polygons)[i];
    const std::size_t m = piece.size();
    if (m < 3) continue;
    if (m == 3) {
      TexturePolygon& t = next_triangle();
      for (int k = 0; k < 3; ++k) {
        t[static_cast<std::size_t>(k)] = piece[static_cast<std::size_t>(k)];
        t[static_cast<std::size_t>(k)].flags = (piece[static_cast<std::size_t>(k)].flags & ~kTexturedSlots) | (1 << k);
      }
      continue;
    }
    TexturedVertex centre{};
    double normal[3] = {0, 0, 0};
    for (const TexturedVertex& v : piece)
      for (int c = 0; c < 3; ++c) {
        centre.position[c] += v.position[c] / static_cast<double>(m);
        normal[c] += v.normal[c] / static_cast<double>(m);
        centre.colour[c] += v.colour[c] / static_cast<double>(m);
        if (c < 2) centre.uv[c] += v.uv[c] / static_cast<double>(m);
      }
    for (int c = 0; c < 3; ++c) centre.normal[c] = static_cast<float>(normal[c]);
    normalize3d(centre.normal);
    centre.source_tag = piece[0].source_tag;
    centre.flags = kTexturedMade | 4;
    for (std::size_t k = 0; k < m; ++k) {
      TexturePolygon& t = next_triangle();
      t[0] = piece[k];
      t[0].flags = (t[0].flags & ~kTexturedSlots) | 1;
      t[1] = piece[(k + 1) % m];
      t[1].flags = (t[1].flags & ~kTexturedSlots) | 2;
      t[2] = centre;
    }
  }

  // Claims; the rest goes back.
  double lo_hi[4];
  std::copy(box, box + 4, lo_hi);
  TexturedTriangleBuffers& buffers = w.buffers ? *w.buffers : textured_triangle_buffers();
  const bool has_colours = tris.has_colours;
  tris.clear();
  tris.has_colours = has_colours;
  int unclaimed = 0;
  for (std::size_t i = 0; i < n_tri; ++i) {
    TexturePolygon& t = tri_out[i];
    bool claimed = !clipping;
    if (clipping) {
      const double cu = (t[0].uv[0] + t[1].uv[0] + t[2].uv[0]) / 3;
      const double cv = (t[0].uv[1] + t[1].uv[1] + t[2].uv[1]) / 3;
      claimed = direction_contains(lo_hi[0], lo_hi[2], cu, mesh, p.origin[0], p.domain_size[0]) &&
                direction_contains(lo_hi[1], lo_hi[3], cv, mesh, p.origin[1], p.domain_size[1]);
    }
    if (!claimed) {
      if (projected) interpolate_piece_attributes(t.data(), 3, pos, uv, has_colours ? col : nullptr);
      append_triangle(tris, t.data());
      ++unclaimed;
      continue;
    }
    const auto jj = static_cast<std::size_t>(j);
    if (jj >= buffers.vertices.size() || !buffers.present[jj]) continue;
    if (!mesh) compute_texture_coordinates(p, t.data());
    TexturedVertexBuffer& out = buffers.vertices[jj];
    for (int k = 0; k < 3; ++k) {
      TexturedVertex v = t[static_cast<std::size_t>(k)];
      for (float& c : v.normal) c = -c;
      out.push_back(v);
    }
  }
  return unclaimed;
}

int split_triangles_by_texture(TextureSplitWork& w, TriangleArrays& tris, const void* tag) {
  TexturingState& st = texturing_state();
  if (st.current_projection < 0 || tris.count() < 1) return 1;
  if (st.current_projection == 0) {
    // One record: its pieces are the result.
    w.filter = 0;
    const int pieces = build_textured_triangles(w, tris, tag);
    w.filter = -1;
    return pieces;
  }
  copy_one(w.current, tris, 0);
  for (int j = 0; j <= st.current_projection; ++j) {
    w.filter = j;
    w.next.clear();
    w.next.has_colours = tris.has_colours;
    for (std::size_t i = 0, n = w.current.count(); i < n; ++i) {
      copy_one(w.single, w.current, i);
      const int pieces = build_textured_triangles(w, w.single, tag);
      for (int k = 0; k < pieces; ++k) append_from(w.next, w.single, static_cast<std::size_t>(k));
    }
    std::swap(w.current, w.next);
    if (w.current.count() == 0) break;
  }
  w.filter = -1;
  std::swap(tris, w.current);
  return static_cast<int>(tris.count());
}

int split_triangles_by_texture(TriangleArrays& tris, const void* tag) {
  return split_triangles_by_texture(texture_split_work(), tris, tag);
}

void free_texture_split_work() {
  TexturingState& st = texturing_state();
  for (auto& lines : st.split_lines) std::vector<TextureSplitLine>().swap(lines);
  TextureSplitWork& w = texture_split_work();
  std::vector<TexturePolygon>().swap(w.first);
  std::vector<TexturePolygon>().swap(w.second);
  std::vector<TexturePolygon>().swap(w.pieces);
}

TexturedTriangleBuffers& textured_triangle_buffers() {
  static TexturedTriangleBuffers buffers;
  return buffers;
}

int alloc_textured_triangle_buffers() {
  TexturingState& st = texturing_state();
  TexturedTriangleBuffers& b = textured_triangle_buffers();
  b.vertices.clear();
  b.present.clear();
  if (st.current_projection < 0) return 0;
  const auto n = static_cast<std::size_t>(st.current_projection) + 1;
  try {
    b.vertices.resize(n);
    b.present.assign(n, 1);
  } catch (const std::bad_alloc&) {
    b.vertices.clear();
    b.present.clear();
    st.current_projection = -1;
    return 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    try {
      b.vertices[i].reserve(10000);
    } catch (const std::bad_alloc&) {
      b.present[i] = 0;
    }
  }
  return 1;
}

void free_textured_triangle_buffers() {
  TexturedTriangleBuffers& b = textured_triangle_buffers();
  std::vector<TexturedVertexBuffer>().swap(b.vertices);
  b.present.clear();
  texturing_state().current_projection = -1;
}

bool texture_split_in_two_passes = true;
bool texture_split_exact_room = false;

namespace {

// A record's room once chunk c brings it from start (before the split) to
// need vertices: the rest at its rate so far, and at least half again need
// so that a rate still rising moves the buffer a few times only.
std::size_t split_room(std::size_t start, std::size_t need, std::size_t c, std::size_t count) {
  const std::size_t done = std::min((c + 1) * kTextureSplitChunk, count);
  const double rate = static_cast<double>(need - start) / static_cast<double>(done);
  const auto guess = start + static_cast<std::size_t>(rate * static_cast<double>(count) * 1.05);
  return std::max(guess, need + need / 2);
}

// One thread's splitter, its claimed triangles kept per record.
struct SplitScratch {
  TextureSplitWork work;
  TexturedTriangleBuffers buffers;
  TriangleArrays tris;
};

// Splits chunk c of the triangles into s.buffers, which start empty (records
// kept as in b); the unclaimed pieces go to in.unclaimed when report is set,
// and are counted into *pieces when it is given.
void split_chunk(const ParallelTriangles& in, const TexturedTriangleBuffers& b, std::size_t c,
                 bool report, SplitScratch& s, std::size_t* pieces = nullptr) {
  const std::size_t chunk = kTextureSplitChunk;
  s.work.buffers = &s.buffers;
  s.buffers.vertices.resize(b.vertices.size());
  s.buffers.present = b.present;
  for (TexturedVertexBuffer& v : s.buffers.vertices) v.clear();
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t i = c * chunk; i < std::min(in.count, (c + 1) * chunk); ++i) {
    double pos[9], nrm[9], uv[6];
    std::copy(zero, zero + 6, uv);
    const void* tag = nullptr;
    in.source(i, pos, nrm, uv, &tag);
    s.tris.set_one(pos, nrm, uv, nullptr);
    split_triangles_by_texture(s.work, s.tris, tag);
    if (pieces) *pieces += s.tris.count();
    if (report && in.unclaimed && s.tris.count() > 0) in.unclaimed(i, s.tris);
  }
}

// Each chunk split twice: first to size the buffers, then into them.
void split_in_two_passes(const ParallelTriangles& in, TexturedTriangleBuffers& b) {
  const std::size_t records = b.vertices.size(), chunk = kTextureSplitChunk;
  const std::size_t chunks = (in.count + chunk - 1) / chunk;
  tbb::enumerable_thread_specific<SplitScratch> scratch;
  std::vector<std::size_t> sizes(chunks * records, 0);
  std::vector<std::size_t> pieces(in.unclaimed_room ? chunks : 0, 0);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    SplitScratch& s = scratch.local();
    split_chunk(in, b, c, false, s, pieces.empty() ? nullptr : &pieces[c]);
    for (std::size_t r = 0; r < records; ++r) sizes[c * records + r] = s.buffers.vertices[r].size();
  });
  // Where each chunk's vertices go.
  std::vector<std::size_t> at(chunks * records, 0);
  for (std::size_t r = 0; r < records; ++r) {
    std::size_t end = b.vertices[r].size();
    for (std::size_t c = 0; c < chunks; ++c) at[c * records + r] = end, end += sizes[c * records + r];
    if (b.present[r]) b.vertices[r].resize(end);
  }
  if (in.unclaimed_room) in.unclaimed_room(pieces);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    SplitScratch& s = scratch.local();
    split_chunk(in, b, c, true, s);
    for (std::size_t r = 0; r < records; ++r) {
      if (!b.present[r]) continue;
      const TexturedVertexBuffer& from = s.buffers.vertices[r];
      std::copy(from.begin(), from.end(), b.vertices[r].begin() + static_cast<std::ptrdiff_t>(at[c * records + r]));
    }
  });
}

// Each chunk split once into buffers of its own; one stage, in chunk order,
// gives each chunk its place in the buffers (growing them), and the chunks are
// copied there on all threads while the next ones are being split.
void split_in_one_pass(const ParallelTriangles& in, TexturedTriangleBuffers& b) {
  const std::size_t records = b.vertices.size(), chunk = kTextureSplitChunk;
  const std::size_t chunks = (in.count + chunk - 1) / chunk;
  tbb::enumerable_thread_specific<SplitScratch> scratch;
  // The chunks' outputs, reused once copied.
  std::vector<std::unique_ptr<TexturedTriangleBuffers>> outputs;
  std::vector<TexturedTriangleBuffers*> idle;
  std::mutex idle_lock;
  // Copies hold it shared; growing a buffer (which moves it) alone.
  std::shared_mutex move_lock;
  struct Job {
    std::size_t c = 0;
    TexturedTriangleBuffers* out = nullptr;
    std::vector<std::size_t> at;  // where the chunk goes, per record
  };
  // Vertices placed per record; the buffers are sized to their room while
  // the chunks are copied, and cut to this afterwards.
  std::vector<std::size_t> used(records);
  for (std::size_t r = 0; r < records; ++r) used[r] = b.vertices[r].size();
  const std::vector<std::size_t> start = used;
  std::size_t next = 0;
  const auto tokens = static_cast<std::size_t>(2 * tbb::this_task_arena::max_concurrency());
  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void, Job>(tbb::filter_mode::serial_in_order,
                                  [&](tbb::flow_control& fc) -> Job {
                                    if (next >= chunks) {
                                      fc.stop();
                                      return {};
                                    }
                                    Job job;
                                    job.c = next++;
                                    const std::lock_guard<std::mutex> hold(idle_lock);
                                    if (idle.empty()) {
                                      outputs.push_back(std::make_unique<TexturedTriangleBuffers>());
                                      idle.push_back(outputs.back().get());
                                    }
                                    job.out = idle.back();
                                    idle.pop_back();
                                    return job;
                                  }) &
          tbb::make_filter<Job, Job>(tbb::filter_mode::parallel,
                                     [&](Job job) {
                                       SplitScratch& s = scratch.local();
                                       split_chunk(in, b, job.c, true, s);
                                       std::swap(job.out->vertices, s.buffers.vertices);
                                       return job;
                                     }) &
          tbb::make_filter<Job, Job>(tbb::filter_mode::serial_in_order,
                                     [&](Job job) {
                                       job.at.assign(records, 0);
                                       for (std::size_t r = 0; r < records; ++r) {
                                         const std::size_t add = job.out->vertices[r].size();
                                         if (!b.present[r] || add == 0) continue;
                                         TexturedVertexBuffer& to = b.vertices[r];
                                         const std::size_t need = used[r] + add;
                                         if (need > to.size()) {
                                           const std::size_t room =
                                               texture_split_exact_room ? need
                                                                        : split_room(start[r], need, job.c, in.count);
                                           const std::unique_lock<std::shared_mutex> alone(move_lock);
                                           to.reserve(room);
                                           to.resize(room);  // writes nothing
                                         }
                                         job.at[r] = used[r];
                                         used[r] = need;
                                       }
                                       return job;
                                     }) &
          tbb::make_filter<Job, void>(tbb::filter_mode::parallel, [&](Job job) {
            {
              const std::shared_lock<std::shared_mutex> copying(move_lock);
              for (std::size_t r = 0; r < records; ++r) {
                const TexturedVertexBuffer& from = job.out->vertices[r];
                if (!b.present[r] || from.empty()) continue;
                std::copy(from.begin(), from.end(), b.vertices[r].data() + job.at[r]);
              }
            }
            const std::lock_guard<std::mutex> hold(idle_lock);
            idle.push_back(job.out);
          }));
  for (std::size_t r = 0; r < records; ++r)
    if (b.present[r]) b.vertices[r].resize(used[r]);
}

}  // namespace

void split_triangles_in_parallel(const ParallelTriangles& in) {
  TexturedTriangleBuffers& b = textured_triangle_buffers();
  if (get_current_projection() < 0 || b.vertices.empty()) return;
  prepare_texture_projections();
  // A throw leaves the buffers as they were, without unset vertices.
  std::vector<std::size_t> sizes(b.vertices.size());
  for (std::size_t r = 0; r < sizes.size(); ++r) sizes[r] = b.vertices[r].size();
  try {
    if (texture_split_in_two_passes)
      split_in_two_passes(in, b);
    else
      split_in_one_pass(in, b);
  } catch (...) {
    for (std::size_t r = 0; r < sizes.size(); ++r) b.vertices[r].resize(std::min(sizes[r], b.vertices[r].size()));
    throw;
  }
}

TexturedDrawingHooks& textured_drawing_hooks() {
  static TexturedDrawingHooks hooks;
  return hooks;
}

std::size_t draw_textured_triangles(int draw, const int32_t* object,
                                    const TexturedTrianglesCallback& callback) {
  TexturingState& st = texturing_state();
  TexturedTriangleBuffers& b = textured_triangle_buffers();
  const TexturedDrawingHooks& hooks = textured_drawing_hooks();
  std::size_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (!callback && hooks.set_texturing) hooks.set_texturing(pass == 1);
    for (int j = 0; j <= st.current_projection; ++j) {
      const auto jj = static_cast<std::size_t>(j);
      if (jj >= b.vertices.size() || b.vertices[jj].empty() || jj >= st.projections.size()) continue;
      const TextureProjection& p = st.projections[jj];
      const bool untextured = !p.image || p.image->kind == kImageWithoutFile;
      if (untextured != (pass == 0)) continue;
      const TexturedVertexBuffer& v = b.vertices[jj];
      if (callback)
        callback(object, p.image, v.data(), v.size());
      else if (hooks.draw_buffer)
        hooks.draw_buffer(draw, object, p, v.data(), v.size());
      total += v.size();
    }
  }
  if (!callback && hooks.set_texturing) hooks.set_texturing(false);
  free_textured_triangle_buffers();
  st.split_lines[0].clear();
  st.split_lines[1].clear();
  return total;
}
