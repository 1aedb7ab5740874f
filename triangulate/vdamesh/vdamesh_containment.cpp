#include "triangulate/vdamesh/vdamesh_containment.h"

#include <cmath>
#include <cstddef>

#include "triangulate/vdamesh/loop_tests.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

const trimk::TrimUV& uv_of(const trimk::TrimVertex& e) { return e.point->uv; }

}  // namespace

int rect_inside_box(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::rect_inside_box(b, ulo, uhi, vlo, vhi);
}

int box_inside_rect(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::box_inside_rect(b, ulo, uhi, vlo, vhi);
}

int box_meets_rect(const LoopBox& b, double ulo, double uhi, double vlo, double vhi) {
  return loop_tests::box_meets_rect(b, ulo, uhi, vlo, vhi);
}

void loop_box(const trimk::TrimVertex* entries, int32_t count, LoopBox* box) {
  loop_tests::loop_box(entries, count > 0 ? static_cast<size_t>(count) : 0, box, uv_of);
}

int loop_straddles_rect(double ulo, double uhi, double vlo, double vhi, const trimk::TrimVertex* entries,
                        int32_t count) {
  return loop_tests::loop_straddles_rect(ulo, uhi, vlo, vhi, entries, count > 0 ? static_cast<size_t>(count) : 0,
                                         uv_of);
}

int classify_cell_rect(trimk::TrimLoop* const* loops, const LoopBox* boxes, double ulo, double uhi, double vlo,
                       double vhi, int* crossing) {
  size_t n = 0;
  while (loops && loops[n]) ++n;
  auto loop = [loops](size_t k, const trimk::TrimVertex** entries, size_t* count) {
    const trimk::TrimVertexList& l = loops[k]->list;
    *entries = l.entries;
    *count = l.count > 0 ? static_cast<size_t>(l.count) : 0;
  };
  return loop_tests::classify_cell_rect<trimk::TrimVertex>(n, loop, boxes, ulo, uhi, vlo, vhi, crossing, uv_of);
}

int point_in_loop(const VdameshRun& run, double u, double v, const trimk::TrimVertex* entries, int32_t count) {
  return loop_tests::point_in_loop(u, v, entries, count > 0 ? static_cast<size_t>(count) : 0, run.parameter_tol,
                                   uv_of);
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
