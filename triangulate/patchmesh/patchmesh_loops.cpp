#include "triangulate/patchmesh/patchmesh_loops.h"

namespace pmesh {

int point_in_loop2(double, double, const UV2*, size_t) { return 0; }
int classify_cell_rect2(const std::vector<Loop2>&, const std::vector<LoopBox2>&, double, double, double, double,
                        int* crossing) {
  *crossing = 0;
  return 0;
}
int loop_straddles_rect2(double, double, double, double, const UV2*, size_t) { return 0; }
int rect_inside_box2(const LoopBox2&, double, double, double, double) { return 0; }
int box_inside_rect2(const LoopBox2&, double, double, double, double) { return 0; }
int box_meets_rect2(const LoopBox2&, double, double, double, double) { return 0; }
void loop_box2(const UV2*, size_t, LoopBox2* box) { *box = LoopBox2{}; }
int build_loop_boxes2(PatchRun2&, const std::vector<Loop2>& loops, std::vector<LoopBox2>& boxes) {
  boxes.assign(loops.size(), LoopBox2{});
  return 1;
}
int nodes_coincide2(const GridNode2*, const GridNode2*) { return 0; }
int points_coincide2(const UV2&, const UV2&) { return 0; }
int same_xyz2(const double*, const double*) { return 0; }
void step_past2(double, double x, double* out) { *out = x; }
int segment_intersection2(int, UV2, UV2, UV2, UV2, double*, double*) { return 0; }
void extract_patch_net2(const double*, int32_t, int32_t, int32_t, double[48]) {}
void split_net_v2(const double[48], double[96]) {}
int rows_closed2(const double*, int32_t, int32_t) { return 1; }
int end_rows_equal2(const double*, int32_t, int32_t) { return 1; }
double net_point_distance2(const double*, const double*) { return 0; }
int ratio_match2(const double*, const double*, const double*, const double*, const double*, const double*) {
  return 0;
}
int opposite_directions2(const double*, const double*, const double*) { return 0; }
int corner_smooth2(const double*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
void fill_patch_smooth_flags2(const double*, int32_t, int32_t, int32_t, int32_t, int32_t*) {}

}  // namespace pmesh
