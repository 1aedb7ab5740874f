// Where a line meets a bicubic Bezier patch: the patch is turned into a frame
// whose z axis is the line, scaled to integers and subdivided in exact
// integer arithmetic; sub-patches whose nets lie on one side of the line are
// dropped, and at the last level the nets' cells are cut with the line.
#pragma once

#include <cstdint>

// Forgets the cached ray frame; callers reset before casting a new ray over a
// surface's patches.
void reset_ray_patch_search();

// 1 when the origin lies strictly inside the box (min x, y, z, max x, y, z)
// or the whole line (both ways from the origin) meets one of its faces.
int ray_hits_box(const double origin[3], const double dir[3], const float box[6]);

// 0 when (0, 0) lies outside the quadrilateral of integer points (x, y
// pairs), 1 inside, 2 on its boundary: the exact rule of point_in_polygon_2d.
int point_in_quad_at_origin(const int32_t quad[8]);

// The line from `origin` along the unit `dir` against the patch (16 points of
// 3 floats, 4 rows of 4): 1 when it meets it nearer to the origin than
// |*best| (signed distance along dir; callers start at 1e30 and carry it from
// patch to patch): then *best, the world hit point, a world normal (not of
// unit length) and the patch parameters (row, column, 0..1 each) are set.
// 0, outputs untouched, otherwise. Depth 6 is the callers' subdivision depth
// (0..6; below 0 counts as 0, above 6 as 6).
int ray_bezier_patch_hit(const double origin[3], const double dir[3], double* best,
                         const float net[48], float hit[3], float normal[3], float* row_param,
                         float* column_param, int depth);
