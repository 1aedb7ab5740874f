#include "triangulate/trim_loading.h"

#include <algorithm>

#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_bridge.h"
#include "core/tri_engine.h"
#include "curves/grid_surface_eval.h"
#include "formats/trim_loops.h"
#include "surfaces/surface_services.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_input.h"
#include "triangulate/trimkernel/trim_match.h"
#include "triangulate/vdamesh/vdamesh_engine.h"
#include "util/utilmem.h"

namespace {

// Refines the closed list and adds it as a loop of the surface.
bool add_loop(trimk::TrimContext* context, int32_t surface_id, trimk::TrimPointList* list, double chord) {
  return trimk::trim_refine_loop_points(context, surface_id, list, chord) &&
         trimk::trim_add_loop(context, nullptr, surface_id, list->count, list->items, nullptr) != 0;
}

// Exchanging the coordinates turns a loop over: a prepared loop (mark +1
// outer, -1 hole) is put back so that the kept region lies on its left, as
// it does for the domain rectangle; the boundary triangles follow the loops'
// direction and the inner ones this side.
void keep_region_on_left(trimk::TrimPointList* list, int32_t mark) {
  if (mark != 1 && mark != -1) return;
  double area2 = 0;
  for (int32_t k = 0; k < list->count; ++k) {
    const trimk::TrimUV& a = list->items[k];
    const trimk::TrimUV& b = list->items[(k + 1) % list->count];
    area2 += a.u * b.v - b.u * a.v;
  }
  if ((mark == 1) != (area2 > 0)) std::reverse(list->items, list->items + list->count);
}

int model_surface_evaluate(void* data, int32_t surface, int32_t, double u, double v, double out[3]) {
  auto* m = static_cast<ModelTrimContext*>(data);
  if (surface < 1 || static_cast<std::size_t>(surface) > m->surfaces.size()) return 0;
  float p[3];
  eval_surface_point(m->surfaces[surface - 1].grid, static_cast<float>(u), static_cast<float>(v), p);
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
  return 1;
}

int model_surface_domain(void* data, int32_t surface, const SurfaceDomain** out) {
  auto* m = static_cast<ModelTrimContext*>(data);
  if (surface < 1 || static_cast<std::size_t>(surface) > m->surfaces.size()) return 0;
  *out = &m->surfaces[surface - 1].domain;
  return 1;
}

// Reports a step only when the percentage changed.
struct GapProgress {
  const TriangulationProgress* sink;
  int last = 0;
};

int gap_check_progress(void* data, int percent) {
  auto* g = static_cast<GapProgress*>(data);
  if (percent == g->last) return 1;
  g->last = percent;
  return !g->sink->step || g->sink->step(g->sink->data, percent) ? 1 : 0;
}

}  // namespace

int add_surface_trim_loops(trimk::TrimContext* context, const int32_t* surface, const int32_t* trim,
                           int32_t surface_id, double chord) {
  trimk::TrimPointList list{};
  bool ok = true, any = false;
  if (trim)
    rec_for_each_child(trim, [&](const int32_t* loop) {
      const int n = get_point2d_count(loop);
      if (n <= 0) return true;
      any = true;
      list.count = 0;
      ok = trimk::trim_point_list_reserve(&list, n + 1) != 0;
      for (int k = 1; ok && k <= n; ++k) {
        const int32_t* p = get_point2d(loop, k);
        ok = trimk::trim_point_list_push(&list, word_float(p[1]), word_float(p[0])) != 0;
      }
      if (ok) keep_region_on_left(&list, get_subrecord_word7(loop));
      ok = ok && trimk::trim_point_list_push(&list, list.items[0].u, list.items[0].v) &&
           add_loop(context, surface_id, &list, chord);
      return ok;
    });
  if (ok && !any) {
    const double u = surface_patch_count_u(surface), v = surface_patch_count_v(surface);
    const double rect[5][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}, {0, 0}};
    list.count = 0;
    for (int k = 0; ok && k < 5; ++k) ok = trimk::trim_point_list_push(&list, rect[k][0], rect[k][1]) != 0;
    ok = ok && add_loop(context, surface_id, &list, chord);
  }
  trimk::trim_point_list_free(&list);
  return ok ? 1 : 0;
}

ModelTrimContext::~ModelTrimContext() {
  trimk::trim_context_free(context);
  for (Surface& s : surfaces) mm_free(s.copy);
}

std::unique_ptr<ModelTrimContext> build_model_trim_context(const int32_t* group, const double params[2],
                                                           int32_t* count) {
  if (count) *count = 0;
  auto m = std::make_unique<ModelTrimContext>();
  std::size_t n = 0;
  rec_for_each_child(group, [&](const int32_t* child) {
    if (get_record_maintype(child) == SURFACE) ++n;
    return true;
  });
  if (n == 0) return nullptr;
  // The callbacks hand out addresses of these records: no reallocation.
  m->surfaces.reserve(n);
  trimk::trim_defaults_init();
  m->context = trimk::trim_context_new();
  if (!m->context) return nullptr;
  trimk::trim_set_option(m->context, 1, trimk::TrimEvaluateFn(&model_surface_evaluate));
  trimk::trim_set_option(m->context, 4, static_cast<void*>(m.get()));
  trimk::trim_set_option(m->context, 13, trimk::TrimDomainFn(&model_surface_domain));
  trimk::trim_set_option(m->context, 14, static_cast<void*>(m.get()));
  trimk::trim_set_option(m->context, 7, params[0]);
  bool ok = true;
  const int32_t* end = rec_end(group);
  rec_for_each_child(group, [&](const int32_t* child) {
    if (get_record_maintype(child) != SURFACE) return true;
    ModelTrimContext::Surface s;
    s.grid = child;
    if (get_record_curve_form(child) == BSPLINE) {
      RecordBuffer out;
      ok = bspline_surface_to_bezier(child, &out, 0) != 0;
      if (!ok) {
        free_record_buffer(&out);
        return false;
      }
      s.copy = take_buffer_data(&out);
      s.grid = s.copy;
    }
    s.domain.degree_u = s.domain.degree_v = 3;
    s.domain.spans_u = surface_patch_count_u(s.grid);
    s.domain.spans_v = surface_patch_count_v(s.grid);
    s.domain.bounds[0][1] = s.domain.spans_u;
    s.domain.bounds[1][1] = s.domain.spans_v;
    m->surfaces.push_back(s);
    const int32_t id = trimk::trim_new_surface_id(m->context);
    const int32_t* behind = rec_end(child);
    std::vector<int32_t> trim;
    if (end - behind >= 4 && rec_subtype(behind) == INTERSET2) {
      trim = prepare_trim_group(child, behind);
      // Nothing left of the trim group: the surface gives no loop.
      if (trim.size() < 4 || rec_datalen(trim.data()) == 0) return true;
    }
    ok = add_surface_trim_loops(m->context, s.grid, trim.empty() ? nullptr : trim.data(), id, params[1]) != 0;
    return ok;
  });
  if (!ok) return nullptr;
  if (count) *count = static_cast<int32_t>(m->surfaces.size());
  return m;
}

int check_model_surface_gaps(const int32_t* group, RecordBuffer* errors, const double params[2],
                             const TriangulationProgress& progress) {
  progress_stop_flag = 0;
  int32_t count = 0;
  std::unique_ptr<ModelTrimContext> m = build_model_trim_context(group, params, &count);
  if (!m) {
    bool any = false;
    rec_for_each_child(group, [&](const int32_t* child) {
      any = get_record_maintype(child) == SURFACE;
      return !any;
    });
    return any ? 0 : 1;
  }
  GapProgress gap{&progress};
  return trimk::trim_match_loops(m->context, &gap_check_progress, &gap) == 1 &&
                 output_gap_polylines(m->context, errors) == 1
             ? 1
             : 0;
}

void triangulation_engine_install() {
  TriEngineTable& t = tri_engine_table();
  t.set_option = [](TriEngine* engine, int code, const void* value) {
    return vdm::vdamesh_set_option(reinterpret_cast<vdm::VdameshEngine*>(engine), code, const_cast<void*>(value));
  };
  t.inner_context = [](TriEngine* engine) {
    return reinterpret_cast<TriContext*>(vdm::vdamesh_kernel(reinterpret_cast<vdm::VdameshEngine*>(engine)));
  };
  t.context_set_option = [](TriContext* context, int code, const void* value) {
    auto* c = reinterpret_cast<trimk::TrimContext*>(context);
    switch (code) {
      case 7: case 8: case 9: case 10: case 16:
        return trimk::trim_set_option(c, code, *static_cast<const double*>(value));
      case 11: case 12: case 15:
        return trimk::trim_set_option(c, code, *static_cast<const int*>(value));
      default:
        return 0;
    }
  };
  t.add_surface = [](TriEngine* engine, int kind, int degree_u, int degree_v, int pu, int pv, UtilHandle* spline,
                     void* twin) {
    return static_cast<int>(vdm::vdamesh_add_surface(reinterpret_cast<vdm::VdameshEngine*>(engine), kind, degree_u,
                                                     degree_v, pu, pv, spline, static_cast<int32_t*>(twin)));
  };
  t.add_trim_loops = [](TriContext* context, const int32_t* grid, const int32_t* trim, int surface, double tol) {
    return add_surface_trim_loops(reinterpret_cast<trimk::TrimContext*>(context), grid, trim, surface, tol);
  };
}
