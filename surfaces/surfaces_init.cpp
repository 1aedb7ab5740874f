#include "surfaces/surfaces_init.h"

#include "core/core_hooks.h"
#include "core/records.h"
#include "curves/curves_init.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/isocurve.h"
#include "surfaces/surface_services.h"
#include "surfaces/bspline_wireframe.h"
#include "surfaces/curve_crossings.h"
#include "surfaces/trim_curves.h"
#include "surfaces/trim_regions.h"
#include "surfaces/surface_reshape.h"

void surfaces_init() {
  curves_init();
  init_bspline_basis_tables();
  CoreHooks& h = core_hooks();
  h.tessellate_bspline_curve_2d = tessellate_bspline_curve_2d;
  h.tessellate_bspline_curve_3d = tessellate_bspline_curve_3d;
  h.bspline_surface_wireframe = bspline_surface_wireframe;
  h.trim_curve_to_3d = trim_curve_to_3d;
  h.bspline_surface_isocurve = bspline_surface_isocurve;
  h.bspline_surface_from_rows = bspline_surface_from_rows;
  h.intersect_curves_2d = intersect_curves_2d;
  h.bspline_curve_to_bezier_2d = bspline_curve_to_bezier_2d;
  h.cap_bspline_surface_ends = [](std::vector<int32_t>& group) {
    std::vector<int32_t> out;
    if (!cap_bspline_surface_ends(group.data(), &out)) return 0;
    group.swap(out);
    return 1;
  };
  h.cap_bezier_surface_ends = [](std::vector<int32_t>& group) {
    std::vector<int32_t> out;
    if (!cap_bezier_surface_ends(group.data(), &out)) return 0;
    group.swap(out);
    return 1;
  };
  h.bspline_surface_to_bezier = [](const int32_t* surface, RecordBuffer* out) {
    return bspline_surface_to_bezier(surface, out, 0);
  };
}
