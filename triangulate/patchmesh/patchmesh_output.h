// Triangle output of the engine: degenerate triangles dropped, corners
// mapped onto the surface, wound by the cell's reference normal, appended to
// the run's arrays or handed to its callback.
//
// Results: 1, or 0 when the output arrays could not grow (the run fails; the
// triangles made so far stay in the arrays and are counted).
#pragma once

#include <cstdint>

#include "triangulate/patchmesh/patchmesh_types.h"

namespace pmesh {

// Output arrays start with room for this many triangles and double when full.
inline constexpr int32_t kFirstCapacity2 = 250;

// Chooses the output of a run: the thread's callback when one is installed
// (nothing allocated; out->count counts on), else appending to out when its
// count is nonzero (arrays of an earlier run), else fresh arrays of 250
// triangles (normals only when wanted, else out->normals null; earlier
// normals of a run without them are freed). 0 with the memory flag set when fresh arrays cannot
// be had, or when out's count is negative or above its capacity; 0 inside a
// triangle callback (a run may not start there). At a fresh start arrays at
// hand are reused (their capacity travels with them).
int begin_output2(PatchRun2& run, TriangleArrays2* out, bool want_normals);

// Triangle with corner nodes a, b, c (their points): dropped when two share
// their (u, v) or their 3D point.
int emit_node_triangle2(PatchRun2& run, const GridNode2* a, const GridNode2* b, const GridNode2* c);
// Triangle with corners at parameter points a, b, c, evaluated on the surface.
int emit_uv_triangle2(PatchRun2& run, const UV2& a, const UV2& b, const UV2& c);
// Winds the triangle and appends it (or hands it to the callback); normals
// may be null when the run wants none.
int append_output_triangle2(PatchRun2& run, double triangle[9], double normals[9], double params[6]);
// Exchanges corners 1 and 2 (and normals and parameters 1 and 2, when given)
// when the triangle turns against the reference normal.
void orient_triangle2(const double reference[3], double triangle[9], double normals[9], double params[6]);
// Smoothness flag at (u, v): 1 inside a patch, else the flag of the patch
// whose first corner the border point is nearest to.
int patch_flag_at2(const int32_t* flags, int32_t n, int32_t m, double u, double v);

}  // namespace pmesh
