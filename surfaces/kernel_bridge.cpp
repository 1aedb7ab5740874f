#include "surfaces/kernel_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "surfaces/kernel/kernel_surface.h"

namespace {

constexpr double kEqual = 0.001;     // per coordinate
constexpr double kDistinct = 1e-30;  // 3D distance
constexpr double kNudge = 1e-6;

struct P3 {
  double x, y, z;
};

bool equal3(const P3& a, const P3& b) {
  return std::fabs(a.x - b.x) < kEqual && std::fabs(a.y - b.y) < kEqual &&
         std::fabs(a.z - b.z) < kEqual;
}

double dist3(const P3& a, const P3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Moves p by exactly kNudge towards t.
void nudge(P3* p, const P3& t) {
  const double d = dist3(*p, t);
  p->x += kNudge * (t.x - p->x) / d;
  p->y += kNudge * (t.y - p->y) / d;
  p->z += kNudge * (t.z - p->z) / d;
}

// The grid's points as doubles, row by row.
struct Grid {
  int rows = 0, cols = 0;
  std::vector<P3> p;
  P3& at(int r, int c) { return p[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)]; }
};

// A point to nudge towards: the first point of the sequence i = from, from +
// step, ... (while inside [0, count)) distinct from p; null when none is.
template <class At>
const P3* distinct_target(const P3& p, int from, int step, int count, At at) {
  for (int i = from; i >= 0 && i < count; i += step)
    if (dist3(p, at(i)) >= kDistinct) return &at(i);
  return nullptr;
}

void nudge_collapsed_edges(Grid& g) {
  const int R = g.rows, C = g.cols;
  bool first_col = true, last_col = true, first_row = true, last_row = true;
  for (int r = 0; r < R; ++r) {
    first_col = first_col && equal3(g.at(r, 0), g.at(0, 0));
    last_col = last_col && equal3(g.at(r, C - 1), g.at(0, C - 1));
  }
  for (int c = 0; c < C; ++c) {
    first_row = first_row && equal3(g.at(0, c), g.at(0, 0));
    last_row = last_row && equal3(g.at(R - 1, c), g.at(R - 1, 0));
  }
  if (first_col)
    for (int r = 0; r < R; ++r)
      if (const P3* t = distinct_target(g.at(r, 0), 1, 1, C, [&](int c) -> P3& { return g.at(r, c); }))
        nudge(&g.at(r, 0), *t);
  if (last_col)
    for (int r = 0; r < R; ++r)
      if (const P3* t = distinct_target(g.at(r, C - 1), C - 2, -1, C, [&](int c) -> P3& { return g.at(r, c); }))
        nudge(&g.at(r, C - 1), *t);
  if (first_row)
    for (int c = 0; c < C; ++c)
      if (const P3* t = distinct_target(g.at(0, c), 1, 1, R, [&](int r) -> P3& { return g.at(r, c); }))
        nudge(&g.at(0, c), *t);
  if (last_row)
    for (int c = 0; c < C; ++c)
      if (const P3* t = distinct_target(g.at(R - 1, c), R - 2, -1, R, [&](int r) -> P3& { return g.at(r, c); }))
        nudge(&g.at(R - 1, c), *t);
}

int closed_code(Grid& g) {
  bool rows_closed = true, each_row_closed = true;
  for (int c = 0; c < g.cols; ++c) rows_closed = rows_closed && equal3(g.at(g.rows - 1, c), g.at(0, c));
  for (int r = 0; r < g.rows; ++r) each_row_closed = each_row_closed && equal3(g.at(r, 0), g.at(r, g.cols - 1));
  if (each_row_closed && !rows_closed) return 1;
  if (rows_closed && !each_row_closed) return 2;
  return 0;
}

}  // namespace

int model_surface_to_kernel(const int32_t* surface, PatchNet* out) {
  if (!surface || !is_grid_surface(surface)) {
    show_message(kMsgNoGridSurface);
    return 0;
  }
  const GridShape shape = grid_shape(surface);
  const int prows = shape.rows / 4, pcols = shape.cols / 4;
  if (shape.dim != 3 || prows < 1 || pcols < 1) {  // three words a point are read
    show_message(kMsgNoGridSurface);
    return 0;
  }
  Grid g;
  g.rows = shape.rows;
  g.cols = shape.cols;
  g.p.resize(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols));
  for (int r = 0; r < g.rows; ++r) {
    const int32_t* d = shape.first + static_cast<std::ptrdiff_t>(r) * shape.row_words + rec_headlen(shape.first);
    for (int c = 0; c < g.cols; ++c)
      g.at(r, c) = {word_float(d[3 * c]), word_float(d[3 * c + 1]), word_float(d[3 * c + 2])};
  }
  nudge_collapsed_edges(g);
  const int closed = closed_code(g);

  const std::size_t net_cols = 3 * static_cast<std::size_t>(pcols) + 1;
  const std::size_t net_rows = 3 * static_cast<std::size_t>(prows) + 1;
  auto* net = new (std::nothrow) double[net_cols * net_rows * 3];
  if (!net) {
    show_message(kMsgNoMemoryForNet);
    return 0;
  }
  // Grid row 4i + j (j < 3, or j = 3 in the last patch row) is net row 3i + j;
  // the same along a row.
  auto net_index = [](int k) { return static_cast<std::size_t>(3 * (k / 4) + k % 4); };
  for (int r = 0; r < 4 * prows; ++r) {
    if (r % 4 == 3 && r / 4 != prows - 1) continue;
    const std::size_t nr = net_index(r);
    for (int c = 0; c < 4 * pcols; ++c) {
      if (c % 4 == 3 && c / 4 != pcols - 1) continue;
      double* q = net + 3 * (nr * net_cols + net_index(c));
      q[0] = g.at(r, c).x, q[1] = g.at(r, c).y, q[2] = g.at(r, c).z;
    }
  }
  out->n = pcols;
  out->m = prows;
  out->net = net;
  out->closed = static_cast<unsigned char>(closed);
  return 1;
}

int fix_blend_gap(const PatchNet* net, int32_t** out) {
  const int rows = 4 * net->m, cols = 4 * net->n;
  int32_t* s = new_bezier_grid_surface(rows, cols);
  if (!s) return 0;
  set_record_subtype(s, BLEND);
  if (rec_headlen(s) > 17) {
    s[16] = float_word(1.0f);
    s[17] = float_word(1.0f);
  }
  const std::size_t net_cols = 3 * static_cast<std::size_t>(net->n) + 1;
  int32_t* row = rec_data(s);
  for (int r = 0; r < rows; ++r, row = rec_end(row)) {
    const std::size_t nr = 3 * static_cast<std::size_t>(r / 4) + static_cast<std::size_t>(r % 4);
    int32_t* d = rec_data(row);
    for (int c = 0; c < cols; ++c) {
      const std::size_t nc = 3 * static_cast<std::size_t>(c / 4) + static_cast<std::size_t>(c % 4);
      const double* q = net->net + 3 * (nr * net_cols + nc);
      for (int k = 0; k < 3; ++k) d[3 * c + k] = float_word(static_cast<float>(q[k]));
    }
  }
  // A first patch collapsed along its rows at both outer rows: rows 1 to 4
  // lose their points 2 to 5.
  auto collapsed = [&](const int32_t* r) {
    const int32_t* d = r + rec_headlen(r);
    for (int c = 1; c <= 3; ++c)
      for (int k = 0; k < 3; ++k)
        if (std::fabs(word_float(d[3 * c + k]) - word_float(d[k])) >= kEqual) return false;
    return true;
  };
  int32_t* r1 = rec_data(s);
  int32_t* r4 = r1 + 3 * rec_totlen(r1);
  if (net->n >= 2 && collapsed(r1) && collapsed(r4)) {
    std::fputs("note: blend gap - fixed\n", stderr);
    int32_t* end = rec_end(s);
    int32_t* r = rec_data(s);
    for (int i = 0; i < 4; ++i) {
      int32_t* cut = rec_data(r) + 3;  // point 2
      std::copy(cut + 12, end, cut);
      end -= 12;
      r[W_DATALEN] -= 12;
      s[W_DATALEN] -= 12;
      r = rec_end(r);
    }
  }
  stamp_record_modified(s, 0);
  *out = s;
  return 1;
}

