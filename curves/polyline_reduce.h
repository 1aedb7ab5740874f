// Reduction of 3D polylines to fewer points: a point is dropped while the
// chord from the last kept point passes within half the width of every
// point between, and chords may grow only by a factor over the last kept
// segment. The two-stage form first drops points that lie on the line of
// their neighbours, then reduces at the thinning tolerance.
#pragma once

#include <cstdint>
#include <vector>

// The point of points a..b (1-based, exclusive) of the 3D chain farther than
// sqrt(width2) from the chord line a-b: rule 0 the middle one only, 1 the
// first, 2 the farthest; 0 for none or b <= a + 1.
int find_split_point(const int32_t* chain, int a, int b, float width2, int rule);
// One reduction with width w, chord limit c and growth factor g into out
// (the input's header); the ends are kept. With `turn_test` a point whose
// neighbouring segments meet at an absolute cosine below 0.95 is kept.
void reduce_polyline_points(const int32_t* chain, float w, float c, float g, std::vector<int32_t>& out,
                            bool turn_test = false);
// The two-stage reduction at the thinning tolerance.
void reduce_polyline(const int32_t* chain, float tolerance, std::vector<int32_t>& out);

// `passes` averaging passes over a 2D or 3D plain chain in place: every
// point of a polygon, and every inner point of a polyline (whose ends stay),
// moves to the mean of itself and the next point.
void average_polyline(std::vector<int32_t>& chain, int passes);
// The 2D approximation of a plain 2D chain: thinned at the tolerance (the
// farthest point of a deviating stretch kept), then `passes` averaging
// passes; the input's header.
void approximate_polyline_2d(const int32_t* chain, float tolerance, int passes, std::vector<int32_t>& out);
