#include "triangulate/vdamesh/grid_companions.h"

#include <algorithm>

#include "triangulate/vdamesh/grid_rings.h"
#include "triangulate/vdamesh/vdamesh_containment.h"
#include "triangulate/vdamesh/vdamesh_output.h"
#include "triangulate/vdamesh/vdamesh_predicates.h"

namespace vdm {

namespace {

// The roles of the links for the extrema of one line: the extremum lies in
// `across` (the line's constant coordinate); the line's nodes ring through
// line_prev/line_next; the lines crossing it (where a companion goes) through
// side_prev/side_next.
struct LineAxis {
  double GridNode::*across;
  GridNode* GridNode::*line_prev;
  GridNode* GridNode::*line_next;
  GridNode* GridNode::*side_prev;
  GridNode* GridNode::*side_next;
  int32_t companion_type;  // a companion on a crossing line
  int link_direction;      // link_node's direction into a crossing line
};

constexpr LineAxis kULine{&GridNode::u,      &GridNode::v_prev, &GridNode::v_next, &GridNode::u_prev,
                          &GridNode::u_next, kNodeCrossV,       1};
constexpr LineAxis kVLine{&GridNode::v,      &GridNode::u_prev, &GridNode::u_next, &GridNode::v_prev,
                          &GridNode::v_next, kNodeCrossU,       kLinkULine};

// A neighbour other than the node itself (a node off a line links to itself).
GridNode* neighbour(GridNode* link, const GridNode* node) { return link != node ? link : nullptr; }

bool has_type(const GridNode* node, int32_t type) { return node && node->type == type; }

double stepped(double a, double x) {
  double out = x;
  step_past(a, x, &out);
  return out;
}

// Gives r's place in its ring to a companion off the line and makes r an
// ordinary node. minimum: the loop lies on the larger side of the line.
int offset_extremum(const LineAxis& x, trimk::TrimLoop* const* loops, const LoopBox* boxes,
                    GridNode* r, bool minimum) {
  VdameshRun& run = vdamesh_current_run();
  GridNode* c = nullptr;
  if (!take_over_trim_vertex(r, &c)) return 0;
  const double s = minimum ? run.parameter_spacing : -run.parameter_spacing;
  const double at = r->*x.across;
  c->u = r->u;
  c->v = r->v;
  c->*x.across = stepped(s, at);

  // r's type from its neighbours on the line, else from the side away from
  // the loop.
  GridNode* below = r->*x.line_prev;
  GridNode* above = r->*x.line_next;
  if (has_type(below, kNodeInside) || has_type(above, kNodeInside)) {
    r->type = kNodeInside;
  } else if (has_type(below, kNodeOutside) || has_type(above, kNodeOutside)) {
    r->type = kNodeOutside;
  } else {
    double u = r->u, v = r->v;
    (x.across == &GridNode::u ? u : v) = stepped(-s, at);
    r->type = kNodeOutside + point_inside_trims(run, loops, boxes, u, v);
  }

  // The companion goes onto r's crossing line on the loop's side when there
  // is one, a tenth of the gap at most towards the next node. Where r ends
  // its crossing line the link wraps to the line's other end: no neighbour.
  GridNode*& link = minimum ? r->*x.side_next : r->*x.side_prev;
  GridNode* n = neighbour(link, r);
  if (n && (minimum ? n->*x.across <= at : n->*x.across >= at)) n = nullptr;
  if (minimum && !(r->*x.side_prev)) r->*x.side_prev = r;
  if (n) {
    const double there = n->*x.across;
    if (minimum ? there <= c->*x.across : there >= c->*x.across) c->*x.across = at + (there - at) / 10;
    link_node(x.link_direction, c, minimum ? n : r);
    c->*x.line_prev = c->*x.line_next = nullptr;
    c->type = x.companion_type;
  } else if (!link) {
    link = r;
  }
  if (!minimum && !(r->*x.side_next)) r->*x.side_next = r;
  return 1;
}

int offset_extremes(const LineAxis& x, trimk::TrimLoop* const* loops, const LoopBox* boxes,
                    VertexList* line, int pass, int* skip) {
  if (!line || !line->first) return 1;
  GridNode* const first = line->first;
  GridNode* r = first;
  do {
    GridNode* const next = r->*x.line_next;
    GridNode* const a = r->trim_prev;
    GridNode* const b = r->trim_next;
    if (a && b) {
      const double at = r->*x.across;
      const double pa = a->*x.across;
      const double pb = b->*x.across;
      const bool extremum = pass == 0 ? at < pa && at < pb : at > pa && at > pb;
      if (extremum && line->coordinate != pa && line->coordinate != pb) {
        if (*skip == kSkipNext) {
          *skip = kSkipDone;
        } else if (!offset_extremum(x, loops, boxes, r, pass == 0)) {
          return 0;
        }
      }
    }
    r = next;
  } while (r && r != first);
  return 1;
}

bool between(double x, double a, double b) { return std::min(a, b) <= x && x <= std::max(a, b); }

}  // namespace

int offset_u_extremes(trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* line,
                      int pass, int* skip) {
  return offset_extremes(kULine, loops, boxes, line, pass, skip);
}

int offset_v_extremes(trimk::TrimLoop* const* loops, const LoopBox* boxes, VertexList* line,
                      int pass, int* skip) {
  return offset_extremes(kVLine, loops, boxes, line, pass, skip);
}

int take_over_trim_vertex(GridNode* node, GridNode** companion) {
  GridNode* c = nullptr;
  *companion = nullptr;
  if (!new_node(kNodeTrimInner, 0, 0, &c) || !copy_node_data(c, node)) return 0;
  c->type = kNodeTrimInner;
  c->trim_prev = node->trim_prev;
  c->trim_next = node->trim_next;
  if (c->trim_prev) c->trim_prev->trim_next = c;
  if (c->trim_next) c->trim_next->trim_prev = c;
  node->trim_prev = node->trim_next = nullptr;
  node->loop = node->point = 0;
  *companion = c;
  return 1;
}

int loop_only_touches_lines(trimk::TrimLoop* const*, VertexList*, VertexList*, GridNode* start) {
  if (!start) return 0;
  GridNode* n = start;
  do {
    if (n->type == kNodeTrimOnLine) return 0;
    const GridNode* p = n->trim_prev;
    const GridNode* q = n->trim_next;
    if (p && q) {
      const bool on_u = n->type == kNodeCrossU || n->type == kNodeCrossBoth;
      const bool on_v = n->type == kNodeCrossV || n->type == kNodeCrossBoth;
      if (on_u && between(n->u, p->u, q->u)) return 0;
      if (on_v && between(n->v, p->v, q->v)) return 0;
    }
    n = n->trim_next;
  } while (n && n != start);
  return 1;
}

VertexList* next_nonempty_line(VertexList* line) { return grid_rings::next_nonempty_line(line); }

void free_companion_chain(GridNode* node) {
  grid_rings::free_crossing_chain(node, kNodeCrossV, [](GridNode* n) { unlink_node(n); });
}

int free_u_lines(VertexList* first) {
  return grid_rings::free_u_lines<VertexList, GridNode>(first, kNodeCrossU, kNodeCrossV, kStampPooled,
                                                        free_trim_chain, free_companion_chain, free_node,
                                                        free_list);
}

int free_v_lines(VertexList* first) { return grid_rings::free_v_lines(first, free_list); }

}  // namespace vdm
