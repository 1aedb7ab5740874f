// Crossings of two plain 2D curves (POLYL2 open, POLYG2 closed with its
// closing segment implied). Both work on copies: a closed curve gets its
// first point repeated, runs of points equal within 0.001 collapse to one.
// Segments whose boxes are strictly apart never meet; segments that are both
// vertical or both horizontal, or that share an x and a y extreme (an L or T
// corner), are not cut. A crossing counts up to 1e-6 beyond a segment's ends.
#pragma once

#include <cstdint>
#include <vector>

// out becomes a NODE / LINESET list of the pieces of a cut at every crossing
// with b, in order along a: POLYL2 records with a's header, coloured 13 and
// 11 in turn, the last one 1; pieces of fewer than two points or of
// coincident points are left out. A piece that stays whole is closed when
// its ends meet (a quadrilateral without the repeated point; otherwise it
// takes a's kind when it starts where a does). Answers 1 when a was cut, 0
// when it was not (out holds a alone), -1 when more than 12 coincident
// segment pairs were met (out holds a alone).
int intersect_curves_2d(const int32_t* a, const int32_t* b, std::vector<int32_t>* out);

// 1 when a segment of a meets a segment of b, 0 otherwise (also for a curve
// of fewer than three points).
int curves_touch_2d(const int32_t* a, const int32_t* b);
