#include "triangulate/vdamesh/vdamesh_knots.h"

namespace vdm {

int32_t vdamesh_prepare_loops(VdameshEngine*) { return 0; }
int vdamesh_prepare_loop(VdameshEngine*, int32_t) { return 0; }
int32_t vdamesh_split_loop_at_knots(trimk::TrimContext*, trimk::TrimLoop*, const double*, const double*, bool*) {
  return 0;
}
int vdamesh_refine_loop(VdameshEngine*, trimk::TrimContext*, trimk::TrimLoop*) { return 0; }
int32_t vdamesh_knot_index(double, const double*) { return 1; }
void vdamesh_snap_to_knot(double*, const double*, int32_t, double) {}
int vdamesh_knot_inside(double, double, const double*, double, double*) { return 0; }
int vdamesh_make_loop_point(trimk::TrimLoop*, int32_t, trimk::TrimContext*) { return 0; }

}  // namespace vdm
