// Subdivision of one Bezier patch of a run into grid cells: the patch is
// halved, its definition with it, one direction at a time until its surface is
// flat and short enough for the run's tolerances, holds no whole trim loop
// and no more trim points than the run allows; every leaf becomes a cell of
// four grid nodes and four lines, and the halves are joined on the way up.
//
// Run frame: u is the run's first parameter (the surface's second), v its
// second. A copied patch net has R rows of C points, row r running along v
// at the r-th control position in u.
#pragma once

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Split answers of flatness_split and length_split.
inline constexpr int kSplitNone = 0;
inline constexpr int kSplitU = 2;
inline constexpr int kSplitV = 3;

// Forced splits of a cell that holds a whole loop end with error 13 below
// this width (in patches) or at this depth.
inline constexpr double kSmallestForcedCell = 1e-4;
inline constexpr int kDeepestForcedSplit = 40;
// Flatness and length splits stop at this depth.
inline constexpr int kDeepestToleranceSplit = 20;

// Frees the handle in *slot, if any, and stores a new handle for patch j
// (along u) and k (along v) of the surface definition there: 1, or 0 when
// the library failed.
int get_patch_definition(UtilHandle* surface, int j, int k, UtilHandle** slot);
// The two halves of a patch definition, the low half first: direction 1
// halves u, 0 halves v. 1, -1 when memory ran short, 0 on another failure.
int split_definition(UtilHandle* patch, int direction, UtilHandle* halves[2]);
int split_definition_first(UtilHandle* patch, UtilHandle* halves[2]);
int split_definition_second(UtilHandle* patch, UtilHandle* halves[2]);

// One cell of four corner nodes of the type, at (ulo, vlo), (ulo, vhi),
// (uhi, vhi), (uhi, vlo), with u-lines at ulo and uhi and v-lines at vlo and
// vhi, each direction a ring of two: its first u-line, first v-line and the
// node (ulo, vlo). 1, or 0 with the memory flag set (nothing kept).
int new_grid_cell(int32_t type, double ulo, double uhi, double vlo, double vhi, VertexList** u_lines,
                  VertexList** v_lines, GridNode** first);

// The patch's control points into the run's point buffer: 1 with the row
// and column counts, or 0 (with the memory flag set when the buffer could
// not grow).
int copy_patch_net(VdameshRun& run, UtilHandle* patch, int* rows, int* cols);

// 2 or 3 when the net is not flat within the chord tolerance, else 0. A net
// with closed first and last rows (or columns) answers 2 (3) once while
// *collapsed is clear and sets it; any other net clears it.
int flatness_split(const VdameshRun& run, const trimk::TrimVec* net, int rows, int cols, bool* collapsed);
// The largest distance of the inner points of a row (stride 1) or a column
// (stride C) from the chord of its end points into *deviation (0 when the
// end points are one point); 1 when it exceeds the chord tolerance.
int row_deviation(const VdameshRun& run, const trimk::TrimVec* first, int count, int stride, double* deviation);
// 1 when one of the n points lies farther than the chord tolerance from the
// plane through p0, p1, p2.
int net_off_plane(const VdameshRun& run, const trimk::TrimVec* net, int n, const trimk::TrimVec& p0,
                  const trimk::TrimVec& p1, const trimk::TrimVec& p2);
// 2 when the longer of the first and last column chords is at least the
// longer row chord and above the edge-length tolerance; 3 when the row
// chord is above it; else 0.
int length_split(const VdameshRun& run, const trimk::TrimVec* net, int rows, int cols);
// The trim points (closing repeats excluded) in the closed rectangle, summed
// over the loops whose boxes meet it.
int count_trim_points(trimk::TrimLoop* const* loops, const LoopBox* boxes, double ulo, double uhi, double vlo,
                      double vhi);
int count_loop_points_in_rect(const trimk::TrimVertex* entries, int32_t count, double ulo, double uhi,
                              double vlo, double vhi);

// The grid of one patch over [ulo, uhi] x [vlo, vhi] into its first u-line,
// first v-line and first node. loops (null-terminated, may be null for none)
// and boxes are the run's; collapsed is the run's flag for closed boundary
// rows. The caller keeps the patch definition. 1, or 0 with the error code
// set (5 memory, 4 net copy, 13 a loop too small to be separated).
int subdivide_patch(VdameshRun& run, UtilHandle* surface, const int* patch_counts, UtilHandle* patch, double ulo,
                    double uhi, double vlo, double vhi, trimk::TrimLoop* const* loops, const LoopBox* boxes,
                    VertexList** u_lines, VertexList** v_lines, GridNode** first, int depth, bool* collapsed);

}  // namespace vdm
