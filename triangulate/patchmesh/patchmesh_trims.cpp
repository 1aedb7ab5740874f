#include "triangulate/patchmesh/patchmesh_trims.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "triangulate/patchmesh/patchmesh_bezier.h"
#include "triangulate/patchmesh/patchmesh_grid.h"
#include "triangulate/patchmesh/patchmesh_loops.h"
#include "triangulate/vdamesh/grid_rings.h"

namespace pmesh {

namespace {

constexpr double kTol = kGridTol2;

bool same_place(UV2 a, UV2 b) { return std::fabs(a.u - b.u) <= kTol && std::fabs(a.v - b.v) <= kTol; }
UV2 place(const GridNode2* n) { return {n->u, n->v}; }
bool is_line_trim(int32_t type) {
  return type == kNodeCrossU2 || type == kNodeCrossV2 || type == kNodeCrossBoth2 || type == kNodeTrimOnLine2;
}
bool along_u_line(int d) { return d == kMoveVUp2 || d == kMoveVDown2; }
bool along_v_line(int d) { return d == kMoveUUp2 || d == kMoveUDown2; }
bool in_ring(const GridNode2* n) { return n->trim_prev != nullptr || n->trim_next != nullptr; }
// A neighbour that exists and is not the node itself.
GridNode2* real(GridNode2* link, const GridNode2* node) { return link != node ? link : nullptr; }

// The lines of each family in ring order (by coordinate), for finding the
// lines within a range without walking the ring.
struct LineIndex {
  std::vector<VertexList2*> u, v;
  // Per line the node placed on it last: an insertion further along the
  // line starts its search there.
  mutable std::unordered_map<const VertexList2*, GridNode2*> cursor;
  explicit LineIndex(const SubGrid2& grid) {
    for (auto [ring, out] : {std::pair{grid.u_lines, &u}, std::pair{grid.v_lines, &v}}) {
      VertexList2* l = ring;
      do {
        out->push_back(l);
        l = l->next;
      } while (l != ring);
    }
  }
  // The first line at coordinate lo or above.
  static size_t first_at(const std::vector<VertexList2*>& lines, double lo) {
    return static_cast<size_t>(
        std::lower_bound(lines.begin(), lines.end(), lo,
                         [](const VertexList2* l, double x) { return l->coordinate < x; }) -
        lines.begin());
  }
};

// One loop's insertion.
struct Walk {
  PatchRun2& run;
  const SubGrid2& grid;
  const LineIndex& lines;
  int32_t number = 0;
  int32_t segment = 0;  // 1-based number of the current segment's start
  GridNode2* head = nullptr;
  GridNode2* tail = nullptr;
  int incoming = 0;  // direction of the segment before
  UV2 p{}, c{};
  int direction = 0;
  double umax = 0, vmax = 0;
  bool closed = false;  // the ring came back to its head
  bool broken = false;  // and went on from there

  int fail(int32_t code) {
    run.error = code;
    return 0;
  }
  int out_of_memory() {
    run.memory_exhausted = true;
    return 0;
  }

  VertexList2* first_u() const { return grid.u_lines; }
  VertexList2* last_u() const { return grid.u_lines->prev; }
  VertexList2* first_v() const { return grid.v_lines; }
  VertexList2* last_v() const { return grid.v_lines->prev; }

  void snap(UV2& a) const {
    if (std::fabs(a.u) <= kTol) a.u = 0;
    else if (std::fabs(a.u - umax) <= kTol) a.u = umax;
    if (std::fabs(a.v) <= kTol) a.v = 0;
    else if (std::fabs(a.v - vmax) <= kTol) a.v = vmax;
  }

  // A type-11 tail that is followed by a node or absorbs a crossing: 8 when
  // a u-link leads to another node, else 7 when a v-link does.
  static void retype_on_line_tail(GridNode2* t) {
    if (t->type != kNodeTrimOnLine2) return;
    if (real(t->u_prev, t) || real(t->u_next, t))
      t->type = kNodeCrossV2;
    else if (real(t->v_prev, t) || real(t->v_next, t))
      t->type = kNodeCrossU2;
  }

  void mark(GridNode2* n) const {
    n->loop = number;
    n->segment = segment;
  }

  void link_after_tail(GridNode2* n) {
    if (n == tail) return;
    if (closed) {  // a node after the ring closed: the loop crossed its start
      broken = true;
      return;
    }
    if (n == head) {  // back at the start: the ring closes
      closed = true;
      if (tail) retype_on_line_tail(tail);
      n->trim_prev = tail;
      tail->trim_next = n;
      tail = n;
      return;
    }
    mark(n);
    if (tail) retype_on_line_tail(tail);
    n->trim_prev = tail;
    if (tail) tail->trim_next = n;
    tail = n;
    if (!head) head = n;
  }

  // A type-10 tail at the place gives way to the node made there.
  void drop_inner_tail(UV2 at) {
    GridNode2* t = tail;
    if (!t || t->type != kNodeTrimInner2 || !same_place(place(t), at)) return;
    tail = t->trim_prev;
    if (tail) tail->trim_next = nullptr;
    if (head == t) head = nullptr;
    release_trim_node2(run.pool, t);
  }

  // An existing node of a line that this loop arrives at: error 9 when it
  // carries another loop, 15 when it is this loop's own (not its head).
  int check_existing(const GridNode2* e) {
    if (closed) return fail(kErrSelfIntersectingTrim2);
    if (e == tail || e == head || !in_ring(e)) return 1;
    return fail(e->loop != number ? kErrIntersectingTrims2 : kErrSelfIntersectingTrim2);
  }

  int place_on_line(VertexList2* line, bool u_line, int32_t type, UV2 at, GridNode2** node, bool* made);
  int add_loop_point();
  int add_crossings();
  int add_line_crossing(VertexList2* line, bool u_line, UV2 at);
  int add_corner_crossing(VertexList2* u_line, UV2 at);
  int add_line_run(VertexList2* line, bool u_line);
  VertexList2* inner_line() const;
};

// A node of the type at the place on the line: a new one inserted there
// (*made set), or the line's node already there. 0 on failure.
int Walk::place_on_line(VertexList2* line, bool u_line, int32_t type, UV2 at, GridNode2** node, bool* made) {
  GridNode2* n = new_node2(run.pool, type, at.u, at.v);
  if (!n) return out_of_memory();
  GridNode2* start = line->first;
  const auto hint = lines.cursor.find(line);
  if (hint != lines.cursor.end() && (u_line ? hint->second->v < at.v : hint->second->u < at.u)) start = hint->second;
  GridNode2* existing = nullptr;
  const int r = u_line ? insert_node_by_v2(start, n, &existing) : insert_node_by_u2(start, n, &existing);
  *made = r == kInsertDone2;
  *node = *made ? n : existing;
  if (r != kInsertBeyond2) lines.cursor[line] = *node;
  if (*made) return 1;
  free_node2(run.pool, n);
  return r == kInsertExisting2 ? 1 : fail(kErrCornerNode2);
}

int Walk::add_loop_point() {
  if (tail && is_line_trim(tail->type) && same_place(place(tail), p)) {
    retype_on_line_tail(tail);
    return 1;
  }
  GridNode2* n = new_node2(run.pool, kNodeTrimInner2, p.u, p.v);
  if (!n) return out_of_memory();
  link_after_tail(n);
  return 1;
}

int Walk::add_line_crossing(VertexList2* line, bool u_line, UV2 at) {
  const int32_t type = u_line ? kNodeCrossU2 : kNodeCrossV2;
  if (tail && (tail->type == type || tail->type == kNodeCrossBoth2 || tail->type == kNodeTrimOnLine2) &&
      same_place(place(tail), at)) {
    retype_on_line_tail(tail);
    return 1;
  }
  // Exactly on the line, within its ends.
  if (u_line) {
    at.u = line->coordinate;
    at.v = std::clamp(at.v, line->low, line->high);
  } else {
    at.v = line->coordinate;
    at.u = std::clamp(at.u, line->low, line->high);
  }
  GridNode2* n = nullptr;
  bool made = false;
  if (!place_on_line(line, u_line, type, at, &n, &made)) return 0;
  if (!made) {
    if (n == tail) return 1;
    if (!check_existing(n)) return 0;
    GridNode2* a = u_line ? n->u_prev : n->v_prev;
    GridNode2* b = u_line ? n->u_next : n->v_next;
    if (!a && !b) return fail(kErrSelfIntersectingTrim2);
    n->type = real(a, n) || real(b, n) ? kNodeCrossBoth2 : type;
  }
  drop_inner_tail(at);
  link_after_tail(n);
  return 1;
}

int Walk::add_corner_crossing(VertexList2* u_line, UV2 at) {
  GridNode2* n = find_node_on_line2(u_line->first, u_line->coordinate, at.v);
  if (!n) return fail(kErrCornerNode2);
  if (n == tail) {
    retype_on_line_tail(tail);
    return 1;
  }
  if (!check_existing(n)) return 0;
  drop_inner_tail(place(n));
  n->type = kNodeCrossBoth2;
  link_after_tail(n);
  return 1;
}

struct Crossing {
  VertexList2* line;
  bool u_line;
  UV2 at;
  double t;  // place along the segment
};

int Walk::add_crossings() {
  // A segment wholly beside the domain crosses none of its lines.
  if (std::max(p.u, c.u) < 0 || std::min(p.u, c.u) > umax || std::max(p.v, c.v) < 0 ||
      std::min(p.v, c.v) > vmax)
    return 1;
  const double du = c.u - p.u, dv = c.v - p.v;
  const double len2 = du * du + dv * dv;
  std::vector<Crossing> found;
  auto scan = [&](const std::vector<VertexList2*>& family, bool u_line) {
    const double a = u_line ? p.u : p.v;
    const double b = u_line ? c.u : c.v;
    const double lo = std::min(a, b), hi = std::max(a, b);
    for (size_t k = LineIndex::first_at(family, lo); k < family.size() && family[k]->coordinate <= hi; ++k) {
      VertexList2* l = family[k];
      // A crossing at the far end belongs to the next segment.
      if (l->coordinate == b) continue;
      double u = 0, v = 0;
      if (segment_intersection2(1, p, c, place(l->first), place(l->last), &u, &v)) {
        (u_line ? u : v) = l->coordinate;
        found.push_back({l, u_line, {u, v}, ((u - p.u) * du + (v - p.v) * dv) / len2});
      }
    }
  };
  if (!along_u_line(direction)) scan(lines.u, true);
  if (!along_v_line(direction)) scan(lines.v, false);
  std::stable_sort(found.begin(), found.end(), [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
  for (size_t k = 0; k < found.size(); ++k) {
    const Crossing& x = found[k];
    int ok = 1;
    // A u-line and a v-line crossing at one place: one grid corner.
    size_t partner = k + 1;
    while (partner < found.size() && !(found[partner].u_line != x.u_line && same_place(found[partner].at, x.at)) &&
           found[partner].t - x.t <= kTol)
      ++partner;
    if (partner < found.size() && found[partner].u_line != x.u_line && same_place(found[partner].at, x.at)) {
      const Crossing& on_u = x.u_line ? x : found[partner];
      const Crossing& on_v = x.u_line ? found[partner] : x;
      ok = add_corner_crossing(on_u.line, {on_u.at.u, on_v.at.v});
      found.erase(found.begin() + static_cast<std::ptrdiff_t>(partner));
    } else {
      ok = add_line_crossing(x.line, x.u_line, x.at);
    }
    if (!ok) return 0;
  }
  return 1;
}

int Walk::add_line_run(VertexList2* line, bool u_line) {
  double GridNode2::*along = u_line ? &GridNode2::v : &GridNode2::u;
  GridNode2* GridNode2::*next = u_line ? &GridNode2::v_next : &GridNode2::u_next;
  GridNode2* GridNode2::*prev = u_line ? &GridNode2::v_prev : &GridNode2::u_prev;
  GridNode2* GridNode2::*cross_prev = u_line ? &GridNode2::u_prev : &GridNode2::v_prev;
  GridNode2* GridNode2::*cross_next = u_line ? &GridNode2::u_next : &GridNode2::v_next;
  const double pa = u_line ? p.v : p.u;
  const double ca = u_line ? c.v : c.u;
  const bool same_family = u_line ? along_u_line(incoming) : along_v_line(incoming);
  const bool border = line == first_u() || line == last_u() || line == first_v() || line == last_v();
  const int32_t cross_type = u_line ? kNodeCrossU2 : kNodeCrossV2;
  const bool up = ca > pa;

  GridNode2* node = nullptr;
  if (pa > line->low + kTol && pa < line->high - kTol) {
    const double u = u_line ? line->coordinate : pa;
    const double v = u_line ? pa : line->coordinate;
    GridNode2* n = nullptr;
    bool made = false;
    if (!place_on_line(line, u_line, kNodeTrimOnLine2, {u, v}, &n, &made)) return 0;
    if (!made) {
      GridNode2* const existing = n;
      if (!check_existing(existing)) return 0;
      GridNode2* a = existing->*cross_prev;
      GridNode2* b = existing->*cross_next;
      if (!same_family && (a || b))
        existing->type = real(a, existing) || real(b, existing) ? kNodeCrossBoth2 : cross_type;
      else if (same_family)
        existing->type = kNodeTrimOnLine2;
      node = existing;
    } else {
      if (border) n->*cross_prev = n->*cross_next = n;
      n->type = same_family ? kNodeTrimOnLine2 : cross_type;
      node = n;
    }
  } else {
    node = pa <= line->low + kTol ? line->first : line->last;
    if (node != tail) {
      if (!check_existing(node)) return 0;
      node->type = incoming != 0 && (along_u_line(incoming) || along_v_line(incoming)) ? kNodeTrimOnLine2
                                                                                     : kNodeCrossBoth2;
    }
  }
  if (node != tail) {
    drop_inner_tail(place(node));
    link_after_tail(node);
  }
  // Every node of the line strictly between the segment's ends.
  GridNode2* const start = node;
  for (GridNode2* n = up ? node->*next : node->*prev; n && n != start; n = up ? n->*next : n->*prev) {
    const double at = n->*along;
    if (!(up ? at > pa + kTol && at < ca - kTol : at < pa - kTol && at > ca + kTol)) break;
    if (!check_existing(n)) return 0;
    n->type = kNodeTrimOnLine2;
    link_after_tail(n);
    if (up ? n == line->last : n == line->first) break;
  }
  return 1;
}

// The inner line along which the current segment runs, or null.
VertexList2* Walk::inner_line() const {
  const bool u_line = along_u_line(direction);
  if (!u_line && !along_v_line(direction)) return nullptr;
  const std::vector<VertexList2*>& family = u_line ? lines.u : lines.v;
  const double at = u_line ? p.u : p.v;
  const double lo = u_line ? std::min(p.v, c.v) : std::min(p.u, c.u);
  const double hi = u_line ? std::max(p.v, c.v) : std::max(p.u, c.u);
  // Inner lines only: the border lines are the first and the last.
  for (size_t k = std::max<size_t>(LineIndex::first_at(family, at - kTol), 1);
       k + 1 < family.size() && family[k]->coordinate <= at + kTol; ++k) {
    VertexList2* l = family[k];
    if (l->low <= lo + kTol && l->high >= hi - kTol) return l;
  }
  return nullptr;
}

// The loops by the patches their boxes (widened by the tolerance) meet, so
// that a point is tested against the loops near it only; places outside
// the domain count to the patch nearest.
struct LoopBuckets {
  int32_t n = 0, m = 0;
  std::vector<std::vector<uint32_t>> patches;  // i x m + j
  explicit LoopBuckets(const PatchRun2& run) : n(run.n), m(run.m), patches(static_cast<size_t>(n) * m) {
    for (size_t k = 0; k < run.boxes.size(); ++k) {
      const LoopBox2& b = run.boxes[k];
      for (int32_t i = row(b.umin - kTol); i <= row(b.umax + kTol); ++i)
        for (int32_t j = column(b.vmin - kTol); j <= column(b.vmax + kTol); ++j)
          patches[static_cast<size_t>(i) * m + j].push_back(static_cast<uint32_t>(k));
    }
  }
  int32_t row(double u) const { return static_cast<int32_t>(std::clamp(std::floor(u), 0.0, n - 1.0)); }
  int32_t column(double v) const { return static_cast<int32_t>(std::clamp(std::floor(v), 0.0, m - 1.0)); }
  // As point_inside_trims2.
  int inside(const PatchRun2& run, double u, double v) const {
    int count = 0;
    for (uint32_t k : patches[static_cast<size_t>(row(u)) * m + column(v)]) {
      const LoopBox2& b = run.boxes[k];
      if (u < b.umin - kTol || u > b.umax + kTol || v < b.vmin - kTol || v > b.vmax + kTol) continue;
      if (point_in_loop2(u, v, run.loops[k].data(), run.loops[k].size()) == 1) ++count;
    }
    return count % 2;
  }
};

// Classifies the plain nodes of every line of the ring walking along it,
// with a budget of two equal answers; nodes of the reset types start over.
void classify_lines(const PatchRun2& run, const LoopBuckets& near, VertexList2* ring, bool u_lines) {
  const int32_t reset = u_lines ? kNodeCrossU2 : kNodeCrossV2;
  VertexList2* l = ring;
  do {
    int budget = 2;
    int32_t previous = 0;
    for (GridNode2* n = l->first; n;) {
      if (n->type == kNodeCrossBoth2 || n->type == reset || n->type == kNodeTrimOnLine2) {
        budget = 2;
        previous = 0;
      } else if (budget > 0) {
        n->type = near.inside(run, n->u, n->v) ? kNodeInside2 : kNodeOutside2;
        if (n->type == previous) --budget;
        previous = n->type;
      } else if (n->type != kNodeTrimInner2) {
        n->type = previous;
      }
      if (n == l->last) break;
      n = u_lines ? n->v_next : n->u_next;
    }
    l = l->next;
  } while (l != ring);
}

// Whether the ring crosses some line anywhere (rather than only touching).
bool ring_crosses_a_line(GridNode2* head) {
  bool crosses = false;
  auto between = [](double x, double a, double b) { return std::min(a, b) <= x && x <= std::max(a, b); };
  grid_rings::for_each_ring_node(head, [&](GridNode2* n) {
    const GridNode2* a = n->trim_prev;
    const GridNode2* b = n->trim_next;
    if (n->type == kNodeTrimOnLine2) crosses = true;
    if (!a || !b) return;
    const bool in_u = between(n->u, a->u, b->u);
    const bool in_v = between(n->v, a->v, b->v);
    if ((n->type == kNodeCrossU2 && in_u) || (n->type == kNodeCrossV2 && in_v) ||
        (n->type == kNodeCrossBoth2 && (in_u || in_v)))
      crosses = true;
  });
  return crosses;
}

// The roles of the links for the touching nodes of one line.
struct LineRole {
  double GridNode2::*across;          // the line's constant coordinate
  GridNode2* GridNode2::*line_prev;   // along the line
  GridNode2* GridNode2::*line_next;
  GridNode2* GridNode2::*cross_prev;  // along the crossing line
  GridNode2* GridNode2::*cross_next;
  int32_t copy_type;                  // a copy on the crossing line
  int family;                         // link_node2 family of the crossing line
};

constexpr LineRole kOnULine{&GridNode2::u,      &GridNode2::v_prev, &GridNode2::v_next, &GridNode2::u_prev,
                            &GridNode2::u_next, kNodeCrossV2,       kFamilyVLine2};
constexpr LineRole kOnVLine{&GridNode2::v,      &GridNode2::u_prev, &GridNode2::u_next, &GridNode2::v_prev,
                            &GridNode2::v_next, kNodeCrossU2,       kFamilyULine2};

bool has_type(const GridNode2* n, int32_t type) { return n && n->type == type; }

// Gives r's place in its ring to a copy moved off the line towards the loop
// and makes r a plain node again.
int move_off_line(PatchRun2& run, const LineRole& x, GridNode2* r, bool minimum) {
  GridNode2* copy = detach_trim_node2(run.pool, r);
  if (!copy) {
    run.memory_exhausted = true;
    return 0;
  }
  double point[3];
  eval_grid_point2(run.grid, run.n, run.m, r->u, r->v, point);
  r->x = point[0];
  r->y = point[1];
  r->z = point[2];
  const double at = r->*x.across;
  GridNode2* below = r->*x.line_prev;
  GridNode2* above = r->*x.line_next;
  if (has_type(below, kNodeInside2) || has_type(above, kNodeInside2)) {
    r->type = kNodeInside2;
  } else if (has_type(below, kNodeOutside2) || has_type(above, kNodeOutside2)) {
    r->type = kNodeOutside2;
  } else {
    double u = r->u, v = r->v;
    (x.across == &GridNode2::u ? u : v) = minimum ? at - kTouchOffset2 : at + kTouchOffset2;
    r->type = point_inside_trims2(run, u, v) ? kNodeInside2 : kNodeOutside2;
  }
  copy->*x.across = minimum ? at + kTouchOffset2 : at - kTouchOffset2;
  copy->held = true;
  copy->held_u = r->u;
  copy->held_v = r->v;
  // The copy goes onto r's crossing line on the loop's side when there is a
  // node there, a tenth of the way to it when that is nearer.
  GridNode2* n = real(minimum ? r->*x.cross_next : r->*x.cross_prev, r);
  if (n && (minimum ? n->*x.across <= at : n->*x.across >= at)) n = nullptr;
  if (n) {
    const double there = n->*x.across;
    if (std::fabs(there - at) < kTouchOffset2) copy->*x.across = at + (there - at) / 10;
    link_node2(x.family, copy, minimum ? n : r);
    copy->*x.line_prev = copy->*x.line_next = nullptr;
    copy->type = x.copy_type;
  } else {
    if (!(r->*x.cross_prev)) r->*x.cross_prev = r;
    if (!(r->*x.cross_next)) r->*x.cross_next = r;
  }
  return 1;
}

int move_touching(PatchRun2& run, const LineRole& x, VertexList2* line, int pass, bool* spare) {
  if (!line || !line->first) return 1;
  GridNode2* const first = line->first;
  GridNode2* r = first;
  do {
    GridNode2* const next = r->*x.line_next;
    const GridNode2* a = r->trim_prev;
    const GridNode2* b = r->trim_next;
    if (a && b) {
      const double at = r->*x.across, pa = a->*x.across, pb = b->*x.across;
      const bool extremum = pass == 0 ? at < pa && at < pb : at > pa && at > pb;
      if (extremum && line->coordinate != pa && line->coordinate != pb) {
        if (*spare)
          *spare = false;
        else if (!move_off_line(run, x, r, pass == 0))
          return 0;
      }
    }
    if (r == line->last) break;
    r = next;
  } while (r && r != first);
  return 1;
}

}  // namespace

int segment_direction2(UV2 a, UV2 b) {
  int code = 0;
  if (b.u > a.u + kTol) code = kMoveUUp2;
  else if (b.u < a.u - kTol) code = kMoveUDown2;
  if (b.v > a.v + kTol) code += kMoveVUp2;
  else if (b.v < a.v - kTol) code += kMoveVDown2;
  return code;
}

int point_inside_trims2(const PatchRun2& run, double u, double v) {
  int count = 0;
  for (size_t k = 0; k < run.loops.size(); ++k) {
    const LoopBox2& b = run.boxes[k];
    if (u < b.umin - kTol || u > b.umax + kTol || v < b.vmin - kTol || v > b.vmax + kTol) continue;
    if (point_in_loop2(u, v, run.loops[k].data(), run.loops[k].size()) == 1) ++count;
  }
  return count % 2;
}

int loop_needs_reverse2(const PatchRun2& run, const Loop2& loop) {
  size_t i = 0;
  while (i + 1 < loop.size() && same_place(loop[i], loop[i + 1])) ++i;
  if (i + 1 >= loop.size()) return 0;
  const UV2 a = loop[i], b = loop[i + 1];
  const UV2 mid{(a.u + b.u) / 2, (a.v + b.v) / 2};
  // The right-hand side of the direction of travel: (sign dv, -sign du).
  const double du = b.u - a.u, dv = b.v - a.v;
  const double su = dv > 0 ? 1 : dv < 0 ? -1 : 0;
  const double sv = du > 0 ? -1 : du < 0 ? 1 : 0;
  for (int t = 1; t <= kOrientationTries2; ++t) {
    UV2 q = mid;
    if (su != 0) step_past2(su * t * kTol, mid.u, &q.u);
    if (sv != 0) step_past2(sv * t * kTol, mid.v, &q.v);
    int inside = 0;
    bool on_boundary = false;
    for (size_t k = 0; k < run.loops.size() && !on_boundary; ++k) {
      const LoopBox2& bx = run.boxes[k];
      if (q.u < bx.umin - kTol || q.u > bx.umax + kTol || q.v < bx.vmin - kTol || q.v > bx.vmax + kTol) continue;
      const int r = point_in_loop2(q.u, q.v, run.loops[k].data(), run.loops[k].size());
      if (r == 2) on_boundary = true;
      else inside += r;
    }
    if (!on_boundary) return inside % 2;
  }
  return 0;
}

void retype_loop_nodes2(GridNode2* head) {
  grid_rings::for_each_ring_node(head, [](GridNode2* n) {
    if (n->type == kNodeTrimInner2) return;
    const bool v_links = n->v_prev && n->v_next;
    const bool u_links = n->u_prev && n->u_next;
    if (v_links && u_links) n->type = kNodeCrossBoth2;
    else if (v_links) n->type = kNodeCrossU2;
    else if (u_links) n->type = kNodeCrossV2;
  });
}

void reverse_trim_ring2(GridNode2* head) {
  grid_rings::for_each_ring_node(head, [](GridNode2* n) { std::swap(n->trim_prev, n->trim_next); });
}

GridNode2* detach_trim_node2(GridPool2& pool, GridNode2* node) {
  GridNode2* c = new_node2(pool, kNodeTrimInner2, node->u, node->v);
  int32_t error = 0;
  if (!c || !copy_node_data2(c, node, &error)) return nullptr;
  c->type = kNodeTrimInner2;
  c->trim_prev = node->trim_prev;
  c->trim_next = node->trim_next;
  if (c->trim_prev) c->trim_prev->trim_next = c;
  if (c->trim_next) c->trim_next->trim_prev = c;
  node->trim_prev = node->trim_next = nullptr;
  node->loop = node->segment = 0;
  return c;
}

int add_u_extrema2(PatchRun2& run, VertexList2* line, int pass, bool* spare) {
  return move_touching(run, kOnULine, line, pass, spare);
}

int add_v_extrema2(PatchRun2& run, VertexList2* line, int pass, bool* spare) {
  return move_touching(run, kOnVLine, line, pass, spare);
}

namespace {

int insert_loop(PatchRun2& run, const SubGrid2& grid, const LineIndex& lines, int32_t number, GridNode2** head);

}  // namespace

int insert_trim_loop2(PatchRun2& run, const SubGrid2& grid, int32_t number, GridNode2** head) {
  *head = nullptr;
  if (!grid.u_lines || !grid.v_lines) return 1;
  const LineIndex lines(grid);
  return insert_loop(run, grid, lines, number, head);
}

namespace {

int insert_loop(PatchRun2& run, const SubGrid2& grid, const LineIndex& lines, int32_t number, GridNode2** head) {
  *head = nullptr;
  Loop2 loop = run.loops[static_cast<size_t>(number - 1)];
  const LoopBox2& box = run.boxes[static_cast<size_t>(number - 1)];
  Walk s{run, grid, lines, number};
  s.umax = grid.u_lines->prev->coordinate;
  s.vmax = grid.v_lines->prev->coordinate;
  if (0 > box.umax || s.umax < box.umin || loop.size() <= 3) return 1;
  const int reverse = loop_needs_reverse2(run, loop);
  const size_t count = loop.size();
  s.incoming = segment_direction2(loop[count - 2], loop[0]);
  size_t start = 0;
  for (size_t k = 0; k + 1 < count; ++k) {
    s.p = loop[start];
    s.c = loop[k + 1];
    if (std::fabs(s.c.u - s.p.u) < kTol && std::fabs(s.c.v - s.p.v) < kTol) continue;  // the walk stays
    s.segment = static_cast<int32_t>(start) + 1;
    s.snap(s.p);
    s.snap(s.c);
    s.direction = segment_direction2(s.p, s.c);
    const bool inside =
        s.p.u >= 0 && s.p.u <= s.umax && s.p.v >= 0 && s.p.v <= s.vmax;
    bool done = false;
    VertexList2* line = nullptr;
    bool u_line = false;
    if (along_u_line(s.direction) && (s.p.u == 0 || s.p.u == s.umax) &&
        std::max(s.p.v, s.c.v) >= 0 && std::min(s.p.v, s.c.v) <= s.vmax) {
      line = s.p.u == 0 ? s.first_u() : s.last_u();
      u_line = true;
    } else if (along_v_line(s.direction) && (s.p.v == 0 || s.p.v == s.vmax) &&
               std::max(s.p.u, s.c.u) >= 0 && std::min(s.p.u, s.c.u) <= s.umax) {
      line = s.p.v == 0 ? s.first_v() : s.last_v();
    } else if (inside && (line = s.inner_line()) != nullptr) {
      u_line = along_u_line(s.direction);
      // Exactly on the line, also in the closing point.
      double UV2::*across = u_line ? &UV2::u : &UV2::v;
      s.p.*across = s.c.*across = line->coordinate;
      loop[k + 1].*across = line->coordinate;
      if (start == 0) loop[count - 1].*across = line->coordinate;
    }
    if (line) {
      if (!s.add_line_run(line, u_line)) return 0;
      done = true;
    } else if (inside && !s.add_loop_point()) {
      return 0;
    }
    if (!done && !s.add_crossings()) return 0;
    if (s.broken) return s.fail(kErrSelfIntersectingTrim2);
    s.incoming = s.direction;
    start = k + 1;
  }
  if (!s.head) return 1;
  // Close the ring.
  if (s.tail != s.head) {
    if (s.head->type == kNodeTrimInner2 && (s.tail->type == kNodeCrossU2 || s.tail->type == kNodeCrossV2) &&
        same_place(place(s.head), place(s.tail)) && s.head->trim_next) {
      GridNode2* h = s.head;
      s.head = h->trim_next;
      s.head->trim_prev = nullptr;
      release_trim_node2(run.pool, h);
    }
    s.tail->trim_next = s.head;
    s.head->trim_prev = s.tail;
  }
  if (s.head->trim_next == nullptr || s.head->trim_next == s.head) {
    GridNode2* only = s.head;
    only->trim_prev = only->trim_next = nullptr;
    if (only->type == kNodeTrimInner2) {
      unlink_node2(run.pool, only);
    } else {
      only->loop = 0;
      only->type = kNodeOutside2;
    }
    return 1;
  }
  retype_loop_nodes2(s.head);
  if (reverse) reverse_trim_ring2(s.head);
  *head = s.head;
  return 1;
}

}  // namespace

int insert_trim_loops2(PatchRun2& run, const SubGrid2& grid) {
  if (run.loops.empty() || !grid.u_lines || !grid.v_lines) return 1;
  const LineIndex lines(grid);
  GridNode2* last_head = nullptr;
  for (size_t k = 0; k < run.loops.size(); ++k) {
    GridNode2* head = nullptr;
    if (!insert_loop(run, grid, lines, static_cast<int32_t>(k + 1), &head)) return 0;
    if (head) last_head = head;
  }
  const LoopBuckets near(run);
  classify_lines(run, near, grid.u_lines, true);
  classify_lines(run, near, grid.v_lines, false);
  bool spare = last_head != nullptr && !ring_crosses_a_line(last_head);
  // Each line twice (minima, then maxima): the u-lines, then the v-lines.
  for (VertexList2* ring : {grid.u_lines, grid.v_lines}) {
    VertexList2* l = ring;
    do {
      for (int pass = 0; pass < 2; ++pass)
        if (!(ring == grid.u_lines ? add_u_extrema2(run, l, pass, &spare) : add_v_extrema2(run, l, pass, &spare)))
          return 0;
      l = l->next;
    } while (l != ring);
  }
  return 1;
}

}  // namespace pmesh
