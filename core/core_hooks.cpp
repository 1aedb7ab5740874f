#include "core/core_hooks.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void missing(const char* what) {
  std::fprintf(stderr, "%s is not installed: call model_init() at start-up\n", what);
  std::abort();
}

CoreHooks defaults() {
  CoreHooks h{};
  h.tessellate_bezier_curve_2d = [](const int32_t*, int, int, int, int32_t*) {
    missing("tessellate_bezier_curve_2d");
  };
  h.tessellate_bezier_curve_3d = [](const int32_t*, int, int, int, int32_t*) {
    missing("tessellate_bezier_curve_3d");
  };
  h.bezier_surface_wireframe = [](const int32_t*, int, int, int, const int32_t*, const int32_t*,
                                  int32_t*, std::size_t) -> int {
    missing("bezier_surface_wireframe");
  };
  h.smooth_sharp_corners_2d = [](int32_t*, double) { missing("smooth_sharp_corners_2d"); };
  h.smooth_sharp_corners_3d = [](int32_t*, double) { missing("smooth_sharp_corners_3d"); };
  h.tessellate_bspline_curve_2d = [](const int32_t*, int, int, int, int32_t*) {
    missing("tessellate_bspline_curve_2d");
  };
  h.tessellate_bspline_curve_3d = [](const int32_t*, int, int, int, int32_t*) {
    missing("tessellate_bspline_curve_3d");
  };
  h.bspline_surface_wireframe = [](const int32_t*, int, int, int, const int32_t*,
                                   const int32_t*, int32_t*, std::size_t) -> int {
    missing("bspline_surface_wireframe");
  };
  h.bspline_surface_isocurve = [](const int32_t*, int, int, int, int, int32_t*) {
    missing("bspline_surface_isocurve");
  };
  h.bspline_surface_from_rows = [](const int32_t*, std::vector<int32_t>*) -> int {
    missing("bspline_surface_from_rows");
  };
  h.trim_curve_to_3d = [](const int32_t*, const int32_t*, std::vector<int32_t>*) -> int {
    missing("trim_curve_to_3d");
  };
  h.intersect_curves_2d = [](const int32_t*, const int32_t*, std::vector<int32_t>*) -> int {
    missing("intersect_curves_2d");
  };
  h.bspline_curve_to_bezier_2d = [](const int32_t*, int32_t*) { return 0; };
  h.bspline_surface_to_bezier = [](const int32_t*, RecordBuffer*) { return 0; };
  h.cap_bspline_surface_ends = [](std::vector<int32_t>&) { return 0; };
  h.cap_bezier_surface_ends = [](std::vector<int32_t>&) { return 0; };
  h.prepare_trim_group = [](const int32_t*, const int32_t*, std::vector<int32_t>*) { return 0; };
  h.release_mesh_topology = [](int32_t*) { return 1; };
  h.mesh_subobject_bounds = [](const int32_t*, float*, float*) { return 0; };
  h.model_list_relocate = [](const int32_t*, int32_t*) {};
  h.model_list_shift_all = [](std::ptrdiff_t) {};
  h.model_list_shift_from = [](const int32_t*, std::ptrdiff_t) {};
  h.noop_callback = [] {};
  h.for_each_object_triangle = [](int32_t*, void (*)(const double[3][3], void*), void*) { return 0; };
  return h;
}

CoreHooks g_hooks = defaults();

}  // namespace

CoreHooks& core_hooks() { return g_hooks; }

void core_hooks_reset() { g_hooks = defaults(); }
