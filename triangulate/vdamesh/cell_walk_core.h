// The cell walk, for any engine: finding each cell of a grid with the nodes
// on its sides, and triangulating an untrimmed cell from every node on its
// sides. The engine's policy E gives its node and line types and the
// tolerance of level nodes:
//
//   E::Node, E::List   grid node (u, v, type, line ends, the four links) and
//                      grid line (first, last, next)
//   E::level()         nodes whose v differ by no more are level
//   E::next_line(l)    the next line of an opened ring holding two nodes or more
//   E::u_line_of(n)    the u-line the node starts or ends, else null
//
// In the (u, v) plane with u to the right and v up, the walk goes column by
// column from left to right and bottom to top within a column; a cell is
// bl (low u, low v), br (high u, low v), tr, tl with the extra nodes
// (T-junctions) counted per side.
#pragma once

#include <cmath>

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm {

// One cell: its corners and the extra nodes (T-junctions) on each side.
template <class Node>
struct CellCornersOf {
  Node* bl = nullptr;
  Node* br = nullptr;
  Node* tr = nullptr;
  Node* tl = nullptr;
  int bottom = 0, left = 0, right = 0, top = 0;
};

template <class E>
struct CellWalk {
  using Node = typename E::Node;
  using List = typename E::List;
  using Corners = CellCornersOf<Node>;

  static bool is_trim_corner(const Node* n) { return n->type == kNodeCrossBoth || n->type == kNodeTrimOnLine; }

  // The node is the first or last node of its u-line.
  static bool ends_u_line(const Node* n) { return E::u_line_of(n) != nullptr; }
  // The node is the last node of its u-line.
  static bool last_of_u_line(const Node* n) { return ends_u_line(n) && E::u_line_of(n)->last == n; }

  // Up the right side from r to the first node whose v-line goes on to the
  // left; extra nodes on the way are counted.
  static Node* climb_right(Node* r, Corners* cell, bool* trimmed) {
    for (;;) {
      if (r->type == kNodeCrossU) {
        *trimmed = true;
      } else if (r->u_prev) {
        if (r->u_prev->u < r->u) return r;
        ++cell->right;
        if (is_trim_corner(r)) *trimmed = true;
      }
      // A line's last node ends the climb whatever it is.
      if (!r->v_next || last_of_u_line(r)) return r;
      r = r->v_next;
    }
  }

  // Up the left side likewise, to the first node whose v-line goes right.
  static Node* climb_left(Node* l, Corners* cell, bool* trimmed) {
    for (;;) {
      if (l->type == kNodeCrossU) {
        *trimmed = true;
      } else if (l->u_next) {
        if (l->u_next->u > l->u) return l;
        ++cell->left;
        if (is_trim_corner(l)) *trimmed = true;
      }
      if (!l->v_next || last_of_u_line(l)) return l;
      l = l->v_next;
    }
  }

  // From the right walker (the cell's bottom-right corner candidate) finds
  // the cell: its corners and side counts into cell; the walkers end at its
  // top corners. *end is set when the cell's top-right corner ends its
  // u-line, *trimmed when a trim node lies on the cell's boundary.
  static void scan(Node** left, Node** right, Corners* cell, bool* end, bool* trimmed) {
    const double eps = E::level();
    cell->bottom = cell->left = cell->right = cell->top = 0;
    Node* r = *right;
    if (is_trim_corner(r)) *trimmed = true;

    // Bottom side, leftward to the first node with a line going up.
    if (r->u_prev && r->u_prev->u < r->u) {
      Node* l = r->u_prev;
      if (is_trim_corner(l)) *trimmed = true;
      while (l->u < r->u) {
        if (l->type == kNodeCrossV) {
          *trimmed = true;
        } else if (l->v_next) {
          if (l->v_next->v > l->v) break;
          ++cell->bottom;
          if (is_trim_corner(l)) *trimmed = true;
        }
        if (!l->u_prev || !(l->u_prev->u < l->u)) break;
        l = l->u_prev;
      }
      *left = l;
    }
    cell->bl = *left;
    cell->br = r;

    Node* tr = r->v_next ? climb_right(r->v_next, cell, trimmed) : r;
    Node* tl = (*left)->v_next ? climb_left((*left)->v_next, cell, trimmed) : *left;
    while (std::fabs(tr->v - tl->v) > eps && !*end) {
      if (tr->v < tl->v) {
        if (tr == tr->v_next || !tr->v_next || last_of_u_line(tr)) break;
        ++cell->right;
        if (is_trim_corner(tr)) *trimmed = true;
        tr = climb_right(tr->v_next, cell, trimmed);
      } else {
        if (tl == tl->v_next || !tl->v_next || last_of_u_line(tl)) break;
        ++cell->left;
        if (is_trim_corner(tl)) *trimmed = true;
        tl = climb_left(tl->v_next, cell, trimmed);
      }
      if (ends_u_line(tr) && std::fabs(tr->v - tl->v) <= eps) *end = true;
    }
    if (is_trim_corner(tr) || is_trim_corner(tl)) *trimmed = true;

    // Top side, from TR leftward to TL.
    for (Node* n = tr->u_prev; n && n != tl && n->u > tl->u; n = n->u_prev) {
      if (n->type == kNodeCrossV || n->type == kNodeTrimOnLine) {
        *trimmed = true;
      } else if (n->type == kNodeCrossBoth) {
        *trimmed = true;
        ++cell->top;
      } else {
        ++cell->top;
      }
    }
    cell->tr = tr;
    cell->tl = tl;
    *right = tr;
    *left = tl;
    if (ends_u_line(tr)) *end = true;
  }

  // Every cell of the u-line ring: cell(corners, trimmed) -> false ends the
  // walk with 0. The ring is opened for the walk and closed again.
  template <class Visit>
  static int walk(List* u_lines, Visit&& visit) {
    if (!u_lines) return 1;
    List* const last = u_lines->prev;
    last->next = nullptr;
    int result = 1;
    for (List* line = E::next_line(u_lines); line && result; line = E::next_line(line)) {
      Node* right = line->first;
      Node* left = right->u_prev;
      if (!left) continue;
      bool end = false, trimmed = false;
      Corners cell;
      scan(&left, &right, &cell, &end, &trimmed);
      for (;;) {
        if (!visit(cell, trimmed)) {
          result = 0;
          break;
        }
        trimmed = false;
        if (end) break;
        scan(&left, &right, &cell, &end, &trimmed);
      }
    }
    last->next = u_lines;
    return result;
  }

  // The triangles of an untrimmed cell from every node of its sides: two
  // along BR-TL without extra nodes, else fans over the short sides and a
  // zipper between the long ones. emit(a, b, c) adds the triangle a, b, c
  // (false: failure). 1, or 0 when a triangle could not be added.
  template <class Emit>
  static int sides(const Corners& cell, Emit&& emit) {
    const auto corners = [&](const Node* a, const Node* b, const Node* c) { return emit(a, b, c); };
    Node *const bl = cell.bl, *const br = cell.br, *const tr = cell.tr, *const tl = cell.tl;
    if (cell.bottom == 0 && cell.left == 0 && cell.right == 0 && cell.top == 0)
      return corners(br, bl, tl) && corners(tr, br, tl) ? 1 : 0;

    const bool row = cell.left + cell.right < cell.bottom + cell.top;
    // Along the long sides and back along the short ones.
    Node* Node::*const along = row ? &Node::u_next : &Node::v_next;
    Node* Node::*const back = row ? &Node::u_prev : &Node::v_prev;
    Node* Node::*const down = row ? &Node::v_prev : &Node::u_prev;
    double Node::*const key = row ? &Node::u : &Node::v;
    Node* const first_start = row ? tl : br;
    Node* const near_start = first_start;  // TL down to BL, or BR left to BL
    Node* const far_corner = row ? br : tl;  // the second long side's end
    const int near_count = row ? cell.left : cell.bottom;
    const int far_count = row ? cell.right : cell.top;
    // Fan and zipper steps that leave the sides end the cell.
    const auto valid = [](const Node* n) { return n != nullptr; };

    Node* first = first_start;
    Node* first_end = tr;
    Node* second_walker = bl;
    Node* second_end = far_corner;
    bool f1_is_tr = false;
    // Steps from `from` to `to` along `step`, each giving make(previous, next).
    const auto fan = [&](Node* from, Node* to, Node* Node::*step, auto&& make) {
      for (Node* prev = from; prev != to;) {
        Node* const next = prev->*step;
        if (!valid(next) || !make(prev, next)) return false;
        prev = next;
      }
      return true;
    };

    if (near_count > 0) {
      Node* const f1 = first_start->*along;
      if (!valid(f1)) return 0;
      if (!fan(near_start, bl, down, [&](Node* prev, Node* next) {
            return row ? corners(next, prev, f1) : corners(prev, next, f1);
          }))
        return 0;
      first = f1;
      f1_is_tr = f1 == tr;
    }
    if (far_count > 0) {
      if (!f1_is_tr) {
        Node* const p = tr->*back;
        if (!fan(tr, far_corner, down, [&](Node* prev, Node* next) {
              return row ? corners(next, p, prev) : corners(p, next, prev);
            }))
          return 0;
        first_end = p;
      } else {
        Node* const q = far_corner->*back;
        // From the far corner toward TR: up the right side, or right along the top.
        Node* Node::*const up = row ? &Node::v_next : &Node::u_next;
        if (!fan(far_corner, tr, up, [&](Node* prev, Node* next) {
              return row ? corners(prev, q, next) : corners(next, q, prev);
            }))
          return 0;
        second_end = q;
      }
    }

    while (first != first_end || second_walker != second_end) {
      if (first == first_end || (second_walker != second_end && !(first->*key < second_walker->*key))) {
        Node* const old = second_walker;
        second_walker = old->*along;
        if (!valid(second_walker)) return 0;
        const bool ok = first == first_end
                            ? (row ? corners(first, second_walker, old) : corners(first, old, second_walker))
                            : (row ? corners(second_walker, old, first) : corners(old, second_walker, first));
        if (!ok) return 0;
      } else {
        Node* const old = first;
        first = old->*along;
        if (!valid(first)) return 0;
        const bool ok = second_walker == second_end
                            ? (row ? corners(second_walker, old, first) : corners(old, second_walker, first))
                            : (row ? corners(first, second_walker, old) : corners(first, old, second_walker));
        if (!ok) return 0;
      }
    }
    return 1;
  }
};

}  // namespace vdm
