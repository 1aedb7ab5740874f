// Where a line meets a bicubic Bezier patch: the patch is turned into a frame
// whose z axis is the line, scaled to integers and subdivided in exact
// integer arithmetic; sub-patches whose nets lie on one side of the line are
// dropped, and at the last level the nets' cells are cut with the line.
#pragma once

#include <cstdint>
#include <vector>

// Forgets the cached ray frame; callers reset before casting a new ray over a
// surface's patches.
void reset_ray_patch_search();

// 1 when the origin lies strictly inside the box (min x, y, z, max x, y, z)
// or the whole line (both ways from the origin) meets one of its faces.
int ray_hits_box(const double origin[3], const double dir[3], const float box[6]);

// 0 when (0, 0) lies outside the quadrilateral of integer points (x, y
// pairs), 1 inside, 2 on its boundary: the exact rule of point_in_polygon_2d.
int point_in_quad_at_origin(const int32_t quad[8]);

// The exact rule of point_in_polygon_2d on integer points (x, y pairs, the
// last joining the first): 0 outside, 1 inside, 2 on the boundary.
int point_in_int_polygon(int64_t x, int64_t y, const int32_t* points, int count);

// Loops that cut holes into a surface for the ray search, in integer
// parameter coordinates: x runs with the row parameter, y with the column
// parameter, the whole surface of patch_rows x patch_cols patches spanning
// 0 .. 2^30 both ways.
struct RayTrimLoop {
  int32_t box[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  std::vector<int32_t> points;    // x, y pairs
};
struct RayTrimLoops {
  int patch_rows = 1, patch_cols = 1;
  // The patch being tested (0-based), set by the caller before each patch.
  int patch_row = 0, patch_col = 0;
  std::vector<RayTrimLoop> loops;
};
// The scale of the loops' coordinates: 2^30 / patch_rows and 2^30 / patch_cols
// (integer divisions; counts below 1 count as 1).
void set_trim_parameter_ranges(RayTrimLoops* t, int patch_rows, int patch_cols);
// The POLYG2 loops of a trim group (x the column, y the row parameter in patch
// units) for a surface of patch_rows x patch_cols patches.
RayTrimLoops ray_trim_loops_of_group(const int32_t* trim_group, int patch_rows, int patch_cols);

// The line from `origin` along the unit `dir` against the patch (16 points of
// 3 floats, 4 rows of 4): 1 when it meets it nearer to the origin than
// |*best| (signed distance along dir; callers start at 1e30 and carry it from
// patch to patch): then *best, the world hit point, a world normal (not of
// unit length) and the patch parameters (row, column, 0..1 each) are set.
// 0, outputs untouched, otherwise. Depth 6 is the callers' subdivision depth
// (0..6; below 0 counts as 0, above 6 as 6). With trim loops, a hit lying in
// an odd number of them (boundary included) is passed over.
int ray_bezier_patch_hit(const double origin[3], const double dir[3], double* best,
                         const float net[48], float hit[3], float normal[3], float* row_param,
                         float* column_param, int depth, const RayTrimLoops* trims = nullptr);
