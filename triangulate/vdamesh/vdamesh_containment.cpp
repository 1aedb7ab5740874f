#include "triangulate/vdamesh/vdamesh_containment.h"

#include <cmath>
#include <cstddef>

#include "util/utilmem.h"

namespace vdm {

namespace {

const trimk::TrimUV& uv_of(const trimk::TrimVertex& e) { return e.point->uv; }

}  // namespace

int rect_inside_box(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return ulo >= b.umin && uhi <= b.umax && vlo >= b.vmin && vhi <= b.vmax ? 1 : 0;
}

int box_inside_rect(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return ulo <= b.umin && uhi >= b.umax && vlo <= b.vmin && vhi >= b.vmax ? 1 : 0;
}

int box_meets_rect(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return !(ulo > b.umax || uhi < b.umin || vlo > b.vmax || vhi < b.vmin) ? 1 : 0;
}

void loop_box(const trimk::TrimVertex* entries, int32_t count, LoopBox* box) {
  LoopBox b{1e30, 1e30, -1e30, -1e30};
  for (int32_t k = 0; k < count; ++k) {
    const trimk::TrimUV& p = uv_of(entries[k]);
    if (p.u < b.umin) b.umin = p.u;
    if (p.u > b.umax) b.umax = p.u;
    if (p.v < b.vmin) b.vmin = p.v;
    if (p.v > b.vmax) b.vmax = p.v;
  }
  *box = b;
}

int loop_straddles_rect(double ulo, double uhi, double vlo, double vhi, const trimk::TrimVertex* entries,
                        int32_t count) {
  int seen = -1;
  for (int32_t k = 0; k + 1 < count; ++k) {
    const trimk::TrimUV& p = uv_of(entries[k]);
    int where;
    if (p.u < ulo || p.u > uhi || p.v < vlo || p.v > vhi)
      where = 0;
    else if (ulo < p.u && p.u < uhi && vlo < p.v && p.v < vhi)
      where = 1;
    else
      where = 2;
    if (seen < 0)
      seen = where;
    else if (where != seen)
      return 1;
  }
  return 0;
}

int classify_cell_rect(trimk::TrimLoop* const* loops, const LoopBox* boxes, double ulo, double uhi, double vlo,
                       double vhi, int* crossing) {
  *crossing = 0;
  int around = 0;
  for (size_t k = 0; loops && loops[k]; ++k) {
    const LoopBox& b = boxes[k];
    if (*crossing) {
      if (box_inside_rect(b, ulo, uhi, vlo, vhi)) return kRectHoldsLoop;
    } else if (rect_inside_box(b, ulo, uhi, vlo, vhi)) {
      const trimk::TrimVertexList& l = loops[k]->list;
      if (loop_straddles_rect(ulo, uhi, vlo, vhi, l.entries, l.count))
        *crossing = 1;
      else
        ++around;
    } else {
      if (box_inside_rect(b, ulo, uhi, vlo, vhi)) return kRectHoldsLoop;
      if (box_meets_rect(b, ulo, uhi, vlo, vhi)) *crossing = 1;
    }
  }
  return *crossing ? kRectOdd : around % 2;
}

int point_in_loop(const VdameshRun& run, double u, double v, const trimk::TrimVertex* entries, int32_t count) {
  const double tol = run.parameter_tol;
  int crossings = 0;
  int pending = 0;     // direction of the edge that arrived on the ray's line
  int remembered = 0;  // direction of an edge that left the line with none pending
  for (int32_t j = 0; j < count; ++j) {
    const trimk::TrimUV& q = uv_of(entries[j]);
    const trimk::TrimUV& s = uv_of(entries[j + 1 < count ? j + 1 : 0]);
    if (std::fabs(q.v - v) <= tol) {
      if (std::fabs(q.u - u) <= tol) return 2;
      if (std::fabs(s.v - v) <= tol) {
        if ((q.u <= u && u <= s.u) || (s.u <= u && u <= q.u)) return 2;
        continue;
      }
      const int dir = q.v < s.v ? 1 : -1;
      if (pending) {
        // Passing through the line counts; touching it and turning back not.
        if (pending == dir && u < q.u) ++crossings;
        pending = 0;
      } else {
        remembered = dir;
      }
    } else if (std::fabs(s.v - v) <= tol) {
      pending = q.v < s.v ? 1 : -1;
    } else if ((q.v < v && v < s.v) || (s.v < v && v < q.v)) {
      double cu;
      if ((u < q.u && u < s.u) || (u > q.u && u > s.u)) {
        cu = q.u;
      } else {
        cu = q.u + (q.v - v) * (q.u - s.u) / (s.v - q.v);
        if (std::fabs(cu - u) <= tol) return 2;
      }
      if (u < cu) ++crossings;
    }
  }
  if (pending && pending == remembered && count > 0 && u < uv_of(entries[0]).u) ++crossings;
  return crossings % 2;
}

int point_inside_trims(const VdameshRun& run, trimk::TrimLoop* const* loops, const LoopBox* boxes, double u,
                       double v) {
  const double eps = run.parameter_tol;
  int count = 0;
  for (size_t k = 0; loops && loops[k]; ++k) {
    const LoopBox& b = boxes[k];
    if (u < b.umin - eps || u > b.umax + eps || v < b.vmin - eps || v > b.vmax + eps) continue;
    const trimk::TrimVertexList& l = loops[k]->list;
    if (point_in_loop(run, u, v, l.entries, l.count) >= 1) ++count;
  }
  return count % 2;
}

int build_loop_boxes(VdameshRun& run, trimk::TrimLoop* const* loops, LoopBox** boxes) {
  size_t n = 0;
  while (loops && loops[n]) ++n;
  auto* out = static_cast<LoopBox*>(mm_malloc((n ? n : 1) * sizeof(LoopBox)));
  *boxes = out;
  if (!out) {
    run.memory_exhausted = true;
    return 0;
  }
  for (size_t k = 0; k < n; ++k) loop_box(loops[k]->list.entries, loops[k]->list.count, &out[k]);
  return 1;
}

}  // namespace vdm
