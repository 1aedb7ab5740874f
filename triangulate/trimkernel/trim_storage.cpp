#include "triangulate/trimkernel/trim_storage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "util/utilmem.h"

namespace trimk {

namespace {

template <class T>
T* make_record() {
  void* block = mm_malloc(sizeof(T));
  return block ? new (block) T{} : nullptr;
}

// Grows the point's user slots to at least n; false when memory is short.
bool reserve_users(TrimXYZPoint* x, int32_t n) {
  if (x->user_capacity >= n) return true;
  auto* users = static_cast<TrimXYZUser*>(
      mm_realloc(x->users, static_cast<size_t>(x->user_capacity) * sizeof(TrimXYZUser),
                 static_cast<size_t>(n) * sizeof(TrimXYZUser)));
  if (!users) return false;
  x->users = users;
  x->user_capacity = n;
  return true;
}

// Takes the slot at index out again (no release).
void drop_slot(TrimVertexList* list, int32_t index) {
  std::memmove(list->entries + index, list->entries + index + 1,
               static_cast<size_t>(list->count - index - 1) * sizeof(TrimVertex));
  --list->count;
}

}  // namespace

// ---- points and users ----------------------------------------------------------

TrimUVPoint* trim_uvpoint_new(TrimContext* context) {
  auto* p = make_record<TrimUVPoint>();
  if (p) ++context->points.uv_points;
  return p;
}

void trim_uvpoint_free(TrimContext* context, TrimUVPoint* point, bool run_hook) {
  if (!point) return;
  const TrimOptions& o = context->options;
  if (run_hook && seam_marked(point->seam) && o.release) o.release(o.release_data, point);
  if (point->xyz) trim_xyz_remove_user(context, point);
  mm_free(point);
  --context->points.uv_points;
}

TrimXYZPoint* trim_xyz_new(TrimContext* context) {
  auto* x = make_record<TrimXYZPoint>();
  if (x) ++context->points.xyz_points;
  return x;
}

TrimXYZPoint* trim_xyz_new_users(TrimContext* context, int32_t n) {
  TrimXYZPoint* x = trim_xyz_new(context);
  if (!x || n <= 0) return x;
  if (!reserve_users(x, n)) {
    trim_xyz_free(context, x);
    return nullptr;
  }
  return x;
}

int trim_xyz_free(TrimContext* context, TrimXYZPoint* point) {
  if (!point || point->user_count > 0) return 0;
  mm_free(point->users);
  mm_free(point);
  --context->points.xyz_points;
  return 1;
}

int trim_xyz_add_user(TrimXYZPoint* point, int32_t loop, TrimUVPoint* uv) {
  int32_t slot = -1;
  for (int32_t i = 0; i < point->user_capacity; ++i)
    if (point->users[i].loop == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    slot = point->user_capacity;
    if (!reserve_users(point, point->user_capacity + 2)) return 0;
  }
  point->users[slot] = TrimXYZUser{loop, uv};
  ++point->user_count;
  uv->xyz = point;
  return 1;
}

int trim_xyz_remove_user(TrimContext* context, TrimUVPoint* uv) {
  TrimXYZPoint* x = uv->xyz;
  if (!x) return 0;
  for (int32_t i = 0; i < x->user_capacity; ++i)
    if (x->users[i].loop != 0 && x->users[i].point == uv) {
      x->users[i] = TrimXYZUser{};
      --x->user_count;
      break;
    }
  uv->xyz = nullptr;
  // A point whose users were never registered goes with the point that made it.
  return x->user_count == 0 ? trim_xyz_free(context, x) : 0;
}

void trim_xyz_set_user_loop(TrimUVPoint* uv, int32_t loop) {
  TrimXYZPoint* x = uv->xyz;
  if (!x) return;
  for (int32_t i = 0; i < x->user_capacity; ++i)
    if (x->users[i].loop != 0 && x->users[i].point == uv) {
      x->users[i].loop = loop;
      return;
    }
}

TrimUVPoint* trim_xyz_find_user(const TrimXYZPoint* point, int32_t loop) {
  for (int32_t i = 0; i < point->user_capacity; ++i)
    if (point->users[i].loop == loop && loop != 0) return point->users[i].point;
  return nullptr;
}

int trim_xyz_merge(TrimContext* context, TrimXYZPoint* a, TrimXYZPoint* b) {
  if (a == b) return 1;
  // Room first, so that no user is left without a point.
  if (b->user_capacity - b->user_count < a->user_count &&
      !reserve_users(b, b->user_count + a->user_count))
    return 0;
  for (int32_t i = 0; i < a->user_capacity; ++i) {
    const TrimXYZUser u = a->users[i];
    if (u.loop == 0) continue;
    a->users[i] = TrimXYZUser{};
    --a->user_count;
    trim_xyz_add_user(b, u.loop, u.point);
  }
  trim_xyz_free(context, a);
  return 1;
}

// ---- vertex lists ----------------------------------------------------------------

int trim_vertex_list_init(TrimContext* context, TrimVertexList* list, int32_t n, bool no_xyz) {
  const bool closed = list->closed & 1;
  if (n < (closed ? 2 : 1)) return 0;
  const int32_t capacity = n + std::max(n / 10, 10);
  auto* entries =
      static_cast<TrimVertex*>(mm_malloc(static_cast<size_t>(capacity) * sizeof(TrimVertex)));
  if (!entries) return 0;
  const int32_t points = closed ? n - 1 : n;
  for (int32_t i = 0; i < points; ++i) {
    TrimUVPoint* p = trim_uvpoint_new(context);
    TrimXYZPoint* x = p && !no_xyz ? trim_xyz_new_users(context, 2) : nullptr;
    if (!p || (!no_xyz && !x)) {
      if (p) trim_uvpoint_free(context, p, false);
      for (int32_t k = 0; k < i; ++k) trim_uvpoint_free(context, entries[k].point, false);
      mm_free(entries);
      return 0;
    }
    p->xyz = x;
    entries[i].point = p;
  }
  if (closed) {
    entries[n - 1].point = entries[0].point;
    entries[n - 1].flags = kVertexClosing | kVertexLast;
  } else {
    entries[n - 1].flags = kVertexLast;
  }
  list->entries = entries;
  list->capacity = capacity;
  list->count = n;
  list->unmatched = 0;
  return 1;
}

void trim_vertex_list_free(TrimContext* context, TrimVertexList* list) {
  for (int32_t i = 0; i < list->count; ++i) trim_vertex_entry_release(context, &list->entries[i]);
  trim_edge_pool_free(context);
  mm_free(list->entries);
  *list = TrimVertexList{};
}

int trim_vertex_list_insert_slot(TrimVertexList* list, int32_t index) {
  if (index < 0 || index > list->count) return 0;
  if (list->count == list->capacity) {
    const int32_t grow = list->capacity >= 160 ? list->capacity / 16 : 10;
    const int32_t capacity = list->capacity + grow;
    auto* entries =
        static_cast<TrimVertex*>(mm_malloc(static_cast<size_t>(capacity) * sizeof(TrimVertex)));
    if (!entries) return 0;
    if (list->entries) {
      std::memcpy(entries, list->entries, static_cast<size_t>(index) * sizeof(TrimVertex));
      std::memcpy(entries + index + 1, list->entries + index,
                  static_cast<size_t>(list->count - index) * sizeof(TrimVertex));
    }
    mm_free(list->entries);
    list->entries = entries;
    list->capacity = capacity;
  } else {
    std::memmove(list->entries + index + 1, list->entries + index,
                 static_cast<size_t>(list->count - index) * sizeof(TrimVertex));
  }
  list->entries[index] = TrimVertex{};
  ++list->count;
  return 1;
}

TrimUVPoint* trim_loop_insert_point(TrimContext* context, TrimLoop* loop, int32_t index) {
  TrimVertexList* list = &loop->list;
  if (!trim_vertex_list_insert_slot(list, index)) return nullptr;
  TrimUVPoint* p = trim_uvpoint_new(context);
  if (!p) {
    drop_slot(list, index);
    return nullptr;
  }
  p->loop = loop->id;
  list->entries[index].point = p;
  return p;
}

TrimUVPoint* trim_loop_insert_point_with_xyz(TrimContext* context, TrimLoop* loop,
                                             int32_t index) {
  TrimUVPoint* p = trim_loop_insert_point(context, loop, index);
  if (!p) return nullptr;
  TrimXYZPoint* x = trim_xyz_new_users(context, 2);
  if (!x) {
    drop_slot(&loop->list, index);
    trim_uvpoint_free(context, p, false);
    return nullptr;
  }
  trim_xyz_add_user(x, loop->id, p);
  return p;
}

void trim_vertex_entry_release(TrimContext* context, TrimVertex* entry) {
  if (!(entry->flags & kVertexClosing)) trim_uvpoint_free(context, entry->point);
  if (entry->flags & kVertexMatched) trim_edge_release(context, entry->partner);
  *entry = TrimVertex{};
}

void trim_vertex_list_remove(TrimContext* context, TrimVertexList* list, int32_t index,
                             int32_t n) {
  if (n <= 0 || index < 0 || index + n > list->count) return;
  const bool closed = list->closed & 1;
  if (closed && index + n == list->count) {
    trim_vertex_list_remove(context, list, index, n - 1);
    trim_vertex_list_remove(context, list, 0, 1);
    return;
  }
  for (int32_t i = index; i < index + n; ++i)
    trim_vertex_entry_release(context, &list->entries[i]);
  std::memmove(list->entries + index, list->entries + index + n,
               static_cast<size_t>(list->count - index - n) * sizeof(TrimVertex));
  list->count -= n;
  if (closed && list->count == 1) {
    // Only the closing entry was left: it repeated a point that is gone.
    list->entries[0] = TrimVertex{};
    list->count = 0;
  }
  if (list->count == 0) return;
  if (closed && index == 0) list->entries[list->count - 1].point = list->entries[0].point;
  list->entries[list->count - 1].flags |= kVertexLast;
}

int32_t trim_vertex_list_find(const TrimVertexList* list, const TrimUVPoint* point) {
  for (int32_t i = 0; i < list->count; ++i)
    if (list->entries[i].point == point) return i;
  return -1;
}

void trim_loop_set_point(TrimVertexList* list, int32_t index, TrimUVPoint* point) {
  if (index < 0 || index >= list->count) return;
  list->entries[index].point = point;
  if (!(list->closed & 1)) return;
  if (index == 0) list->entries[list->count - 1].point = point;
  if (index == list->count - 1) list->entries[0].point = point;
}

// ---- segments ---------------------------------------------------------------------

TrimEdge* trim_edge_new(TrimContext* context) {
  TrimEdgePool& pool = context->edges;
  if (pool.head) {
    TrimEdge* e = pool.head;
    pool.head = e->next;
    --pool.pooled;
    *e = TrimEdge{};
    return e;
  }
  return make_record<TrimEdge>();
}

void trim_edge_release(TrimContext* context, TrimEdge* edge) {
  if (!edge) return;
  edge->next = context->edges.head;
  context->edges.head = edge;
  ++context->edges.pooled;
}

void trim_edge_pool_free(TrimContext* context) {
  TrimEdge* e = context->edges.head;
  while (e) {
    TrimEdge* next = e->next;
    mm_free(e);
    e = next;
  }
  context->edges = TrimEdgePool{};
}

bool trim_edge_same(const TrimEdge* a, const TrimEdge* b) {
  if (a == b) return true;
  return a && b && a->loop == b->loop && a->start == b->start && a->end == b->end;
}

TrimFloatBox trim_edge_float_box(const TrimEdge* edge) {
  return trim_box_to_float(trim_box_of_segment(edge->start->xyz->pos, edge->end->xyz->pos, 0));
}

// ---- trees -------------------------------------------------------------------------------

BoxItem* trim_tree_item_new() {
  auto* item = static_cast<BoxItem*>(mm_malloc(sizeof(BoxItem)));
  if (item) box_item_init(item);
  return item;
}

int trim_tree_insert_edge(TrimTree* tree, BoxItem* item) {
  if (!box_tree_insert(item, &tree->tree)) return 0;
  ++tree->count;
  tree->max_count = std::max(tree->max_count, tree->count);
  return 1;
}

void trim_tree_remove_edge(TrimMatch* match, TrimTree* tree, BoxItem* item) {
  if (tree == &match->segments && item->user) {
    auto* edge = static_cast<TrimEdge*>(item->user);
    trim_event_lists_mark_used(match, edge);
    edge->item = nullptr;
  }
  box_tree_remove(item, &tree->tree);
  --tree->count;
}

int trim_tree_item_release(void* match, void* object, int reason) {
  auto* m = static_cast<TrimMatch*>(match);
  if (reason == BOX_RELEASE_ITEM && m && m->releasing_segments) {
    auto* item = static_cast<BoxItem*>(object);
    auto* edge = static_cast<TrimEdge*>(item->user);
    if (edge) {
      edge->item = nullptr;
      trim_edge_release(m->context, edge);
    }
  }
  return 1;
}

int trim_tree_add_loop_edge(TrimContext* context, TrimTree* tree, int32_t loop, int32_t entry) {
  TrimLoop* l = trim_loop(context, loop);
  if (!l || entry < 0 || entry + 1 >= l->list.count) return 0;
  TrimEdge* e = trim_edge_new(context);
  if (!e) return 0;
  BoxItem* item = trim_tree_item_new();
  if (!item) {
    trim_edge_release(context, e);
    return 0;
  }
  e->loop = loop;
  e->start = l->list.entries[entry].point;
  e->end = l->list.entries[entry + 1].point;
  e->item = item;
  item->user = e;
  const TrimFloatBox fb = trim_edge_float_box(e);
  std::copy_n(fb.v, 6, item->box);
  if (!trim_tree_insert_edge(tree, item)) {
    // Cells made before the failure go again; the tree's count was not raised.
    item->user = nullptr;
    if (item->refs > 0) {
      box_tree_remove(item, &tree->tree);
      ++tree->tree.count;
    } else {
      mm_free(item);
    }
    trim_edge_release(context, e);
    return 0;
  }
  l->list.entries[entry].item = item;
  return 1;
}

void trim_clear_tree_items(TrimContext* context) {
  for (TrimLoop* l = trim_first_loop(context); l; l = trim_next_loop(context, l)) {
    l->item = nullptr;
    for (int32_t i = 0; i < l->list.count; ++i) l->list.entries[i].item = nullptr;
  }
}

// ---- events ---------------------------------------------------------------------------

int trim_event_list_add(TrimEventList* list, const TrimEvent& event) {
  if (list->count == list->capacity) {
    const size_t size = sizeof(TrimEvent);
    auto* items = static_cast<TrimEvent*>(mm_realloc(list->items, list->capacity * size,
                                                     (list->capacity + 8) * size));
    if (!items) return 0;
    list->items = items;
    list->capacity += 8;
  }
  list->items[list->count++] = event;
  return 1;
}

int trim_event_list_mark_used(TrimEventList* list, const TrimEdge* edge) {
  for (int32_t i = 0; i < list->count; ++i)
    if (trim_edge_same(list->items[i].candidate, edge)) {
      list->items[i].flags |= kEventUsed;
      return 1;
    }
  return 0;
}

int trim_event_lists_mark_used(TrimMatch* match, const TrimEdge* edge) {
  int found = trim_event_list_mark_used(&match->candidates, edge);
  found |= trim_event_list_mark_used(&match->start_events, edge);
  found |= trim_event_list_mark_used(&match->end_events, edge);
  found |= trim_event_list_mark_used(&match->candidate_events, edge);
  return found;
}

void trim_event_list_free(TrimEventList* list) {
  mm_free(list->items);
  *list = TrimEventList{};
}

// ---- loop queue -----------------------------------------------------------------------

int trim_loop_queue_init(TrimMatch* match, int32_t n) {
  TrimLoopQueue& q = match->queue;
  mm_free(q.loops);
  q = TrimLoopQueue{};
  if (n > 0) {
    q.loops = static_cast<int32_t*>(mm_malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (!q.loops) return 0;
    q.capacity = n;
  }
  q.cursor = trim_first_loop_id(match->context);
  return 1;
}

void trim_loop_queue_push(TrimMatch* match, int32_t loop) {
  TrimLoopQueue& q = match->queue;
  TrimLoop* l = trim_loop(match->context, loop);
  if (!l || (l->flags & (kLoopDone | kLoopQueued)) || q.fill >= q.capacity) return;
  l->flags |= kLoopQueued;
  q.loops[q.fill++] = loop;
}

int32_t trim_loop_queue_next(TrimMatch* match) {
  TrimContext* c = match->context;
  TrimLoopQueue& q = match->queue;
  int32_t chosen = 0;
  while (!chosen && q.read < q.fill) {
    const int32_t id = q.loops[q.read++];
    if (trim_loop_live(c, id) && !(trim_loop(c, id)->flags & kLoopDone)) chosen = id;
  }
  while (!chosen && q.cursor) {
    const int32_t id = q.cursor;
    q.cursor = trim_next_loop_id(c, id);
    if (trim_loop_live(c, id) && !(trim_loop(c, id)->flags & kLoopDone)) chosen = id;
  }
  if (!chosen) return 0;
  TrimLoop* l = trim_loop(c, chosen);
  if (l->item) {
    BoxItem* item = l->item;
    l->item = nullptr;
    trim_tree_remove_edge(match, &match->loops, item);
  }
  l->flags = static_cast<uint8_t>((l->flags & ~kLoopQueued) | kLoopDone);
  return chosen;
}

void trim_loop_queue_free(TrimMatch* match) {
  mm_free(match->queue.loops);
  match->queue = TrimLoopQueue{};
}

void trim_pools_free(TrimMatch* match) {
  trim_edge_pool_free(match->context);
  trim_loop_queue_free(match);
}

}  // namespace trimk
