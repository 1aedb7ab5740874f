#include "triangulate/patchmesh/patchmesh_output.h"

namespace pmesh {

int begin_output2(PatchRun2&, TriangleArrays2*, bool) { return 0; }
int emit_node_triangle2(PatchRun2&, const GridNode2*, const GridNode2*, const GridNode2*) { return 0; }
int emit_uv_triangle2(PatchRun2&, const UV2&, const UV2&, const UV2&) { return 0; }
int append_output_triangle2(PatchRun2&, double[9], double[9], double[6]) { return 0; }
void orient_triangle2(const double[3], double[9], double[9], double[6]) {}
int patch_flag_at2(const int32_t*, int32_t, int32_t, double, double) { return 1; }

}  // namespace pmesh
