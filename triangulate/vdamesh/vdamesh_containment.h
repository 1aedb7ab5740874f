// Where parameter rectangles and points lie relative to the trim loops of a
// run. Loops come as a null-terminated array of loop pointers with one
// LoopBox per loop in the same order; a loop's points are its vertex
// entries, the last repeating the first.
#pragma once

#include <cstdint>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Rectangle classes of classify_cell_rect and the subdivision.
inline constexpr int kRectEven = 0;       // inside an even number of loops
inline constexpr int kRectOdd = 1;        // inside an odd number, or crossed by a loop
inline constexpr int kRectOutside = 4;    // even, below the top level of a subdivision
inline constexpr int kRectHoldsLoop = 5;  // a loop lies wholly inside it
inline constexpr int kRectUntrimmed = 6;  // the run has no loops

// 5 when a loop's box lies inside the rectangle, 1 (crossing set) when a loop
// crosses it, else the parity of the loops whose boxes hold it with none of
// their points in or on it. Exact comparisons.
int classify_cell_rect(trimk::TrimLoop* const* loops, const LoopBox* boxes, double ulo, double uhi, double vlo,
                       double vhi, int* crossing);
// 2 on the loop (within the parameter tolerance), 1 inside, 0 outside.
int point_in_loop(const VdameshRun& run, double u, double v, const trimk::TrimVertex* entries, int32_t count);
// 1 when the points (closing repeat excluded) fall into more than one of:
// outside, strictly inside, on the rectangle's border.
int loop_straddles_rect(double ulo, double uhi, double vlo, double vhi, const trimk::TrimVertex* entries,
                        int32_t count);
int rect_inside_box(const LoopBox& box, double ulo, double uhi, double vlo, double vhi);
int box_inside_rect(const LoopBox& box, double ulo, double uhi, double vlo, double vhi);
int box_meets_rect(const LoopBox& box, double ulo, double uhi, double vlo, double vhi);
void loop_box(const trimk::TrimVertex* entries, int32_t count, LoopBox* box);
// 1 when (u, v) lies inside or on an odd number of loops.
int point_inside_trims(const VdameshRun& run, trimk::TrimLoop* const* loops, const LoopBox* boxes, double u,
                       double v);
// One box per loop into *boxes (free with mm_free); 1, or 0 with the memory
// flag set.
int build_loop_boxes(VdameshRun& run, trimk::TrimLoop* const* loops, LoopBox** boxes);

}  // namespace vdm
