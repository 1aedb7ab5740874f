// The region common to two trim groups of one surface, and its two building
// blocks: cutting loops at the crossings with other loops, and joining open
// pieces end to end.
//
// A trim group (NODE / INTERSET2) keeps the part of the domain that lies
// inside an odd number of its closed loops. Only closed linear loops (POLYG2)
// take part; other children are carried to the result unchanged.
#pragma once

#include <cstdint>
#include <vector>

// `out` becomes a NODE / INTERSET2 group of the pieces of q's closed loops
// cut at every crossing with p's children (plain curves, intersect_curves_2d);
// a piece that overlaps a cutter along more than 12 segments is left out.
void cut_loops_by_loops(const int32_t* p, const int32_t* q, std::vector<int32_t>* out);

// Joins the open linear pieces of the group end to end in place (points
// coincide within 0.001 each way); a piece whose ends meet becomes POLYG2
// without its last point.
void join_trim_pieces(std::vector<int32_t>* group);

// `out` becomes the trim group of the region common to a and b, trim groups
// of the surface (a grid surface; its domain is used). a and b are not
// changed; either may be null (a group without loops: nothing kept).
void intersect_trim_regions(const int32_t* surface, const int32_t* a, const int32_t* b,
                            std::vector<int32_t>* out);
