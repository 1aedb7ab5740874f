#include "triangulate/patchmesh/patchmesh_loops.h"

#include <cmath>
#include <new>

#include "triangulate/vdamesh/loop_tests.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"

namespace pmesh {

namespace {

const UV2& uv_of(const UV2& p) { return p; }

bool within(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// Point k (0-based row r, point c) of a grid with `per_row` points a row.
const double* grid_point(const double* grid, int32_t per_row, int32_t r, int32_t c) {
  return grid + (static_cast<size_t>(r) * static_cast<size_t>(per_row) + static_cast<size_t>(c)) * 3;
}

}  // namespace

// ---- loops ----------------------------------------------------------------------------

int point_in_loop2(double u, double v, const UV2* points, size_t count) {
  return loop_tests::point_in_loop(u, v, points, count, kLoopTol2, uv_of);
}

int classify_cell_rect2(const std::vector<Loop2>& loops, const std::vector<LoopBox2>& boxes, double ulo,
                        double uhi, double vlo, double vhi, int* crossing) {
  auto loop = [&loops](size_t k, const UV2** points, size_t* count) {
    *points = loops[k].data();
    *count = loops[k].size();
  };
  const size_t n = loops.size() < boxes.size() ? loops.size() : boxes.size();
  return loop_tests::classify_cell_rect<UV2>(n, loop, boxes.data(), ulo, uhi, vlo, vhi, crossing, uv_of);
}

int loop_straddles_rect2(double ulo, double uhi, double vlo, double vhi, const UV2* points, size_t count) {
  return loop_tests::loop_straddles_rect(ulo, uhi, vlo, vhi, points, count, uv_of);
}

int rect_inside_box2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::rect_inside_box(box, ulo, uhi, vlo, vhi);
}

int box_inside_rect2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::box_inside_rect(box, ulo, uhi, vlo, vhi);
}

int box_meets_rect2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::box_meets_rect(box, ulo, uhi, vlo, vhi);
}

void loop_box2(const UV2* points, size_t count, LoopBox2* box) { loop_tests::loop_box(points, count, box, uv_of); }

int build_loop_boxes2(PatchRun2& run, const std::vector<Loop2>& loops, std::vector<LoopBox2>& boxes) {
  try {
    boxes.assign(loops.size(), LoopBox2{});
  } catch (const std::bad_alloc&) {
    run.memory_exhausted = true;
    return 0;
  }
  for (size_t k = 0; k < loops.size(); ++k) loop_box2(loops[k].data(), loops[k].size(), &boxes[k]);
  return 1;
}

// ---- coincidence and intersection ----------------------------------------------------

int nodes_coincide2(const GridNode2* a, const GridNode2* b) {
  return within(a->u, b->u, kLoopTol2) && within(a->v, b->v, kLoopTol2) ? 1 : 0;
}

int points_coincide2(const UV2& a, const UV2& b) {
  return within(a.u, b.u, kLoopTol2) && within(a.v, b.v, kLoopTol2) ? 1 : 0;
}

int same_xyz2(const double* a, const double* b) {
  return within(a[0], b[0], kPointTol2) && within(a[1], b[1], kPointTol2) && within(a[2], b[2], kPointTol2) ? 1
                                                                                                             : 0;
}

void step_past2(double a, double x, double* out) { vdm::step_past(a, x, out); }

int segment_intersection2(int check, UV2 a, UV2 b, UV2 c, UV2 d, double* u, double* v) {
  return loop_tests::segment_intersection(check, a, b, c, d, kLoopTol2, false, u, v);
}

// ---- control nets ------------------------------------------------------------------------

void extract_patch_net2(const double* grid, int32_t a, int32_t p, int32_t q, double out[48]) {
  const int32_t per_row = 4 * a;
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      const double* s = grid_point(grid, per_row, 4 * p + r, 4 * q + c);
      double* d = out + (r * 4 + c) * 3;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
}

void split_net_v2(const double net[48], double out[96]) {
  for (int r = 0; r < 4; ++r) {
    const double* p = net + r * 12;
    double* o = out + r * 24;
    for (int k = 0; k < 3; ++k) {
      const double p0 = p[k], p1 = p[3 + k], p2 = p[6 + k], p3 = p[9 + k];
      const double m01 = (p0 + p1) / 2, m12 = (p1 + p2) / 2, m23 = (p2 + p3) / 2;
      const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2;
      const double mid = (m012 + m123) / 2;
      const double row[8] = {p0, m01, m012, mid, mid, m123, m23, p3};
      for (int c = 0; c < 8; ++c) o[c * 3 + k] = row[c];
    }
  }
}

int rows_closed2(const double* grid, int32_t rows, int32_t points_per_row) {
  for (int32_t r = 0; r < rows; ++r)
    if (!same_xyz2(grid_point(grid, points_per_row, r, 0), grid_point(grid, points_per_row, r, points_per_row - 1)))
      return 1;
  return 2;
}

int end_rows_equal2(const double* grid, int32_t rows, int32_t points_per_row) {
  for (int32_t c = 0; c < points_per_row; ++c)
    if (!same_xyz2(grid_point(grid, points_per_row, 0, c), grid_point(grid, points_per_row, rows - 1, c))) return 1;
  return 2;
}

double net_point_distance2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int ratio_match2(const double* a1, const double* a2, const double* a3, const double* b1, const double* b2,
                 const double* b3) {
  const double la = net_point_distance2(a1, a2), lb = net_point_distance2(a2, a3);
  const double lc = net_point_distance2(b1, b2), ld = net_point_distance2(b2, b3);
  if (!(la >= kPointTol2) || !(lb >= kPointTol2) || !(lc >= kPointTol2) || !(ld >= kPointTol2)) return 0;
  return la / lb - lc / ld <= kPointTol2 ? 1 : 0;
}

int opposite_directions2(const double* a, const double* m, const double* b) {
  const double la = net_point_distance2(a, m), lb = net_point_distance2(b, m);
  if (!(la > 0) || !(lb > 0)) return 0;
  double dot = 0;
  for (int k = 0; k < 3; ++k) dot += (a[k] - m[k]) / la * ((b[k] - m[k]) / lb);
  return std::fabs(dot + 1) < kPointTol2 ? 1 : 0;
}

int corner_smooth2(const double* grid, int32_t n, int32_t m, int32_t a, int32_t b, int32_t v_closed,
                   int32_t u_closed) {
  const int32_t rows = 4 * n, per_row = 4 * m;
  // 1-based corner row f and point e: the last row (point) of the patch
  // before, or across the seam of a closed grid.
  int32_t f = a, e = b;
  if (f == 0) {
    if (u_closed != 2) return 0;
    f = rows;
  }
  if (e == 0) {
    if (v_closed != 2) return 0;
    e = per_row;
  }
  // The row (point) after the duplicated border one, wrapping to the second.
  const int32_t f1 = (f + 1) % rows + 1;
  const int32_t e1 = (e + 1) % per_row + 1;
  auto P = [&](int32_t r, int32_t c) { return grid_point(grid, per_row, r - 1, c - 1); };
  // Rows f-1 and f across e; rows f and f' across e.
  if (!ratio_match2(P(f - 1, e - 1), P(f - 1, e), P(f - 1, e1), P(f, e - 1), P(f, e), P(f, e1))) return 0;
  if (!ratio_match2(P(f, e - 1), P(f, e), P(f, e1), P(f1, e - 1), P(f1, e), P(f1, e1))) return 0;
  // Points e-1 and e across f; points e and e' across f.
  if (!ratio_match2(P(f - 1, e - 1), P(f, e - 1), P(f1, e - 1), P(f - 1, e), P(f, e), P(f1, e))) return 0;
  if (!ratio_match2(P(f - 1, e), P(f, e), P(f1, e), P(f - 1, e1), P(f, e1), P(f1, e1))) return 0;
  // Straight through the corner along both directions.
  const int32_t rs[3] = {f - 1, f, f1};
  const int32_t es[3] = {e - 1, e, e1};
  for (int32_t r : rs)
    if (!opposite_directions2(P(r, e - 1), P(r, e), P(r, e1))) return 0;
  for (int32_t c : es)
    if (!opposite_directions2(P(f - 1, c), P(f, c), P(f1, c))) return 0;
  return 1;
}

void fill_patch_smooth_flags2(const double* grid, int32_t n, int32_t m, int32_t v_closed, int32_t u_closed,
                              int32_t* flags) {
  for (int32_t p = 0; p < n; ++p)
    for (int32_t q = 0; q < m; ++q)
      flags[static_cast<size_t>(p) * static_cast<size_t>(m) + static_cast<size_t>(q)] =
          corner_smooth2(grid, n, m, 4 * p, 4 * q, v_closed, u_closed);
}

}  // namespace pmesh
