#include "triangulate/patchmesh/patchmesh_subdivide.h"

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/msgout.h"
#include "triangulate/patchmesh/patchmesh_bezier.h"
#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_joins.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/vdamesh/grid_join_walk.h"
#include "triangulate/vdamesh/vdamesh_containment.h"

namespace pmesh {

namespace {

// Point (r, c) of a net: row r (along v) at the r-th place in u.
const double* at(const double net[48], int r, int c) { return net + (r * 4 + c) * 3; }

bool coincide(const double* a, const double* b) { return same_xyz2(a, b) != 0; }

void sub(const double* a, const double* b, double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

double length(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The largest distance of the two inner points of a line of the net from the
// chord through its ends; 0 when the ends coincide.
double chord_height(const double* p0, const double* p1, const double* p2, const double* p3) {
  if (coincide(p0, p3)) return 0;
  double ab[3], d[3], c[3];
  sub(p3, p0, ab);
  const double len = length(ab);
  double most = 0;
  for (const double* p : {p1, p2}) {
    sub(p, p0, d);
    cross3_2(d, ab, c);
    most = std::max(most, length(c) / len);
  }
  return most;
}

double row_height(const double net[48], int r) {
  return chord_height(at(net, r, 0), at(net, r, 1), at(net, r, 2), at(net, r, 3));
}

double column_height(const double net[48], int c) {
  return chord_height(at(net, 0, c), at(net, 1, c), at(net, 2, c), at(net, 3, c));
}

// Some point of the net lies farther than tol from the plane through a, b, c
// (a normal shorter than 1e-5 puts every point on the plane).
bool off_plane(const double net[48], const double* a, const double* b, const double* c, double tol) {
  double ab[3], ac[3], normal[3], d[3];
  sub(b, a, ab);
  sub(c, a, ac);
  cross3_2(ab, ac, normal);
  const double len = length(normal);
  if (len < 1e-5) return false;
  for (int k = 0; k < 16; ++k) {
    sub(net + k * 3, a, d);
    if (std::fabs(dot3_2(normal, d)) / len > tol) return true;
  }
  return false;
}

// One coordinate difference of a and b above the limit.
bool exceeds(const double* a, const double* b, double limit) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) > limit) return true;
  return false;
}

// de Casteljau at 1/2 of the four points p[0], p[stride], ... into seven
// points q[0], q[stride], ...
void halve(const double* p, int stride, double* q, int out_stride) {
  for (int k = 0; k < 3; ++k) {
    const double p0 = p[k], p1 = p[stride + k], p2 = p[2 * stride + k], p3 = p[3 * stride + k];
    const double m01 = (p0 + p1) / 2, m12 = (p1 + p2) / 2, m23 = (p2 + p3) / 2;
    const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2;
    const double m = (m012 + m123) / 2;
    const double seven[7] = {p0, m01, m012, m, m123, m23, p3};
    for (int i = 0; i < 7; ++i) q[i * out_stride + k] = seven[i];
  }
}

}  // namespace

void split_net_u2(const double net[48], double out[96]) {
  // Column c of the net (points along u) gives column c of rows 0-3 and 4-7,
  // the middle point written to rows 3 and 4.
  for (int c = 0; c < 4; ++c) {
    double seven[21];
    halve(net + c * 3, 12, seven, 3);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 3; ++k) {
        out[(r * 4 + c) * 3 + k] = seven[r * 3 + k];
        out[((r + 4) * 4 + c) * 3 + k] = seven[(r + 3) * 3 + k];
      }
  }
}

int chord_test2(const double net[48], double tol, int* one_shot) {
  const double* p00 = at(net, 0, 0);
  const double* p03 = at(net, 0, 3);
  const double* p30 = at(net, 3, 0);
  const double* p33 = at(net, 3, 3);
  // Both rows (columns) collapsed to points: split once.
  if (coincide(p00, p03) && coincide(p33, p30)) {
    if (*one_shot) return kSplitNone2;
    *one_shot = 1;
    return kSplitV2;
  }
  if (coincide(p00, p30) && coincide(p03, p33)) {
    if (*one_shot) return kSplitNone2;
    *one_shot = 1;
    return kSplitU2;
  }
  *one_shot = 0;
  const double* b = p30;
  const double* c = p03;
  bool collapsed = true;
  if (coincide(p00, p03))
    c = p33;
  else if (coincide(p00, p30))
    b = p33;
  else
    collapsed = false;
  bool off = off_plane(net, p00, b, c, tol);
  if (row_height(net, 0) > tol || row_height(net, 3) > tol) return kSplitV2;
  if (column_height(net, 0) > tol || column_height(net, 3) > tol) return kSplitU2;
  if (off && !collapsed)
    off = off_plane(net, p30, p33, p00, tol) && off_plane(net, p33, p03, p30, tol) &&
          off_plane(net, p03, p00, p33, tol);
  if (!off) return kSplitNone2;
  double rows = 0, columns = 0;
  for (int k = 0; k < 4; ++k) {
    rows = std::max(rows, row_height(net, k));
    columns = std::max(columns, column_height(net, k));
  }
  return rows > columns ? kSplitV2 : kSplitU2;
}

int edge_length_test2(const double net[48], double limit) {
  if (exceeds(at(net, 0, 0), at(net, 0, 3), limit) || exceeds(at(net, 3, 0), at(net, 3, 3), limit))
    return kSplitV2;
  if (exceeds(at(net, 0, 0), at(net, 3, 0), limit) || exceeds(at(net, 0, 3), at(net, 3, 3), limit))
    return kSplitU2;
  return kSplitNone2;
}

int make_leaf_cell2(GridPool2& pool, const double net[48], int32_t type, double ulo, double uhi, double vlo,
                    double vhi, SubGrid2* out) {
  // A (ulo, vlo), B (ulo, vhi), C (uhi, vhi), D (uhi, vlo).
  GridNode2* n[4] = {new_node2(pool, type, ulo, vlo), new_node2(pool, type, ulo, vhi),
                     new_node2(pool, type, uhi, vhi), new_node2(pool, type, uhi, vlo)};
  // u-lines at ulo and uhi, v-lines at vlo and vhi.
  VertexList2* l[4] = {new_list2(pool, ulo, vlo, vhi), new_list2(pool, uhi, vlo, vhi),
                       new_list2(pool, vlo, ulo, uhi), new_list2(pool, vhi, ulo, uhi)};
  if (!n[0] || !n[1] || !n[2] || !n[3] || !l[0] || !l[1] || !l[2] || !l[3]) {
    for (GridNode2* node : n) free_node2(pool, node);
    for (VertexList2* list : l)
      if (list) free_list2(pool, list);
    return 0;
  }
  const double* corner[4] = {at(net, 0, 0), at(net, 0, 3), at(net, 3, 3), at(net, 3, 0)};
  for (int k = 0; k < 4; ++k) {
    n[k]->x = corner[k][0];
    n[k]->y = corner[k][1];
    n[k]->z = corner[k][2];
  }
  grid_walk::link_cell(n, l, &GridNode2::u_line_end, &GridNode2::v_line_end);
  *out = {n[0], l[0], l[2]};
  return 1;
}

int subdivide_patch2(PatchWork2& work, const double net[48], double ulo, double uhi, double vlo, double vhi,
                     int depth, SubGrid2* out) {
  const PatchRun2& run = *work.run;
  if (work.pool->memory_exhausted) {
    work.error = kErrSubdivision2;
    return 0;
  }
  int cls = vdm::kRectUntrimmed;
  const std::vector<Loop2>& loops = work.loops ? *work.loops : run.loops;
  const std::vector<LoopBox2>& boxes = work.boxes ? *work.boxes : run.boxes;
  if (!run.loops.empty()) {
    int crossing = 0;
    cls = classify_cell_rect2(loops, boxes, ulo, uhi, vlo, vhi, &crossing);
    // A whole patch is never discarded here.
    if (cls == vdm::kRectEven && depth > 0) cls = vdm::kRectOutside;
  }
  if (cls == vdm::kRectOutside) {
    if (make_leaf_cell2(*work.pool, net, kNodeOutside2, ulo, uhi, vlo, vhi, out)) return 1;
    work.leaf_failed = true;
    work.error = kErrSubdivision2;
    return 0;
  }
  int chord = kSplitNone2, edge = kSplitNone2;
  if (run.chord_on) chord = chord_test2(net, run.chord_tol, &work.one_shot);
  if (run.edge_on) edge = edge_length_test2(net, run.edge_tol);
  const bool forced = chord == kSplitNone2 && edge == kSplitNone2 && cls == vdm::kRectHoldsLoop;
  if (depth > kDeepestTestedDepth2) chord = edge = kSplitNone2;
  const bool even = depth % 2 == 0;
  const bool split_v = (chord == kSplitV2 || edge == kSplitV2 || (forced && even)) && vhi - vlo > kSmallestSplit2;
  const bool split_u = !split_v && (chord == kSplitU2 || edge == kSplitU2 || (forced && !even)) &&
                       uhi - ulo > kSmallestSplit2;
  if (split_v || split_u) {
    double halves[96], low[48], high[48];
    if (split_v) {
      split_net_v2(net, halves);
      extract_patch_net2(halves, 2, 0, 0, low);
      extract_patch_net2(halves, 2, 0, 1, high);
    } else {
      split_net_u2(net, halves);
      extract_patch_net2(halves, 1, 0, 0, low);
      extract_patch_net2(halves, 1, 1, 0, high);
    }
    const double mid = split_v ? (vlo + vhi) / 2 : (ulo + uhi) / 2;
    SubGrid2 a, b;
    if (!subdivide_patch2(work, low, ulo, split_u ? mid : uhi, vlo, split_v ? mid : vhi, depth + 1, &a) ||
        !subdivide_patch2(work, high, split_u ? mid : ulo, uhi, split_v ? mid : vlo, vhi, depth + 1, &b))
      return 0;
    if (!(split_v ? merge_v_halves2(*work.pool, a, b) : merge_u_halves2(*work.pool, a, b))) {
      work.error = kErrSubdivision2;
      return 0;
    }
    *out = a;
    return 1;
  }
  if (make_leaf_cell2(*work.pool, net, kNodeInside2, ulo, uhi, vlo, vhi, out)) return 1;
  work.leaf_failed = true;
  work.error = kErrSubdivision2;
  return 0;
}

int build_surface_grid2(PatchRun2& run, SubGrid2* out) {
  const int32_t n = run.n, m = run.m;
  if (!run.grid || n < 1 || m < 1) {  // no surface: nothing to build on
    run.error = kErrSubdivision2;
    return 0;
  }
  const size_t count = static_cast<size_t>(n) * static_cast<size_t>(m);
  // Each thread's pool reports to the run's log.
  tbb::enumerable_thread_specific<GridPool2> pools([&run] {
    GridPool2 pool;
    pool.log = run.log;
    pool.log_data = run.log_data;
    return pool;
  });
  struct NearLoops {
    std::vector<Loop2> loops;
    std::vector<LoopBox2> boxes;
  };
  tbb::enumerable_thread_specific<NearLoops> near;
  std::vector<PatchWork2> works(count);
  std::vector<SubGrid2> grids(count);
  std::vector<int> done(count, 0);
  // Every patch from its own net with a cleared one-shot flag, so that the
  // grid does not depend on the order or the threads; records come from the
  // pool of the thread at work. Isolated: a waiting thread takes no outer
  // task, which would see this thread's triangle callback.
  tbb::this_task_arena::isolate([&] {
  tbb::parallel_for(size_t{0}, count, [&](size_t k) {
    const int32_t i = static_cast<int32_t>(k / m), j = static_cast<int32_t>(k % m);
    PatchWork2& work = works[k];
    work.run = &run;
    work.pool = &pools.local();
    if (!run.loops.empty()) {
      NearLoops& mine = near.local();
      mine.loops.clear();
      mine.boxes.clear();
      for (size_t l = 0; l < run.loops.size(); ++l)
        if (box_meets_rect2(run.boxes[l], i, i + 1, j, j + 1)) {
          mine.loops.push_back(run.loops[l]);
          mine.boxes.push_back(run.boxes[l]);
        }
      work.loops = &mine.loops;
      work.boxes = &mine.boxes;
    }
    double net[48];
    extract_patch_net2(run.grid, m, i, j, net);
    done[k] = subdivide_patch2(work, net, i, i + 1, j, j + 1, 0, &grids[k]);
  });
  });
  for (GridPool2& pool : pools) adopt_pool2(run.pool, pool);
  bool leaf_failed = false;
  int32_t error = 0;
  for (size_t k = 0; k < count; ++k) {
    leaf_failed = leaf_failed || works[k].leaf_failed;
    if (!done[k] && error == 0) error = works[k].error ? works[k].error : kErrSubdivision2;
  }
  if (leaf_failed) {
    show_message(kMsgGridMemory2);
    run.memory_exhausted = true;
  }
  if (error) {
    run.error = error;
    return 0;
  }
  // Patch after patch along each row, then the row onto the rows below.
  SubGrid2 all;
  for (int32_t i = 0; i < n; ++i) {
    SubGrid2 row = grids[static_cast<size_t>(i) * m];
    for (int32_t j = 1; j < m; ++j)
      if (!merge_v_halves2(run.pool, row, grids[static_cast<size_t>(i) * m + j])) {
        run.error = kErrSubdivision2;
        return 0;
      }
    if (run.closed_v && !align_v_boundaries2(run.pool, row, &run.error)) {
      if (run.error == 0 && run.pool.memory_exhausted) run.memory_exhausted = true;
      return 0;
    }
    if (i == 0) {
      all = row;
    } else if (!merge_u_halves2(run.pool, all, row)) {
      run.error = kErrSubdivision2;
      return 0;
    }
  }
  if (run.closed_u && !align_u_boundaries2(run.pool, all, &run.error)) {
    if (run.error == 0 && run.pool.memory_exhausted) run.memory_exhausted = true;
    return 0;
  }
  *out = all;
  return 1;
}

}  // namespace pmesh
