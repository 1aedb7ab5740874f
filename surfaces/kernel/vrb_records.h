// The ring elements of a variable-radius blend segment and its radius
// profile. A segment's ring of BlendSpecialPoints marks where its final trace
// is interrupted (bump bridges) and the segment's own end; the elements come
// from the kernel's current chain.
//
// The radius profile: over every run of segments whose radius keeps rising
// (or falling), the radius as a function of the length along the blend is a
// cubic Hermite curve through the radii at the positions, with Akima slopes
// and slope 0 where the run meets an extremum or a constant stretch. Each
// segment's radius weights tabulate 1 - h(t)/D over its spine parameter t in
// [0, 1]: 1 on the start-radius spine, 0 on the end-radius spine. Constant
// segments keep the linear weights they were given. Where both Akima weights
// vanish (collinear profile points) the slope is the mean of the two chord
// slopes; a slope that still cannot be formed is kernel error 1.
#pragma once

#include "surfaces/kernel/blend_types.h"

// A fresh element: kind 7, no positions, side -1, no trace, every double
// -1.0, no owner or pieces; previous and next unset.
BlendSpecialPoint* new_bump_bridge();
// A fresh element linked directly in front of (after) the given one; with
// null a ring of one.
BlendSpecialPoint* new_blend_special_point_before(BlendSpecialPoint* element);
BlendSpecialPoint* new_blend_special_point_after(BlendSpecialPoint* element);

// Profile points of a run: x the length along the blend, y the radius.
struct ProfilePoint {
  double x;
  double y;
};

// N = max(50, (small positions + large positions) / 2).
int vrb_weight_count(const VrbSegment* segment);
// The run starts of the set: a segment starts a run when its direction is
// not 2 and differs from its previous segment's (none counts as different).
void detect_mono_sequence(VrbSegmentSet* set);
// The profile of the run starting at first and the weights of its segments.
void calc_bulge_rball(VrbSegment* first);
// The slope at point a of the points 0 .. b (a = 0 the start, a = b the end).
void radius_profile_slope(int a, int b, const ProfilePoint* points, double* slope);
// The segment's weights from the profile points p[0], p[1] and slopes m[0], m[1].
void fill_radius_weights(VrbSegment* segment, const ProfilePoint* p, const double* m);
