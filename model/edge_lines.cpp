#include "model/edge_lines.h"

#include <cmath>
#include <vector>

#include "core/alloc.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "mesh/mesh_context.h"
#include "mesh/tolerance.h"
#include "mesh/tree_walk.h"
#include "mesh/triangles.h"
#include "mesh/vecbox.h"
#include "mesh/vertex_marks.h"
#include "model/model_list.h"
#include "model/triangle_topology.h"

namespace {

constexpr double kPi = 3.1415926536;
constexpr double kMaxTurn = 0.7853981634;
constexpr double kFar = 1e12;

EdgeLinePickHooks g_hooks;

MeshVertex* from(const TopoTriangle* t, int e) { return t->v[e]; }
MeshVertex* to(const TopoTriangle* t, int e) { return t->v[(e + 1) % 3]; }
bool valid(const TopoTriangle* t, int e) { return t && e >= 0 && e <= 2; }

int found(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  if (out) *out = t;
  if (out_edge) *out_edge = e;
  return 1;
}

// Calls fn(triangle) for the triangles whose boxes meet box; fn answers
// false to stop.
template <class Fn>
void for_each_in_box(MeshContext* ctx, const float* box, Fn&& fn) {
  tree_walk_records(ctx->tree, ctx, box, [&](TriRecord* r) { return fn(r->topo); });
}

// The triangles around vertex v, from t over the neighbour links.
std::vector<TopoTriangle*> vertex_fan(TopoTriangle* t, const MeshVertex* v) {
  std::vector<TopoTriangle*> fan;
  std::vector<TopoTriangle*> todo{t};
  while (!todo.empty()) {
    TopoTriangle* c = todo.back();
    todo.pop_back();
    if (!c || (c->v[0] != v && c->v[1] != v && c->v[2] != v)) continue;
    bool seen = false;
    for (TopoTriangle* f : fan) seen = seen || f == c;
    if (seen) continue;
    fan.push_back(c);
    for (int j = 0; j < 3; ++j)
      if (from(c, j) == v || to(c, j) == v) todo.push_back(c->nb[j]);
  }
  return fan;
}

// One step along a line: the candidate before (back) or after the edge.
int step(TopoTriangle* t, int e, bool back, TopoTriangle** out, int* out_edge) {
  if (!valid(t, e)) return 0;
  if (back ? toptri_edge_is_start(t, e) : toptri_edge_is_end(t, e)) return 0;
  MeshContext* ctx = edgeline_context();
  if (!ctx) return 0;
  MeshVertex* q = from(t, e);
  MeshVertex* r = to(t, e);
  float box[6];
  toptri_box(t, box);
  box_widen(box, point_tolerance);
  TopoTriangle* hit = nullptr;
  int hit_edge = -1;
  for_each_in_box(ctx, box, [&](TopoTriangle* c) {
    for (int j = 0; j < 3; ++j) {
      // Back: ends at q, starts elsewhere than r; forward: the mirror.
      MeshVertex* joint = back ? to(c, j) : from(c, j);
      MeshVertex* far = back ? from(c, j) : to(c, j);
      if (joint != (back ? q : r) || far == (back ? r : q) || far->mark) continue;
      if (!toptri_edge_is_line(c, j) || (back ? toptri_edge_is_end(c, j) : toptri_edge_is_start(c, j)))
        continue;
      far->mark = 1;
      hit = c;
      hit_edge = j;
      return false;
    }
    return true;
  });
  return hit ? found(hit, hit_edge, out, out_edge) : 0;
}

// Walks from the edge while step finds one; each edge reached, in order.
std::vector<EdgeLineEdge> walk(TopoTriangle* t, int e, bool back) {
  std::vector<EdgeLineEdge> out;
  edgeline_clear_marks();
  const MeshContext* ctx = edgeline_context();
  const std::size_t limit = ctx ? 3u * ctx->tri_count + 3u : 0u;
  TopoTriangle* c = t;
  int ce = e;
  while (out.size() < limit) {
    TopoTriangle* n = nullptr;
    int ne = -1;
    if (!step(c, ce, back, &n, &ne)) break;
    out.push_back({n, ne});
    c = n;
    ce = ne;
  }
  return out;
}

// Extension at the start (back) or end vertex of an edge being added.
int extend(TopoTriangle* t, int e, bool back, TopoTriangle** out, int* out_edge) {
  if (!valid(t, e) || !edgeline_context()) return 0;
  MeshVertex* q = from(t, e);
  MeshVertex* r = to(t, e);
  MeshVertex* at = back ? q : r;
  MeshVertex* other = back ? r : q;
  TopoTriangle* best = nullptr;
  int best_edge = -1;
  double best_angle = kPi;
  for (TopoTriangle* c : vertex_fan(t, at)) {
    for (int j = 0; j < 3; ++j) {
      MeshVertex* cs = from(c, j);
      MeshVertex* ce = to(c, j);
      const bool touches = (cs == at && ce != other) || (ce == at && cs != other);
      if (touches && toptri_edge_is_line(c, j)) return 0;
      // Back: candidates end at q; forward: they start at r.
      if ((back ? ce : cs) != at || (back ? cs : ce) == other) continue;
      const double a = back ? edge_angle(c, j, t, e) : edge_angle(t, e, c, j);
      if (a < best_angle) {
        best_angle = a;
        best = c;
        best_edge = j;
      }
    }
  }
  if (!best || best_angle > kMaxTurn) return 0;
  return found(best, best_edge, out, out_edge);
}

void set_line_both(TopoTriangle* t, int e) {
  toptri_set_line_edge(t, e);
  TopoTriangle* w = nullptr;
  int we = -1;
  if (edgeline_twin(t, e, &w, &we)) toptri_set_line_edge(w, we);
}

// Start on the edge and end on its twin (start = true), or the reverse.
void set_start(TopoTriangle* t, int e, bool start) {
  TopoTriangle* w = nullptr;
  int we = -1;
  const bool twin = edgeline_twin(t, e, &w, &we) != 0;
  if (start) {
    toptri_set_start_edge(t, e);
    if (twin) toptri_set_end_edge(w, we);
  } else {
    toptri_set_end_edge(t, e);
    if (twin) toptri_set_start_edge(w, we);
  }
}

void clear_start(TopoTriangle* t, int e, bool start) {
  TopoTriangle* w = nullptr;
  int we = -1;
  const bool twin = edgeline_twin(t, e, &w, &we) != 0;
  if (start) {
    toptri_clear_start_edge(t, e);
    if (twin) toptri_clear_end_edge(w, we);
  } else {
    toptri_clear_end_edge(t, e);
    if (twin) toptri_clear_start_edge(w, we);
  }
}

void clear_all_bits(TopoTriangle* t, int e) {
  toptri_clear_line_edge(t, e);
  toptri_clear_start_edge(t, e);
  toptri_clear_end_edge(t, e);
}

void clear_edge_and_twin(TopoTriangle* t, int e) {
  clear_all_bits(t, e);
  TopoTriangle* w = nullptr;
  int we = -1;
  if (edgeline_twin(t, e, &w, &we)) clear_all_bits(w, we);
}

bool project(const float* p, double* x, double* y) { return g_hooks.project && g_hooks.project(p, x, y); }

float* corner(TopoTriangle* t, int k) { return &t->v[k]->x; }

struct Nearest {
  TopoTriangle* tri = nullptr;
  int index = -1;
  double dist = kFar;
  void offer(TopoTriangle* t, int i, double d) {
    if (d < dist) {
      tri = t;
      index = i;
      dist = d;
    }
  }
};

void offer_edge(Nearest& n, int x, int y, TopoTriangle* t, int e) {
  double d = 0;
  if (screen_dist_to_segment(x, y, corner(t, e), corner(t, (e + 1) % 3), &d)) n.offer(t, e, d);
}

int give(const Nearest& n, TopoTriangle** t, int* index, double* dist) {
  if (!n.tri) return 0;
  if (t) *t = n.tri;
  if (index) *index = n.index;
  if (dist) *dist = n.dist;
  return 1;
}

// The triangle under the cursor when it belongs to the group's model.
bool locate_in(const int32_t* group, int x, int y, TopoTriangle** tri, double point[3]) {
  int32_t* face = nullptr;
  if (!g_hooks.locate || !g_hooks.locate(x, y, tri, &face, point) || !*tri) return false;
  return !group || !face || find_parent_record(face, model_buffer) == group;
}

}  // namespace

MeshContext* edgeline_context() {
  const int32_t* rec = model_node_entity(current_node);
  if (!rec || !is_mesh_object(rec)) return nullptr;
  MeshContext* ctx = icktxt_context(rec);
  return ctx && ctx->tree ? ctx : nullptr;
}

void edgeline_clear_marks() { mesh_clear_vertex_marks(edgeline_context()); }

int edgeline_twin(TopoTriangle* t, int e, TopoTriangle** twin, int* twin_edge) {
  if (!valid(t, e)) return 0;
  const MeshVertex* a = from(t, e);
  const MeshVertex* b = to(t, e);
  for (TopoTriangle* n : t->nb) {
    if (!n) continue;
    for (int j = 0; j < 3; ++j) {
      const MeshVertex* c = from(n, j);
      const MeshVertex* d = to(n, j);
      if ((c == a && d == b) || (c == b && d == a)) return found(n, j, twin, twin_edge);
    }
  }
  return 0;
}

int edgeline_prev(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  return step(t, e, true, out, out_edge);
}
int edgeline_next(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  return step(t, e, false, out, out_edge);
}

int edgeline_first(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  if (!valid(t, e)) return 0;
  if (toptri_edge_is_start(t, e)) return found(t, e, out, out_edge);
  const std::vector<EdgeLineEdge> w = walk(t, e, true);
  if (w.empty() || !toptri_edge_is_start(w.back().tri, w.back().edge)) return 0;
  return found(w.back().tri, w.back().edge, out, out_edge);
}

int edgeline_last(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  if (!valid(t, e)) return 0;
  if (toptri_edge_is_end(t, e)) return found(t, e, out, out_edge);
  const std::vector<EdgeLineEdge> w = walk(t, e, false);
  if (w.empty() || !toptri_edge_is_end(w.back().tri, w.back().edge)) return 0;
  return found(w.back().tri, w.back().edge, out, out_edge);
}

int edgeline_extend_back(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  return extend(t, e, true, out, out_edge);
}
int edgeline_extend_forward(TopoTriangle* t, int e, TopoTriangle** out, int* out_edge) {
  return extend(t, e, false, out, out_edge);
}

double edge_angle(const TopoTriangle* a, int ea, const TopoTriangle* b, int eb) {
  if (!valid(a, ea) || !valid(b, eb)) return kPi;
  double da[3] = {double(to(a, ea)->x) - from(a, ea)->x, double(to(a, ea)->y) - from(a, ea)->y,
                  double(to(a, ea)->z) - from(a, ea)->z};
  double db[3] = {double(to(b, eb)->x) - from(b, eb)->x, double(to(b, eb)->y) - from(b, eb)->y,
                  double(to(b, eb)->z) - from(b, eb)->z};
  const double la = std::sqrt(da[0] * da[0] + da[1] * da[1] + da[2] * da[2]);
  const double lb = std::sqrt(db[0] * db[0] + db[1] * db[1] + db[2] * db[2]);
  if (la <= 0 || lb <= 0) return kPi;
  double dot = (da[0] * db[0] + da[1] * db[1] + da[2] * db[2]) / (la * lb);
  dot = dot > 1 ? 1 : dot < -1 ? -1 : dot;
  return std::acos(dot);
}

namespace {

struct LineEnds {
  EdgeLineEdge first, last;
  bool ok = false;
};

LineEnds ends_from(TopoTriangle* t, int e) {
  LineEnds l;
  edgeline_clear_marks();
  const bool a = edgeline_first(t, e, &l.first.tri, &l.first.edge) != 0;
  edgeline_clear_marks();
  const bool b = edgeline_last(t, e, &l.last.tri, &l.last.edge) != 0;
  l.ok = a && b;
  return l;
}

// The half of the edge whose walks reach both ends of its line. A line's
// edges on a border have one half only, so the walks from the other half of
// an edge stop there; which half a pick gives is up to the triangles' order.
void take_walkable_half(TopoTriangle*& t, int& e) {
  TopoTriangle* w = nullptr;
  int we = -1;
  if (ends_from(t, e).ok || !edgeline_twin(t, e, &w, &we) || !ends_from(w, we).ok) return;
  t = w;
  e = we;
}

LineEnds line_ends(TopoTriangle* t, int e) {
  take_walkable_half(t, e);
  return ends_from(t, e);
}

// 0 none; 1 p = r, 2 p = s, 3 q = r, 4 q = s.
int common_end(const LineEnds& a, const LineEnds& b) {
  if (!a.ok || !b.ok) return 0;
  const MeshVertex* p = from(a.first.tri, a.first.edge);
  const MeshVertex* q = to(a.last.tri, a.last.edge);
  const MeshVertex* r = from(b.first.tri, b.first.edge);
  const MeshVertex* s = to(b.last.tri, b.last.edge);
  return p == r ? 1 : p == s ? 2 : q == r ? 3 : q == s ? 4 : 0;
}

}  // namespace

std::vector<EdgeLineEdge> edgeline_line_edges(TopoTriangle* t, int e) {
  std::vector<EdgeLineEdge> out;
  if (!valid(t, e)) return out;
  take_walkable_half(t, e);
  out.push_back({t, e});
  if (!toptri_edge_is_start(t, e))
    for (const EdgeLineEdge& x : walk(t, e, true)) out.push_back(x);
  if (!toptri_edge_is_end(t, e))
    for (const EdgeLineEdge& x : walk(t, e, false)) out.push_back(x);
  return out;
}

EdgeLineCounts edgeline_count(MeshContext* ctx) {
  EdgeLineCounts c;
  if (!ctx || !ctx->tree) return c;
  int64_t halves = 0;
  for_each_in_box(ctx, nullptr, [&](TopoTriangle* t) {
    for (int e = 0; e < 3; ++e) {
      if (!toptri_edge_is_line(t, e)) continue;
      c.starts += toptri_edge_is_start(t, e);
      c.ends += toptri_edge_is_end(t, e);
      TopoTriangle* w = nullptr;
      int we = -1;
      if (edgeline_twin(t, e, &w, &we))
        ++halves;
      else
        ++c.edges;
    }
    return true;
  });
  c.edges += halves / 2;
  return c;
}

int edgeline_add(TopoTriangle* t, int e, int segment_only) {
  if (!valid(t, e)) return 0;
  if (toptri_edge_is_line(t, e)) return 1;
  set_line_both(t, e);
  if (segment_only) return 1;
  TopoTriangle* first = t;
  int first_edge = e;
  TopoTriangle* n = nullptr;
  int ne = -1;
  while (edgeline_extend_back(first, first_edge, &n, &ne)) {
    set_line_both(n, ne);
    first = n;
    first_edge = ne;
  }
  set_start(first, first_edge, true);
  TopoTriangle* last = t;
  int last_edge = e;
  while (edgeline_extend_forward(last, last_edge, &n, &ne)) {
    set_line_both(n, ne);
    last = n;
    last_edge = ne;
  }
  set_start(last, last_edge, false);
  return 1;
}

int edgeline_delete(TopoTriangle* t, int e, int segment_only) {
  if (!valid(t, e)) return 0;
  if (!toptri_edge_is_line(t, e)) return 1;
  if (!segment_only) {
    take_walkable_half(t, e);
    std::vector<EdgeLineEdge> gone;
    if (!toptri_edge_is_start(t, e)) gone = walk(t, e, true);
    if (!toptri_edge_is_end(t, e))
      for (const EdgeLineEdge& x : walk(t, e, false)) gone.push_back(x);
    for (const EdgeLineEdge& x : gone)
      if (x.tri != t || x.edge != e) clear_edge_and_twin(x.tri, x.edge);
  }
  clear_edge_and_twin(t, e);
  return 1;
}

int edgeline_split(TopoTriangle* t, int e, TopoTriangle* vt, int k) {
  if (!valid(t, e) || !valid(vt, k)) return 0;
  const MeshVertex* v = vt->v[k];
  take_walkable_half(t, e);
  for (const bool back : {true, false}) {
    if (back ? toptri_edge_is_start(t, e) : toptri_edge_is_end(t, e)) continue;
    edgeline_clear_marks();
    TopoTriangle* c = t;
    int ce = e;
    TopoTriangle* n = nullptr;
    int ne = -1;
    while (step(c, ce, back, &n, &ne)) {
      if (back && from(c, ce) == v && to(n, ne) == v) {
        set_start(c, ce, true);
        set_start(n, ne, false);
        break;
      }
      if (!back && to(c, ce) == v && from(n, ne) == v) {
        set_start(c, ce, false);
        set_start(n, ne, true);
        break;
      }
      c = n;
      ce = ne;
    }
  }
  return 1;
}

int edgeline_merge(TopoTriangle* a, int ea, TopoTriangle* b, int eb) {
  if (!valid(a, ea) || !valid(b, eb)) return 0;
  const LineEnds la = line_ends(a, ea);
  const LineEnds lb = line_ends(b, eb);
  switch (common_end(la, lb)) {
    case 1:
      clear_start(la.first.tri, la.first.edge, true);
      clear_start(lb.first.tri, lb.first.edge, true);
      return 1;
    case 2:
      clear_start(la.first.tri, la.first.edge, true);
      clear_start(lb.last.tri, lb.last.edge, false);
      return 1;
    case 3:
      clear_start(la.last.tri, la.last.edge, false);
      clear_start(lb.first.tri, lb.first.edge, true);
      return 1;
    case 4:
      clear_start(la.last.tri, la.last.edge, false);
      clear_start(lb.last.tri, lb.last.edge, false);
      return 1;
    default:
      return 0;
  }
}

int edgeline_can_merge(TopoTriangle* a, int ea, TopoTriangle* b, int eb) {
  if (!valid(a, ea) || !valid(b, eb)) return 0;
  return common_end(line_ends(a, ea), line_ends(b, eb)) ? 1 : 0;
}

// ---- Picks ---------------------------------------------------------------------------

EdgeLinePickHooks& edgeline_pick_hooks() { return g_hooks; }
void edgeline_pick_hooks_reset() { g_hooks = EdgeLinePickHooks{}; }

int32_t* pick_model_group(int x, int y) {
  TopoTriangle* tri = nullptr;
  int32_t* face = nullptr;
  double point[3];
  if (!g_hooks.locate || !g_hooks.locate(x, y, &tri, &face, point) || !face) return nullptr;
  int32_t* group = find_parent_record(face, model_buffer);
  return group && is_mesh_object(group) ? group : nullptr;
}

int pick_triangle_edge(const int32_t* group, int x, int y, TopoTriangle** t, int* edge, double* dist) {
  TopoTriangle* tri = nullptr;
  double point[3];
  if (!locate_in(group, x, y, &tri, point)) return 0;
  Nearest n;
  for (int e = 0; e < 3; ++e) offer_edge(n, x, y, tri, e);
  return give(n, t, edge, dist);
}

int pick_line_edge(const int32_t* group, int x, int y, TopoTriangle** t, int* edge, double* dist) {
  TopoTriangle* tri = nullptr;
  double point[3];
  MeshContext* ctx = edgeline_context();
  if (!ctx || !locate_in(group, x, y, &tri, point)) return 0;
  const double h = 100.0 * point_tolerance;
  float box[6];
  for (int i = 0; i < 3; ++i) {
    box[i] = static_cast<float>(point[i] - h);
    box[3 + i] = static_cast<float>(point[i] + h);
  }
  Nearest n;
  for_each_in_box(ctx, box, [&](TopoTriangle* c) {
    for (int e = 0; e < 3; ++e)
      if (toptri_edge_is_line(c, e)) offer_edge(n, x, y, c, e);
    return true;
  });
  return give(n, t, edge, dist);
}

int pick_line_vertex(int x, int y, TopoTriangle* t, int e, double* dist, TopoTriangle** vt, int* k) {
  if (!valid(t, e)) return 0;
  take_walkable_half(t, e);
  Nearest n;
  double d = 0;
  const auto offer_vertex = [&](TopoTriangle* c, int i) {
    if (screen_dist_to_point(x, y, corner(c, i), &d)) n.offer(c, i, d);
  };
  offer_vertex(t, e);
  offer_vertex(t, (e + 1) % 3);
  if (!toptri_edge_is_start(t, e))
    for (const EdgeLineEdge& w : walk(t, e, true)) offer_vertex(w.tri, w.edge);
  if (!toptri_edge_is_end(t, e))
    for (const EdgeLineEdge& w : walk(t, e, false)) offer_vertex(w.tri, (w.edge + 1) % 3);
  return give(n, vt, k, dist);
}

int screen_dist_to_segment(int x, int y, const float* a, const float* b, double* dist) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  if (!project(a, &ax, &ay) || !project(b, &bx, &by)) return 0;
  const double dx = bx - ax, dy = by - ay;
  if (std::fabs(dx) < 1e-5 && std::fabs(dy) < 1e-5) return 0;
  const double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  if (t < 0 || t > 1) return 0;
  const double fx = x - (ax + t * dx), fy = y - (ay + t * dy);
  *dist = std::fabs(fx) < 1e-5 && std::fabs(fy) < 1e-5 ? 0.0 : std::sqrt(fx * fx + fy * fy);
  return 1;
}

int screen_dist_to_point(int x, int y, const float* p, double* dist) {
  double px = 0, py = 0;
  if (!project(p, &px, &py)) return 0;
  const double fx = x - px, fy = y - py;
  *dist = std::fabs(fx) < 1e-5 && std::fabs(fy) < 1e-5 ? 0.0 : std::sqrt(fx * fx + fy * fy);
  return 1;
}
