#include "triangulate/vdamesh/grid_joins.h"

#include <cmath>

#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

// The roles of the links in a join or an alignment: the shared (or aligned)
// lines run along `along` through s_prev/s_next; the lines crossing them run
// through c_prev/c_next and end at nodes whose c_end names them.
struct Axis {
  double GridNode::*along;
  double GridNode::*across;
  GridNode* GridNode::*s_prev;
  GridNode* GridNode::*s_next;
  GridNode* GridNode::*c_prev;
  GridNode* GridNode::*c_next;
  VertexList* GridNode::*c_end;
  VertexList* GridNode::*s_end;
  int link_direction;  // link_node's direction for a node on a shared line
};

// Joins across a v-line (merge_v_halves, align_v_boundaries).
constexpr Axis kAlongU{&GridNode::u,      &GridNode::v,      &GridNode::u_prev,
                       &GridNode::u_next, &GridNode::v_prev, &GridNode::v_next,
                       &GridNode::u_line_end, &GridNode::v_line_end, 1};
// Joins across a u-line (merge_u_halves, align_u_boundaries).
constexpr Axis kAlongV{&GridNode::v,      &GridNode::u,      &GridNode::v_prev,
                       &GridNode::v_next, &GridNode::u_prev, &GridNode::u_next,
                       &GridNode::v_line_end, &GridNode::u_line_end, kLinkULine};

double eps() { return vdamesh_current_run().parameter_tol; }

void compare_step(const Axis& x, const GridNode* a, const GridNode* b, int* decision) {
  const double step_a = (a->*x.s_next)->*x.along - a->*x.along;
  const double step_b = (b->*x.s_next)->*x.along - b->*x.along;
  if (std::fabs(step_a - step_b) > eps()) *decision = step_a < step_b ? 1 : 0;
}

void join_pair(const Axis& x, int survivor, int link, GridNode* a, GridNode* b,
               GridNode** removed_node, VertexList** removed_list) {
  VertexList* la = a->*x.c_end;
  VertexList* lb = b->*x.c_end;
  *removed_list = lb;
  if (la && lb) {
    // a's crossing line absorbs b's; their two rings become one.
    GridNode* bottom = la->first;
    GridNode* top = lb->last;
    la->last = top;
    top->*x.c_end = la;
    la->high = lb->high;
    lb->first = lb->last = nullptr;
    a->*x.c_end = nullptr;
    b->*x.c_end = nullptr;
    top->*x.c_next = bottom;
    bottom->*x.c_prev = top;
  }
  GridNode* keep = survivor ? a : b;
  GridNode* gone = survivor ? b : a;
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

// Takes the list out of its ring (not a head) and pools it.
void drop_list(VertexList* list) {
  list->prev->next = list->next;
  list->next->prev = list->prev;
  free_list(list);
}

// merge_v_halves and merge_u_halves: grid B joins grid A along A's last
// shared-direction line and B's first. a_crossing is A's ring of crossing
// lines, a_shared its ring of lines of the shared direction; the same for B.
int merge_grids(const Axis& x, GridNode* a_first, GridNode* b_first, VertexList* a_crossing,
                VertexList* a_shared, VertexList*& b_crossing, VertexList* b_shared) {
  if (!a_first || !b_first || !a_crossing || !a_shared || !b_crossing || !b_shared) return 0;
  const double tol = eps();
  GridNode* const a_start = a_first->*x.c_prev;  // A's line wraps to its far end
  GridNode* const b_start = b_first;
  GridNode* const a_corner = a_start->*x.s_prev;
  GridNode* const b_corner = b_start->*x.s_prev;
  GridNode* a = a_start;
  GridNode* b = b_start;
  int decision = 1;
  int previous = 1;
  int first_decision = 1;
  GridNode* first_survivor = nullptr;
  GridNode* last_survivor = nullptr;
  for (;;) {
    // The far corners close both lines: their steps wrap and are not compared.
    if (a != a_corner || b != b_corner) compare_step(x, a, b, &decision);
    const int link = first_survivor && decision != previous ? 1 : 0;
    GridNode* removed = nullptr;
    VertexList* removed_list = nullptr;
    join_pair(x, decision, link, a, b, &removed, &removed_list);
    last_survivor = decision ? a : b;
    if (!first_survivor) {
      first_survivor = last_survivor;
      first_decision = decision;
    }
    previous = decision;
    GridNode* const a_next = a->*x.s_next;
    GridNode* const b_next = b->*x.s_next;
    free_node(removed);
    if (removed_list) remove_list(removed_list, &b_crossing);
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
  VertexList* const a_line = a_shared->prev;
  VertexList* const b_line = b_shared;
  VertexList* const b_last = b_shared->prev;
  a_line->next = b_shared;
  b_shared->prev = a_line;
  b_last->next = a_shared;
  a_shared->prev = b_last;
  VertexList* line = a_line;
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
  return merge_list_rings(a_crossing, b_crossing);
}

// align_v_boundaries and align_u_boundaries.
int align_lines(const Axis& x, GridNode* first, GridNode* same_first) {
  if (!first || !same_first) return 0;
  const double tol = eps();
  GridNode* const low_start = first;
  GridNode* const high_start = same_first->*x.c_prev;
  GridNode* const low_corner = low_start->*x.s_prev;
  GridNode* const high_corner = high_start->*x.s_prev;
  GridNode* lo = low_start->*x.s_next;
  GridNode* hi = high_start->*x.s_next;
  while (lo != low_corner || hi != high_corner) {
    if (std::fabs(lo->*x.along - hi->*x.along) <= tol) {
      if (lo != low_corner) lo = lo->*x.s_next;
      if (hi != high_corner) hi = hi->*x.s_next;
      continue;
    }
    // The node of the lower value is missing on the other line.
    const bool high_lower = hi->*x.along < lo->*x.along;
    GridNode* const source = high_lower ? hi : lo;
    GridNode* const place = high_lower ? lo : hi;
    if (source == (high_lower ? high_corner : low_corner)) break;  // lines of different length
    GridNode* node = nullptr;
    if (!new_node(kNodeInside, 0, 0, &node)) return 0;
    node->*x.along = source->*x.along;
    node->*x.across = place->*x.across;
    if (!copy_node_data(node, source)) return 0;
    link_node(x.link_direction, node, place);
    if (high_lower) {
      hi = hi->*x.s_next;
    } else {
      lo = lo->*x.s_next;
    }
  }
  return 1;
}

}  // namespace

int merge_v_halves(GridNode* lower_first, GridNode* upper_first, VertexList* lower_u_lines,
                   VertexList* lower_v_lines, VertexList* upper_u_lines, VertexList* upper_v_lines) {
  return merge_grids(kAlongU, lower_first, upper_first, lower_u_lines, lower_v_lines, upper_u_lines,
                     upper_v_lines);
}

int merge_u_halves(GridNode* left_first, GridNode* right_first, VertexList* left_u_lines,
                   VertexList* left_v_lines, VertexList* right_u_lines, VertexList** right_v_lines) {
  if (!right_v_lines) return 0;
  return merge_grids(kAlongV, left_first, right_first, left_v_lines, left_u_lines, *right_v_lines,
                     right_u_lines);
}

int align_v_boundaries(GridNode* first, GridNode* same_first) {
  return align_lines(kAlongU, first, same_first);
}

int align_u_boundaries(GridNode* first, GridNode* same_first) {
  return align_lines(kAlongV, first, same_first);
}

void join_u_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list) {
  join_pair(kAlongU, survivor, link, a, b, removed_node, removed_list);
}

void join_v_boundary(int survivor, int link, GridNode* a, GridNode* b, GridNode** removed_node,
                     VertexList** removed_list) {
  join_pair(kAlongV, survivor, link, a, b, removed_node, removed_list);
}

void compare_u_step(const GridNode* a, const GridNode* b, int* decision) {
  compare_step(kAlongU, a, b, decision);
}

void compare_v_step(const GridNode* a, const GridNode* b, int* decision) {
  compare_step(kAlongV, a, b, decision);
}

}  // namespace vdm
