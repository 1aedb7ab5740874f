// A new vertex on a loop edge, and the matching vertex on the edge of the
// neighbouring loop that the edge was paired with, so that both surfaces
// keep one shared 3D point there.
//
// During a run of the first engine the loops of the surface and group being
// triangulated hold (v, u); the inserted point is in their order.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Results of an insertion (texts in trim_split_status_text).
inline constexpr int kSplitDone = 1;
inline constexpr int kSplitNoMemory = 0;
inline constexpr int kSplitNearEnd = -1;
inline constexpr int kSplitNoNeighbour = -2;
inline constexpr int kSplitNoApproximation = -3;
inline constexpr int kSplitRefused = -4;
inline constexpr int kSplitEvaluation = -5;

// Inserts point into the loop's edge that starts at entry index. *entries
// (when given) receives the loop's entries afterwards, *moved (when given)
// the entry that now holds the edge's start point. 1, 0 (memory), -2 (the
// neighbour had no point there: the new vertex collapsed onto the nearer
// end), -4 (a notification refused) or -5 (the surface failed); -1 when no
// edge starts at index.
int trim_insert_edge_point(TrimContext* context, TrimLoop* loop, int32_t index, TrimUV point,
                           TrimVertex** entries, int32_t* moved);
// The work of trim_insert_edge_point.
int trim_split_edge_shared(TrimUV point, TrimContext* context, TrimLoop* loop, int32_t index);
// The new vertex at index + 1 collapses onto the nearer end of its edge; the
// neighbour's edge (its entry neighbour_index) keeps its pairing with the
// longer part. 1 (or the notification's answer), 0 when memory is short.
int trim_split_edge_one_sided(int32_t neighbour_index, TrimContext* context, TrimLoop* loop,
                              int32_t index, TrimLoop* neighbour);
// The text of an insertion result.
const char* trim_split_status_text(int code);

}  // namespace trimk
