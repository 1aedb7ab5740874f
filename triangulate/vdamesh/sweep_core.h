// The plane sweep over the polygons of a trimmed cell, for any engine: the
// engine's policy E gives its node type, run object, polygon context, sweep
// tolerance, sentinel and triangle output.
//
//   E::Node     a node with u and v
//   E::Run      a run object with error, memory_exhausted (or memory_failed),
//               sweep (SweepState),
//               sweep_pool and pooled_sweep_items
//   E::Polygon  the polygon at hand: run, rows (sorted PolygonEntry-like
//               rows with number, node and rank), n
//   E::kEps     the tolerance of equal u and of the end-point tests
//   E::kAlwaysPolygonError  a failed vertex leaves code 6 whatever was set
//   E::emit(Polygon&, p, a, b)          the triangle (p, a, b): 1 or 0
//   E::sentinel_v(Polygon&, a, b, x, &v) the v where segment a-b crosses the
//               vertical sentinel through x (false: no crossing)
//   E::place_sentinel(Polygon&)         the sentinel's v range for the polygon
//
// A polygon's vertices are looked up through the rank slots of its sorted
// rows: vertex number k sits at sorted position rows[k - 1].rank.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_types.h"
#include "util/utilmem.h"

namespace vdm {

// Walk directions along a chain.
inline constexpr int kTowardTail = 0;
inline constexpr int kTowardHead = 1;

// ---- the item pool and the lists ---------------------------------------------

// Sets the run's memory flag, whichever name the engine gives it.
template <class Run>
void sweep_memory_failed(Run& run) {
  if constexpr (requires { run.memory_exhausted; })
    run.memory_exhausted = true;
  else
    run.memory_failed = true;
}

template <class Run>
SweepItem* sweep_take(Run& run) {
  SweepItem* item = run.sweep_pool;
  if (item) {
    run.sweep_pool = item->next;
    --run.pooled_sweep_items;
    *item = SweepItem{};
    return item;
  }
  void* block = mm_malloc(sizeof(SweepItem));
  if (!block) {
    sweep_memory_failed(run);
    return nullptr;
  }
  return new (block) SweepItem{};
}

template <class Run>
void sweep_release(Run& run, SweepItem* item) {
  item->next = run.sweep_pool;
  run.sweep_pool = item;
  ++run.pooled_sweep_items;
}

template <class Run>
void sweep_pool_drain(Run& run) {
  while (SweepItem* item = run.sweep_pool) {
    run.sweep_pool = item->next;
    mm_free(item);
  }
  run.pooled_sweep_items = 0;
}

template <class Run>
SweepItem* sweep_new_chain_vertex(Run& run, int32_t vertex) {
  SweepItem* item = sweep_take(run);
  if (item) {
    item->kind = kSweepChain;
    item->vertex = vertex;
  }
  return item;
}

template <class Run>
SweepItem* sweep_new_status_edge(Run& run, int32_t start, int32_t end, int32_t side) {
  SweepItem* item = sweep_take(run);
  if (item) {
    item->kind = kSweepEdge;
    item->vertex = start;
    item->end = end;
    item->side = side;
  }
  return item;
}

inline void sweep_chain_push_head(SweepItem* edge, SweepItem* item) {
  item->prev = edge;
  item->next = edge->head ? edge->head : edge;
  if (edge->head)
    edge->head->prev = item;
  else
    edge->tail = item;
  edge->head = item;
}

inline void sweep_chain_push_tail(SweepItem* edge, SweepItem* item) {
  item->next = edge;
  item->prev = edge->tail ? edge->tail : edge;
  if (edge->tail)
    edge->tail->next = item;
  else
    edge->head = item;
  edge->tail = item;
}

template <class Run>
void sweep_chain_remove(Run& run, SweepItem* edge, SweepItem* item) {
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
  sweep_release(run, item);
}

template <class Run>
void sweep_edge_release(Run& run, SweepItem* edge) {
  while (edge->head) sweep_chain_remove(run, edge, edge->head);
  sweep_release(run, edge);
}

template <class Run>
void sweep_edge_remove(Run& run, SweepItem* edge) {
  if (edge->prev) edge->prev->next = edge->next;
  if (edge->next) edge->next->prev = edge->prev;
  sweep_edge_release(run, edge);
}

template <class Run>
void sweep_status_release(Run& run, SweepItem* edge) {
  while (edge) {
    SweepItem* below = edge->next;
    sweep_edge_release(run, edge);
    edge = below;
  }
}

inline void sweep_insert_before(SweepItem* edge, SweepItem* at) {
  edge->prev = at->prev;
  edge->next = at;
  if (at->prev) at->prev->next = edge;
  at->prev = edge;
}

// (c - a) x (b - a) in (u, v), 0 within 1e-30.
template <class Node>
double sweep_uv_cross(const Node* a, const Node* b, const Node* c) {
  const double x = (c->v - a->v) * (b->u - a->u) - (b->v - a->v) * (c->u - a->u);
  return x >= -1e-30 && x <= 1e-30 ? 0.0 : x;
}

// Writes into the rank slot of row k - 1 the sorted position (1-based) of
// vertex number k.
template <class Rows>
void sweep_set_ranks(Rows& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    rows[static_cast<size_t>(rows[i].number - 1)].rank = static_cast<int32_t>(i + 1);
}

// ---- the sweep ------------------------------------------------------------------

template <class E>
struct CellSweep {
  using Node = typename E::Node;
  using Run = typename E::Run;
  using Polygon = typename E::Polygon;
  static constexpr double kEps = E::kEps;
  static constexpr double kSlopeVertical = 1e30;

  // Results of locate.
  static constexpr int kStart = 10;
  static constexpr int kSplit = 11;
  static constexpr int kMerge = 20;
  static constexpr int kEnd = 21;
  static constexpr int kRegularLower = 30;
  static constexpr int kRegularUpper = 31;

  static int32_t prev_number(const Polygon& s, int32_t k) { return k == 1 ? s.n : k - 1; }
  static int32_t next_number(const Polygon& s, int32_t k) { return k == s.n ? 1 : k + 1; }
  // The node of vertex number k, through its rank.
  static const Node* vertex(const Polygon& s, int32_t k) {
    return s.rows[static_cast<size_t>(s.rows[static_cast<size_t>(k - 1)].rank - 1)].node;
  }
  static const Node* at_position(const Polygon& s, int32_t i) { return s.rows[static_cast<size_t>(i - 1)].node; }

  static bool is_chain_vertex(const SweepItem* item) { return item && item->kind == kSweepChain; }
  static bool is_real_edge(const SweepItem* item) { return item && item->kind == kSweepEdge && item->vertex != 0; }

  static int classify(Polygon& s, int32_t k, int32_t i) {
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
  static bool edge_v_at(Polygon& s, const SweepItem* e, const Node* x, double* v) {
    const Node* a = vertex(s, e->vertex);
    const Node* b = vertex(s, e->end);
    if (std::fabs(b->u - x->u) <= kEps) {
      *v = b->v;
      return true;
    }
    if (std::fabs(a->u - x->u) <= kEps) {
      *v = a->v;
      return true;
    }
    return E::sentinel_v(s, a, b, x, v);
  }

  // 0 with error 14 when the list runs out.
  static int locate(Polygon& s, int code, int32_t k, SweepItem** found) {
    SweepState& st = s.run.sweep;
    if (st.first_vertex) {
      st.first_vertex = false;
      *found = st.tail;
      return kStart;
    }
    const Node* x = vertex(s, k);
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
  static void choose_start_edges(const Polygon& s, int32_t k, int32_t* upper, int32_t* lower) {
    const Node* x = vertex(s, k);
    const int32_t kp = prev_number(s, k), kn = next_number(s, k);
    const Node* p = vertex(s, kp);
    const Node* q = vertex(s, kn);
    const double w = x->v;
    bool prev_upper;
    if (!((w < p->v && w < q->v) || (w > p->v && w > q->v))) {
      prev_upper = p->v >= q->v;
    } else {
      auto slope = [&](const Node* g) {
        const double du = g->u - x->u;
        if (std::fabs(du) <= kEps) return g->v >= w ? kSlopeVertical : -kSlopeVertical;
        return (g->v - w) / du;
      };
      prev_upper = slope(p) >= slope(q);
    }
    *upper = prev_upper ? kp : kn;
    *lower = prev_upper ? kn : kp;
  }

  // A chain vertex for k pushed at the edge's tail (or head); null when the
  // pool is out of memory.
  static SweepItem* push_vertex(Polygon& s, SweepItem* edge, int32_t k, bool at_tail) {
    SweepItem* c = sweep_new_chain_vertex(s.run, k);
    if (!c) return nullptr;
    if (at_tail)
      sweep_chain_push_tail(edge, c);
    else
      sweep_chain_push_head(edge, c);
    return c;
  }

  // Two new edges of vertex k directly above `at`: first one with side
  // first_side ending at first_end, then one with the other side ending at
  // second_end, so that the second ends up lower.
  static bool insert_edge_pair(Polygon& s, int32_t k, SweepItem* at, int32_t first_side, int32_t first_end,
                               int32_t second_end, SweepItem** first, SweepItem** second) {
    *first = sweep_new_status_edge(s.run, k, first_end, first_side);
    if (!*first) return false;
    sweep_insert_before(*first, at);
    *second = sweep_new_status_edge(s.run, k, second_end, 1 - first_side);
    if (!*second) return false;
    sweep_insert_before(*second, at);
    return true;
  }

  // Emits the triangles the vertex at sorted position p makes with the chain
  // from start on, stopping at a non-convex turn or the chain's end; *last
  // is the last chain vertex reached.
  static int walk_chain(Polygon& s, SweepItem* start, int32_t p, int direction, SweepItem** last) {
    *last = start;
    if (!is_chain_vertex(start)) return 1;
    const Node* x = at_position(s, p);
    for (SweepItem* current = start;;) {
      SweepItem* next = direction == kTowardTail ? current->next : current->prev;
      if (!is_chain_vertex(next)) return 1;
      const Node* a = vertex(s, current->vertex);
      const Node* b = vertex(s, next->vertex);
      if (direction == kTowardTail) {
        if (sweep_uv_cross(a, b, x) <= 0) return 1;
        if (!E::emit(s, x, b, a)) return 0;
      } else {
        if (sweep_uv_cross(a, x, b) <= 0) return 1;
        if (!E::emit(s, x, a, b)) return 0;
      }
      *last = next;
      current = next;
    }
  }

  static int start_vertex(Polygon& s, int32_t k, SweepItem* found) {
    int32_t upper_end = 0, lower_end = 0;
    choose_start_edges(s, k, &upper_end, &lower_end);
    SweepItem *upper = nullptr, *lower = nullptr;
    if (!insert_edge_pair(s, k, found, 1, upper_end, lower_end, &upper, &lower)) return 0;
    upper->last = push_vertex(s, upper, k, true);
    return upper->last ? 1 : 0;
  }

  static int split_vertex(Polygon& s, int32_t k, int32_t i, SweepItem* lower) {
    SweepItem* upper = lower->prev;
    if (!is_real_edge(upper) || !upper->head) return 0;
    SweepItem* start = is_chain_vertex(upper->last) ? upper->last : upper->tail;
    SweepItem *t = nullptr, *h = nullptr;
    if (!walk_chain(s, start, i, kTowardTail, &t)) return 0;
    if (!walk_chain(s, start, i, kTowardHead, &h)) return 0;
    int32_t upper_end = 0, lower_end = 0;
    choose_start_edges(s, k, &upper_end, &lower_end);
    // The lower edge of the upper region goes to the upper neighbour.
    SweepItem *new_lower = nullptr, *new_upper = nullptr;
    if (!insert_edge_pair(s, k, lower, 0, upper_end, lower_end, &new_lower, &new_upper)) return 0;
    new_upper->last = push_vertex(s, new_upper, k, true);
    if (!new_upper->last) return 0;
    for (SweepItem* c = t; is_chain_vertex(c); c = c->next)
      if (!push_vertex(s, new_upper, c->vertex, true)) return 0;
    while (upper->tail != h) sweep_chain_remove(s.run, upper, upper->tail);
    upper->last = push_vertex(s, upper, k, true);
    return upper->last ? 1 : 0;
  }

  static int regular_vertex(Polygon& s, int32_t k, int32_t i, SweepItem* e, int code) {
    SweepItem* owner = code == kRegularUpper ? e : e->prev;
    if (!is_real_edge(owner)) return 0;
    SweepItem* stop = nullptr;
    SweepItem* c = nullptr;
    if (code == kRegularUpper) {
      if (!walk_chain(s, owner->head, i, kTowardTail, &stop)) return 0;
      while (owner->head && owner->head != stop) sweep_chain_remove(s.run, owner, owner->head);
      c = push_vertex(s, owner, k, false);
    } else {
      if (!walk_chain(s, owner->tail, i, kTowardHead, &stop)) return 0;
      while (owner->tail && owner->tail != stop) sweep_chain_remove(s.run, owner, owner->tail);
      c = push_vertex(s, owner, k, true);
    }
    if (!c) return 0;
    const int32_t kp = prev_number(s, k), kn = next_number(s, k);
    const Node* p = vertex(s, kp);
    const Node* q = vertex(s, kn);
    e->vertex = k;
    if (std::fabs(p->u - q->u) > kEps)
      e->end = p->u > q->u ? kp : kn;
    else
      e->end = q->v >= p->v ? kn : kp;
    owner->last = c;
    return 1;
  }

  static int end_vertex(Polygon& s, int32_t i, SweepItem* upper) {
    SweepItem* lower = upper->next;
    if (!is_real_edge(lower)) return 0;
    SweepItem* stop = nullptr;
    SweepItem* start = is_chain_vertex(upper->last) ? upper->last : upper->tail;
    if (!walk_chain(s, start, i, kTowardTail, &stop)) return 0;
    if (!walk_chain(s, start, i, kTowardHead, &stop)) return 0;
    sweep_edge_remove(s.run, lower);
    sweep_edge_remove(s.run, upper);
    return 1;
  }

  static int merge_vertex(Polygon& s, int32_t k, int32_t i, SweepItem* lower) {
    SweepItem* a_edge = lower->prev;
    SweepItem* b_edge = lower->next;
    SweepItem *a = nullptr, *b = nullptr;
    if (!is_real_edge(a_edge) || !is_real_edge(b_edge) || !walk_chain(s, b_edge->head, i, kTowardTail, &b) ||
        !walk_chain(s, a_edge->tail, i, kTowardHead, &a))
      return 0;
    if (!is_chain_vertex(a) || !is_chain_vertex(b)) {
      s.run.error = kErrPolygonTriangulation;
      return 0;
    }
    while (a_edge->tail != a) sweep_chain_remove(s.run, a_edge, a_edge->tail);
    while (b_edge->head != b) sweep_chain_remove(s.run, b_edge, b_edge->head);
    SweepItem* m = push_vertex(s, a_edge, k, true);
    if (!m) return 0;
    // a, the merge vertex, then b and the rest of B's chain.
    m->next = b;
    b->prev = m;
    a_edge->tail = b_edge->tail;
    a_edge->tail->next = a_edge;
    b_edge->head = b_edge->tail = b_edge->last = nullptr;
    a_edge->last = m;
    sweep_edge_remove(s.run, lower);
    sweep_edge_remove(s.run, b_edge);
    return 1;
  }

  // Empty status list between its two sentinels and a fresh sweep state. 1,
  // or 0 when the pool is out of memory.
  static int init_status(Polygon& s) {
    SweepState& st = s.run.sweep;
    st.head = sweep_new_status_edge(s.run, 0, 0, 0);
    st.tail = st.head ? sweep_new_status_edge(s.run, 0, 0, 0) : nullptr;
    if (!st.tail) {
      if (st.head) sweep_release(s.run, st.head);
      st.head = nullptr;
      return 0;
    }
    st.head->next = st.tail;
    st.tail->prev = st.head;
    st.first_vertex = true;
    st.same_u = 0;
    st.u = at_position(s, 1)->u;
    E::place_sentinel(s);
    return 1;
  }

  // One event: vertex number k at sorted position i. 1, or 0 on failure.
  static int vertex_event(Polygon& s, int32_t k, int32_t i) {
    const int code = classify(s, k, i);
    SweepItem* found = nullptr;
    switch (locate(s, code, k, &found)) {
      case kStart: return start_vertex(s, k, found);
      case kSplit: return split_vertex(s, k, i, found);
      case kMerge: return merge_vertex(s, k, i, found);
      case kEnd: return end_vertex(s, i, found);
      case kRegularLower: return regular_vertex(s, k, i, found, kRegularLower);
      case kRegularUpper: return regular_vertex(s, k, i, found, kRegularUpper);
      case 0: return 0;
      default: return 1;
    }
  }

  static void release_status(Run& run) {
    sweep_status_release(run, run.sweep.head);
    run.sweep.head = run.sweep.tail = nullptr;
  }

  // Sweeps every sorted polygon of 3 or more rows among the first `count` of
  // `polygons`; make(rows) gives the polygon context. 1, or 0 with code 6
  // (kept code when the policy says so) after a failed event.
  template <class Polygons, class Make>
  static int sweep_polygons(Run& run, Polygons& polygons, size_t count, Make&& make) {
    for (size_t p = 0; p < count; ++p) {
      auto& rows = polygons[p];
      if (rows.size() < 3) continue;
      sweep_set_ranks(rows);
      Polygon s = make(rows);
      if (!init_status(s)) {
        run.error = kErrPolygonTriangulation;
        return 0;
      }
      for (int32_t i = 1; i <= s.n; ++i) {
        if (!vertex_event(s, rows[static_cast<size_t>(i - 1)].number, i)) {
          release_status(run);
          if (E::kAlwaysPolygonError || !run.error) run.error = kErrPolygonTriangulation;
          return 0;
        }
      }
      release_status(run);
    }
    return 1;
  }
};

}  // namespace vdm
