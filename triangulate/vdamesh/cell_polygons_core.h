// The polygons of a trimmed cell, for any engine: the engine's policy E gives
// its node type, run object, tolerances and stamps.
//
//   E::Node    a node with u, v, type, stamp, the four grid links and the
//              two trim links (types as kNodeCrossU .. kNodeInside)
//   E::Run     a run object with error
//   E::kSame   the tolerance of equal places
//   E::side_tol(run)          the tolerance of a node on a side's line
//   E::next_stamp(run)        a fresh stamp for the cell
//   E::stamp(run)             the stamp of the cell at hand
//   E::direction(from, to)    the direction code of the step (kMoveUUp ..)
//
// The cell's boundary is walked counter-clockwise from its corner of low u
// and low v (bl) with a side number: 4 along u-next to br, 3 along v-next to
// tr, 2 along u-prev to tl, 1 along v-prev back to bl. Grid nodes carry type
// 12 (outside) or 13 (inside); trim rings keep the kept region on their left.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// Kind of a fold found by collinear_nodes.
inline constexpr int kFoldMiddle = 1;  // drop the node one back
inline constexpr int kFoldBack = 2;    // the new node is the one two back: drop both

template <class E>
struct CellGather {
  using Node = typename E::Node;
  using Run = typename E::Run;
  static constexpr double kSame = E::kSame;

  // Cell sides in walking order (the side number's meaning).
  static constexpr int kSideLeft = 1;
  static constexpr int kSideTop = 2;
  static constexpr int kSideRight = 3;
  static constexpr int kSideBottom = 4;
  static constexpr int kModeTrim = 1;

  struct Cell {
    Node* bl;
    Node* tl;
    Node* tr;
    Node* br;
  };

  static bool same_uv(const Node* a, const Node* b) {
    return std::fabs(a->u - b->u) <= kSame && std::fabs(a->v - b->v) <= kSame;
  }

  static bool is_trim_node(const Node* n) {
    return n->type == kNodeCrossU || n->type == kNodeCrossV || n->type == kNodeCrossBoth ||
           n->type == kNodeTrimOnLine;
  }

  static bool taken(const Node* n, uint32_t stamp) { return static_cast<uint32_t>(n->stamp) == stamp; }

  static int in_box(double u, double v, const Node* bl, const Node* tr) {
    return bl->u <= u && u <= tr->u && bl->v <= v && v <= tr->v ? 1 : 0;
  }

  // One step along the boundary; at the corner that ends a side the side
  // turns to the next. Null when the boundary is broken.
  static Node* step_boundary(Node* n, int* side, const Cell& c) {
    switch (*side) {
      case kSideBottom:
        n = n->u_next;
        if (n == c.br) *side = kSideRight;
        break;
      case kSideRight:
        n = n->v_next;
        if (n == c.tr) *side = kSideTop;
        break;
      case kSideTop:
        n = n->u_prev;
        if (n == c.tl) *side = kSideLeft;
        break;
      default:
        n = n->v_prev;
        if (n == c.bl) *side = kSideBottom;
        break;
    }
    return n;
  }

  // 1 with kind kFoldBack when node equals two_back; 1 with kind kFoldMiddle
  // when the three lie on one u (or one v) and one_back is not strictly
  // between the other two; else 0.
  static int collinear(const Node* node, const Node* two_back, int* kind, const Node* one_back) {
    if (same_uv(node, two_back)) {
      *kind = kFoldBack;
      return 1;
    }
    auto folds = [](double a, double middle, double b) {
      return !((a < middle && middle < b) || (b < middle && middle < a));
    };
    const bool on_u = std::fabs(node->u - two_back->u) <= kSame && std::fabs(node->u - one_back->u) <= kSame;
    const bool on_v = std::fabs(node->v - two_back->v) <= kSame && std::fabs(node->v - one_back->v) <= kSame;
    if ((on_u && folds(two_back->v, one_back->v, node->v)) || (on_v && folds(two_back->u, one_back->u, node->u))) {
      *kind = kFoldMiddle;
      return 1;
    }
    return 0;
  }

  // Appends the node, first dropping a fold-back it makes with the last two
  // entries, and stamps it.
  template <class Polygon>
  static void append_node(Polygon& polygon, Node* node, uint32_t stamp) {
    const size_t n = polygon.size();
    int kind = 0;
    if (n >= 2 && collinear(node, polygon[n - 2].node, &kind, polygon[n - 1].node))
      polygon.resize(kind == kFoldBack ? n - 2 : n - 1);
    polygon.push_back({0, node, 0});
    node->stamp = stamp;
  }

  template <class Polygon>
  static bool repeats_last(const Polygon& polygon, const Node* node) {
    return !polygon.empty() && same_uv(polygon.back().node, node);
  }

  // The next free polygon of the set, emptied.
  template <class Set>
  static auto& open_polygon(Set& set, size_t index) {
    if (set.polygons.size() <= index) set.polygons.resize(index + 1);
    set.polygons[index].clear();
    return set.polygons[index];
  }

  static double cross(double au, double av, double bu, double bv) { return au * bv - av * bu; }

  // 1 when the direction (wu, wv) from node p lies on the kept (left) side
  // of the ring a -> p -> b.
  static bool keeps_direction(const Node* a, const Node* p, const Node* b, double wu, double wv) {
    const double iu = p->u - a->u, iv = p->v - a->v;
    const double ou = b->u - p->u, ov = b->v - p->v;
    const double turn = cross(iu, iv, ou, ov);
    const bool left_of_in = cross(iu, iv, wu, wv) > 0;
    const bool left_of_out = cross(ou, ov, wu, wv) > 0;
    if (turn > 0) return left_of_in && left_of_out;
    if (turn < 0) return left_of_in || left_of_out;
    return iu * ou + iv * ov > 0 && left_of_out;
  }

  static int trim_next_in_cell(const Node* node, const Node* bl, const Node* tr) {
    const Node* n = node->trim_next;
    if (!n || !in_box(n->u, n->v, bl, tr)) return 0;
    switch (E::direction(node, n)) {
      case kMoveUUp: return n->v == tr->v ? 0 : 1;
      case kMoveUDown: return n->v == bl->v ? 0 : 1;
      case kMoveVDown: return n->u == tr->u ? 0 : 1;
      case kMoveVUp: return n->u == bl->u ? 0 : 1;
      default: return 1;
    }
  }

  static int trim_prev_in_cell(const Node* node, const Node* bl, const Node* tr) {
    const Node* q = node->trim_prev;
    if (q && in_box(q->u, q->v, bl, tr)) {
      switch (E::direction(node, q)) {
        case kMoveUDown: return q->v == tr->v ? 0 : 1;
        case kMoveUUp: return q->v == bl->v ? 0 : 1;
        case kMoveVDown: return q->u == bl->u ? 0 : 1;
        case kMoveVUp: return q->u == tr->u ? 0 : 1;
        default: return 1;
      }
    }
    for (const Node* g : {node->u_next, node->u_prev, node->v_next, node->v_prev})
      if (g && g->type == kNodeInside && in_box(g->u, g->v, bl, tr)) return 1;
    // A ring that only touches the cell at this node, with no inside grid
    // node beside it (every neighbour on a ring): the node belongs to the
    // cell's polygon when the ring keeps the cell's interior next to it.
    return q && node->trim_next &&
                   keeps_direction(q, node, node->trim_next, 0.5 * (bl->u + tr->u) - node->u,
                                   0.5 * (bl->v + tr->v) - node->v)
               ? 1
               : 0;
  }

  // Drops the polygon's first entry, moving the later nodes up.
  template <class Polygon>
  static void shift(Polygon& polygon) {
    if (!polygon.empty()) polygon.erase(polygon.begin());
  }

  // Numbers the entries 1..n.
  template <class Polygon>
  static void number(Polygon& polygon) {
    int32_t k = 0;
    for (auto& e : polygon) e.number = ++k;
  }

  // Drops repeated closing entries and fold-backs at the polygon's seam
  // (nothing below 3 entries).
  template <class Polygon>
  static void prune_tail(Polygon& polygon) {
    if (polygon.size() <= 2) return;
    while (polygon.size() > 2 && same_uv(polygon.back().node, polygon.front().node)) polygon.pop_back();
    int kind = 0;
    while (polygon.size() >= 3 &&
           collinear(polygon.front().node, polygon[polygon.size() - 2].node, &kind, polygon.back().node))
      polygon.resize(polygon.size() - (kind == kFoldBack ? 2 : 1));
    while (polygon.size() > 2 && collinear(polygon.back().node, polygon[1].node, &kind, polygon.front().node))
      shift(polygon);
  }

  // Walks from the walker node, in mode 1 along trim-next, in any other mode
  // along the cell's boundary from `side`, appending to the polygon until it
  // comes back to `first` (1) or meets a trim node with no trim-next, one on
  // no side or a node taken twice (0 with error 11). A null first becomes
  // the walker's node.
  template <class Polygon>
  static int follow_trim(Run& run, int mode, Node* walker, int side, Node* first, const Cell& cell,
                         Polygon& polygon) {
    const uint32_t stamp = E::stamp(run);
    Node *const bl = cell.bl, *const tl = cell.tl, *const tr = cell.tr, *const br = cell.br;
    if (!first) first = walker;
    Node* n = walker;
    while (n && !taken(n, stamp)) {
      if (!repeats_last(polygon, n)) append_node(polygon, n, stamp);
      n->stamp = stamp;
      if (mode == kModeTrim) {
        if (n->trim_next) n = n->trim_next;
      } else {
        n = step_boundary(n, &side, cell);
        if (!n) break;
      }
      if (is_trim_node(n)) {
        if (!n->trim_next) {
          run.error = kErrPolygonGathering;
          return 0;
        }
        if (trim_next_in_cell(n, bl, tr)) {
          mode = kModeTrim;
        } else {
          mode = 0;
          const double eps = E::side_tol(run);
          if (n == bl) side = kSideBottom;
          else if (n == tl) side = kSideLeft;
          else if (n == tr) side = kSideTop;
          else if (n == br) side = kSideRight;
          else if (std::fabs(n->u - bl->u) <= eps) side = kSideLeft;
          else if (std::fabs(n->u - tr->u) <= eps) side = kSideRight;
          else if (std::fabs(n->v - bl->v) <= eps) side = kSideBottom;
          else if (std::fabs(n->v - tr->v) <= eps) side = kSideTop;
          else {
            run.error = kErrPolygonGathering;
            return 0;
          }
        }
      }
      if (n == first) return 1;
    }
    run.error = kErrPolygonGathering;
    return 0;
  }

  // Fills the set with the cell's polygons (entries numbered 1..n). A broken
  // trim walk leaves error 11 set and a one-entry polygon in the set; the
  // gathering goes on. The number of broken walks is returned.
  template <class Set>
  static size_t gather(Run& run, Node* bl, Node* tl, Node* tr, Node* br, Set& set) {
    const uint32_t stamp = E::next_stamp(run);
    const Cell cell{bl, tl, tr, br};
    size_t broken = 0;
    size_t closed = 0;   // polygons counted
    size_t current = 0;  // the polygon being written
    auto* polygon = &open_polygon(set, current);
    Node* first = bl->type == kNodeOutside ? nullptr : bl;
    Node* walker = bl;
    int side = kSideBottom;
    do {
      if (walker->type == kNodeOutside) {
        first = nullptr;
      } else if (taken(walker, stamp)) {
      } else if (is_trim_node(walker)) {
        if (!first) first = walker;
        if (trim_next_in_cell(walker, bl, tr)) {
          ++closed;
          if (follow_trim(run, kModeTrim, walker, side, first, cell, *polygon)) {
            prune_tail(*polygon);
          } else {
            // Kept as a polygon too small to sweep; its first node is
            // taken, so the next polygon starts afresh.
            ++broken;
            if (polygon->size() > 1) polygon->resize(1);
          }
          first = nullptr;
          polygon = &open_polygon(set, ++current);
        } else if (trim_prev_in_cell(walker, bl, tr)) {
          append_node(*polygon, walker, stamp);
          // A polygon already begun keeps its first node, so that its walk
          // still closes there.
          if (!first || polygon->size() == 1) first = walker;
        }
      } else if (walker->type == kNodeInside) {
        if (!repeats_last(*polygon, walker)) append_node(*polygon, walker, stamp);
      }
      walker = step_boundary(walker, &side, cell);
      if (!walker) {
        run.error = kErrPolygonGathering;
        ++broken;
        break;
      }
    } while (walker != bl);
    prune_tail(*polygon);
    if (closed == 0 && !polygon->empty()) closed = 1;
    set.count = closed;
    for (size_t i = 0; i < set.count; ++i) number(set.polygons[i]);
    return broken;
  }
};

}  // namespace vdm
