#include "triangulate/vdamesh/cell_polygons.h"

#include <cmath>

#include "triangulate/vdamesh/trim_insertion.h"
#include "triangulate/vdamesh/vdamesh_output.h"

namespace vdm {

namespace {

constexpr double kSame = 2.220446049250313e-16;  // 2^-52

// Cell sides in walking order (the side number's meaning).
constexpr int kSideLeft = 1;
constexpr int kSideTop = 2;
constexpr int kSideRight = 3;
constexpr int kSideBottom = 4;

constexpr int kModeTrim = 1;

struct Cell {
  GridNode* bl;
  GridNode* tl;
  GridNode* tr;
  GridNode* br;
};

bool same_uv(const GridNode* a, const GridNode* b) {
  return std::fabs(a->u - b->u) <= kSame && std::fabs(a->v - b->v) <= kSame;
}

bool is_trim_node(const GridNode* n) {
  return n->type == kNodeCrossU || n->type == kNodeCrossV || n->type == kNodeCrossBoth ||
         n->type == kNodeTrimOnLine;
}

bool taken(const GridNode* n, uint32_t stamp) { return n->stamp == stamp; }

// One step along the boundary; at the corner that ends a side the side
// turns to the next. Null when the boundary is broken.
GridNode* step_cell_boundary(GridNode* n, int* side, const Cell& c) {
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

// Appends the node, first dropping a fold-back it makes with the last two
// entries, and stamps it.
void append_node(CellPolygon& polygon, GridNode* node, uint32_t stamp) {
  const size_t n = polygon.size();
  int kind = 0;
  if (n >= 2 && collinear_nodes(node, polygon[n - 2].node, &kind, polygon[n - 1].node))
    polygon.resize(kind == kFoldBack ? n - 2 : n - 1);
  polygon.push_back({0, node, 0});
  node->stamp = stamp;
}

bool repeats_last(const CellPolygon& polygon, const GridNode* node) {
  return !polygon.empty() && same_uv(polygon.back().node, node);
}

// The next free polygon of the set, emptied.
CellPolygon& open_polygon(PolygonSet& set, size_t index) {
  if (set.polygons.size() <= index) set.polygons.resize(index + 1);
  set.polygons[index].clear();
  return set.polygons[index];
}

double cross(double au, double av, double bu, double bv) { return au * bv - av * bu; }

// 1 when the direction (wu, wv) from node p lies on the kept (left) side of
// the ring a -> p -> b.
bool keeps_direction(const GridNode* a, const GridNode* p, const GridNode* b, double wu, double wv) {
  const double iu = p->u - a->u, iv = p->v - a->v;
  const double ou = b->u - p->u, ov = b->v - p->v;
  const double turn = cross(iu, iv, ou, ov);
  const bool left_of_in = cross(iu, iv, wu, wv) > 0;
  const bool left_of_out = cross(ou, ov, wu, wv) > 0;
  if (turn > 0) return left_of_in && left_of_out;
  if (turn < 0) return left_of_in || left_of_out;
  return iu * ou + iv * ov > 0 && left_of_out;
}

uint32_t next_walk_stamp(VdameshRun& run) {
  // Starts at 1: nodes fresh from the pool carry 0.
  if (++run.walk_stamp >= kStampWalkLimit) run.walk_stamp = 1;
  return run.walk_stamp;
}

}  // namespace

int node_in_box(double u, double v, const GridNode* bl, const GridNode* tr) {
  return bl->u <= u && u <= tr->u && bl->v <= v && v <= tr->v ? 1 : 0;
}

int direction_code(const GridNode* node, const GridNode* from) {
  return segment_direction({from->u, from->v}, {node->u, node->v});
}

int trim_next_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr) {
  const GridNode* n = node->trim_next;
  if (!n || !node_in_box(n->u, n->v, bl, tr)) return 0;
  switch (direction_code(n, node)) {
    case kMoveUUp: return n->v == tr->v ? 0 : 1;
    case kMoveUDown: return n->v == bl->v ? 0 : 1;
    case kMoveVDown: return n->u == tr->u ? 0 : 1;
    case kMoveVUp: return n->u == bl->u ? 0 : 1;
    default: return 1;
  }
}

int trim_prev_in_cell(const GridNode* node, const GridNode* bl, const GridNode* tr) {
  const GridNode* q = node->trim_prev;
  if (q && node_in_box(q->u, q->v, bl, tr)) {
    switch (direction_code(q, node)) {
      case kMoveUDown: return q->v == tr->v ? 0 : 1;
      case kMoveUUp: return q->v == bl->v ? 0 : 1;
      case kMoveVDown: return q->u == bl->u ? 0 : 1;
      case kMoveVUp: return q->u == tr->u ? 0 : 1;
      default: return 1;
    }
  }
  for (const GridNode* g : {node->u_next, node->u_prev, node->v_next, node->v_prev})
    if (g && g->type == kNodeInside && node_in_box(g->u, g->v, bl, tr)) return 1;
  // A ring that only touches the cell at this node, with no inside grid node
  // beside it (every neighbour on a ring): the node belongs to the cell's
  // polygon when the ring keeps the cell's interior next to it.
  return q && node->trim_next && keeps_direction(q, node, node->trim_next, 0.5 * (bl->u + tr->u) - node->u,
                                                 0.5 * (bl->v + tr->v) - node->v)
             ? 1
             : 0;
}

int collinear_nodes(const GridNode* node, const GridNode* two_back, int* kind, const GridNode* one_back) {
  if (same_uv(node, two_back)) {
    *kind = kFoldBack;
    return 1;
  }
  auto folds = [](double a, double middle, double b) { return !((a < middle && middle < b) || (b < middle && middle < a)); };
  const bool on_u = std::fabs(node->u - two_back->u) <= kSame && std::fabs(node->u - one_back->u) <= kSame;
  const bool on_v = std::fabs(node->v - two_back->v) <= kSame && std::fabs(node->v - one_back->v) <= kSame;
  if ((on_u && folds(two_back->v, one_back->v, node->v)) || (on_v && folds(two_back->u, one_back->u, node->u))) {
    *kind = kFoldMiddle;
    return 1;
  }
  return 0;
}

void shift_polygon(CellPolygon& polygon) {
  if (!polygon.empty()) polygon.erase(polygon.begin());
}

void number_polygon(CellPolygon& polygon) {
  int32_t k = 0;
  for (PolygonEntry& e : polygon) e.number = ++k;
}

void prune_polygon_tail(CellPolygon& polygon) {
  if (polygon.size() <= 2) return;
  while (polygon.size() > 2 && same_uv(polygon.back().node, polygon.front().node)) polygon.pop_back();
  int kind = 0;
  while (polygon.size() >= 3 &&
         collinear_nodes(polygon.front().node, polygon[polygon.size() - 2].node, &kind, polygon.back().node))
    polygon.resize(polygon.size() - (kind == kFoldBack ? 2 : 1));
  while (polygon.size() > 2 && collinear_nodes(polygon.back().node, polygon[1].node, &kind, polygon.front().node))
    shift_polygon(polygon);
}

int follow_trim_in_cell(int mode, GridNode* walker, int side, GridNode* first, GridNode* bl,
                        GridNode* tl, GridNode* tr, GridNode* br, CellPolygon& polygon) {
  VdameshRun& run = vdamesh_current_run();
  const uint32_t stamp = run.walk_stamp;
  const Cell cell{bl, tl, tr, br};
  if (!first) first = walker;
  GridNode* n = walker;
  while (n && !taken(n, stamp)) {
    if (!repeats_last(polygon, n)) append_node(polygon, n, stamp);
    n->stamp = stamp;
    if (mode == kModeTrim) {
      if (n->trim_next) n = n->trim_next;
    } else {
      n = step_cell_boundary(n, &side, cell);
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
        const double eps = run.parameter_tol;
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

void gather_cell_polygons(GridNode* bl, GridNode* tl, GridNode* tr, GridNode* br, PolygonSet& set) {
  VdameshRun& run = vdamesh_current_run();
  const uint32_t stamp = next_walk_stamp(run);
  const Cell cell{bl, tl, tr, br};
  size_t closed = 0;      // polygons counted
  size_t current = 0;     // the polygon being written
  CellPolygon* polygon = &open_polygon(set, current);
  GridNode* first = bl->type == kNodeOutside ? nullptr : bl;
  GridNode* walker = bl;
  int side = kSideBottom;
  do {
    if (walker->type == kNodeOutside) {
      first = nullptr;
    } else if (taken(walker, stamp)) {
    } else if (is_trim_node(walker)) {
      if (!first) first = walker;
      if (trim_next_in_cell(walker, bl, tr)) {
        ++closed;
        if (follow_trim_in_cell(kModeTrim, walker, side, first, bl, tl, tr, br, *polygon)) {
          prune_polygon_tail(*polygon);
          first = nullptr;
        } else {
          // Kept as a polygon too small to sweep; its first node is taken,
          // so the next polygon starts afresh.
          if (polygon->size() > 1) polygon->resize(1);
          first = nullptr;
        }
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
    walker = step_cell_boundary(walker, &side, cell);
    if (!walker) {
      run.error = kErrPolygonGathering;
      break;
    }
  } while (walker != bl);
  prune_polygon_tail(*polygon);
  if (closed == 0 && !polygon->empty()) closed = 1;
  set.count = closed;
  for (size_t i = 0; i < set.count; ++i) number_polygon(set.polygons[i]);
}

}  // namespace vdm
