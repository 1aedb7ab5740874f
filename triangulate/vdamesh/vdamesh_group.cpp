#include "triangulate/vdamesh/vdamesh_group.h"

namespace vdm {

int vdamesh_run_group(VdameshEngine*, int32_t, int32_t, trimk::TrimLoop* const*, double, double, TriangleArray&,
                      TriangleArray*, UtilHandle*) {
  return 0;
}
void vdamesh_knot_tolerances(VdameshRun&, int32_t, const double*, int32_t, const double*) {}
int vdamesh_node_linked(const GridNode*) { return 0; }

}  // namespace vdm
