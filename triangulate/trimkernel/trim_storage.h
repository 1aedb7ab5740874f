// Point, vertex-list and segment storage of the trimming-loop kernel, and
// the event lists, search trees and loop queue of a matching run.
//
// Every record comes zero-filled from mm_malloc; failures answer 0 or null
// and leave the records they did not finish as they were.
#pragma once

#include <cstdint>

#include "triangulate/trimkernel/trim_types.h"

namespace trimk {

// ---- points and users ----------------------------------------------------------

TrimUVPoint* trim_uvpoint_new(TrimContext* context);
// Runs the vertex-release hook when run_hook is set and the point has a seam
// mark, takes the point off its TrimXYZPoint (freed with its last user) and
// frees it. Null is ignored.
void trim_uvpoint_free(TrimContext* context, TrimUVPoint* point, bool run_hook = true);
TrimXYZPoint* trim_xyz_new(TrimContext* context);
// With n empty user slots.
TrimXYZPoint* trim_xyz_new_users(TrimContext* context, int32_t n);
// Frees a point without users (and its slots): 1; a point with users is left
// alone: 0.
int trim_xyz_free(TrimContext* context, TrimXYZPoint* point);
// Stores (loop, uv) in the first empty slot, growing the slots by 2 when they
// are full; uv then points at the point. 0 when memory is short (the point
// keeps its users).
int trim_xyz_add_user(TrimXYZPoint* point, int32_t loop, TrimUVPoint* uv);
// Clears uv's slot in its point and detaches it; 1 when that freed the point
// (its last user), else 0.
int trim_xyz_remove_user(TrimContext* context, TrimUVPoint* uv);
// Changes the loop id recorded for uv in its point's slots.
void trim_xyz_set_user_loop(TrimUVPoint* uv, int32_t loop);
// The point of the first slot with that loop id, or null.
TrimUVPoint* trim_xyz_find_user(const TrimXYZPoint* point, int32_t loop);
// Moves every user of a to b (a is freed with its last user); a == b does
// nothing. 1, or 0 when b could not take a user.
int trim_xyz_merge(TrimContext* context, TrimXYZPoint* a, TrimXYZPoint* b);

// ---- vertex lists ----------------------------------------------------------------

// n entries (list->closed decides the form): closed: n - 1 new points and a
// closing entry repeating point 0 (flags 0xc0); open: n new points, the last
// entry flagged 0x40. Each point gets a TrimXYZPoint with 2 empty user slots
// unless no_xyz (the caller registers the users). Capacity n + max(n / 10,
// 10). 0 on failure, with everything made freed.
int trim_vertex_list_init(TrimContext* context, TrimVertexList* list, int32_t n, bool no_xyz);
// Frees every entry's point (not the closing repeat), returns the partner edge
// of every matched entry to the pool, empties the pool, frees the entries and
// clears the list.
void trim_vertex_list_free(TrimContext* context, TrimVertexList* list);
// Opens a zeroed slot at index (growing by capacity / 16 from capacity 160 on,
// else by 10). 0 when memory is short.
int trim_vertex_list_insert_slot(TrimVertexList* list, int32_t index);
// A slot at index holding a new point owned by the loop; the point, or null
// (the slot removed again).
TrimUVPoint* trim_loop_insert_point(TrimContext* context, TrimLoop* loop, int32_t index);
// The same with a new TrimXYZPoint of 2 slots whose first user is the point.
TrimUVPoint* trim_loop_insert_point_with_xyz(TrimContext* context, TrimLoop* loop,
                                             int32_t index);
// Frees the entry's point unless it is the closing repeat, returns a matched
// entry's partner edge to the pool.
void trim_vertex_entry_release(TrimContext* context, TrimVertex* entry);
// Removes n entries at index, releasing them. A closed list keeps its closing
// entry equal to entry 0; the new last entry gets flag 0x40.
void trim_vertex_list_remove(TrimContext* context, TrimVertexList* list, int32_t index,
                             int32_t n);
// Index of the entry holding the point, or -1.
int32_t trim_vertex_list_find(const TrimVertexList* list, const TrimUVPoint* point);
// Stores the point at index; index 0 also sets the closing entry of a closed
// list, the last index also entry 0.
void trim_loop_set_point(TrimVertexList* list, int32_t index, TrimUVPoint* point);

// ---- segments ---------------------------------------------------------------------

// A pooled or new record with its words cleared, or null.
TrimEdge* trim_edge_new(TrimContext* context);
// Back to the context's pool (null ignored).
void trim_edge_release(TrimContext* context, TrimEdge* edge);
// Frees every pooled record.
void trim_edge_pool_free(TrimContext* context);
// a == b, or the same loop with the same start and end points.
bool trim_edge_same(const TrimEdge* a, const TrimEdge* b);
// Float box of the edge's two 3D points.
TrimFloatBox trim_edge_float_box(const TrimEdge* edge);

// ---- trees of a matching run ---------------------------------------------------------
//
// Tree items are BoxItem records (user: the TrimEdge of the segment tree, or
// the TrimLoop of the loop tree; the slot table does not grow during a run).
// Trees are made with trim_tree_item_release as release callback and the
// TrimMatch as its data.

// A cleared item, or null.
BoxItem* trim_tree_item_new();
// Inserts it and raises the tree's count (and its maximum); 1, or 0 when
// memory is short.
int trim_tree_insert_edge(TrimTree* tree, BoxItem* item);
// For the segment tree first marks the item's edge used in the four event
// lists; then removes the item (which frees it) and lowers the count.
void trim_tree_remove_edge(TrimMatch* match, TrimTree* tree, BoxItem* item);
// The release callback (data: the TrimMatch): a node is freed by the tree;
// an item is freed, and its edge goes back to the pool while the segment
// tree is being released.
int trim_tree_item_release(void* match, void* object, int reason);
// A new edge for the loop's segment starting at entry, in the tree under the
// edge's float box; the entry's item is set. 1, or 0 (nothing left made).
int trim_tree_add_loop_edge(TrimContext* context, TrimTree* tree, int32_t loop, int32_t entry);
// Clears the tree items of every live loop and its entries (after a run).
void trim_clear_tree_items(TrimContext* context);

// ---- events ---------------------------------------------------------------------------

// Appends a copy (growing by 8 zeroed entries); 0 when memory is short.
int trim_event_list_add(TrimEventList* list, const TrimEvent& event);
// Sets kEventUsed on the first entry whose candidate is the same edge; 1
// when one was found.
int trim_event_list_mark_used(TrimEventList* list, const TrimEdge* edge);
// The same on the run's four lists; 1 when any was found.
int trim_event_lists_mark_used(TrimMatch* match, const TrimEdge* edge);
void trim_event_list_free(TrimEventList* list);

// ---- loop queue -----------------------------------------------------------------------

// Room for n loops; the cursor at the first live loop. 0 when memory is short.
int trim_loop_queue_init(TrimMatch* match, int32_t n);
// Queues the loop and sets kLoopQueued unless it is done or queued.
void trim_loop_queue_push(TrimMatch* match, int32_t loop);
// The next queued loop that is not done, else the next live loop in slot
// order that is not done; it leaves the loop tree, kLoopQueued is cleared
// and kLoopDone set. 0 when none is left.
int32_t trim_loop_queue_next(TrimMatch* match);
void trim_loop_queue_free(TrimMatch* match);
// trim_edge_pool_free and trim_loop_queue_free.
void trim_pools_free(TrimMatch* match);

}  // namespace trimk
