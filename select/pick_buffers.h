// The two cached point-pick buffers of the selection: stale after every view
// change, rebuilt by the next point pick. Nothing is cached yet, so nothing
// is ever pending.
#pragma once

// Marks the buffers stale (flag 1) or fresh (0).
void set_pick_buffer_dirty(int flag);
// Frees both buffers and marks them stale.
void free_pick_buffers();
// 1 while the buffers are stale.
int pick_buffers_stale();
// Whether a point pick waits for the buffers: always 0.
int pick_buffers_pending();
