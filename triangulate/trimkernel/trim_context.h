// The kernel context, its options and the loop store.
//
// Results: 1 (or a positive id or count) for success, 0 for failure.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// Fills the program-wide defaults on first use; 1.
int trim_defaults_init();

// A new context with a copy of the defaults, or null when memory is short.
TrimContext* trim_context_new();
// Clears the loops and frees the slot table, the edge pool and the context.
// Null is ignored.
void trim_context_free(TrimContext* context);

// Where listings go: fn(data, line) for each line; null restores stderr.
void trim_set_log(TrimContext* context, TrimLogFn fn, void* data);
// Writes text to the context's log (stderr for a null context or log).
void trim_log(const TrimContext* context, const char* text);

// Option codes: 1 evaluator, 2 vertex-inserted notification, 3 vertex-release
// hook, 4 evaluator data, 5 notification data, 6 release-hook data (also the
// domain data), 7 point tolerance, 8 second tolerance, 9 projection
// tolerance, 10 short-segment tolerance (stored squared), 11 simplify flag,
// 12 no-3D-points flag, 13 domain callback, 14 domain data, 15 skip-clean-up
// flag, 16 simplification tolerance. 1, or 0 for an unknown code or a value
// of the wrong kind.
int trim_set_option(TrimContext* context, int code, TrimOptionValue value);
int trim_set_default_option(int code, TrimOptionValue value);
int trim_set_options(TrimContext* context, const TrimOptions* options);
int trim_set_default_options(const TrimOptions* options);
TrimOptions* trim_get_options(TrimContext* context);
TrimOptions* trim_get_default_options();

// Surface ids start at 1.
int32_t trim_new_surface_id(TrimContext* context);
// (projections - projections at the iteration limit) / projections; 1 when
// none ran.
double trim_projection_success_ratio(const TrimContext* context);
// The box of all live loops' 3D points (recomputed when not computed), or
// null when there is no live loop.
const TrimBox* trim_context_box(TrimContext* context);

// A new slot: the first free one, else the next unused one (the table grows
// by capacity / 10, at least 5). The loop is initialised and live (link -1)
// but not counted as live; 0 when memory is short.
int32_t trim_alloc_loop(TrimContext* context);
// Hands back a slot of trim_alloc_loop that never became a counted loop.
void trim_release_loop_slot(TrimContext* context, int32_t loop);

// The slot of a loop id (live or not), or null outside the table.
TrimLoop* trim_loop(TrimContext* context, int32_t loop);
const TrimLoop* trim_loop(const TrimContext* context, int32_t loop);
// Whether the id names a live loop.
bool trim_loop_live(const TrimContext* context, int32_t loop);

// Frees the loop's vertex list; 1, or 0 when it is not live.
int trim_delete_loop(TrimContext* context, int32_t loop);
// Frees every live loop's vertex list; no slot stays in use.
void trim_clear_loops(TrimContext* context);

// Live loops in slot order; null at the end.
TrimLoop* trim_first_loop(TrimContext* context);
TrimLoop* trim_next_loop(TrimContext* context, const TrimLoop* loop);
TrimLoop* trim_last_loop(TrimContext* context);
// The same by id; 0 at the end.
int32_t trim_first_loop_id(const TrimContext* context);
int32_t trim_next_loop_id(const TrimContext* context, int32_t loop);
// fn(data, loop id) for every live loop in id order; 0 as soon as fn answers
// 0, else 1.
int trim_for_each_loop(TrimContext* context, int (*fn)(void* data, int32_t loop), void* data);

int32_t trim_count_loops(const TrimContext* context);
int32_t trim_count_surface_loops(const TrimContext* context, int32_t surface);

// Fields of a slot, read without a liveness test; ids never handed out read 0 and are not written.
int32_t trim_loop_surface_id(const TrimContext* context, int32_t loop);
int32_t trim_loop_vertex_count(const TrimContext* context, int32_t loop);
void trim_loop_vertices(TrimContext* context, int32_t loop, TrimVertex** entries,
                        int32_t* count);
void trim_set_loop_group(TrimContext* context, int32_t loop, int32_t key);
int32_t trim_get_loop_group(const TrimContext* context, int32_t loop);

// Debug listing of a loop to the context's log: with print set, one line per
// entry ("[m]" matched, "[i]" inserted, index, (u,v), (x,y,z), users of its
// 3D point). The number of listed entries whose 3D point has exactly one
// user (0 without print); 0 when the loop's magic word is wrong.
int trim_print_loop(const TrimContext* context, const TrimLoop* loop, int print);

}  // namespace trimk
