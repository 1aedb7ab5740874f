#include "triangulate/trimkernel/trim_match.h"

#include <cmath>
#include <cstring>

#include "triangulate/trimkernel/trim_cleanup.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "util/curveseg.h"
#include "util/surfdomain.h"
#include "util/utilmem.h"

namespace trimk {

namespace {

constexpr double kSideTol = 1.1920928955078125e-7;
constexpr int32_t kTreeBucket = 8;
constexpr int32_t kGapRunGrowth = 5;
// Passes over one segment before it is given up as unmatched: every pass
// uses up an event or splits a segment, so this only bounds pathological
// inputs.
constexpr int kMaxPasses = 4096;

// Which list an event came from.
enum EventSource { kFromStart, kFromEnd, kFromCandidate };

TrimLoop* loop_of(TrimContext* ctx, const TrimEdge* e) { return trim_loop(ctx, e->loop); }

TrimSegment segment_of(const TrimEdge* e) {
  return trim_segment_make(e->start->xyz->pos, e->end->xyz->pos);
}

// The box tree's depth limit for n items: ceil(log2 n) - 3 when above 3, else 2.
int32_t depth_limit(int64_t n) {
  int inexact = 0;
  const int lg = log2_ceil(n > 1 ? static_cast<int>(n < INT32_MAX ? n : INT32_MAX) : 1, &inexact);
  return lg - 3 > 3 ? lg - 3 : 2;
}

// A float box that holds the double box (rounded outward).
TrimFloatBox float_box_outward(const TrimBox& b) {
  TrimFloatBox f = trim_box_to_float(b);
  const double lo[3] = {b.xmin, b.ymin, b.zmin}, hi[3] = {b.xmax, b.ymax, b.zmax};
  for (int k = 0; k < 3; ++k) {
    if (static_cast<double>(f.v[k]) > lo[k]) f.v[k] = std::nextafter(f.v[k], -FLT_MAX);
    if (static_cast<double>(f.v[k + 3]) < hi[k]) f.v[k + 3] = std::nextafter(f.v[k + 3], FLT_MAX);
  }
  return f;
}

bool tree_make(TrimMatch* m, TrimTree* t, const TrimBox& root, int64_t items) {
  box_tree_init(3, m, &trim_tree_item_release, nullptr, &t->tree);
  t->box = root;
  const TrimFloatBox fb = float_box_outward(root);
  t->tree.root = box_tree_create(fb.v, kTreeBucket, depth_limit(items), &t->tree);
  return t->tree.root != nullptr;
}

// The edges of the tree's items overlapping box, each once; false when memory ran out.
template <class Fn>
bool for_each_in_box(TrimTree* t, const TrimBox& box, Fn&& fn) {
  const TrimFloatBox fb = float_box_outward(box);
  BoxCell* list = nullptr;
  ++t->tree.visit_stamp;
  const int ok = box_tree_collect_in_box(t->tree.root, fb.v, &list, nullptr, &t->tree);
  bool go = true;
  for (BoxCell* c = list; c && go; c = c->next)
    if (c->item && c->item->user) go = fn(c->item->user);
  box_list_free(&list, &t->tree);
  return ok == 1 && go;
}

bool same_xyz(const TrimUVPoint* a, const TrimUVPoint* b) { return a->xyz == b->xyz; }

int side_of(const TrimMatch* m, const TrimEdge* e) {
  return trim_domain_side(e->start->uv, e->end->uv, m->umin, m->umax, m->vmin, m->vmax);
}

// Whether two segments of one surface and group may be matched: both on a
// domain side, on the two sides of one pair.
bool opposite_sides(int a, int b) { return a >= 0 && b >= 0 && a != b && a / 2 == b / 2; }

void event_lists_clear(TrimMatch* m) {
  m->start_events.count = 0;
  m->end_events.count = 0;
  m->candidate_events.count = 0;
}

// Gives every unmatched segment of the loop (within: only those whose box
// meets it) that has none an edge in the segment tree; false when memory ran
// out.
bool add_loop_edges(TrimMatch* m, TrimLoop* loop, const TrimBox* within) {
  TrimContext* ctx = m->context;
  const int32_t id = loop->id;
  for (int32_t k = 0; k + 1 < loop->list.count; ++k) {
    TrimVertex* e = &loop->list.entries[k];
    if ((e->flags & kVertexMatched) || e->item) continue;
    if (within) {
      const TrimBox b = trim_box_of_segment(e->point->xyz->pos, loop->list.entries[k + 1].point->xyz->pos, 0);
      if (!trim_box_intersect(b, *within, nullptr)) continue;
    }
    if (!trim_tree_add_loop_edge(ctx, &m->segments, id, k)) return false;
    loop = trim_loop(ctx, id);
  }
  return true;
}

// For the loop about to be worked on: its unmatched segments, with their box
// and count, into the segment tree, and the loops near them queued with their
// unmatched segments in that box.
bool gather_neighbourhood(TrimMatch* m, TrimLoop* loop) {
  if (!add_loop_edges(m, loop, nullptr)) return false;
  TrimBox box;
  int32_t unmatched = 0;
  for (int32_t k = 0; k + 1 < loop->list.count; ++k) {
    const TrimVertex* e = &loop->list.entries[k];
    if (e->flags & kVertexMatched) continue;
    ++unmatched;
    trim_box_add_point(&box, e->point->xyz->pos);
    trim_box_add_point(&box, loop->list.entries[k + 1].point->xyz->pos);
  }
  loop->list.unmatched = unmatched;
  if (unmatched == 0) return true;
  TrimBox query = box;
  trim_box_grow(&query, m->context->options.point_tol);
  bool ok = true;
  const bool walked = for_each_in_box(&m->loops, query, [&](void* user) {
    auto* other = static_cast<TrimLoop*>(user);
    if (other == loop) return true;
    if (!add_loop_edges(m, other, &query)) {
      ok = false;
      return false;
    }
    trim_loop_queue_push(m, other->id);
    return true;
  });
  return ok && walked;
}

// Candidates of S: the segments of the tree near it, allowed or not.
bool gather_candidates(TrimMatch* m, TrimEdge* s) {
  TrimContext* ctx = m->context;
  m->candidates.count = 0;
  const TrimLoop* own = loop_of(ctx, s);
  const int own_side = side_of(m, s);
  TrimBox query = trim_box_of_segment_pair(segment_of(s), ctx->options.point_tol);
  bool ok = true;
  const bool walked = for_each_in_box(&m->segments, query, [&](void* user) {
    auto* c = static_cast<TrimEdge*>(user);
    if (trim_edge_same(c, s)) return true;
    const TrimLoop* cl = loop_of(ctx, c);
    TrimEvent ev;
    ev.candidate = c;
    if (cl->surface != own->surface || cl->group != own->group || opposite_sides(own_side, side_of(m, c)))
      ev.flags |= kEventAllowed;
    if (!trim_event_list_add(&m->candidates, ev)) {
      ok = false;
      return false;
    }
    return true;
  });
  return ok && walked;
}

// An event when the vertex v projects onto seg within the point tolerance and
// its projected point (at_vertex: v itself) lies in box.
bool add_projection_event(TrimMatch* m, TrimEventList* list, TrimEdge* c, uint8_t flags,
                          TrimXYZPoint* v, const TrimSegment& seg, const TrimBox& box, bool at_vertex) {
  TrimVec foot;
  trim_vec_project_segment(v->pos, seg, &foot);
  const double d2 = trim_vec_distance2(v->pos, foot);
  if (!(d2 < static_cast<double>(m->context->options.point_tol2))) return true;
  if (!trim_point_in_box(at_vertex ? v->pos : foot, box)) return true;
  TrimEvent ev;
  ev.flags = flags;
  ev.candidate = c;
  ev.projection.point = foot;
  ev.projection.dist2 = static_cast<float>(d2);
  ev.projection.vertex = v;
  return trim_event_list_add(list, ev) != 0;
}

bool build_events(TrimMatch* m, TrimEdge* s) {
  event_lists_clear(m);
  const float tol = m->context->options.point_tol;
  const TrimSegment ss = segment_of(s);
  const TrimBox box = trim_box_of_segment_pair(ss, tol);
  for (int32_t k = 0; k < m->candidates.count; ++k) {
    const TrimEvent& c = m->candidates.items[k];
    if (!(c.flags & kEventAllowed) || (c.flags & kEventUsed)) continue;
    TrimEdge* ce = c.candidate;
    const TrimSegment cs = segment_of(ce);
    if (!add_projection_event(m, &m->start_events, ce, kEventOwnVertex, s->start->xyz, cs, box, false) ||
        !add_projection_event(m, &m->end_events, ce, kEventOwnVertex, s->end->xyz, cs, box, false) ||
        !add_projection_event(m, &m->candidate_events, ce, 0, ce->start->xyz, ss, box, true) ||
        !add_projection_event(m, &m->candidate_events, ce, kEventCandidateEnd, ce->end->xyz, ss, box,
                              true))
      return false;
  }
  return true;
}

// The unused event of smallest distance whose candidate has two distinct 3D
// points, or null.
TrimEvent* best_in(TrimEventList* list) {
  TrimEvent* best = nullptr;
  for (int32_t k = 0; k < list->count; ++k) {
    TrimEvent* e = &list->items[k];
    if (e->flags & kEventUsed) continue;
    if (same_xyz(e->candidate->start, e->candidate->end)) continue;
    if (!best || e->projection.dist2 < best->projection.dist2) best = e;
  }
  return best;
}

TrimEvent* best_event(TrimMatch* m, EventSource* source) {
  TrimEvent* a = best_in(&m->start_events);
  TrimEvent* b = best_in(&m->end_events);
  TrimEvent* c = best_in(&m->candidate_events);
  TrimEvent* best = a;
  *source = kFromStart;
  if (b && (!best || b->projection.dist2 < best->projection.dist2)) {
    best = b;
    *source = kFromEnd;
  }
  if (c && (!best || c->projection.dist2 < best->projection.dist2)) {
    best = c;
    *source = kFromCandidate;
  }
  return best;
}

// The vertex an event shares, taken from the segments as they are now (points
// may have been merged since the event was made).
TrimXYZPoint* event_vertex(const TrimEvent& e, EventSource source, const TrimEdge* s) {
  switch (source) {
    case kFromStart:
      return s->start->xyz;
    case kFromEnd:
      return s->end->xyz;
    default:
      return (e.flags & kEventCandidateEnd) ? e.candidate->end->xyz : e.candidate->start->xyz;
  }
}

// Whether two segments of one loop follow each other (share a point record).
bool adjacent(const TrimEdge* a, const TrimEdge* b) {
  return a->start == b->end || a->end == b->start || a->start == b->start || a->end == b->end;
}

// The event is refused when its candidate is an earlier segment of S's own
// loop, or when a segment of S's own loop next to neither S nor the candidate
// lies nearer to the shared vertex than the event's distance (the loop
// itself passes closer there).
bool refused(TrimMatch* m, const TrimEvent& e, const TrimEdge* s, int32_t s_index,
             const TrimXYZPoint* vertex) {
  TrimContext* ctx = m->context;
  const TrimEdge* c = e.candidate;
  if (c->loop == s->loop) {
    const TrimLoop* loop = loop_of(ctx, s);
    if (trim_vertex_list_find(&loop->list, c->start) < s_index) return true;
  }
  for (int32_t k = 0; k < m->candidates.count; ++k) {
    const TrimEdge* o = m->candidates.items[k].candidate;
    if (o->loop != s->loop || o == c || adjacent(o, s)) continue;
    if (c->loop == s->loop && adjacent(o, c)) continue;
    if (trim_vec_segment_distance2(vertex->pos, segment_of(o)) < e.projection.dist2) return true;
  }
  return false;
}

// Whether the previous segment of entry i of the loop is matched (closed
// loops wrap to the last real segment).
bool previous_matched(const TrimLoop* loop, int32_t i) {
  const TrimVertexList& l = loop->list;
  if (i > 0) return (l.entries[i - 1].flags & kVertexMatched) != 0;
  if (!(l.closed & 1) || l.count < 2) return false;
  return (l.entries[l.count - 2].flags & kVertexMatched) != 0;
}

bool may_collapse(const TrimLoop* loop, int32_t i, const TrimEdge* s, float dist2) {
  const TrimVertex& a = loop->list.entries[i];
  const TrimVertex& b = loop->list.entries[i + 1];
  const bool inserted = ((a.flags | b.flags) & kVertexInserted) != 0;
  const bool between = (b.flags & kVertexMatched) && previous_matched(loop, i);
  if (!inserted && !between) return false;
  return trim_vec_distance2(s->start->xyz->pos, s->end->xyz->pos) < dist2;
}

// The tree edge of the segment starting at entry k of the loop.
TrimEdge* entry_edge(const TrimLoop* loop, int32_t k) {
  const BoxItem* item = loop->list.entries[k].item;
  return item ? static_cast<TrimEdge*>(item->user) : nullptr;
}

// Works on the unmatched segment at entry *index of the loop until it is
// matched, collapsed or has no usable event. *index follows the segment's
// start when entries are inserted before it. False on failure.
bool match_segment(TrimMatch* m, int32_t loop_id, int32_t* index) {
  TrimContext* ctx = m->context;
  TrimLoop* loop = trim_loop(ctx, loop_id);
  TrimEdge* s = entry_edge(loop, *index);
  if (!s) return true;
  if (!gather_candidates(m, s)) return false;
  bool rebuild = true;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    loop = trim_loop(ctx, loop_id);
    if (loop->list.entries[*index].flags & kVertexMatched) return true;
    if (trim_match_edge(m, s)) return true;
    if (rebuild) {
      if (!build_events(m, s)) return false;
      rebuild = false;
    }
    EventSource source = kFromStart;
    TrimEvent* e = nullptr;
    TrimXYZPoint* vertex = nullptr;
    while ((e = best_event(m, &source)) != nullptr) {
      e->flags |= kEventUsed;
      vertex = event_vertex(*e, source, s);
      // Already one point with the end it would be merged into: nothing to do.
      const TrimEdge* target = source == kFromCandidate ? s : e->candidate;
      if (vertex == target->start->xyz || vertex == target->end->xyz) continue;
      if (!refused(m, *e, s, *index, vertex)) break;
    }
    if (!e) return true;
    if (may_collapse(loop, *index, s, e->projection.dist2)) return trim_collapse_segment(m, s) != 0;
    if (source == kFromCandidate) {
      const int r = trim_split_segment(ctx, &m->segments, vertex, s);
      if (r == 0) return false;
      if (r > 0) rebuild = true;
      continue;
    }
    TrimEdge* c = e->candidate;
    const int32_t c_loop = c->loop;
    const int r = trim_split_segment(ctx, &m->segments, vertex, c);
    if (r == 0) return false;
    if (r < 0) continue;
    if (c_loop == loop_id && r <= *index) ++*index;
    TrimLoop* cl = trim_loop(ctx, c_loop);
    TrimEdge* second = entry_edge(cl, r);
    if (second && !same_xyz(c->start, c->end) && !same_xyz(second->start, second->end)) {
      TrimEvent ev;
      ev.flags = kEventAllowed;
      ev.candidate = second;
      if (!trim_event_list_add(&m->candidates, ev)) return false;
      rebuild = true;
    }
  }
  return true;
}

// The loop's entries walked from the first, each unmatched segment matched.
bool match_loop(TrimMatch* m, int32_t loop_id) {
  TrimContext* ctx = m->context;
  const TrimLoop* loop = trim_loop(ctx, loop_id);
  const SurfaceDomain* domain = nullptr;
  if (!ctx->options.domain || !ctx->options.domain(ctx->options.domain_data, loop->surface, &domain) ||
      !domain)
    return false;
  m->umin = domain->bounds[0][0];
  m->umax = domain->bounds[0][1];
  m->vmin = domain->bounds[1][0];
  m->vmax = domain->bounds[1][1];
  for (int32_t i = 0;; ++i) {
    loop = trim_loop(ctx, loop_id);
    if (i + 1 >= loop->list.count) break;
    if (loop->list.entries[i].flags & kVertexMatched) continue;
    if (!match_segment(m, loop_id, &i)) return false;
  }
  return true;
}

bool setup(TrimMatch* m) {
  TrimContext* ctx = m->context;
  // Recomputed: the loops may have changed since the box was made.
  trim_box_set_empty(&ctx->box);
  const TrimBox* all = trim_context_box(ctx);
  if (!all) return false;
  TrimBox root = *all;
  trim_box_grow(&root, ctx->options.point_tol);
  int64_t segments = 0;
  for (TrimLoop* l = trim_first_loop(ctx); l; l = trim_next_loop(ctx, l)) {
    segments += l->list.count > 0 ? l->list.count - 1 : 0;
    l->flags &= static_cast<uint8_t>(~(kLoopDone | kLoopQueued));
  }
  const int32_t loops = trim_count_loops(ctx);
  if (!tree_make(m, &m->loops, root, loops) || !tree_make(m, &m->segments, root, segments)) return false;
  for (TrimLoop* l = trim_first_loop(ctx); l; l = trim_next_loop(ctx, l)) {
    int32_t unmatched = 0;
    for (int32_t k = 0; k + 1 < l->list.count; ++k)
      if (!(l->list.entries[k].flags & kVertexMatched)) ++unmatched;
    l->list.unmatched = unmatched;
    BoxItem* item = trim_tree_item_new();
    if (!item) return false;
    const TrimFloatBox fb = float_box_outward(l->box);
    std::memcpy(item->box, fb.v, sizeof fb.v);
    item->user = l;
    if (!trim_tree_insert_edge(&m->loops, item)) return false;
    l->item = item;
  }
  return trim_loop_queue_init(m, loops) != 0;
}

void release_trees(TrimMatch* m) {
  m->releasing_segments = true;
  if (m->segments.tree.root) box_tree_free(&m->segments.tree);
  m->releasing_segments = false;
  if (m->loops.tree.root) box_tree_free(&m->loops.tree);
  trim_clear_tree_items(m->context);
}

void release(TrimMatch* m) {
  release_trees(m);
  trim_event_list_free(&m->candidates);
  trim_event_list_free(&m->start_events);
  trim_event_list_free(&m->end_events);
  trim_event_list_free(&m->candidate_events);
  trim_pools_free(m);
}

bool run(TrimMatch* m, TrimProgressFn progress, void* progress_data) {
  TrimContext* ctx = m->context;
  if (!setup(m)) return false;
  const int32_t live = trim_count_loops(ctx);
  int32_t worked = 0;
  for (int32_t id = trim_loop_queue_next(m); id != 0; id = trim_loop_queue_next(m)) {
    if (!gather_neighbourhood(m, trim_loop(ctx, id))) return false;
    if (!match_loop(m, id)) return false;
    ++worked;
    const int percent = static_cast<int>(std::lround(100.0 * worked / (live > 0 ? live : 1)));
    if (progress && !progress(progress_data, percent)) return false;
  }
  return true;
}

bool grow_runs(TrimGapRunList* runs) {
  if (runs->count < runs->capacity) return true;
  const std::size_t old_size = sizeof(TrimGapRun) * static_cast<std::size_t>(runs->capacity);
  const std::size_t new_size = old_size + sizeof(TrimGapRun) * kGapRunGrowth;
  auto* items = static_cast<TrimGapRun*>(mm_realloc(runs->items, old_size, new_size));
  if (!items) return false;
  runs->items = items;
  runs->capacity += kGapRunGrowth;
  return true;
}

}  // namespace

int trim_domain_side(TrimUV a, TrimUV b, double umin, double umax, double vmin, double vmax) {
  const auto on = [](double x, double bound) { return std::fabs(x - bound) <= kSideTol; };
  if (on(a.u, umin) && on(b.u, umin)) return 0;
  if (on(a.u, umax) && on(b.u, umax)) return 1;
  if (on(a.v, vmin) && on(b.v, vmin)) return 2;
  if (on(a.v, vmax) && on(b.v, vmax)) return 3;
  return -1;
}

int trim_match_loops(TrimContext* context, TrimProgressFn progress, void* progress_data) {
  if (!context || (context->options.flags & kTrimNoXYZ)) return 0;
  if (!trim_context_box(context)) return 1;
  TrimMatch m;
  m.context = context;
  bool ok = run(&m, progress, progress_data);
  // The trees go before the clean-up, which removes entries.
  release_trees(&m);
  if (ok && !(context->options.flags & kTrimSkipCleanup)) ok = trim_clean_loops(context) != 0;
  release(&m);
  return ok ? 1 : 0;
}

int trim_loop_gap_runs(TrimContext* context, int32_t loop_id, TrimGapRunList* runs) {
  const TrimLoop* loop = trim_loop(context, loop_id);
  if (!loop) return 0;
  const TrimVertexList& l = loop->list;
  int found = 0;
  for (int32_t k = 0; k + 1 < l.count; ++k) {
    if (l.entries[k].flags & kVertexMatched) continue;
    int32_t end = k + 1;
    while (end + 1 < l.count && !(l.entries[end].flags & kVertexMatched)) ++end;
    ++found;
    if (runs) {
      if (!grow_runs(runs)) return -1;
      const int32_t n = end - k + 1;
      auto* points = static_cast<TrimXYZPoint**>(mm_malloc(sizeof(TrimXYZPoint*) * n));
      if (!points) return -1;
      for (int32_t j = 0; j < n; ++j) points[j] = l.entries[k + j].point->xyz;
      TrimGapRun& r = runs->items[runs->count++];
      r.loop = loop_id;
      r.points = points;
      r.count = n;
      r.coverage = n >= l.count - 2 ? 2 : (2 * n >= l.count ? 1 : 0);
    }
    k = end - 1;
  }
  return found;
}

int trim_collect_gap_runs(TrimContext* context, TrimGapRunList* runs) {
  if (runs) trim_free_gap_runs(context, runs);
  int total = 0;
  for (int32_t id = trim_first_loop_id(context); id != 0; id = trim_next_loop_id(context, id)) {
    const int n = trim_loop_gap_runs(context, id, runs);
    if (n < 0) return -1;
    total += n;
  }
  return total;
}

void trim_free_gap_run(TrimContext* /*context*/, TrimGapRun* run) {
  if (!run) return;
  mm_free(run->points);
  *run = TrimGapRun{};
}

void trim_free_gap_runs(TrimContext* context, TrimGapRunList* runs) {
  if (!runs) return;
  for (int32_t k = 0; k < runs->count; ++k) trim_free_gap_run(context, &runs->items[k]);
  mm_free(runs->items);
  *runs = TrimGapRunList{};
}

}  // namespace trimk
