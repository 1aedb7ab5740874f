#include "curves/trim_curve_map.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/bezier_basis.h"

namespace {

constexpr double kEdge = 1e-6;

std::vector<int32_t> new_record(int32_t listtype, int32_t subtype) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  r[W_DATALEN] = 0;
  return r;
}

// Span end (last control row) and table step of a parameter, with the
// fraction of a step left over.
void span_of(double p, int span_rows, int count, int* a, int* i, double* f) {
  const double m = std::trunc(p);
  const double t = (p - m) * 1024.0;
  int idx = static_cast<int>(std::clamp(std::trunc(t), 0.0, 1024.0));
  *f = t - idx;
  const double last = m * span_rows + 4;
  if (last > count) {
    *a = count;
    idx = 1024;
    *f = 0;
  } else if (last < 4) {
    *a = 4;
    idx = 0;
    *f = 0;
  } else {
    *a = static_cast<int>(last);
  }
  *i = idx;
}

// The four weights of a table step, blended with the next step by f.
void weights(const float* tables, int i, double f, double w[4]) {
  const bool blend = f > 0 && f < 1 && i < 1024;
  for (int k = 0; k < 4; ++k) {
    const double t = tables[k * kBasisTableSamples + i];
    w[k] = blend ? t * (1 - f) + f * tables[k * kBasisTableSamples + i + 1] : t;
  }
}

void evaluate(const GridMapping& g, const GridShape& s, double x, double y, float out[3]) {
  int a = 0, i = 0, b = 0, j = 0;
  double f = 0, h = 0, wr[4], wc[4];
  span_of(y, g.span_rows, s.rows, &a, &i, &f);
  span_of(x, g.span_rows, s.cols, &b, &j, &h);
  weights(g.tables, i, f, wr);
  weights(g.tables, j, h, wc);
  double p[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int32_t* row = grid_row(g.surface, a - k);
    const int32_t* d = row + rec_headlen(row);
    for (int l = 0; l < 4; ++l) {
      const int32_t* q = d + 3 * (b - l - 1);
      const double w = wr[k] * wc[l];
      for (int c = 0; c < 3; ++c) p[c] += w * word_float(q[c]);
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(p[c]);
}

}  // namespace

int grid_point_at(const GridMapping& g, double x, double y, float out[3]) {
  if (!g.surface || !g.tables) return 0;
  const GridShape s = grid_shape(g.surface);
  if (s.rows < 4 || s.cols < 4 || s.dim != 3) return 0;
  evaluate(g, s, x, y, out);
  return 1;
}

int map_uv_polyline_on_grid(const GridMapping& g, const int32_t* curve, double step,
                            std::vector<int32_t>* out) {
  *out = new_record(NODE, INTERSET3);
  if (step < 0 || !curve || !g.surface || !g.tables) return 0;
  const GridShape shape = grid_shape(g.surface);
  if (shape.rows < 4 || shape.cols < 4 || shape.dim != 3) return 0;
  const bool closed = rec_listtype(curve) == POLYG2;
  const int n = std::max(rec_datalen(curve), 0) / 2;
  if (n < 1) return 0;
  const int32_t* src = curve + rec_headlen(curve);
  auto inside = [&](double x, double y) {
    return x > -kEdge && x < g.width + kEdge && y > -kEdge && y < g.height + kEdge;
  };

  // Resampled points: a loop from its last point round through all of them.
  // The list grows as long as the curve needs: no mapping is cut short.
  std::vector<float> uv;
  auto put = [&](float x, float y) {
    uv.push_back(x);
    uv.push_back(y);
  };
  const int first = closed ? n - 1 : 0;
  put(word_float(src[2 * first]), word_float(src[2 * first + 1]));
  for (int k = closed ? 0 : 1; k < n; ++k) {
    const float q[2] = {word_float(src[2 * k]), word_float(src[2 * k + 1])};
    const float p[2] = {uv[uv.size() - 2], uv[uv.size() - 1]};
    const double len = std::hypot(static_cast<double>(q[0]) - p[0], static_cast<double>(q[1]) - p[1]);
    if (step > 0 && !points2d_equal(p, q) && len > 1.5 * step && (inside(p[0], p[1]) || inside(q[0], q[1]))) {
      const double parts = std::trunc(len / step), s = len / parts;
      for (double d = s; d < len - s / 2; d += s)
        put(static_cast<float>(((len - d) * p[0] + d * q[0]) / len),
            static_cast<float>(((len - d) * p[1] + d * q[1]) / len));
    }
    put(q[0], q[1]);
  }

  // Pieces split where the curve leaves the domain.
  const std::size_t total = uv.size() / 2;
  std::vector<float> piece;
  int pieces = 0;
  std::size_t last_piece_points = 0;
  auto finish = [&] {
    const std::size_t count = piece.size() / 3;
    if (count > 1) {
      int32_t type = POLYL3;
      std::size_t keep = count;
      if (count > 3 && points3d_equal(piece.data(), piece.data() + 3 * (count - 1))) {
        type = POLYG3;
        --keep;
      }
      std::vector<int32_t> r = new_record(type, PDATA);
      copy_record_colour(r.data(), curve);
      for (std::size_t k = 0; k < 3 * keep; ++k) r.push_back(float_word(piece[k]));
      r[W_DATALEN] = static_cast<int32_t>(3 * keep);
      out->insert(out->end(), r.begin(), r.end());
      (*out)[W_DATALEN] += static_cast<int32_t>(r.size());
      ++pieces;
      last_piece_points = count;
    }
    piece.clear();
  };
  bool was_inside = false;
  for (std::size_t k = 0; k < total; ++k) {
    const double x = uv[2 * k], y = uv[2 * k + 1];
    float p[3];
    evaluate(g, shape, x, y, p);
    piece.insert(piece.end(), p, p + 3);
    const bool in = inside(x, y);
    if (!in && was_inside && piece.size() / 3 > 1) {
      finish();
    } else if (!in && !was_inside && piece.size() / 3 == 2) {
      piece.erase(piece.begin(), piece.begin() + 3);
    }
    was_inside = in;
  }
  finish();
  // A loop that stayed whole is a closed piece.
  if (pieces == 1 && closed && last_piece_points == total) {
    int32_t* only = out->data() + rec_headlen(out->data());
    only[W_LISTTYPE] = POLYG3;
  }
  return rec_datalen(out->data()) > 0 ? 1 : 0;
}

int uv_polyline_to_surface_curves(const int32_t* surface, const int32_t* curve,
                                  std::vector<int32_t>* out, double step) {
  if (bernstein_table(3, 0) == 0) init_bezier_basis_tables();
  GridMapping g;
  g.surface = surface;
  g.tables = bernstein_tables();
  g.span_rows = 4;
  const GridShape s = grid_shape(surface);
  g.width = s.cols / 4;
  g.height = s.rows / 4;
  return map_uv_polyline_on_grid(g, curve, step, out);
}
