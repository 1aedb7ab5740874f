// The cells of a grid made by the patch subdivision, for the tests and the
// bench: a node with a line going up (larger v) and one going right (larger
// u) is the lower left corner of exactly one cell; its right side lies at the
// first node along the bottom line that has a line going up, its top at the
// first node up the left line that has a line going right.
#pragma once

#include "triangulate/vdamesh/vdamesh_types.h"

namespace vdm_test {

struct GridCell {
  double ulo, uhi, vlo, vhi;
  const vdm::GridNode* corner;  // the lower left node
};

inline bool goes_up(const vdm::GridNode* n) { return n->v_next && n->v_next->v > n->v; }
inline bool goes_right(const vdm::GridNode* n) { return n->u_next && n->u_next->u > n->u; }

// Calls fn(const GridCell&) for every cell, walking the nodes of every
// u-line of the ring; stops with false when fn answers false.
template <class Fn>
bool for_each_cell(const vdm::VertexList* u_lines, Fn&& fn) {
  const vdm::VertexList* line = u_lines;
  do {
    for (const vdm::GridNode* a = line->first;; a = a->v_next) {
      if (goes_up(a) && goes_right(a)) {
        const vdm::GridNode* r = a->u_next;
        while (!goes_up(r)) r = r->u_next;
        const vdm::GridNode* t = a->v_next;
        while (!goes_right(t)) t = t->v_next;
        if (!fn(GridCell{a->u, r->u, a->v, t->v, a})) return false;
      }
      if (a == line->last) break;
    }
    line = line->next;
  } while (line != u_lines);
  return true;
}

}  // namespace vdm_test
