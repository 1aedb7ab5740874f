#include "core/surface_bridge.h"

#include <algorithm>
#include <vector>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tri_engine.h"
#include "util/bezier.h"
#include "util/bspl.h"
#include "util/patchstore.h"

using namespace hook;

namespace {

struct FreeHandle {
  UtilHandle* h;
  ~FreeHandle() { free_util_handle(h); }
};

int set_int(UtilHandle* context, int property, int value) {
  return set_spline_property(context, property, &value);
}

bool is_bezier_grid(const int32_t* grid) { return get_record_curve_form(grid) == BEZIER; }

}  // namespace

int surface_patch_count_u(const int32_t* grid) {
  const int r = get_surface_row_count(grid);
  return is_bezier_grid(grid) ? r / 4 : r - 3;
}

int surface_patch_count_v(const int32_t* grid) {
  const int c = get_surface_row_length(grid, 3);
  return is_bezier_grid(grid) ? c / 4 : c - 3;
}

int set_surface_breakpoints(UtilHandle* context, int bezier, int /*direction*/, int segments) {
  BreakpointVector* bv = new_breakpoint_vector(segments + 1, segments + 1);
  if (!bv) return 0;
  for (int i = 1; i <= segments + 1; ++i) {
    bv->values[i] = i - 1;
    bv->multiplicities[i] = bezier ? 1 : 3;
  }
  const int status = set_spline_property(context, SPLINE_BREAKPOINTS, bv);
  free_breakpoint_vector(bv);
  return status == UTIL_OK ? 1 : 0;
}

UtilHandle* define_surface_spline(int bezier, int patches_u, int patches_v) {
  UtilHandle* context = new_spline_context();
  if (!context) return nullptr;
  static const char* const names[2] = {"s", "t"};
  const int counts[2] = {patches_u, patches_v};
  bool ok = true;
  for (int d = 0; d < 2 && ok; ++d)
    ok = set_int(context, SPLINE_DIRECTION, d) == UTIL_OK &&
         set_spline_property(context, SPLINE_PARAMETER_NAME, &names[d]) == UTIL_OK &&
         set_int(context, SPLINE_SEGMENTS, counts[d]) == UTIL_OK &&
         set_int(context, SPLINE_DEGREE, 3) == UTIL_OK &&
         set_surface_breakpoints(context, bezier, d, counts[d]);
  ok = ok && set_int(context, SPLINE_SELECTED_BASIS, bezier ? BASIS_BEZIER : BASIS_BSPLINE_NET) == UTIL_OK &&
       static_cast<SplineContext*>(context->data)->selected;
  if (!ok) {
    free_util_handle(context);
    return nullptr;
  }
  return context;
}

UtilHandle* surface_to_spline_context(const int32_t* surface, int32_t** grid, int* converted) {
  *grid = nullptr;
  *converted = 0;
  bspline_basis_init();
  bezier_basis_init();
  power_basis_init();
  if (!surface || get_record_maintype(surface) != SURFACE) return nullptr;
  const int32_t* used = surface;
  if (get_record_curve_form(surface) == BSPLINE) {
    RecordBuffer out;
    if (!bspline_surface_to_bezier(surface, &out)) {
      free_record_buffer(&out);
      return nullptr;
    }
    *grid = take_buffer_data(&out);
    *converted = 1;
    used = *grid;
  } else {
    *grid = const_cast<int32_t*>(surface);
  }
  const bool bezier = is_bezier_grid(used);
  const int pu = surface_patch_count_u(used), pv = surface_patch_count_v(used);
  if (pu < 1 || pv < 1) return nullptr;
  UtilHandle* context = define_surface_spline(bezier, pu, pv);
  if (!context) return nullptr;
  UtilHandle basis{UTIL_HANDLE_BASIS, static_cast<SplineContext*>(context->data)->selected};
  const auto begin = basis_method_as<ControlPointMethod>(get_basis_method(&basis, 5));
  const auto put = basis_method_as<ControlPointMethod>(get_basis_method(&basis, 7));
  const int step = bezier ? 4 : 1;
  bool ok = begin && put;
  for (int a = 0; a < pu && ok; ++a)
    for (int b = 0; b < pv && ok; ++b) {
      double point[4] = {};
      ControlPointRecord rec{};
      rec.mask = MASK_X | MASK_Y | MASK_Z;
      rec.format = VALUES_DOUBLE;
      rec.values = point;
      rec.pu = a;
      rec.pv = b;
      ok = begin(&basis, &rec) == UTIL_OK;
      for (int i = 0; i < 4 && ok; ++i)
        for (int j = 0; j < 4 && ok; ++j) {
          const int32_t* p = get_surface_control_point(used, a * step + 1 + i, b * step + 1 + j);
          ok = p != nullptr;
          if (!ok) break;
          for (int k = 0; k < 3; ++k) point[k] = word_float(p[k]);
          rec.i = i;
          rec.j = j;
          ok = put(&basis, &rec) == UTIL_OK;
        }
    }
  if (ok) ok = set_int(&basis, SPLINE_NET_COMPLETE, 1) == UTIL_OK;
  if (!ok) {
    free_util_handle(context);
    return nullptr;
  }
  return context;
}

int& surfaces_added_to_engine() {
  static int count = 0;
  return count;
}

int add_surface_to_engine(TriEngine* engine, int patches_u, int patches_v, UtilHandle* spline) {
  const int number = tri_engine_add_surface(engine, 2, 3, 3, patches_u, patches_v, spline, nullptr);
  if (number) ++surfaces_added_to_engine();
  return number;
}

int add_surfaces_to_triangulation(const int32_t* group, const double* params, TriEngine* engine) {
  tri_engine_set_option(engine, 2, &params[2]);
  tri_engine_set_option(engine, 3, &params[3]);
  TriContext* inner = tri_engine_inner_context(engine);
  tri_context_set_option(inner, 7, params);
  int largest = 0;
  bool refused = false;
  const int32_t* end = group + rec_totlen(group);
  rec_for_each_child(group, [&](const int32_t* child) {
    int32_t* grid = nullptr;
    int converted = 0;
    UtilHandle* spline = surface_to_spline_context(child, &grid, &converted);
    struct Release {
      int32_t* grid;
      int converted;
      ~Release() {
        if (converted) mm_free(grid);
      }
    } release{grid, converted};
    if (!spline) return true;
    const int number = add_surface_to_engine(engine, surface_patch_count_u(grid), surface_patch_count_v(grid), spline);
    if (!number) {
      free_util_handle(spline);
      refused = true;
      return false;
    }
    const int32_t* behind = child + rec_totlen(child);
    std::vector<int32_t> trim;
    const bool has_trim = behind < end && behind[W_SUBTYPE] == INTERSET2 &&
                          prepare_trim_group(child, behind, &trim) && !trim.empty();
    if (!tri_context_add_trim_loops(inner, grid, has_trim ? trim.data() : nullptr, number, params[0])) {
      refused = true;
      return false;
    }
    largest = std::max(largest, number);
    return true;
  });
  return refused ? 0 : largest;
}
