// Boundary matching of the loops of neighbouring surfaces, and the gap runs
// left unmatched.
//
// The matching pairs, in 3D, each loop segment with a segment of another
// surface's loop (or, on a closed surface, with the opposite side of the same
// parameter rectangle) lying on it within the point tolerance: it splits
// segments where a vertex of the other side projects onto them, so that both
// sides share their TrimXYZPoints, and marks each pair matched (flag 0x20 and
// partner). Segments without partner are the gaps.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Domain side of a parameter segment: 0 both ends on u min, 1 on u max, 2 on
// v min, 3 on v max (each within 2^-23, u tested first); -1 otherwise.
int trim_domain_side(TrimUV a, TrimUV b, double umin, double umax, double vmin, double vmax);

// Matches the boundaries of all live loops (the loops keep the vertices,
// merged points and matches made, also on failure) and then, unless flag 0x08
// is set, cleans every loop of short unmatched stretches and spikes. The
// point tolerance (option 7) is the matching distance. 1 when every loop was
// worked on and cleaned; 0 when memory ran out, a domain lookup failed, the
// progress callback (may be null) answered 0, or the context keeps no 3D
// points.
int trim_match_loops(TrimContext* context, TrimProgressFn progress, void* progress_data);

// The maximal runs of unmatched segments of every live loop, in slot order,
// into runs (cleared first; may be null to count only). A run holds the 3D
// points of its entries from its first unmatched entry to the next matched
// entry or the last entry; runs never wrap past the last entry. The number
// of runs, or -1 when the list could not grow.
int trim_collect_gap_runs(TrimContext* context, TrimGapRunList* runs);
// The runs of one loop, appended to runs (may be null); the number of runs,
// or -1 when the list could not grow.
int trim_loop_gap_runs(TrimContext* context, int32_t loop, TrimGapRunList* runs);
// Frees every run's points and the list, and clears it.
void trim_free_gap_runs(TrimContext* context, TrimGapRunList* runs);
// Frees the run's points and clears it.
void trim_free_gap_run(TrimContext* context, TrimGapRun* run);

}  // namespace trimk
