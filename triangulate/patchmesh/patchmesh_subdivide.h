// Adaptive subdivision of the engine's Bezier patches into grid cells, and
// the grid of a whole surface built from them.
//
// A patch's control net (16 points, 4 rows of 4, a row running along v) is
// halved by de Casteljau's construction until each cell is flat enough for
// the chord tolerance, short enough for the edge-length limit and holds no
// whole trim loop; every leaf becomes a cell of four nodes and four lines,
// and the halves are joined on the way up.
#pragma once

#include <cstdint>
#include <vector>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Verdicts of chord_test2 and edge_length_test2.
inline constexpr int kSplitNone2 = 0;
inline constexpr int kSplitU2 = 2;  // split at the middle of u
inline constexpr int kSplitV2 = 3;  // split at the middle of v

// Intervals this short or shorter are not split.
inline constexpr double kSmallestSplit2 = 1e-4;
// Below this depth the flatness and length tests still count.
inline constexpr int kDeepestTestedDepth2 = 9;

// One patch's subdivision: what it reads of the run and what it leaves. A
// patch's work runs on one thread, with that thread's pool.
struct PatchWork2 {
  const PatchRun2* run = nullptr;  // tolerances and switches
  GridPool2* pool = nullptr;       // where the cells' records come from
  // The loops whose boxes meet the patch and their boxes (null: the run's);
  // the others neither cross, hold nor surround any of its cells.
  const std::vector<Loop2>* loops = nullptr;
  const std::vector<LoopBox2>* boxes = nullptr;
  int32_t error = 0;               // 0 or the code of the failure
  bool leaf_failed = false;        // a leaf got no records: message 343 is due
  int one_shot = 0;                // lets a net with two collapsed edges split once
};

// Halves a net at u = 1/2: 8 rows of 4 points (96 doubles), rows 0-3 the low
// half, rows 4-7 the high half.
void split_net_u2(const double net[48], double out[96]);
// 3 (split in v), 2 (split in u) or 0 for the net against the tolerance. A
// net whose two rows (columns) are collapsed answers 3 (2) while *one_shot
// is 0 and sets it; any other net clears it.
int chord_test2(const double net[48], double tol, int* one_shot);
// 3 when a row's end-to-end chord exceeds the limit in some coordinate,
// else 2 when a column's does, else 0.
int edge_length_test2(const double net[48], double limit);
// One leaf cell: nodes (ulo, vlo), (ulo, vhi), (uhi, vhi), (uhi, vlo) of the
// type with the net's corner points, u-lines at ulo and uhi, v-lines at vlo
// and vhi. 1, or 0 (nothing kept) when the pool had no records.
int make_leaf_cell2(GridPool2& pool, const double net[48], int32_t type, double ulo, double uhi, double vlo,
                    double vhi, SubGrid2* out);
// The grid of one net over [ulo, uhi] x [vlo, vhi] at the depth (0 for a
// whole patch) into *out. 1, or 0 with work.error set (5 subdivision).
int subdivide_patch2(PatchWork2& work, const double net[48], double ulo, double uhi, double vlo, double vhi,
                     int depth, SubGrid2* out);

// The grid of the whole surface of the run: every patch subdivided (on all
// cores, each from a cleared one-shot flag), joined patch after patch along
// each row and row after row, the seams of a closed surface stitched (v after
// each row, u at the end). The records end in run.pool. 1, or 0 with the
// run's error set (the memory flag and message 343 when records ran out).
int build_surface_grid2(PatchRun2& run, SubGrid2* out);

}  // namespace pmesh
