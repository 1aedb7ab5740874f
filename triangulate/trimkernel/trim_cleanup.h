// Segment operations of the boundary matching: splitting a segment at a 3D
// point of another loop, pairing segments that join the same two 3D points,
// collapsing segments whose ends should be one point, and the clean-up of
// short unmatched segments and spikes at the end of a matching run.
//
// Distances are squared 3D distances; the tolerances are the context's point
// tolerance and short-segment tolerance.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Which end a projection onto the segment lands on: -1 start, -2 end, else
// code (a projection code of trim_project_point; 0: none within tolerance,
// which then picks the nearer end).
int trim_split_classify(TrimUV uv, const TrimVec& xyz, int code, const TrimEdge* segment);

// Splits the segment where P projects onto its surface curve: the index of the
// new entry (flag 0x10, a user of P; the second part gets its own edge in the
// tree and the segment ends at the new point), or -1 / -2 when P was merged
// into the start / end point instead; 0 on failure.
int32_t trim_split_segment(TrimContext* context, TrimTree* tree, TrimXYZPoint* p,
                           TrimEdge* segment);

// The nearest entry before (direction not 1) or after (direction 1) index
// whose 3D point differs from the entry's; closed lists wrap. 1 with *out
// set, or 0 when there is none.
int trim_step_distinct(const TrimVertexList* list, int32_t index, int direction, int32_t* out);

// The unmatched segment in the tree that joins the same two 3D points as the
// segment, the segment itself when its ends share one point, or null.
TrimEdge* trim_find_partner(TrimContext* context, const TrimEdge* segment);

// Marks the segment matched with the partner: its tree item leaves the tree
// (its edge marked used in the event lists), its entry gets flag 0x20 and the
// partner, and its loop's unmatched count drops by one.
void trim_pair_with(TrimEdge* segment, TrimMatch* match, TrimEdge* partner);

// 1 when a partner was found and both segments were paired.
int trim_match_edge(TrimMatch* match, TrimEdge* segment);

// The segment's start moves to the (u, v) midpoint, its two 3D points merge
// into one at their mean weighted by users, and it is paired with itself.
// 1, or 0 when the merge failed.
int trim_collapse_segment(TrimMatch* match, TrimEdge* segment);

// Collapses the segment starting at entry into the 3D point of its end and
// matches it with a new edge of itself. 1, or 0 on failure.
int trim_collapse_pair(TrimContext* context, TrimLoop* loop, int32_t entry);

// Collapses short unmatched segments and runs and removes spikes from every
// live loop; 1, or 0 at the first failure.
int trim_clean_loops(TrimContext* context);

}  // namespace trimk
