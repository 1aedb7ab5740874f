#include "triangulate/vdamesh/vdamesh_sweep.h"

#include <cmath>
#include <new>

#include "triangulate/vdamesh/polygon_sort.h"
#include "triangulate/vdamesh/trim_edge_triangles.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"
#include "util/utilmem.h"

namespace vdm {

namespace {

constexpr double kEps = 2.220446e-16;
constexpr double kCrossZero = 1e-30;
constexpr double kSlopeVertical = 1e30;

// Results of locate_sweep_edge.
constexpr int kStart = 10;
constexpr int kSplit = 11;
constexpr int kMerge = 20;
constexpr int kEnd = 21;
constexpr int kRegularLower = 30;
constexpr int kRegularUpper = 31;

int32_t prev_number(const SweepPolygon& s, int32_t k) { return k == 1 ? s.n : k - 1; }
int32_t next_number(const SweepPolygon& s, int32_t k) { return k == s.n ? 1 : k + 1; }
// The node of vertex number k, through its rank.
const GridNode* vertex(const SweepPolygon& s, int32_t k) {
  return s.rows[static_cast<size_t>(s.rows[static_cast<size_t>(k - 1)].rank - 1)].node;
}
const GridNode* at_position(const SweepPolygon& s, int32_t i) { return s.rows[static_cast<size_t>(i - 1)].node; }

bool is_chain_vertex(const SweepItem* item) { return item && item->kind == kSweepChain; }
bool is_real_edge(const SweepItem* item) { return item && item->kind == kSweepEdge && item->vertex != 0; }

bool is_trim_point(const GridNode* n) { return n->type >= kNodeCrossU && n->type <= kNodeTrimOnLine; }

// The (u, v) and 3D point of a vertex: a trim point's from its loop point,
// any other node's own (u, v) on the surface.
int node_position(const SweepPolygon& s, const GridNode* n, trimk::TrimUV* uv, trimk::TrimVec* xyz) {
  if (is_trim_point(n) && s.loops && n->loop > 0 && n->point > 0) {
    const trimk::TrimLoop* loop = s.loops[n->loop - 1];
    const trimk::TrimUVPoint* p = loop->list.entries[n->point - 1].point;
    *uv = p->uv;
    if (p->xyz) {
      *xyz = p->xyz->pos;
      return 1;
    }
  } else {
    *uv = {n->u, n->v};
  }
  double out[3];
  if (!evaluate_patch_point(s.definition, uv->u, uv->v, out)) {
    s.run.error = kErrPatchConversion;
    return 0;
  }
  *xyz = {out[0], out[1], out[2]};
  return 1;
}

// Triangle (p, a, b) in this order.
int emit_sweep_triangle(SweepPolygon& s, const GridNode* p, const GridNode* a, const GridNode* b) {
  const GridNode* nodes[3] = {p, a, b};
  if (s.run.kernel && (s.run.kernel->options.flags & trimk::kTrimNoXYZ))
    return emit_uv_triangle(s.run, s.definition, {p->u, p->v}, {a->u, a->v}, {b->u, b->v}, s.out, s.second);
  trimk::TrimUV uv[3];
  trimk::TrimVec xyz[3];
  int trims = 0;
  for (int k = 0; k < 3; ++k) {
    if (!node_position(s, nodes[k], &uv[k], &xyz[k])) return 0;
    if (is_trim_point(nodes[k])) ++trims;
  }
  if (trims >= 2) {
    const int answer = trim_edge_triangle(p, s.loops, a, b, xyz, uv);
    if (answer != kEdgeTriangleEmit) return answer;
  }
  return emit_cell_triangle(s.run, xyz, s.out, s.second);
}

int classify_sweep_vertex(SweepPolygon& s, int32_t k, int32_t i) {
  SweepState& st = s.run.sweep;
  const double u = vertex(s, k)->u;
  const double up = vertex(s, prev_number(s, k))->u;
  const double un = vertex(s, next_number(s, k))->u;
  if (std::fabs(st.u - u) > kEps) {
    st.u = u;
    st.same_u = 0;
  }
  const double dp = u - up, dn = u - un;
  if (dp < -kEps && dn < -kEps) return kStart;
  if (dp > kEps && dn > kEps) return kMerge;
  if (i != 1 && ((dp < -kEps && dn > kEps) || (dp > kEps && dn < -kEps) ||
                 (std::fabs(dp) <= kEps && std::fabs(dn) <= kEps)))
    return kRegularLower;
  if ((std::fabs(dp) <= kEps && dn < -kEps) || (std::fabs(dn) <= kEps && dp < -kEps)) {
    if (st.same_u == 1 || st.same_u == 3) {
      st.same_u = 2;
      return kRegularLower;
    }
    st.same_u = 3;
    return kStart;
  }
  if (u <= up && u <= un) return kRegularLower;
  if (st.same_u == 1 || st.same_u == 3) {
    st.same_u = 4;
    return kMerge;
  }
  st.same_u = 1;
  return kRegularLower;
}

// The edge's v at the sweep line through vertex x; false for an edge
// parallel to the line.
bool edge_v_at(SweepPolygon& s, const SweepItem* e, const GridNode* x, double* v) {
  const GridNode* a = vertex(s, e->vertex);
  const GridNode* b = vertex(s, e->end);
  if (std::fabs(b->u - x->u) <= kEps) {
    *v = b->v;
    return true;
  }
  if (std::fabs(a->u - x->u) <= kEps) {
    *v = a->v;
    return true;
  }
  SweepState& st = s.run.sweep;
  st.sentinel[0].u = st.sentinel[1].u = x->u;
  double u = 0;
  return segment_intersection(s.run, 0, {a->u, a->v}, {b->u, b->v}, st.sentinel[0], st.sentinel[1], &u, v) != 0;
}

// 0 with error 14 when the list runs out.
int locate_sweep_edge(SweepPolygon& s, int code, int32_t k, SweepItem** found) {
  SweepState& st = s.run.sweep;
  if (st.first_vertex) {
    st.first_vertex = false;
    *found = st.tail;
    return kStart;
  }
  const GridNode* x = vertex(s, k);
  for (SweepItem* e = st.head->next; e; e = e->next) {
    if (code == kStart) {
      if (e->vertex == 0) {
        *found = e;
        return kStart;
      }
      double v = 0;
      if (edge_v_at(s, e, x, &v) && v < x->v) {
        *found = e;
        return kStart + (1 - e->side);
      }
    } else if (e->vertex == k || e->end == k) {
      *found = e;
      return code + e->side;
    }
  }
  s.run.error = kErrBadTrim;
  return 0;
}

// The neighbours a new upper and lower edge of vertex k go to.
void choose_start_edges(const SweepPolygon& s, int32_t k, int32_t* upper, int32_t* lower) {
  const GridNode* x = vertex(s, k);
  const int32_t kp = prev_number(s, k), kn = next_number(s, k);
  const GridNode* p = vertex(s, kp);
  const GridNode* q = vertex(s, kn);
  const double w = x->v;
  bool prev_upper;
  if (!((w < p->v && w < q->v) || (w > p->v && w > q->v))) {
    prev_upper = p->v >= q->v;
  } else {
    auto slope = [&](const GridNode* g) {
      const double du = g->u - x->u;
      if (std::fabs(du) <= kEps) return g->v >= w ? kSlopeVertical : -kSlopeVertical;
      return (g->v - w) / du;
    };
    prev_upper = slope(p) >= slope(q);  // order_start_edges
  }
  *upper = prev_upper ? kp : kn;
  *lower = prev_upper ? kn : kp;
}

// A chain vertex for k pushed at the edge's tail (or head); null when the
// pool is out of memory.
SweepItem* push_vertex(SweepPolygon& s, SweepItem* edge, int32_t k, bool at_tail) {
  SweepItem* c = new_chain_vertex(s.run, k);
  if (!c) return nullptr;
  if (at_tail)
    chain_push_tail(edge, c);
  else
    chain_push_head(edge, c);
  return c;
}

// Two new edges of vertex k directly above `at`: first one with side
// first_side ending at first_end, then one with the other side ending at
// second_end, so that the second ends up lower. Null pair on failure.
bool insert_edge_pair(SweepPolygon& s, int32_t k, SweepItem* at, int32_t first_side, int32_t first_end,
                      int32_t second_end, SweepItem** first, SweepItem** second) {
  *first = new_status_edge(s.run, k, first_end, first_side);
  if (!*first) return false;
  status_insert_before(*first, at);
  *second = new_status_edge(s.run, k, second_end, 1 - first_side);
  if (!*second) return false;
  status_insert_before(*second, at);
  return true;
}

int sweep_start_vertex(SweepPolygon& s, int32_t k, SweepItem* found) {
  int32_t upper_end = 0, lower_end = 0;
  choose_start_edges(s, k, &upper_end, &lower_end);
  SweepItem *upper = nullptr, *lower = nullptr;
  if (!insert_edge_pair(s, k, found, 1, upper_end, lower_end, &upper, &lower)) return 0;
  upper->last = push_vertex(s, upper, k, true);
  return upper->last ? 1 : 0;
}

int sweep_split_vertex(SweepPolygon& s, int32_t k, int32_t i, SweepItem* lower) {
  SweepItem* upper = lower->prev;
  if (!is_real_edge(upper) || !upper->head) return 0;
  SweepItem* start = is_chain_vertex(upper->last) ? upper->last : upper->tail;
  SweepItem *t = nullptr, *h = nullptr;
  if (!walk_chain_triangles(s, start, i, kTowardTail, &t)) return 0;
  if (!walk_chain_triangles(s, start, i, kTowardHead, &h)) return 0;
  int32_t upper_end = 0, lower_end = 0;
  choose_start_edges(s, k, &upper_end, &lower_end);
  // The lower edge of the upper region goes to the upper neighbour.
  SweepItem *new_lower = nullptr, *new_upper = nullptr;
  if (!insert_edge_pair(s, k, lower, 0, upper_end, lower_end, &new_lower, &new_upper)) return 0;
  new_upper->last = push_vertex(s, new_upper, k, true);
  if (!new_upper->last) return 0;
  for (SweepItem* c = t; is_chain_vertex(c); c = c->next)
    if (!push_vertex(s, new_upper, c->vertex, true)) return 0;
  while (upper->tail != h) chain_remove(s.run, upper, upper->tail);
  upper->last = push_vertex(s, upper, k, true);
  return upper->last ? 1 : 0;
}

int sweep_regular_vertex(SweepPolygon& s, int32_t k, int32_t i, SweepItem* e, int code) {
  SweepItem* owner = code == kRegularUpper ? e : e->prev;
  if (!is_real_edge(owner)) return 0;
  SweepItem* stop = nullptr;
  SweepItem* c = nullptr;
  if (code == kRegularUpper) {
    if (!walk_chain_triangles(s, owner->head, i, kTowardTail, &stop)) return 0;
    while (owner->head && owner->head != stop) chain_remove(s.run, owner, owner->head);
    c = push_vertex(s, owner, k, false);
  } else {
    if (!walk_chain_triangles(s, owner->tail, i, kTowardHead, &stop)) return 0;
    while (owner->tail && owner->tail != stop) chain_remove(s.run, owner, owner->tail);
    c = push_vertex(s, owner, k, true);
  }
  if (!c) return 0;
  const int32_t kp = prev_number(s, k), kn = next_number(s, k);
  const GridNode* p = vertex(s, kp);
  const GridNode* q = vertex(s, kn);
  e->vertex = k;
  if (std::fabs(p->u - q->u) > kEps)
    e->end = p->u > q->u ? kp : kn;
  else
    e->end = q->v >= p->v ? kn : kp;
  owner->last = c;
  return 1;
}

int sweep_end_vertex(SweepPolygon& s, int32_t i, SweepItem* upper) {
  SweepItem* lower = upper->next;
  if (!is_real_edge(lower)) return 0;
  SweepItem* stop = nullptr;
  SweepItem* start = is_chain_vertex(upper->last) ? upper->last : upper->tail;
  if (!walk_chain_triangles(s, start, i, kTowardTail, &stop)) return 0;
  if (!walk_chain_triangles(s, start, i, kTowardHead, &stop)) return 0;
  status_edge_remove(s.run, lower);
  status_edge_remove(s.run, upper);
  return 1;
}

int sweep_merge_vertex(SweepPolygon& s, int32_t k, int32_t i, SweepItem* lower) {
  SweepItem* a_edge = lower->prev;
  SweepItem* b_edge = lower->next;
  SweepItem *a = nullptr, *b = nullptr;
  if (!is_real_edge(a_edge) || !is_real_edge(b_edge) ||
      !walk_chain_triangles(s, b_edge->head, i, kTowardTail, &b) ||
      !walk_chain_triangles(s, a_edge->tail, i, kTowardHead, &a))
    return 0;
  if (!is_chain_vertex(a) || !is_chain_vertex(b)) {
    s.run.error = kErrPolygonTriangulation;
    return 0;
  }
  while (a_edge->tail != a) chain_remove(s.run, a_edge, a_edge->tail);
  while (b_edge->head != b) chain_remove(s.run, b_edge, b_edge->head);
  SweepItem* m = push_vertex(s, a_edge, k, true);
  if (!m) return 0;
  // a, the merge vertex, then b and the rest of B's chain.
  m->next = b;
  b->prev = m;
  a_edge->tail = b_edge->tail;
  a_edge->tail->next = a_edge;
  b_edge->head = b_edge->tail = b_edge->last = nullptr;
  a_edge->last = m;
  status_edge_remove(s.run, lower);
  status_edge_remove(s.run, b_edge);
  return 1;
}

}  // namespace

// ---- pool and lists ---------------------------------------------------------

SweepItem* sweep_item_take(VdameshRun& run) {
  SweepItem* item = run.sweep_pool;
  if (item) {
    run.sweep_pool = item->next;
    --run.pooled_sweep_items;
    *item = SweepItem{};
    return item;
  }
  void* block = mm_malloc(sizeof(SweepItem));
  if (!block) {
    run.memory_exhausted = true;
    return nullptr;
  }
  return new (block) SweepItem{};
}

void sweep_item_release(VdameshRun& run, SweepItem* item) {
  item->next = run.sweep_pool;
  run.sweep_pool = item;
  ++run.pooled_sweep_items;
}

void sweep_pool_free(VdameshRun& run) {
  while (SweepItem* item = run.sweep_pool) {
    run.sweep_pool = item->next;
    mm_free(item);
  }
  run.pooled_sweep_items = 0;
}

SweepItem* new_chain_vertex(VdameshRun& run, int32_t vertex) {
  SweepItem* item = sweep_item_take(run);
  if (item) {
    item->kind = kSweepChain;
    item->vertex = vertex;
  }
  return item;
}

SweepItem* new_status_edge(VdameshRun& run, int32_t start, int32_t end, int32_t side) {
  SweepItem* item = sweep_item_take(run);
  if (item) {
    item->kind = kSweepEdge;
    item->vertex = start;
    item->end = end;
    item->side = side;
  }
  return item;
}

void chain_push_head(SweepItem* edge, SweepItem* item) {
  item->prev = edge;
  item->next = edge->head ? edge->head : edge;
  if (edge->head)
    edge->head->prev = item;
  else
    edge->tail = item;
  edge->head = item;
}

void chain_push_tail(SweepItem* edge, SweepItem* item) {
  item->next = edge;
  item->prev = edge->tail ? edge->tail : edge;
  if (edge->tail)
    edge->tail->next = item;
  else
    edge->head = item;
  edge->tail = item;
}

void chain_remove(VdameshRun& run, SweepItem* edge, SweepItem* item) {
  if (item == edge->head && item == edge->tail) {
    edge->head = edge->tail = nullptr;
  } else if (item == edge->head) {
    edge->head = item->next;
    edge->head->prev = edge;
  } else if (item == edge->tail) {
    edge->tail = item->prev;
    edge->tail->next = edge;
  } else {
    item->prev->next = item->next;
    item->next->prev = item->prev;
  }
  if (edge->last == item) edge->last = nullptr;
  sweep_item_release(run, item);
}

void status_edge_release(VdameshRun& run, SweepItem* edge) {
  while (edge->head) chain_remove(run, edge, edge->head);
  sweep_item_release(run, edge);
}

void status_edge_remove(VdameshRun& run, SweepItem* edge) {
  if (edge->prev) edge->prev->next = edge->next;
  if (edge->next) edge->next->prev = edge->prev;
  status_edge_release(run, edge);
}

void sweep_status_free(VdameshRun& run, SweepItem* edge) {
  while (edge) {
    SweepItem* below = edge->next;
    status_edge_release(run, edge);
    edge = below;
  }
}

void status_insert_before(SweepItem* edge, SweepItem* at) {
  edge->prev = at->prev;
  edge->next = at;
  if (at->prev) at->prev->next = edge;
  at->prev = edge;
}

// ---- the sweep ----------------------------------------------------------------

double uv_cross(const GridNode* a, const GridNode* b, const GridNode* c) {
  const double x = (c->v - a->v) * (b->u - a->u) - (b->v - a->v) * (c->u - a->u);
  return x >= -kCrossZero && x <= kCrossZero ? 0.0 : x;
}

int emit_cell_triangle(VdameshRun& run, const trimk::TrimVec xyz[3], TriangleArray& out, TriangleArray* second) {
  OutputTriangle t;
  for (int k = 0; k < 3; ++k) {
    t.p[3 * k] = xyz[k].x;
    t.p[3 * k + 1] = xyz[k].y;
    t.p[3 * k + 2] = xyz[k].z;
  }
  return append_output_triangle(run, out, second, t, nullptr);
}

int walk_chain_triangles(SweepPolygon& s, SweepItem* start, int32_t p, int direction, SweepItem** last) {
  *last = start;
  if (!is_chain_vertex(start)) return 1;
  const GridNode* x = at_position(s, p);
  for (SweepItem* current = start;;) {
    SweepItem* next = direction == kTowardTail ? current->next : current->prev;
    if (!is_chain_vertex(next)) return 1;
    const GridNode* a = vertex(s, current->vertex);
    const GridNode* b = vertex(s, next->vertex);
    if (direction == kTowardTail) {
      if (uv_cross(a, b, x) <= 0) return 1;
      if (!emit_sweep_triangle(s, x, b, a)) return 0;
    } else {
      if (uv_cross(a, x, b) <= 0) return 1;
      if (!emit_sweep_triangle(s, x, a, b)) return 0;
    }
    *last = next;
    current = next;
  }
}

void set_polygon_ranks(CellPolygon& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    rows[static_cast<size_t>(rows[i].number - 1)].rank = static_cast<int32_t>(i + 1);
}

int init_sweep_status(SweepPolygon& s) {
  SweepState& st = s.run.sweep;
  st.head = new_status_edge(s.run, 0, 0, 0);
  st.tail = st.head ? new_status_edge(s.run, 0, 0, 0) : nullptr;
  if (!st.tail) {
    if (st.head) sweep_item_release(s.run, st.head);
    st.head = nullptr;
    return 0;
  }
  st.head->next = st.tail;
  st.tail->prev = st.head;
  st.first_vertex = true;
  st.same_u = 0;
  st.u = at_position(s, 1)->u;
  // The vertical sentinel spans the grid's v range and the polygon's, with
  // a margin.
  double lo = 0, hi = s.run.rows;
  for (const PolygonEntry& e : s.rows) {
    if (e.node->v < lo) lo = e.node->v;
    if (e.node->v > hi) hi = e.node->v;
  }
  const double margin = 1 + (hi - lo);
  st.sentinel[0] = {st.u, hi + margin};
  st.sentinel[1] = {st.u, lo - margin};
  return 1;
}

int sweep_polygon_vertex(SweepPolygon& s, int32_t k, int32_t i) {
  const int code = classify_sweep_vertex(s, k, i);
  SweepItem* found = nullptr;
  switch (locate_sweep_edge(s, code, k, &found)) {
    case kStart: return sweep_start_vertex(s, k, found);
    case kSplit: return sweep_split_vertex(s, k, i, found);
    case kMerge: return sweep_merge_vertex(s, k, i, found);
    case kEnd: return sweep_end_vertex(s, i, found);
    case kRegularLower: return sweep_regular_vertex(s, k, i, found, kRegularLower);
    case kRegularUpper: return sweep_regular_vertex(s, k, i, found, kRegularUpper);
    case 0: return 0;
    default: return 1;
  }
}

int triangulate_cell_polygons(UtilHandle* definition, int32_t /*rows*/, int32_t /*columns*/,
                              trimk::TrimLoop* const* loops, const LoopBox* /*boxes*/, PolygonSet& set,
                              GridNode* /*bl*/, GridNode* /*tl*/, GridNode* /*tr*/, GridNode* /*br*/,
                              TriangleArray& triangles, TriangleArray* second) {
  VdameshRun& run = vdamesh_current_run();
  sort_pgs(set);
  for (size_t p = 0; p < set.count; ++p) {
    CellPolygon& rows = set.polygons[p];
    if (rows.size() < 3) continue;
    set_polygon_ranks(rows);
    SweepPolygon s{run, definition, loops, rows, static_cast<int32_t>(rows.size()), triangles, second};
    if (!init_sweep_status(s)) {
      run.error = kErrPolygonTriangulation;
      return 0;
    }
    for (int32_t i = 1; i <= s.n; ++i) {
      if (!sweep_polygon_vertex(s, rows[static_cast<size_t>(i - 1)].number, i)) {
        sweep_status_free(run, run.sweep.head);
        run.sweep.head = run.sweep.tail = nullptr;
        if (!run.error) run.error = kErrPolygonTriangulation;
        return 0;
      }
    }
    sweep_status_free(run, run.sweep.head);
    run.sweep.head = run.sweep.tail = nullptr;
  }
  return 1;
}

}  // namespace vdm
