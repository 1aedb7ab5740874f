// The walks that join two grids along a shared line and that give the two
// boundary lines of a closed grid the same nodes, for any grid of this
// layout: nodes with u, v, u_prev/u_next, v_prev/v_next and references to
// the u-line and v-line they end; lines with coordinate, low, high, first, last, prev and next.
//
// Ops holds the grid's services (GridJoin keeps a reference to one):
//   using Node, List;
//   double tolerance();                   places within it are one
//   void free_node(Node*), free_list(List*);
//   void remove_list(List*, List** head);
//   int merge_list_rings(List* into, List* other);
//   Node* new_inside_node();              null on failure
//   int copy_node_data(Node* to, const Node* from);
//   void link_into_u_line(Node* node, Node* place);
//   void link_into_v_line(Node* node, Node* place);
#pragma once

#include <cmath>

namespace grid_walk {

// The roles of the links in a join or an alignment: the shared (or aligned)
// lines run along `along` through s_prev/s_next; the lines crossing them run
// through c_prev/c_next and end at nodes whose c_end names them.
template <class Node, class List>
struct Axis {
  double Node::*along;
  double Node::*across;
  Node* Node::*s_prev;
  Node* Node::*s_next;
  Node* Node::*c_prev;
  Node* Node::*c_next;
  List* Node::*c_end;
  List* Node::*s_end;
  bool into_u_line;  // a node on a shared line goes into a u-line
};

// Joins across a v-line (merge_v_halves, align_v_boundaries).
template <class Node, class List>
constexpr Axis<Node, List> along_u(List* Node::*u_end, List* Node::*v_end) {
  return {&Node::u, &Node::v, &Node::u_prev, &Node::u_next, &Node::v_prev, &Node::v_next, u_end, v_end, false};
}

// Joins across a u-line (merge_u_halves, align_u_boundaries).
template <class Node, class List>
constexpr Axis<Node, List> along_v(List* Node::*u_end, List* Node::*v_end) {
  return {&Node::v, &Node::u, &Node::v_prev, &Node::v_next, &Node::u_prev, &Node::u_next, v_end, u_end, true};
}

template <class Ops>
struct GridJoin {
  using Node = typename Ops::Node;
  using List = typename Ops::List;
  using Ax = Axis<Node, List>;

  Ops& ops;

  // *decision becomes 1 when a's step to its next node along the shared line
  // is shorter than b's by more than the tolerance, 0 when it is longer;
  // else it keeps its value.
  void compare_step(const Ax& x, const Node* a, const Node* b, int* decision) {
    const double step_a = (a->*x.s_next)->*x.along - a->*x.along;
    const double step_b = (b->*x.s_next)->*x.along - b->*x.along;
    if (std::fabs(step_a - step_b) > ops.tolerance()) *decision = step_a < step_b ? 1 : 0;
  }

  // One common pair: a on the first grid's line, b on the second's. a's
  // crossing line absorbs b's (handed back in *removed_list); survivor 1
  // keeps a and hands back b, survivor 0 the other way round. With link set
  // the survivor takes over the removed node's link to the previous pair.
  void join_pair(const Ax& x, int survivor, int link, Node* a, Node* b, Node** removed_node,
                        List** removed_list) {
    List* la = a->*x.c_end;
    List* lb = b->*x.c_end;
    *removed_list = lb;
    if (la && lb) {
      Node* bottom = la->first;
      Node* top = lb->last;
      la->last = top;
      top->*x.c_end = la;
      la->high = lb->high;
      lb->first = lb->last = nullptr;
      a->*x.c_end = nullptr;
      b->*x.c_end = nullptr;
      top->*x.c_next = bottom;
      bottom->*x.c_prev = top;
    }
    Node* keep = survivor ? a : b;
    Node* gone = survivor ? b : a;
    if (survivor) {
      a->*x.c_next = b->*x.c_next;
      if (a->*x.c_next) a->*x.c_next->*x.c_prev = a;
    } else {
      b->*x.c_prev = a->*x.c_prev;
      if (b->*x.c_prev) b->*x.c_prev->*x.c_next = b;
    }
    if (link) {
      keep->*x.s_prev = gone->*x.s_prev;
      if (keep->*x.s_prev) keep->*x.s_prev->*x.s_next = keep;
    }
    *removed_node = gone;
  }

  // Takes the list out of its ring (not a head) and releases it.
  void drop_list(List* list) {
    list->prev->next = list->next;
    list->next->prev = list->prev;
    ops.free_list(list);
  }

  // Grid B joins grid A along A's last shared-direction line and B's first.
  // a_crossing is A's ring of crossing lines, a_shared its ring of lines of
  // the shared direction; the same for B. 0 when an argument is null.
  int merge(const Ax& x, Node* a_first, Node* b_first, List* a_crossing, List* a_shared, List*& b_crossing,
                   List* b_shared) {
    if (!a_first || !b_first || !a_crossing || !a_shared || !b_crossing || !b_shared) return 0;
    const double tol = ops.tolerance();
    Node* const a_start = a_first->*x.c_prev;  // A's line wraps to its far end
    Node* const b_start = b_first;
    Node* const a_corner = a_start->*x.s_prev;
    Node* const b_corner = b_start->*x.s_prev;
    Node* a = a_start;
    Node* b = b_start;
    int decision = 1;
    int previous = 1;
    int first_decision = 1;
    Node* first_survivor = nullptr;
    Node* last_survivor = nullptr;
    for (;;) {
      // The far corners close both lines: their steps wrap and are not compared.
      if (a != a_corner || b != b_corner) compare_step(x, a, b, &decision);
      const int link = first_survivor && decision != previous ? 1 : 0;
      Node* removed = nullptr;
      List* removed_list = nullptr;
      join_pair(x, decision, link, a, b, &removed, &removed_list);
      last_survivor = decision ? a : b;
      if (!first_survivor) {
        first_survivor = last_survivor;
        first_decision = decision;
      }
      previous = decision;
      Node* const a_next = a->*x.s_next;
      Node* const b_next = b->*x.s_next;
      ops.free_node(removed);
      if (removed_list) ops.remove_list(removed_list, &b_crossing);
      if (decision) {
        b = b_next;
        if (b == b_start) break;
        a = a_next;
        while (a != a_start && std::fabs(a->*x.along - b->*x.along) > tol) a = a->*x.s_next;
        if (a == a_start) break;
      } else {
        a = a_next;
        if (a == a_start) break;
        b = b_next;
        while (b != b_start && std::fabs(b->*x.along - a->*x.along) > tol) b = b->*x.s_next;
        if (b == b_start) break;
      }
    }
    // Close the merged line at the surviving far corner.
    first_survivor->*x.s_prev = last_survivor;
    last_survivor->*x.s_next = first_survivor;
    // B's shared-direction ring follows A's; one record of the merged line stays.
    List* const a_line = a_shared->prev;
    List* const b_line = b_shared;
    List* const b_last = b_shared->prev;
    a_line->next = b_shared;
    b_shared->prev = a_line;
    b_last->next = a_shared;
    a_shared->prev = b_last;
    List* line = a_line;
    if (first_decision == 1 || a_line == a_shared) {
      drop_list(b_line);
    } else {
      drop_list(a_line);
      line = b_line;
    }
    line->first = first_survivor;
    line->last = last_survivor;
    first_survivor->*x.s_end = line;
    last_survivor->*x.s_end = line;
    // B's crossing lines that had no partner on A.
    return ops.merge_list_rings(a_crossing, b_crossing);
  }

  // Walks the grid's two boundary lines of the shared direction (the first,
  // through `first`, and the last, through same_first's c_prev) together and
  // copies every node one of them lacks into it. 1, or 0 when a node cannot
  // be made or copied.
  int align(const Ax& x, Node* first, Node* same_first) {
    if (!first || !same_first) return 0;
    const double tol = ops.tolerance();
    Node* const low_start = first;
    Node* const high_start = same_first->*x.c_prev;
    Node* const low_corner = low_start->*x.s_prev;
    Node* const high_corner = high_start->*x.s_prev;
    Node* lo = low_start->*x.s_next;
    Node* hi = high_start->*x.s_next;
    while (lo != low_corner || hi != high_corner) {
      if (std::fabs(lo->*x.along - hi->*x.along) <= tol) {
        if (lo != low_corner) lo = lo->*x.s_next;
        if (hi != high_corner) hi = hi->*x.s_next;
        continue;
      }
      // The node of the lower value is missing on the other line.
      const bool high_lower = hi->*x.along < lo->*x.along;
      Node* const source = high_lower ? hi : lo;
      Node* const place = high_lower ? lo : hi;
      if (source == (high_lower ? high_corner : low_corner)) break;  // lines of different length
      Node* node = ops.new_inside_node();
      if (!node) return 0;
      node->*x.along = source->*x.along;
      node->*x.across = place->*x.across;
      if (!ops.copy_node_data(node, source)) return 0;
      if (x.into_u_line)
        ops.link_into_u_line(node, place);
      else
        ops.link_into_v_line(node, place);
      if (high_lower) {
        hi = hi->*x.s_next;
      } else {
        lo = lo->*x.s_next;
      }
    }
    return 1;
  }
};

// Links four new corner nodes and four new lines into one cell: n holds
// (ulo, vlo), (ulo, vhi), (uhi, vhi), (uhi, vlo); l the u-lines at ulo and
// uhi and the v-lines at vlo and vhi. Each family forms a ring of two; along
// each line the two nodes are each other's neighbours both ways.
template <class Node, class List>
void link_cell(Node* const n[4], List* const l[4], List* Node::*u_end, List* Node::*v_end) {
  auto line = [](List* list, Node* a, Node* b, List* other) {
    list->first = a;
    list->last = b;
    list->prev = list->next = other;
  };
  line(l[0], n[0], n[1], l[1]);
  line(l[1], n[3], n[2], l[0]);
  line(l[2], n[0], n[3], l[3]);
  line(l[3], n[1], n[2], l[2]);
  auto corner = [&](Node* a, List* u_line, List* v_line, Node* on_u_line, Node* on_v_line) {
    a->*u_end = u_line;
    a->*v_end = v_line;
    a->v_prev = a->v_next = on_u_line;
    a->u_prev = a->u_next = on_v_line;
  };
  corner(n[0], l[0], l[2], n[1], n[3]);
  corner(n[1], l[0], l[3], n[0], n[2]);
  corner(n[2], l[1], l[3], n[3], n[1]);
  corner(n[3], l[1], l[2], n[2], n[0]);
}

}  // namespace grid_walk
