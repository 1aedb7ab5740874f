#include "triangulate/vdamesh/trim_insertion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "triangulate/trimkernel/trim_split.h"
#include "triangulate/trimkernel/trim_storage.h"
#include "triangulate/trimkernel/trim_verify.h"
#include "triangulate/vdamesh/grid_companions.h"
#include "triangulate/vdamesh/grid_nodes.h"
#include "triangulate/vdamesh/grid_rings.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"

namespace vdm {

using trimk::TrimLoop;
using trimk::TrimUV;
using trimk::TrimVertex;

namespace {

double eps() { return vdamesh_current_run().parameter_tol; }

bool same_place(TrimUV a, TrimUV b) {
  const double e = eps();
  return std::fabs(a.u - b.u) <= e && std::fabs(a.v - b.v) <= e;
}
TrimUV place(const GridNode* n) { return {n->u, n->v}; }
bool is_crossing(const GridNode* n) {
  return n->type == kNodeCrossU || n->type == kNodeCrossV || n->type == kNodeCrossBoth ||
         n->type == kNodeTrimOnLine;
}
bool in_ring(const GridNode* n) { return n->trim_prev != nullptr || n->trim_next != nullptr; }
bool along_v(int d) { return d == kMoveVUp || d == kMoveVDown; }
bool along_u(int d) { return d == kMoveUUp || d == kMoveUDown; }

TrimUV& uv_at(const TrimLoop* loop, int32_t i) { return loop->list.entries[i].point->uv; }

int fail(LoopInsertion& s, int32_t code) {
  s.run->error = code;
  return 0;
}

GridBox grid_box(VertexList* u_lines, VertexList* v_lines) {
  GridBox b;
  b.left = u_lines;
  b.right = u_lines->prev;
  b.bottom = v_lines;
  b.top = v_lines->prev;
  b.umin = u_lines->first->u;
  b.vmin = u_lines->first->v;
  b.umax = b.right->last->u;
  b.vmax = b.right->last->v;
  return b;
}

void link_after_tail(LoopInsertion& s, GridNode* node) {
  if (node == s.tail) return;
  if (node == s.head && s.tail != nullptr) {  // back at the start: the ring closes
    node->trim_prev = s.tail;
    s.tail->trim_next = node;
    s.tail = node;
    return;
  }
  node->trim_prev = s.tail;
  if (s.tail) s.tail->trim_next = node;
  s.tail = node;
  if (s.head == nullptr) s.head = node;
}

void stamp(LoopInsertion& s, GridNode* node) {
  node->loop = s.number;
  node->point = s.current + 1;
}

// A type-10 tail at the point's place gives way to the node that is made
// there: its trim predecessor becomes the tail again.
bool release_inner_tail(LoopInsertion& s, TrimUV at, int32_t* point) {
  GridNode* t = s.tail;
  if (t == nullptr || t->type != kNodeTrimInner || !same_place(place(t), at)) return false;
  *point = t->point;
  GridNode* before = t->trim_prev;
  const bool was_head = t == s.head;
  if (before) before->trim_next = nullptr;
  release_trim_node(t);
  s.tail = before;
  if (was_head) s.head = nullptr;
  return true;
}

// Splits unless a type-10 tail at the place is taken over.
int release_or_split(LoopInsertion& s, GridNode* node, TrimUV at) {
  int32_t point = 0;
  if (release_inner_tail(s, at, &point)) {
    node->point = point;
    return 1;
  }
  if (!split_loop_segment(s, at)) return 0;
  node->point = s.current + 1;
  return 1;
}

// Where an existing node of the grid stands in the way of this loop.
int check_existing(LoopInsertion& s, const GridNode* e, TrimUV at) {
  if (!in_ring(e) || e == s.head || e == s.tail) return 1;
  if (e->loop != s.number && same_place(place(e), at)) return fail(s, kErrIntersectingTrims);
  if (e->loop == s.number) return fail(s, kErrSelfIntersectingTrim);
  return 1;
}

// The line of the ring at coordinate (within eps) whose range holds `along`.
VertexList* line_at(VertexList* ring, double coordinate, double along_lo, double along_hi, bool inner_only) {
  const double e = eps();
  VertexList* l = ring;
  do {
    const bool inner = l != ring && l != ring->prev;
    if ((!inner_only || inner) && std::fabs(l->coordinate - coordinate) < e && l->low <= along_lo &&
        l->high >= along_hi)
      return l;
    l = l->next;
  } while (l != ring);
  return nullptr;
}

struct Crossing {
  VertexList* line;
  TrimUV at;
};

// The crossings of the segment with the lines of one ring in the direction
// of travel (u_line: the u-lines), the far end's own line left out.
std::vector<Crossing> crossings(const LoopInsertion& s, VertexList* ring, bool u_line) {
  std::vector<Crossing> out;
  const double a = u_line ? s.p.u : s.p.v;
  const double b = u_line ? s.c.u : s.c.v;
  const double lo = std::min(a, b), hi = std::max(a, b);
  const bool forward = b >= a;
  VertexList* start = forward ? ring : ring->prev;
  VertexList* l = start;
  do {
    if (forward ? l->coordinate > hi : l->coordinate < lo) break;
    if (l->coordinate >= lo && l->coordinate <= hi && l->coordinate != b) {
      double u = 0, v = 0;
      if (segment_intersection(*s.run, 1, s.p, s.c, place(l->first), place(l->last), &u, &v)) {
        if (u_line) u = l->coordinate;
        else v = l->coordinate;
        out.push_back({l, {u, v}});
      }
    }
    l = forward ? l->next : l->prev;
  } while (l != start);
  return out;
}

bool outside_same_side(const GridBox& b, TrimUV p, TrimUV c) {
  return (p.u < b.umin && c.u <= b.umin) || (p.u > b.umax && c.u >= b.umax) ||
         (p.v < b.vmin && c.v <= b.vmin) || (p.v > b.vmax && c.v >= b.vmax);
}

// The side line along which the segment runs (P on a side's extension), or null.
VertexList* side_line(const LoopInsertion& s, bool* u_line) {
  const GridBox& b = s.box;
  if (along_v(s.direction) && (s.p.u == b.umin || s.p.u == b.umax)) {
    *u_line = true;
    return s.p.u == b.umin ? b.left : b.right;
  }
  if (along_u(s.direction) && (s.p.v == b.vmin || s.p.v == b.vmax)) {
    *u_line = false;
    return s.p.v == b.vmin ? b.bottom : b.top;
  }
  return nullptr;
}

bool segment_crosses_cell(const LoopInsertion& s) {
  const GridBox& b = s.box;
  if (std::max(s.p.u, s.c.u) < b.umin || std::min(s.p.u, s.c.u) > b.umax ||
      std::max(s.p.v, s.c.v) < b.vmin || std::min(s.p.v, s.c.v) > b.vmax)
    return false;
  const TrimUV corners[4] = {{b.umin, b.vmin}, {b.umax, b.vmin}, {b.umax, b.vmax}, {b.umin, b.vmax}};
  for (int k = 0; k < 4; ++k) {
    double u = 0, v = 0;
    if (segment_intersection(*s.run, 1, s.p, s.c, corners[k], corners[(k + 1) % 4], &u, &v)) return true;
  }
  return false;
}

// The crossings of the segment in order along it.
int add_crossings(LoopInsertion& s) {
  const std::vector<Crossing> us = along_v(s.direction) ? std::vector<Crossing>{} : crossings(s, s.u_lines, true);
  const std::vector<Crossing> vs = along_u(s.direction) ? std::vector<Crossing>{} : crossings(s, s.v_lines, false);
  const bool falling = s.direction > 12;
  size_t i = 0, j = 0;
  while (i < us.size() || j < vs.size()) {
    int r = 1;
    if (j == vs.size() || (i < us.size() && (falling ? us[i].at.u > vs[j].at.u : us[i].at.u < vs[j].at.u))) {
      r = add_line_crossing(s, us[i].line, true, us[i].at);
      ++i;
    } else if (i == us.size() || us[i].at.u != vs[j].at.u) {
      r = add_line_crossing(s, vs[j].line, false, vs[j].at);
      ++j;
    } else {
      r = add_corner_crossing(s, us[i].line, {us[i].at.u, vs[j].at.v});
      ++i;
      ++j;
    }
    if (!r) return 0;
  }
  return 1;
}

// The kept region's side by signed area and nesting: 1 when it lies on the
// right.
int reverse_by_area(TrimLoop* const* loops, const TrimLoop* loop) {
  const double area = trim_loop_area2(loop);
  const TrimUV& first = uv_at(loop, 0);
  int nesting = 0;
  for (TrimLoop* const* l = loops; *l; ++l)
    if (*l != loop && point_in_loop(vdamesh_current_run(), first.u, first.v, (*l)->list.entries,
                                     (*l)->list.count - 1) == 1)
      ++nesting;
  const bool inside_kept = nesting % 2 == 0;
  const bool inside_left = area > 0;
  return inside_kept == inside_left ? 0 : 1;
}

bool match_value(double node, double point, double e) {
  if (std::fabs(node - point) <= e) return true;
  constexpr double kTiny = 2.220446049250313e-16;
  if (std::fabs(point) > kTiny) return std::fabs(1 - std::fabs(node / point)) <= e;
  if (std::fabs(node) > kTiny) return std::fabs(1 - std::fabs(point / node)) <= e;
  return false;
}

// Classifies the nodes of the lines of a ring (u_line: walking up each
// u-line) with a test budget of two equal answers.
void classify_lines(VdameshRun& run, TrimLoop* const* loops, const LoopBox* boxes, VertexList* ring,
                    bool u_line) {
  VertexList* l = ring;
  do {
    int budget = 2;
    int32_t previous = 0;
    for (GridNode* n = l->first;; n = u_line ? n->v_next : n->u_next) {
      if (n->type >= kNodeCrossU && n->type <= kNodeTrimOnLine) {
        budget = 2;
        previous = 0;
      } else if (budget != 0) {
        n->type = kNodeOutside + point_inside_trims(run, loops, boxes, n->u, n->v);
        if (n->type == previous) --budget;
        previous = n->type;
      } else {
        n->type = previous;
      }
      if (n == l->last) break;
    }
    l = l->next;
  } while (l != ring);
}

}  // namespace

void snap_to_domain(const GridBox& box, TrimUV* p) {
  const double e = eps();
  if (std::fabs(p->u - box.umin) < e) p->u = box.umin;
  else if (std::fabs(p->u - box.umax) < e) p->u = box.umax;
  if (std::fabs(p->v - box.vmin) < e) p->v = box.vmin;
  else if (std::fabs(p->v - box.vmax) < e) p->v = box.vmax;
}

int segment_direction(TrimUV p, TrimUV c) {
  const double e = eps();
  int code = 0;
  if (c.u > p.u + e) code = 10;
  else if (c.u < p.u - e) code = 20;
  if (c.v > p.v + e) code += 2;
  else if (c.v < p.v - e) code += 1;
  return code;
}

int loop_needs_reverse(TrimLoop* const* loops, const LoopBox* boxes, const TrimLoop* loop) {
  const int32_t count = loop->list.count;
  int32_t i = 0;
  while (i + 1 < count && same_place(uv_at(loop, i), uv_at(loop, i + 1))) ++i;
  if (i + 1 >= count) return 0;
  const TrimUV a = uv_at(loop, i), b = uv_at(loop, i + 1);
  const TrimUV mid{(a.u + b.u) / 2, (a.v + b.v) / 2};
  const int d = segment_direction(a, b);
  // The right of the direction of travel.
  const double su = d % 10 == 2 ? 1 : d % 10 == 1 ? -1 : 0;
  const double sv = d / 10 == 1 ? -1 : d / 10 == 2 ? 1 : 0;
  const double e = eps();
  VdameshRun& run = vdamesh_current_run();
  int m = 1;
  for (int tries = 0; tries < kOrientationTries; ++tries) {
    TrimUV t = mid;
    if (su != 0) step_past(su * m * e, mid.u, &t.u);
    if (sv != 0) step_past(sv * m * e, mid.v, &t.v);
    int count_in = 0;
    int on_boundary = 0;
    for (size_t k = 0; loops[k]; ++k) {
      const LoopBox& bx = boxes[k];
      if (t.u < bx.umin - e || t.u > bx.umax + e || t.v < bx.vmin - e || t.v > bx.vmax + e) continue;
      const int r = point_in_loop(run, t.u, t.v, loops[k]->list.entries, loops[k]->list.count - 1);
      if (r == 2) ++on_boundary;
      else count_in += r;
    }
    if (on_boundary == 0) return count_in % 2;
    m += on_boundary;
  }
  return reverse_by_area(loops, loop);
}

int split_loop_segment(LoopInsertion& s, TrimUV point) {
  VdameshRun& run = *s.run;
  if (run.kernel == nullptr || (run.kernel->options.flags & trimk::kTrimNoXYZ)) return 1;
  TrimLoop* loop = s.loop;
  if (s.current + 1 >= loop->list.count) return 1;
  if (same_place(point, uv_at(loop, s.current)) || same_place(point, uv_at(loop, s.current + 1))) return 1;
  const int32_t before = loop->list.count;
  int32_t moved = s.current;
  const int code = trimk::trim_insert_edge_point(run.kernel, loop, s.current, point, nullptr, &moved);
  if (code != trimk::kSplitDone && code != trimk::kSplitNearEnd && code != trimk::kSplitNoNeighbour &&
      code != trimk::kSplitNoApproximation)
    return fail(s, kErrSegmentSplit);
  if (loop->list.count > before && moved >= 0) s.current = moved + 1;
  return 1;
}

int add_loop_point(LoopInsertion& s) {
  if (s.tail && is_crossing(s.tail) && same_place(place(s.tail), s.p)) {
    stamp(s, s.tail);
    return 1;
  }
  GridNode* n = nullptr;
  if (!new_node(kNodeTrimInner, s.p.u, s.p.v, &n)) return 0;
  stamp(s, n);
  link_after_tail(s, n);
  return 1;
}

GridNode* find_node_on_line(const VertexList* line, bool u_line, TrimUV point) {
  for (GridNode* n = line->first;; n = u_line ? n->v_next : n->u_next) {
    if (same_place(place(n), point)) return n;
    if (n == line->last) return nullptr;
  }
}

int add_line_crossing(LoopInsertion& s, VertexList* line, bool u_line, TrimUV at) {
  const int32_t type = u_line ? kNodeCrossU : kNodeCrossV;
  if (s.tail && (s.tail->type == type || s.tail->type == kNodeCrossBoth || s.tail->type == kNodeTrimOnLine) &&
      same_place(place(s.tail), at))
    return 1;
  GridNode* n = nullptr;
  if (!new_node(type, at.u, at.v, &n)) return 0;
  stamp(s, n);
  if (!release_or_split(s, n, at)) {
    free_node(n);
    return 0;
  }
  // Exactly on the line, within its ends.
  if (u_line) {
    n->u = line->coordinate;
    n->v = std::clamp(n->v, line->low, line->high);
  } else {
    n->v = line->coordinate;
    n->u = std::clamp(n->u, line->low, line->high);
  }
  GridNode* existing = nullptr;
  const int r = u_line ? insert_node_by_v(line->first, n, 1, &existing) : insert_node_by_u(line->first, n, 1, &existing);
  if (r == 2) {
    const int32_t point = n->point;
    free_node(n);
    if (!check_existing(s, existing, at)) return 0;
    if (u_line ? existing->u_prev == nullptr : existing->v_next == nullptr)
      return fail(s, kErrSelfIntersectingTrim);
    const bool across = u_line ? (existing->u_prev->u < existing->u || existing->u_next->u > existing->u)
                               : (existing->v_prev->v < existing->v || existing->v_next->v > existing->v);
    existing->type = across ? kNodeCrossBoth : type;
    existing->loop = s.number;
    existing->point = point;
    n = existing;
  } else if (r == 0) {
    free_node(n);
    return fail(s, kErrCornerNode);
  }
  link_after_tail(s, n);
  return 1;
}

int add_corner_crossing(LoopInsertion& s, VertexList* u_line, TrimUV at) {
  GridNode* n = find_node_on_line(u_line, true, at);
  if (n == nullptr) return fail(s, kErrCornerNode);
  if (n == s.tail) return 1;
  if (!check_existing(s, n, at)) return 0;
  if (!release_or_split(s, n, at)) return 0;
  const int32_t point = n->point;
  n->type = kNodeCrossBoth;
  n->loop = s.number;
  n->point = point;
  link_after_tail(s, n);
  return 1;
}

int add_line_run(LoopInsertion& s, VertexList* line, bool u_line) {
  // Along: v on a u-line, u on a v-line.
  double GridNode::*along = u_line ? &GridNode::v : &GridNode::u;
  GridNode* GridNode::*next = u_line ? &GridNode::v_next : &GridNode::u_next;
  GridNode* GridNode::*prev = u_line ? &GridNode::v_prev : &GridNode::u_prev;
  GridNode* GridNode::*side_prev = u_line ? &GridNode::u_prev : &GridNode::v_prev;
  GridNode* GridNode::*side_next = u_line ? &GridNode::u_next : &GridNode::v_next;
  const double pa = u_line ? s.p.v : s.p.u;
  const double ca = u_line ? s.c.v : s.c.u;
  const double lo = u_line ? s.box.vmin : s.box.umin;
  const double hi = u_line ? s.box.vmax : s.box.umax;
  const int pd = s.previous_direction;
  const bool pd_along = u_line ? along_v(pd) : along_u(pd);
  const bool side = line == s.box.left || line == s.box.right || line == s.box.bottom || line == s.box.top;
  const int32_t cross_type = u_line ? kNodeCrossU : kNodeCrossV;
  const bool up = ca > pa;

  GridNode* node = nullptr;
  if (pa > lo && pa < hi) {
    GridNode* n = nullptr;
    if (!new_node(kNodeTrimOnLine, s.p.u, s.p.v, &n)) return 0;
    if (u_line) n->u = line->coordinate;
    else n->v = line->coordinate;
    n->*along = std::clamp(n->*along, line->low, line->high);
    GridNode* existing = nullptr;
    const int r = u_line ? insert_node_by_v(line->first, n, 1, &existing) : insert_node_by_u(line->first, n, 1, &existing);
    if (r == 2) {
      free_node(n);
      if (!check_existing(s, existing, s.p)) return 0;
      GridNode* a = existing->*side_prev;
      GridNode* b = existing->*side_next;
      if (pd_along || a == nullptr || b == nullptr) existing->type = kNodeTrimOnLine;
      else if ((u_line ? a->u < existing->u : a->v < existing->v) || (u_line ? b->u > existing->u : b->v > existing->v))
        existing->type = kNodeCrossBoth;
      else existing->type = cross_type;
      node = existing;
    } else if (r == 1) {
      if (side) {
        n->*side_prev = n;
        n->*side_next = n;
      }
      n->type = pd_along ? kNodeTrimOnLine : cross_type;
      node = n;
    } else {
      free_node(n);
      return fail(s, kErrCornerNode);
    }
  } else {
    node = pa <= lo ? line->first : line->last;
    if (!check_existing(s, node, place(node))) return 0;
    if (node == s.tail) {
      stamp(s, node);
    } else {
      node->type = pd_along || (u_line ? along_u(pd) : along_v(pd)) ? kNodeTrimOnLine : kNodeCrossBoth;
      const bool enters = pa <= lo ? ca > lo : ca < hi;
      if (enters) {
        if (!split_loop_segment(s, place(node))) return 0;
      }
    }
  }
  if (node != s.tail) {
    stamp(s, node);
    link_after_tail(s, node);
  }

  // The nodes of the line strictly between P and C.
  const double e = eps();
  GridNode* first = node;
  for (GridNode* n = up ? node->*next : node->*prev; n != first; n = up ? n->*next : n->*prev) {
    const double at = n->*along;
    const bool between = up ? (at > pa + e && at < ca - e) : (at < pa - e && at > ca + e);
    if (!between) break;
    if (up ? n == line->first : n == line->last) break;  // wrapped round the ring
    if (!check_existing(s, n, place(n))) return 0;
    n->type = kNodeTrimOnLine;
    if (!split_loop_segment(s, place(n))) return 0;
    stamp(s, n);
    link_after_tail(s, n);
  }
  return 1;
}

void renumber_loop_nodes(GridNode* head, const TrimLoop* loop) {
  const double e = eps();
  const int32_t count = loop->list.count;
  grid_rings::for_each_ring_node(head, [&](GridNode* n) {
    int32_t from = n->point <= 2 ? n->point - 1 : n->point - 2;
    from = std::clamp(from, 0, count);
    int32_t found = count + 1;
    for (int32_t i = from; i < count; ++i) {
      const TrimUV& q = uv_at(loop, i);
      if (match_value(n->u, q.u, e) && match_value(n->v, q.v, e)) {
        found = i + 1;
        break;
      }
    }
    n->point = found;
  });
}

int32_t node_type_from_links(const GridNode* n) {
  if (n->type == kNodeTrimInner) return kNodeTrimInner;
  const bool v_links = n->v_prev && n->v_next;
  const bool u_links = n->u_prev && n->u_next;
  if (v_links && u_links) return kNodeCrossBoth;
  if (v_links) return kNodeCrossU;
  if (u_links) return kNodeCrossV;
  if (n->trim_prev && n->trim_next) return kNodeTrimInner;
  return n->type;
}

void retype_loop_nodes(GridNode* head) {
  grid_rings::for_each_ring_node(head, [](GridNode* n) { n->type = node_type_from_links(n); });
}

void reverse_trim_ring(GridNode* head) {
  grid_rings::for_each_ring_node(head, [](GridNode* n) { std::swap(n->trim_prev, n->trim_next); });
}

int insert_trim_loop(const LoopBox& box, GridNode** head, TrimLoop* const* loops, const LoopBox* boxes,
                     VertexList* u_lines, VertexList* v_lines, TrimLoop* loop, int32_t number) {
  *head = nullptr;
  LoopInsertion s;
  s.run = &vdamesh_current_run();
  s.loops = loops;
  s.boxes = boxes;
  s.u_lines = u_lines;
  s.v_lines = v_lines;
  s.box = grid_box(u_lines, v_lines);
  s.loop = loop;
  s.number = number;
  if (u_lines->coordinate > box.umax || u_lines->prev->coordinate < box.umin || loop->list.count < 4) return 1;
  const int reverse = loop_needs_reverse(loops, boxes, loop);
  const double e = eps();
  const GridBox& b = s.box;

  s.previous_direction = segment_direction(uv_at(loop, loop->list.count - 2), uv_at(loop, 0));
  s.current = 0;
  while (s.current + 1 < loop->list.count) {
    const trimk::TrimUVPoint* end = loop->list.entries[s.current + 1].point;
    s.p = uv_at(loop, s.current);
    s.c = end->uv;
    if (same_place(s.p, s.c)) {  // a repeated point: the start stays
      ++s.current;
      s.previous_direction = 0;
      continue;
    }
    snap_to_domain(b, &s.p);
    snap_to_domain(b, &s.c);
    s.direction = segment_direction(s.p, s.c);
    bool done = false;
    const bool p_in = s.p.u >= b.umin - e && s.p.u <= b.umax + e && s.p.v >= b.vmin - e && s.p.v <= b.vmax + e;
    bool u_line = false;
    if (p_in) {
      if (VertexList* l = side_line(s, &u_line)) {
        if (!add_line_run(s, l, u_line)) return 0;
        done = true;
      } else if (along_v(s.direction) || along_u(s.direction)) {
        u_line = along_v(s.direction);
        const double lo = u_line ? std::min(s.p.v, s.c.v) : std::min(s.p.u, s.c.u);
        const double hi = u_line ? std::max(s.p.v, s.c.v) : std::max(s.p.u, s.c.u);
        if (VertexList* l = line_at(u_line ? u_lines : v_lines, u_line ? s.p.u : s.p.v, lo, hi, true)) {
          if (!add_line_run(s, l, u_line)) return 0;
          done = true;
        }
      }
      if (!done && !add_loop_point(s)) return 0;
    } else if (segment_crosses_cell(s)) {
      if (VertexList* l = side_line(s, &u_line)) {
        if (!add_line_run(s, l, u_line)) return 0;
        done = true;
      }
    }
    if (!done && !outside_same_side(b, s.p, s.c) && !add_crossings(s)) return 0;
    s.previous_direction = s.direction;
    // On to the segment's end (points may have been put in before it).
    s.current = loop->list.entries[s.current + 1].point == end ? s.current + 1
                                                                 : trimk::trim_vertex_list_find(&loop->list, end);
    if (s.current < 0) return fail(s, kErrSegmentSplit);
  }

  if (s.head == nullptr) return 1;
  // Close the ring.
  if (s.tail != s.head) {
    if (s.head->type == kNodeTrimInner && (s.tail->type == kNodeCrossU || s.tail->type == kNodeCrossV) &&
        same_place(place(s.head), place(s.tail)) && s.head->trim_next) {
      GridNode* h = s.head;
      s.head = h->trim_next;
      release_trim_node(h);
    }
    s.tail->trim_next = s.head;
    s.head->trim_prev = s.tail;
  }
  if (s.head->trim_next == nullptr || s.head->trim_next == s.head) {
    GridNode* only = s.head;
    only->trim_prev = only->trim_next = nullptr;
    if (only->type == kNodeTrimInner) {
      unlink_node(only);
    } else {
      only->loop = 0;
      only->type = kNodeOutside;
    }
    return 1;
  }
  renumber_loop_nodes(s.head, loop);
  retype_loop_nodes(s.head);
  if (reverse) reverse_trim_ring(s.head);
  *head = s.head;
  return 1;
}

int insert_trim_loops(VertexList* u_lines, VertexList* v_lines, TrimLoop* const* loops, const LoopBox* boxes) {
  VdameshRun& run = vdamesh_current_run();
  if (u_lines == nullptr || v_lines == nullptr) return 1;
  GridNode* last_head = nullptr;
  for (int32_t k = 0; loops && loops[k]; ++k) {
    GridNode* head = nullptr;
    if (!insert_trim_loop(boxes[k], &head, loops, boxes, u_lines, v_lines, loops[k], k + 1)) return 0;
    if (head) last_head = head;
  }
  if (loops == nullptr) return 1;
  classify_lines(run, loops, boxes, u_lines, true);
  classify_lines(run, loops, boxes, v_lines, false);
  int skip = loop_only_touches_lines(loops, u_lines, v_lines, last_head);
  using Pass = int (*)(TrimLoop* const*, const LoopBox*, VertexList*, int, int*);
  const struct {
    VertexList* ring;
    Pass pass;
  } passes[2] = {{u_lines, offset_u_extremes}, {v_lines, offset_v_extremes}};
  for (const auto& p : passes) {
    for (int pass = 0; pass < 2; ++pass) {
      VertexList* l = p.ring;
      do {
        if (!p.pass(loops, boxes, l, pass, &skip)) return 0;
        l = l->next;
      } while (l != p.ring);
    }
  }
  return 1;
}

}  // namespace vdm
