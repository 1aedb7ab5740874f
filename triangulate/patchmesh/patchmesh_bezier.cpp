#include "triangulate/patchmesh/patchmesh_bezier.h"

namespace pmesh {

PatchPlace2 locate_patch2(double, double, int32_t, int32_t) { return {}; }
void bernstein_basis2(double, double[4]) {}
void bernstein_derivative2(double, double[4]) {}
void weighted_patch_sum2(const double*, int32_t, int32_t, int32_t, const double[4], const double[4], double[3]) {}
void eval_grid_point2(const double*, int32_t, int32_t, double, double, double[3]) {}
void tangent_u2(const double*, int32_t, int32_t, double, double, double[3]) {}
void tangent_v2(const double*, int32_t, int32_t, double, double, double[3]) {}
void eval_grid_point_normal2(const double*, int32_t, int32_t, double, double, double[3], double[3]) {}
void eval_grid_normal2(const double*, int32_t, int32_t, double, double, double[3]) {}
int vector_nonzero2(const double[3]) { return 0; }
void cross3_2(const double[3], const double[3], double[3]) {}
double dot3_2(const double[3], const double[3]) { return 0; }
void normalize3_2(double[3]) {}

}  // namespace pmesh
