// Groups of curves that are to carry a surface: even handle ratios at the
// joints of Bezier rows, a polyline cut where it comes closest to another,
// and the two families of a curve network oriented so that every cross curve
// starts on the first guide curve.
//
// Rows and networks are NODE lists of BEZ_CURV3 curves (4 points a segment;
// at joint j, P(j - 1) is the incoming and P(j + 2) the outgoing handle).
// Polylines are POLYL3 point lists.
#pragma once

#include <cstdint>
#include <vector>

// At every joint the mean ratio of incoming to outgoing handle length over
// all rows; each row's handle on its flatter side is rescaled to it. Rows
// shorter than the first are passed over at joints they lack.
void equalize_joint_handle_ratios(int32_t* rows);

// Splits p (more than 3 points) where it comes closest to q (more than 3
// points, boxes overlapping): r gets p up to the split point X, s gets p from
// X on, and q's nearest point moves onto X. 1 when split; 0 (nothing changed)
// when the closest approach is at an end of p or no pair of segments is near.
int split_polyline_at_closest_approach(const int32_t* p, int32_t* q, std::vector<int32_t>* r,
                                       std::vector<int32_t>* s);

// Reverses whole families or single cross curves so that cross curve i
// starts at the start of the first guide's segment i (the last one at the
// guide's end). 1 when oriented; 0 when a cross curve has the wrong point
// count or starts nowhere on the guide, both lists then unchanged.
int orient_curve_network(int32_t* cross, int32_t* guides, float tolerance);
