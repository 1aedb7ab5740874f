#include "triangulate/trimkernel/trim_split.h"

#include <utility>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/trimkernel/trim_geom.h"
#include "triangulate/trimkernel/trim_storage.h"

namespace trimk {
namespace {

TrimUV swapped(TrimUV p) { return {p.v, p.u}; }

// The engine's vertex-inserted notification for the loop: 1 without one,
// -4 when it refuses.
int notify(TrimContext* context, TrimLoop* loop, int32_t index) {
  const TrimOptions& o = context->options;
  if (o.inserted == nullptr) return kSplitDone;
  return o.inserted(o.inserted_data, loop->id, loop->list.entries, index) ? kSplitDone
                                                                          : kSplitRefused;
}

TrimEdge* new_edge(TrimContext* context, int32_t loop, TrimUVPoint* start, TrimUVPoint* end) {
  TrimEdge* e = trim_edge_new(context);
  if (e == nullptr) return nullptr;
  e->loop = loop;
  e->start = start;
  e->end = end;
  return e;
}

// The neighbour loop of a partner edge and the entry its start is held by.
bool find_neighbour(TrimContext* context, const TrimEdge* partner, TrimLoop** loop, int32_t* entry) {
  if (partner == nullptr || !trim_loop_live(context, partner->loop)) return false;
  *loop = trim_loop(context, partner->loop);
  *entry = trim_vertex_list_find(&(*loop)->list, partner->start);
  return *entry >= 0 && *entry + 1 < (*loop)->list.count;
}

// An edge whose two ends share one 3D point: the new vertex becomes another
// user of it.
int split_one_point_edge(TrimUV p, TrimContext* context, TrimLoop* loop, int32_t i) {
  const bool matched = (loop->list.entries[i].flags & kVertexMatched) != 0;
  TrimEdge* old_partner = matched ? loop->list.entries[i].partner : nullptr;
  TrimLoop* g = nullptr;
  int32_t j = -1;
  TrimEdge* record = nullptr;  // the neighbour's record of this edge
  if (matched && find_neighbour(context, old_partner, &g, &j)) record = g->list.entries[j].partner;

  TrimUVPoint* n = trim_loop_insert_point(context, loop, i + 1);
  if (n == nullptr) return kSplitNoMemory;
  n->uv = p;
  TrimVertex* en = loop->list.entries;
  if (trim_xyz_add_user(en[i].point->xyz, loop->id, n) == 0) return kSplitNoMemory;
  if (matched) {
    TrimEdge* first = new_edge(context, loop->id, en[i].point, n);
    if (first == nullptr) return kSplitNoMemory;
    en[i].partner = first;
    en[i + 1].partner = old_partner;
    en[i + 1].flags |= kVertexMatched;
    if (record != nullptr) record->start = n;
  }
  return notify(context, loop, i);
}

}  // namespace

int trim_split_edge_one_sided(int32_t j, TrimContext* context, TrimLoop* loop, int32_t i,
                              TrimLoop* g) {
  TrimVertex* en = loop->list.entries;
  TrimUVPoint* a = en[i].point;
  TrimUVPoint* n = en[i + 1].point;
  TrimUVPoint* e = en[i + 2].point;
  const TrimVec pos = n->xyz->pos;
  trim_xyz_remove_user(context, n);
  TrimEdge* r = new_edge(context, loop->id, nullptr, nullptr);
  if (r == nullptr) return 0;
  TrimEdge* record = g->list.entries[j].partner;
  if (trim_vec_distance2(pos, e->xyz->pos) < trim_vec_distance2(pos, a->xyz->pos)) {
    if (record != nullptr) record->end = n;
    r->start = n;
    r->end = e;
    en[i + 1].partner = r;
    if (trim_xyz_add_user(e->xyz, loop->id, n) == 0) return 0;
  } else {
    if (record != nullptr) record->start = n;
    en[i + 1].partner = en[i].partner;
    r->start = a;
    r->end = n;
    en[i].partner = r;
    if (trim_xyz_add_user(a->xyz, loop->id, n) == 0) return 0;
  }
  en[i + 1].flags |= kVertexMatched;
  return notify(context, loop, i) == kSplitDone ? 1 : 0;
}

int trim_split_edge_shared(TrimUV p, TrimContext* context, TrimLoop* loop, int32_t i) {
  if (i < 0 || i + 1 >= loop->list.count) return kSplitNearEnd;  // no edge starts there
  {
    const TrimVertex* en = loop->list.entries;
    if (en[i].point->xyz != nullptr && en[i].point->xyz == en[i + 1].point->xyz)
      return split_one_point_edge(p, context, loop, i);
  }
  TrimUVPoint* n = trim_loop_insert_point_with_xyz(context, loop, i + 1);
  if (n == nullptr) return kSplitNoMemory;
  n->uv = p;
  if (!trim_evaluate(context, loop->surface, swapped(p), &n->xyz->pos)) return kSplitEvaluation;
  if (!(loop->list.entries[i].flags & kVertexMatched)) return kSplitDone;

  TrimEdge* f = loop->list.entries[i].partner;
  TrimLoop* g = nullptr;
  int32_t j = -1;
  if (!find_neighbour(context, f, &g, &j)) return kSplitNoNeighbour;
  TrimEdge* v = g->list.entries[j].partner;
  TrimUVSegment s{g->list.entries[j].point->uv, g->list.entries[j + 1].point->uv};
  const bool swap = g->surface == loop->surface && g->group == loop->group;
  if (swap) s = {swapped(s.a), swapped(s.b)};

  TrimUV uv;
  TrimVec xyz;
  if (trim_project_point(context, n->xyz->pos, g->surface, s, &uv, &xyz, nullptr) < 1) {
    const int r = trim_split_edge_one_sided(j, context, loop, i, g);
    return r == 1 ? kSplitNoNeighbour : kSplitNoMemory;
  }
  if (swap) uv = swapped(uv);
  TrimUVPoint* t = trim_loop_insert_point(context, g, j + 1);
  if (t == nullptr) return kSplitNoMemory;
  t->uv = uv;
  n->xyz->pos = trim_vec_mid(n->xyz->pos, xyz);
  if (trim_xyz_add_user(n->xyz, g->id, t) == 0) return kSplitNoMemory;
  if (g == loop && j < i) ++i;

  TrimVertex* en = loop->list.entries;
  TrimVertex* gn = g->list.entries;
  const bool same_start = en[i].point->xyz == gn[j].point->xyz;
  TrimEdge* w = nullptr;
  TrimEdge* a = nullptr;
  if (same_start) {
    w = new_edge(context, g->id, t, f->end);
    a = new_edge(context, loop->id, n, v != nullptr ? v->end : nullptr);
    if (w == nullptr || a == nullptr) return kSplitNoMemory;
    f->end = t;
    if (v != nullptr) v->end = n;
  } else {
    w = new_edge(context, g->id, f->start, t);
    a = new_edge(context, loop->id, v != nullptr ? v->start : nullptr, n);
    if (w == nullptr || a == nullptr) return kSplitNoMemory;
    f->start = t;
    if (v != nullptr) v->start = n;
  }
  en[i + 1].partner = w;
  en[i + 1].flags |= kVertexMatched;
  gn[j + 1].partner = a;
  gn[j + 1].flags |= kVertexMatched;

  if (notify(context, loop, i) != kSplitDone) return kSplitRefused;
  return notify(context, g, j);
}

int trim_insert_edge_point(TrimContext* context, TrimLoop* loop, int32_t index, TrimUV point,
                           TrimVertex** entries, int32_t* moved) {
  if (index < 0 || index + 1 >= loop->list.count) return kSplitNearEnd;  // no edge starts there
  const TrimUVPoint* start = loop->list.entries[index].point;
  const int code = trim_split_edge_shared(point, context, loop, index);
  if (entries != nullptr) *entries = loop->list.entries;
  if (moved != nullptr) {
    *moved = loop->list.entries[index].point == start ? index
                                                       : trim_vertex_list_find(&loop->list, start);
  }
  return code;
}

const char* trim_split_status_text(int code) {
  switch (code) {
    case kSplitDone: return "success";
    case kSplitNoMemory: return "no more memory";
    case kSplitNearEnd: return "point too near one of the endpoints";
    case kSplitNoNeighbour: return "no neighbor";
    case kSplitNoApproximation: return "no suitable approximation in neighboring surface";
    case kSplitRefused: return "unable to split the triangle";
    case kSplitEvaluation: return "surface evaluator failed";
    default: return "<unknown error code>";
  }
}

}  // namespace trimk
