// Verification and repair of the trim loops of a context.
//
// Works in the (u, v) plane: deletes degenerate and duplicate loops, joins
// loops that share a run of vertices, unties loops that cross themselves and
// separates loops of one surface that touch or cross. Each fault found is
// written to the context's log and sent to the message callback:
//
//   duplicate code text
//   0         0    "intersecting curves"
//   0         1    "self-intersecting curve"
//   1         1    "near duplicate curves"
//   0         2    "overlapping curves"
//   0         3    "degenerated curve"
//   1         0    "exact duplicate curves"
//
// A 0 from the message callback stops the verification.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Verifies every live loop. 1 when every loop was handled; 0 when a deletion
// or an allocation failed, when the progress or the message callback answered
// 0, or when flag 0x04 or 0x10 stopped at the first crossing or overlap. The
// repairs made before stay. Both callbacks may be null.
int trim_verify_loops(TrimContext* context, TrimMessageFn message, void* message_data,
                      TrimProgressFn progress, void* progress_data);

// One clean-up step of a closed loop that may cross itself: 1 nothing (more)
// to do, -1 the loop was changed (call again), 0 failure or stop. *reported
// (may be null) keeps "self-intersecting curve" from being sent twice.
int trim_check_self_intersection(TrimContext* context, TrimMessageFn message,
                                 void* message_data, int32_t loop, int* reported);

// Doubled signed area of the loop's (u, v) polygon (fan from its first vertex).
double trim_loop_area2(const TrimLoop* loop);

}  // namespace trimk
