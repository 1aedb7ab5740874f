// Contour orientation, surface cropping to a trim box, and resampling of
// point chains to a point count.
//
// A loop set is a list of 2D point chains; closed loops are POLYG2 (their
// closing side implied). Orienting gives each loop the winding its nesting
// calls for: loops inside an odd number of the set's closed loops (itself
// included) are outer, counter-clockwise, header word 7 = +1; the others are
// holes, clockwise, -1; chains that are no usable loop get 0. Outer loops
// found after a hole move to the front.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kMsgTooFewPoints = 2064;

// While set, orient_contours gives the opposite windings (0 outside calls).
extern int orient_reversed;
// The number of outer loops of the last orient_contours, written when there
// were more than one (callers clear it before the call).
extern int outer_loop_count;

// Orients the loops of the set in place (see above); answers the set.
int32_t* orient_contours(int32_t* set);

// The same for a planar 3D contour set at one height: outer contours end
// counter-clockwise and holes clockwise, open chains reversed; the set
// becomes an INTERSET3. Nothing for a null or empty set.
void reverse_contour_at_level(std::vector<int32_t>* set);

// *out becomes the Bezier form of the surface cut down to the whole patches
// that the trim record's box touches; the trim record moves with the cut
// columns and rows. 1 when cut; 0 (nothing done) without a trim box, for a
// surface of another form, or a box that touches every patch.
int crop_surface_to_trim_box(const int32_t* surface, std::vector<int32_t>* out, int32_t* trim);

// *dst gets the header of src and `count` points of src at nearly equal arc
// length (a closed polygon walked round, its closing side too), open ends
// kept. 1; 0 after message 2064 when src has fewer points than count or the
// walk gives fewer than count; 1 without points for a chain that is neither
// 2D nor 3D.
int resample_polyline_to_count(const int32_t* src, int count, std::vector<int32_t>* dst);
