#include "core/surface_projection.h"

#include <cmath>

#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/surface_bridge.h"
#include "util/curveproj.h"
#include "util/curveseg.h"
#include "util/surfdomain.h"
#include "util/utilmem.h"

namespace {

constexpr float kClosed = 1.1920929e-07f;

// Appends the vertices of a linear curve as a record of `dim` coordinates per
// point; order maps a vertex's coordinate k to the record's.
int curve_to_record(const CurveSegmentList* curve, RecordBuffer* buffer, int dim, int32_t open_kind,
                    int32_t closed_kind, const int order[3]) {
  if (!curve || curve->count < 1 || max_curve_segment_degree(curve) > 1) return 0;
  int32_t* rec = nullptr;
  if (!buffer_append_new_record(buffer, open_kind, PDATA, &rec)) return 0;
  const auto n = static_cast<std::size_t>(curve->count);
  int ok = grow_last_record(buffer, rec, static_cast<std::size_t>(dim) * n);
  auto write = [&](std::size_t at, const double p[3]) {
    int32_t* data = rec + rec_headlen(rec) + at * static_cast<std::size_t>(dim);
    for (int k = 0; k < dim; ++k) data[k] = float_word(static_cast<float>(p[order[k]]));
  };
  for (std::size_t i = 0; ok && i < n; ++i) {
    double p[3];
    evaluate_curve_segment_list_item(curve, static_cast<int>(i), 0, p);
    write(i, p);
  }
  if (ok) {
    double end[3];
    evaluate_curve_segment_list_item(curve, curve->count - 1, 1, end);
    float first[3], last[3];
    const int32_t* data = rec + rec_headlen(rec);
    bool closed = true;
    for (int k = 0; k < dim; ++k) {
      first[k] = word_float(data[k]);
      last[k] = static_cast<float>(end[order[k]]);
      closed = closed && std::fabs(first[k] - last[k]) <= kClosed;
    }
    if (closed) {
      set_record_listtype(rec, closed_kind);
    } else {
      ok = grow_last_record(buffer, rec, static_cast<std::size_t>(dim));
      if (ok) write(n, end);
    }
  }
  release_buffer_pointer(buffer, &rec);
  return ok ? 1 : 0;
}

}  // namespace

int surface_record_domain(const int32_t* surface, SurfaceDomain* domain) {
  *domain = SurfaceDomain{};
  int32_t* grid = nullptr;
  int converted = 0;
  UtilHandle* spline = surface_to_spline_context(surface, &grid, &converted);
  if (spline) {
    domain->degree_u = domain->degree_v = 3;
    domain->spans_u = surface_patch_count_u(grid);
    domain->spans_v = surface_patch_count_v(grid);
    domain->bounds[0][1] = domain->spans_u;
    domain->bounds[1][1] = domain->spans_v;
    domain->surface = spline;
  }
  if (converted) mm_free(grid);
  return spline ? 1 : 0;
}

int add_line_segment(CurveSegmentList* curve, const float a[3], const float b[3]) {
  CurveSegment* s = new_curve_segment(1);
  if (!s) return 0;
  s->form = SEGMENT_BEZIER;
  for (int k = 0; k < 3; ++k) {
    s->c[k].data[0] = a[k];
    s->c[k].data[1] = b[k];
  }
  if (push_curve_segment(curve, s)) return 1;
  free_curve_segment(s);
  return 0;
}

CurveSegmentList* polyline_record_to_curve(const int32_t* polyline) {
  if (!polyline || rec_datalen(polyline) <= 0) return nullptr;
  const int32_t kind = rec_listtype(polyline);
  if (kind != POLYL3 && kind != POLYG3) return nullptr;
  const int n = rec_datalen(polyline) / 3;
  CurveSegmentList* curve = new_curve_segment_list();
  if (!curve) return nullptr;
  auto point = [&](int i, float p[3]) {
    const int32_t* w = polyline + rec_headlen(polyline) + 3 * (i - 1);
    for (int k = 0; k < 3; ++k) p[k] = word_float(w[k]);
  };
  bool ok = reserve_curve_segments(curve, n) != 0;
  for (int i = 1; ok && i < n; ++i) {
    float a[3], b[3];
    point(i, a);
    point(i + 1, b);
    ok = add_line_segment(curve, a, b) != 0;
  }
  if (ok && kind == POLYG3 && n > 1) {
    float a[3], b[3];
    point(n, a);
    point(1, b);
    ok = add_line_segment(curve, a, b) != 0;
  }
  if (!ok || curve->count == 0) {
    free_curve_segment_list(curve);
    return nullptr;
  }
  return curve;
}

int curve_to_record3d(const CurveSegmentList* curve, RecordBuffer* buffer) {
  static const int order[3] = {0, 1, 2};
  return curve_to_record(curve, buffer, 3, POLYL3, POLYG3, order);
}

int curve_to_record2d(const CurveSegmentList* curve, RecordBuffer* buffer) {
  static const int order[3] = {1, 0, 2};
  return curve_to_record(curve, buffer, 2, POLYL2, POLYG2, order);
}

int project_polyline_onto_surface(const int32_t* surface, const int32_t* polyline, double tolerance,
                                  int32_t** tree) {
  *tree = nullptr;
  SurfaceDomain domain;
  CurveSegmentList* curve = polyline_record_to_curve(polyline);
  if (!curve) return 0;
  if (!surface_record_domain(surface, &domain)) {
    free_curve_segment_list(curve);
    return 0;
  }
  ProjectionResult result;
  bool ok = project_curve_to_surface_domain(&domain, curve, tolerance, nullptr, &result) > 0;
  RecordBuffer out;
  if (ok) {
    ok = buffer_append_new_record(&out, NODE, INTERSET2, nullptr) != nullptr;
    for (int i = 0; ok && i < result.loop_count; ++i) ok = curve_to_record2d(result.curves[i], &out) != 0;
  }
  free_util_handle(domain.surface);
  free_curve_segment_list(curve);
  free_projection_result(&result);
  if (!ok) {
    free_record_buffer(&out);
    return 0;
  }
  *tree = take_buffer_data(&out);
  return 1;
}
