#include "curves/curves_init.h"

#include "core/core_hooks.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_surface_shape.h"
#include "curves/bezier_wireframe.h"

void curves_init() {
  init_bezier_basis_tables();
  CoreHooks& h = core_hooks();
  h.tessellate_bezier_curve_2d = tessellate_bezier_curve_2d;
  h.tessellate_bezier_curve_3d = tessellate_bezier_curve_3d;
  h.bezier_surface_wireframe = bezier_surface_wireframe;
  h.smooth_sharp_corners_2d = smooth_sharp_corners_2d;
  h.smooth_sharp_corners_3d = smooth_sharp_corners_3d;
}
