// The entry of the trimmed-patch engine: one trimmed region of a surface of
// n x m bicubic Bezier patches into triangles (and unit corner normals).
//
// The grid holds 4n rows of 4m points (x, y, z), patch (i, j) rows 4i..4i+3,
// points 4j..4j+3; its parameter plane is u in [0, n], v in [0, m]. The
// loops (null or empty: the whole domain) are (v, u) pairs, an outer loop
// and its holes, each closed by repeating its first point; they are read
// only. The chord tolerance and the edge-length limit each take part when
// above 1e-5.
//
// Output: with a triangle callback installed on this thread
// (ScopedTriangleCallback2) every triangle goes there and out->count counts
// on; otherwise out->count nonzero appends to out's arrays (from an earlier
// run), 0 starts fresh arrays of 250 triangles (normals only when wanted).
// On success out->count is the new total; on a memory failure it counts the
// triangles made so far, on any other failure it is as on entry; the arrays
// (which growth may have moved) are kept in out. The caller frees the
// arrays with free_triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "surfaces/patch_triangulation.h"
#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// 1 on success; 0 when the run failed (reported on stderr: "Tarvolund:
// triangulation error #..."), the grid or n, m were refused, both tolerances
// are at most 1e-5 ("ERROR :erraneous tolerances, give again"), memory
// ran out (also when an allocation throws; the memory line is reported), or
// the call came from inside a triangle callback. Cells whose
// polygons could not be gathered whole (error 11) are reported and counted
// in *cells_cut_short (when given); the run still succeeds. Without a
// callback a success ends with the count notice "Tarvolund: N triangles"
// through the message service (message_end_hook), not on stderr.
int triangulate_trimmed_patches(const double* grid, int32_t n, int32_t m, const TrimLoopSet2* loops,
                                double chord_tol, double edge_tol, TriangleArrays2* out, int want_normals,
                                int32_t* cells_cut_short = nullptr);

// Frees an output array (null: nothing).
void free_triangles(double* array);

// The engine as the surface front end calls it (set_patch_triangulation_engine):
// points of patch_rows x 4 rows and patch_cols x 4 points a row, appended to
// *out. 1, or 0 with nothing appended.
int triangulate_patch_region(const std::vector<double>& points, int patch_rows, int patch_cols,
                             const PatchLoops* loops, double tolerance, double second_tolerance, bool want_normals,
                             PatchTriangles* out);

}  // namespace pmesh
