// Sweeps of the 2D sections of a section set (a SECTIONSET list of BEZ_CURV2
// sections) along one 3D Bezier-form path, or between two rails, into a
// Bezier grid surface (a SURFACE list of BEZ_CURV3 rows, one a section point).
#pragma once

#include <cstdint>
#include <vector>

// Splits every segment of the path that turns by more than 1.5 radians
// between its first and last legs: in two at 0.5, or in three (at 0.25, then
// the rest at 0.66) above 3 radians. The record grows in its vector; a NODE
// list stands for its first child. Answers the path's point count.
int subdivide_sharp_segments(std::vector<int32_t>& path);

// Places the set's section for each joint of the path in the moving frame
// (the horizontal slope direction on a planar path, or with planar set),
// turned by the set's orientation and mirror settings and by (joint - 1)
// twist radians, and builds the surface through the rows into out. first is
// the set's first section. Mode 2 leaves sharp segments unsplit. With
// collect (a NODE list), the sections for the joints are appended there
// instead and no surface is built. 9999 when twist is not 0, else 1; 0 after
// message 51 when the path has no length at a joint (out untouched). The
// caller's path is not changed.
int sweep_section_one_rail(const int32_t* path, int32_t* set, const int32_t* first,
                           std::vector<int32_t>& out, std::vector<int32_t>* collect, float twist,
                           int planar, int mode);

// Scales the set's section for each joint to span the two rails (uniformly,
// or across the rails only when the set's word 7 is 1), lays it across the
// mean rail direction from rail1 to rail2 and builds the surface through the
// rows into out. With collect, a copy of each joint's section (before
// scaling) is appended there as well. The surface builder's answer, or 0
// after message 52 (different point counts) or 53 (one rail closed, the
// other open), out untouched.
int sweep_section_two_rails(const int32_t* rail1, const int32_t* rail2, int32_t* set,
                            std::vector<int32_t>& out, std::vector<int32_t>* collect);

// Unit tangent of rail1 and unit span from rail1 to rail2 at point k, taken
// from a nearby joint while they are parallel.
void rail_span_vector(const int32_t* rail1, const int32_t* rail2, int k, float T[3], float S[3]);

// Lays the row (points (x, y, 0)) with x along the span S and y along the
// section normal T x S, kept on the side of the previous normal F (updated),
// and fits it from rail1's to rail2's point k.
void place_section_between_rails(int32_t* row, const int32_t* rail1, const int32_t* rail2,
                                 const float T[3], const float S[3], int k, float F[3]);
