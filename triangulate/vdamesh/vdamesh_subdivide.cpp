#include "triangulate/vdamesh/vdamesh_subdivide.h"

#include <algorithm>
#include <cmath>

#include "triangulate/vdamesh/grid_join_walk.h"
#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/grid_joins.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"
#include "util/bezier.h"
#include "util/patchstore.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

using trimk::TrimVec;

constexpr int kXYZ = MASK_X | MASK_Y | MASK_Z;

bool same(const TrimVec& a, const TrimVec& b) { return same_point3(&a.x, &b.x) != 0; }

TrimVec sub(const TrimVec& a, const TrimVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TrimVec cross(const TrimVec& a, const TrimVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const TrimVec& a, const TrimVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const TrimVec& a) { return std::sqrt(dot(a, a)); }

// The largest deviation over every row (rows) or every column.
double largest_deviation(const VdameshRun& run, const TrimVec* net, int rows, int cols, bool along_rows) {
  double most = 0;
  const int lines = along_rows ? rows : cols;
  for (int k = 0; k < lines; ++k) {
    double d = 0;
    if (along_rows)
      row_deviation(run, net + k * cols, cols, 1, &d);
    else
      row_deviation(run, net + k, rows, cols, &d);
    most = std::max(most, d);
  }
  return most;
}

// Owns the two halves of a split definition.
struct Halves {
  UtilHandle* h[2] = {};
  ~Halves() {
    for (UtilHandle* x : h)
      if (x) free_util_handle(x);
  }
};

}  // namespace

int new_grid_cell(int32_t type, double ulo, double uhi, double vlo, double vhi, VertexList** u_lines,
                  VertexList** v_lines, GridNode** first) {
  GridNode* n[4] = {};  // (ulo,vlo), (ulo,vhi), (uhi,vhi), (uhi,vlo)
  VertexList* l[4] = {};  // u-lines at ulo, uhi; v-lines at vlo, vhi
  const bool ok = new_node(type, ulo, vlo, &n[0]) && new_node(type, ulo, vhi, &n[1]) &&
                  new_node(type, uhi, vhi, &n[2]) && new_node(type, uhi, vlo, &n[3]) &&
                  new_list(ulo, vlo, vhi, &l[0]) && new_list(uhi, vlo, vhi, &l[1]) &&
                  new_list(vlo, ulo, uhi, &l[2]) && new_list(vhi, ulo, uhi, &l[3]);
  if (!ok) {
    for (GridNode* node : n) free_node(node);
    for (VertexList* list : l)
      if (list) free_list(list);
    return 0;
  }
  grid_walk::link_cell(n, l, &GridNode::u_line_end, &GridNode::v_line_end);
  *u_lines = l[0];
  *v_lines = l[2];
  *first = n[0];
  return 1;
}

int get_patch_definition(UtilHandle* surface, int j, int k, UtilHandle** slot) {
  if (*slot) {
    free_util_handle(*slot);
    *slot = nullptr;
  }
  // The library counts patches along the surface's first parameter first,
  // which is the run's v.
  return extract_patch(surface, kXYZ, k, j, slot) == UTIL_OK && *slot ? 1 : 0;
}

int split_definition(UtilHandle* patch, int direction, UtilHandle* halves[2]) {
  halves[0] = halves[1] = nullptr;
  const int status = split_bezier_patch(patch, direction, kXYZ, &halves[0], &halves[1]);
  if (status == UTIL_OK) return 1;
  return status == UTIL_ERR_NO_MEMORY ? -1 : 0;
}

int split_definition_first(UtilHandle* patch, UtilHandle* halves[2]) { return split_definition(patch, 1, halves); }

int split_definition_second(UtilHandle* patch, UtilHandle* halves[2]) { return split_definition(patch, 0, halves); }

int copy_patch_net(VdameshRun& run, UtilHandle* patch, int* rows, int* cols) {
  BasisObject* object = nullptr;
  SplineContext* context = nullptr;
  PatchStore* store = nullptr;
  if (patch_store_of(patch, &object, &context, &store) != UTIL_OK || !store || store->row_stride == 0) return 0;
  const double* x[3];
  for (int c = 0; c < 3; ++c) {
    if (!store->values[c]) return 0;
    x[c] = store->values[c] + (store->current[c] > 0 ? store->current[c] : 0);
  }
  // Store point (i, j): i along the surface's first parameter (the run's v),
  // j along its second (the run's u); the net's row r holds j = r.
  const size_t r_count = store->row_stride;
  const size_t c_count = store->patch_size / store->row_stride;
  if (!vdamesh_reserve_points(run, r_count * c_count)) return 0;
  TrimVec* net = run.points;
  for (size_t r = 0; r < r_count; ++r)
    for (size_t c = 0; c < c_count; ++c) {
      const size_t at = c * store->row_stride + r;
      net[r * c_count + c] = {x[0][at], x[1][at], x[2][at]};
    }
  *rows = static_cast<int>(r_count);
  *cols = static_cast<int>(c_count);
  return 1;
}

int row_deviation(const VdameshRun& run, const TrimVec* first, int count, int stride, double* deviation) {
  *deviation = 0;
  const TrimVec& a = first[0];
  const TrimVec& b = first[(count - 1) * stride];
  if (same(a, b)) return 0;
  const TrimVec ab = sub(b, a);
  const double len = length(ab);
  for (int k = 1; k + 1 < count; ++k) {
    const double d = length(cross(sub(first[k * stride], a), ab)) / len;
    *deviation = std::max(*deviation, d);
  }
  return *deviation > run.chord_tol ? 1 : 0;
}

int net_off_plane(const VdameshRun& run, const TrimVec* net, int n, const TrimVec& p0, const TrimVec& p1,
                  const TrimVec& p2) {
  const TrimVec normal = cross(sub(p2, p0), sub(p1, p0));
  const double len = length(normal);
  if (len <= 1.1920929e-7) return 0;
  for (int k = 0; k < n; ++k)
    if (std::fabs(dot(normal, sub(net[k], p0))) / len > run.chord_tol) return 1;
  return 0;
}

int flatness_split(const VdameshRun& run, const TrimVec* net, int rows, int cols, bool* collapsed) {
  auto at = [&](int r, int c) -> const TrimVec& { return net[r * cols + c]; };
  const TrimVec& p00 = at(0, 0);
  const TrimVec& p0c = at(0, cols - 1);
  const TrimVec& pr0 = at(rows - 1, 0);
  const TrimVec& prc = at(rows - 1, cols - 1);
  // Closed first and last rows (columns) split once; the halves keep the
  // property, so the flag holds further splits back until a net without it.
  if (same(p00, p0c) && same(pr0, prc)) {
    if (*collapsed) return kSplitNone;
    *collapsed = true;
    return kSplitU;
  }
  if (same(p00, pr0) && same(p0c, prc)) {
    if (*collapsed) return kSplitNone;
    *collapsed = true;
    return kSplitV;
  }
  *collapsed = false;
  double d = 0;
  const bool row_first = row_deviation(run, &at(0, 0), cols, 1, &d) != 0;
  const bool row_last = row_deviation(run, &at(rows - 1, 0), cols, 1, &d) != 0;
  const bool col_first = row_deviation(run, &at(0, 0), rows, cols, &d) != 0;
  const bool col_last = row_deviation(run, &at(0, cols - 1), rows, cols, &d) != 0;
  if (row_first || row_last) return kSplitV;
  if (col_first || col_last) return kSplitU;

  const int n = rows * cols;
  const TrimVec* a = &p00;
  const TrimVec* b = &p0c;
  const TrimVec* c = &pr0;
  bool replaced = true;
  if (same(p0c, p00))
    b = &prc;
  else if (same(pr0, p00))
    c = &prc;
  else
    replaced = false;
  bool off = net_off_plane(run, net, n, *a, *b, *c) != 0;
  if (off && !replaced)
    off = net_off_plane(run, net, n, pr0, p00, prc) && net_off_plane(run, net, n, prc, pr0, p0c) &&
          net_off_plane(run, net, n, p0c, prc, p00);
  if (!off) return kSplitNone;
  return largest_deviation(run, net, rows, cols, true) > largest_deviation(run, net, rows, cols, false) ? kSplitV
                                                                                                         : kSplitU;
}

int length_split(const VdameshRun& run, const TrimVec* net, int rows, int cols) {
  auto at = [&](int r, int c) -> const TrimVec& { return net[r * cols + c]; };
  const double row = std::max(length(sub(at(0, cols - 1), at(0, 0))),
                              length(sub(at(rows - 1, cols - 1), at(rows - 1, 0))));
  const double col = std::max(length(sub(at(rows - 1, 0), at(0, 0))),
                              length(sub(at(rows - 1, cols - 1), at(0, cols - 1))));
  if (col >= row && col > run.edge_length_tol) return kSplitU;
  if (row > run.edge_length_tol) return kSplitV;
  return kSplitNone;
}

int count_loop_points_in_rect(const trimk::TrimVertex* entries, int32_t count, double ulo, double uhi,
                              double vlo, double vhi) {
  int n = 0;
  for (int32_t k = 0; k + 1 < count; ++k) {
    const trimk::TrimUV& p = entries[k].point->uv;
    if (ulo <= p.u && p.u <= uhi && vlo <= p.v && p.v <= vhi) ++n;
  }
  return n;
}

int count_trim_points(trimk::TrimLoop* const* loops, const LoopBox* boxes, double ulo, double uhi, double vlo,
                      double vhi) {
  int n = 0;
  for (size_t k = 0; loops && loops[k]; ++k)
    if (box_meets_rect(boxes[k], ulo, uhi, vlo, vhi))
      n += count_loop_points_in_rect(loops[k]->list.entries, loops[k]->list.count, ulo, uhi, vlo, vhi);
  return n;
}

int subdivide_patch(VdameshRun& run, UtilHandle* surface, const int* patch_counts, UtilHandle* patch, double ulo,
                    double uhi, double vlo, double vhi, trimk::TrimLoop* const* loops, const LoopBox* boxes,
                    VertexList** u_lines, VertexList** v_lines, GridNode** first, int depth, bool* collapsed) {
  if (run.memory_exhausted) {
    run.error = kErrSubdivision;
    return 0;
  }
  int rows = 0, cols = 0;
  if (!copy_patch_net(run, patch, &rows, &cols)) {
    run.error = kErrPatchConversion;
    return 0;
  }
  const bool trimmed = loops && loops[0];
  int cls = kRectUntrimmed;
  if (trimmed) {
    int crossing = 0;
    cls = classify_cell_rect(loops, boxes, ulo, uhi, vlo, vhi, &crossing);
    if (cls == kRectEven && depth != 0) cls = kRectOutside;
  }
  int flat = kSplitNone, len = kSplitNone;
  if (cls != kRectOutside) {
    if (run.chord_in_use) flat = flatness_split(run, run.points, rows, cols, collapsed);
    if (run.edge_length_in_use) len = length_split(run, run.points, rows, cols);
  }
  if (depth >= kDeepestToleranceSplit) flat = len = kSplitNone;
  const bool forced = cls == kRectHoldsLoop && flat == kSplitNone && len == kSplitNone;
  if (forced && (depth >= kDeepestForcedSplit || uhi - ulo < kSmallestForcedCell || vhi - vlo < kSmallestForcedCell)) {
    run.error = kErrTinyTrim;
    return 0;
  }
  const bool even = depth % 2 == 0;
  bool split_v = (cls != kRectOutside && (flat == kSplitV || len == kSplitV)) || (forced && even);
  bool split_u = (cls != kRectOutside && (flat == kSplitU || len == kSplitU)) || (forced && !even);
  if (!split_v && !split_u && trimmed && run.subdivision_limit > 0 && depth < kDeepestForcedSplit &&
      count_trim_points(loops, boxes, ulo, uhi, vlo, vhi) > run.subdivision_limit) {
    split_v = even;
    split_u = !even;
  }
  if (split_v && split_u) {
    split_v = even;
    split_u = !even;
  }

  if (split_v || split_u) {
    Halves halves;
    const int split = split_v ? split_definition_second(patch, halves.h) : split_definition_first(patch, halves.h);
    if (split != 1) {
      if (split < 0) run.memory_exhausted = true;
      run.error = split < 0 ? kErrSubdivision : kErrPatchConversion;
      return 0;
    }
    // The low half, the high half, then the join along their common line.
    const double mu = split_u ? (ulo + uhi) * 0.5 : uhi;
    const double mv = split_v ? (vlo + vhi) * 0.5 : vhi;
    const double low[4] = {ulo, mu, vlo, mv};
    const double high[4] = {split_u ? mu : ulo, uhi, split_v ? mv : vlo, vhi};
    VertexList *au = nullptr, *av = nullptr, *bu = nullptr, *bv = nullptr;
    GridNode *a = nullptr, *b = nullptr;
    if (!subdivide_patch(run, surface, patch_counts, halves.h[0], low[0], low[1], low[2], low[3], loops, boxes, &au,
                         &av, &a, depth + 1, collapsed) ||
        !subdivide_patch(run, surface, patch_counts, halves.h[1], high[0], high[1], high[2], high[3], loops, boxes,
                         &bu, &bv, &b, depth + 1, collapsed))
      return 0;
    if (!(split_v ? merge_v_halves(a, b, au, av, bu, bv) : merge_u_halves(a, b, au, av, bu, &bv))) {
      run.error = kErrSubdivision;
      return 0;
    }
    *u_lines = au;
    *v_lines = av;
    *first = a;
    return 1;
  }
  if (!new_grid_cell(cls == kRectOutside ? kNodeOutside : kNodeInside, ulo, uhi, vlo, vhi, u_lines, v_lines, first)) {
    run.memory_exhausted = true;
    run.error = kErrSubdivision;
    return 0;
  }
  return 1;
}

}  // namespace vdm
