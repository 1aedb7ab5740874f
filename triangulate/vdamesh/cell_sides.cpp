// Finding a cell of the walk and triangulating an untrimmed one.
#include <cmath>

#include "triangulate/vdamesh/cell_walk.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

bool is_trim_corner(const GridNode* n) { return n->type == kNodeCrossBoth || n->type == kNodeTrimOnLine; }

// The node is the first or last node of its u-line.
bool ends_u_line(const GridNode* n) { return n->u_line_end != nullptr; }

// Up the right side from r to the first node whose v-line goes on to the
// left; extra nodes on the way are counted.
GridNode* climb_right(GridNode* r, CellCorners* cell, bool* trimmed) {
  for (;;) {
    if (r->type == kNodeCrossU) {
      *trimmed = true;
    } else if (r->u_prev) {
      if (r->u_prev->u < r->u) return r;
      ++cell->right;
      if (is_trim_corner(r)) *trimmed = true;
    }
    // A line's last node ends the climb whatever it is.
    if (!r->v_next || (ends_u_line(r) && r->u_line_end->last == r)) return r;
    r = r->v_next;
  }
}

// Up the left side likewise, to the first node whose v-line goes right.
GridNode* climb_left(GridNode* l, CellCorners* cell, bool* trimmed) {
  for (;;) {
    if (l->type == kNodeCrossU) {
      *trimmed = true;
    } else if (l->u_next) {
      if (l->u_next->u > l->u) return l;
      ++cell->left;
      if (is_trim_corner(l)) *trimmed = true;
    }
    if (!l->v_next || (ends_u_line(l) && l->u_line_end->last == l)) return l;
    l = l->v_next;
  }
}

}  // namespace

void scan_cell_u(GridNode** left, GridNode** right, CellCorners* cell, bool* end, bool* trimmed) {
  const double eps = vdamesh_current_run().parameter_tol;
  cell->bottom = cell->left = cell->right = cell->top = 0;
  GridNode* r = *right;
  if (is_trim_corner(r)) *trimmed = true;

  // Bottom side, leftward to the first node with a line going up.
  if (r->u_prev && r->u_prev->u < r->u) {
    GridNode* l = r->u_prev;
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

  GridNode* tr = r->v_next ? climb_right(r->v_next, cell, trimmed) : r;
  GridNode* tl = (*left)->v_next ? climb_left((*left)->v_next, cell, trimmed) : *left;
  while (std::fabs(tr->v - tl->v) > eps && !*end) {
    if (tr->v < tl->v) {
      if (tr == tr->v_next || !tr->v_next || (ends_u_line(tr) && tr->u_line_end->last == tr)) break;
      ++cell->right;
      if (is_trim_corner(tr)) *trimmed = true;
      tr = climb_right(tr->v_next, cell, trimmed);
    } else {
      if (tl == tl->v_next || !tl->v_next || (ends_u_line(tl) && tl->u_line_end->last == tl)) break;
      ++cell->left;
      if (is_trim_corner(tl)) *trimmed = true;
      tl = climb_left(tl->v_next, cell, trimmed);
    }
    if (ends_u_line(tr) && std::fabs(tr->v - tl->v) <= eps) *end = true;
  }
  if (is_trim_corner(tr) || is_trim_corner(tl)) *trimmed = true;

  // Top side, from TR leftward to TL.
  for (GridNode* n = tr->u_prev; n && n != tl && n->u > tl->u; n = n->u_prev) {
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

int emit_node_triangle(VdameshRun& run, const GridNode* a, const GridNode* b, const GridNode* c,
                       UtilHandle* definition, const int* /*patch_counts*/, TriangleArray& out,
                       TriangleArray* second) {
  return emit_uv_triangle(run, definition, trimk::TrimUV{c->u, c->v}, trimk::TrimUV{b->u, b->v},
                          trimk::TrimUV{a->u, a->v}, out, second);
}

namespace {

// The two walks of a side cell: row mode walks the top and bottom toward
// larger u, column mode the right and left sides toward larger v.
struct SideEmitter {
  VdameshRun& run;
  UtilHandle* definition;
  const int* patch_counts;
  TriangleArray& out;
  TriangleArray* second;
  // Corners a, b, c in this order.
  bool corners(const GridNode* a, const GridNode* b, const GridNode* c) {
    return emit_node_triangle(run, c, b, a, definition, patch_counts, out, second) != 0;
  }
};

}  // namespace

int triangulate_cell_sides(VdameshRun& run, const CellCorners& cell, UtilHandle* definition,
                           const int* patch_counts, TriangleArray& out, TriangleArray* second) {
  SideEmitter e{run, definition, patch_counts, out, second};
  GridNode *const bl = cell.bl, *const br = cell.br, *const tr = cell.tr, *const tl = cell.tl;
  if (cell.bottom == 0 && cell.left == 0 && cell.right == 0 && cell.top == 0)
    return e.corners(br, bl, tl) && e.corners(tr, br, tl) ? 1 : 0;

  const bool row = cell.left + cell.right < cell.bottom + cell.top;
  // Along the long sides and back along the short ones.
  GridNode* GridNode::*const along = row ? &GridNode::u_next : &GridNode::v_next;
  GridNode* GridNode::*const back = row ? &GridNode::u_prev : &GridNode::v_prev;
  GridNode* GridNode::*const down = row ? &GridNode::v_prev : &GridNode::u_prev;
  double GridNode::*const key = row ? &GridNode::u : &GridNode::v;
  GridNode* const first_start = row ? tl : br;
  GridNode* const near_start = first_start;           // TL down to BL, or BR left to BL
  GridNode* const far_corner = row ? br : tl;         // the second long side's end
  const int near_count = row ? cell.left : cell.bottom;
  const int far_count = row ? cell.right : cell.top;
  // Fan and zipper steps that leave the sides end the cell.
  const auto valid = [](const GridNode* n) { return n != nullptr; };

  GridNode* first = first_start;
  GridNode* first_end = tr;
  GridNode* second_walker = bl;
  GridNode* second_end = far_corner;
  bool f1_is_tr = false;
  // Steps from `from` to `to` along `step`, each giving make(previous, next).
  const auto fan = [&](GridNode* from, GridNode* to, GridNode* GridNode::*step, auto&& make) {
    for (GridNode* prev = from; prev != to;) {
      GridNode* const next = prev->*step;
      if (!valid(next) || !make(prev, next)) return false;
      prev = next;
    }
    return true;
  };

  if (near_count > 0) {
    GridNode* const f1 = first_start->*along;
    if (!valid(f1)) return 0;
    if (!fan(near_start, bl, down, [&](GridNode* prev, GridNode* next) {
          return row ? e.corners(next, prev, f1) : e.corners(prev, next, f1);
        }))
      return 0;
    first = f1;
    f1_is_tr = f1 == tr;
  }
  if (far_count > 0) {
    if (!f1_is_tr) {
      GridNode* const p = tr->*back;
      if (!fan(tr, far_corner, down, [&](GridNode* prev, GridNode* next) {
            return row ? e.corners(next, p, prev) : e.corners(p, next, prev);
          }))
        return 0;
      first_end = p;
    } else {
      GridNode* const q = far_corner->*back;
      // From the far corner toward TR: up the right side, or right along the top.
      GridNode* GridNode::*const up = row ? &GridNode::v_next : &GridNode::u_next;
      if (!fan(far_corner, tr, up, [&](GridNode* prev, GridNode* next) {
            return row ? e.corners(prev, q, next) : e.corners(next, q, prev);
          }))
        return 0;
      second_end = q;
    }
  }

  while (first != first_end || second_walker != second_end) {
    if (first == first_end || (second_walker != second_end && !(first->*key < second_walker->*key))) {
      GridNode* const old = second_walker;
      second_walker = old->*along;
      if (!valid(second_walker)) return 0;
      const bool ok = first == first_end
                          ? (row ? e.corners(first, second_walker, old) : e.corners(first, old, second_walker))
                          : (row ? e.corners(second_walker, old, first) : e.corners(old, second_walker, first));
      if (!ok) return 0;
    } else {
      GridNode* const old = first;
      first = old->*along;
      if (!valid(first)) return 0;
      const bool ok = second_walker == second_end
                          ? (row ? e.corners(second_walker, old, first) : e.corners(old, second_walker, first))
                          : (row ? e.corners(first, second_walker, old) : e.corners(first, old, second_walker));
      if (!ok) return 0;
    }
  }
  return 1;
}

}  // namespace vdm
