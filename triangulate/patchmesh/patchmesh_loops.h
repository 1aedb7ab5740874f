// Loop tests, coincidence tests and segment intersection of the engine, and
// the operations on the control nets of its point grid.
//
// Parameter places compare within 1e-5, surface points within 5e-6.
#pragma once

#include <cstddef>
#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

inline constexpr double kLoopTol2 = 1e-5;   // (u, v) coincidence, point in loop
inline constexpr double kPointTol2 = 5e-6;  // 3D coincidence, short segments, smoothness

// ---- loops ----------------------------------------------------------------------------

// 2 on the loop (within 1e-5), 1 inside, 0 outside; points closed by a
// repeat of the first.
int point_in_loop2(double u, double v, const UV2* points, size_t count);
// Rectangle classes are the first engine's (vdm::kRectEven, kRectOdd,
// kRectHoldsLoop); *crossing set when a loop crosses the rectangle.
int classify_cell_rect2(const std::vector<Loop2>& loops, const std::vector<LoopBox2>& boxes, double ulo,
                        double uhi, double vlo, double vhi, int* crossing);
int loop_straddles_rect2(double ulo, double uhi, double vlo, double vhi, const UV2* points, size_t count);
int rect_inside_box2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi);
int box_inside_rect2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi);
int box_meets_rect2(const LoopBox2& box, double ulo, double uhi, double vlo, double vhi);
void loop_box2(const UV2* points, size_t count, LoopBox2* box);
// One box per loop into boxes. 1 (the vector grows; an allocation failure
// sets the run's memory flag and answers 0).
int build_loop_boxes2(PatchRun2& run, const std::vector<Loop2>& loops, std::vector<LoopBox2>& boxes);

// ---- coincidence and intersection ----------------------------------------------------

int nodes_coincide2(const GridNode2* a, const GridNode2* b);
int points_coincide2(const UV2& a, const UV2& b);
int same_xyz2(const double* a, const double* b);
// As the first engine's step_past.
void step_past2(double a, double x, double* out);
// The meeting point of lines a-b and c-d: 1, or 0 when parallel; with check
// set the point must lie on both segments, their boxes widened by 1e-5.
int segment_intersection2(int check, UV2 a, UV2 b, UV2 c, UV2 d, double* u, double* v);

// ---- control nets ------------------------------------------------------------------------

// A net: 16 points (48 doubles), 4 rows of 4; a row runs along v.
// Rows 4p..4p+3, points 4q..4q+3 of a grid with 4a points per row.
void extract_patch_net2(const double* grid, int32_t a, int32_t p, int32_t q, double out[48]);
// Halves a net at v = 1/2: 4 rows of 8 points (96 doubles), points 0-3 of each
// row the low half, 4-7 the high half.
void split_net_v2(const double net[48], double out[96]);
// 2 when in every row the first and last point coincide, else 1.
int rows_closed2(const double* grid, int32_t rows, int32_t points_per_row);
// 2 when the first and last rows coincide point by point, else 1.
int end_rows_equal2(const double* grid, int32_t rows, int32_t points_per_row);
// |a - b|.
double net_point_distance2(const double* a, const double* b);
// Lengths |A1A2|, |A2A3|, |B1B2|, |B2B3| all at least 5e-6 and
// |A1A2|/|A2A3| - |B1B2|/|B2B3| <= 5e-6.
int ratio_match2(const double* a1, const double* a2, const double* a3, const double* b1, const double* b2,
                 const double* b3);
// The unit vectors from m towards a and b point opposite (dot within 5e-6 of -1).
int opposite_directions2(const double* a, const double* m, const double* b);
// Smooth across the corner at 1-based row a, point b (codes: 1 open, 2 closed).
int corner_smooth2(const double* grid, int32_t n, int32_t m, int32_t a, int32_t b, int32_t v_closed,
                   int32_t u_closed);
// flags[p * m + q] = corner_smooth2(4p, 4q) for every patch; flags holds n x m.
void fill_patch_smooth_flags2(const double* grid, int32_t n, int32_t m, int32_t v_closed, int32_t u_closed,
                              int32_t* flags);

}  // namespace pmesh
